#!/usr/bin/env bash
# A Firebird server on 127.0.0.1 for the client/server tests:
#   scripts/firebird-server.sh start|stop|drop|status [FOLDER]
# FOLDER (default build/test-server) holds its private Firebird root (Classic
# mode, the build's server procedures plugin, the character-set module), its
# pid file and its log. The server procedures act nowhere until a test writes
# the scope of its installation into that root (korvel_udr.conf). The database login of the installation is created in
# the engine's security database first; its password is read from AppInfo.ini
# of the build, never typed here. The server's administrator for the tests
# (a login of its own per port, which may create databases) gets a fresh
# random password at every start, written to FOLDER/admin.password (0600;
# the name is in FOLDER/admin.user) and dropped again at stop. KORVEL_BUILD_DIR names the build whose
# plugin and AppInfo.ini it uses (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
action="${1:-status}"
folder="$(realpath -m "${2:-build/test-server}")"
port="${KORVEL_TEST_SERVER_PORT:-3051}"
root="$folder/firebird"
pidfile="$folder/server.pid"
admin="KORVEL_TEST_ADMIN_$port"
security=/var/lib/firebird/3.0/system/security3.fdb
build="$(realpath -m "${KORVEL_BUILD_DIR:-build}")"
fbdir=/usr/lib/x86_64-linux-gnu/firebird/3.0

ini_value() {  # section key file
  awk -F= -v s="[$1]" -v k="$2" '
    /^\[/ { in_s = ($0 == s) ; next }
    in_s && $1 == k { sub(/\r$/, "", $2); print $2; exit }' "$3"
}

running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

# The server does not reuse its address: after a stop, the old connections'
# closed ends keep the port in TIME_WAIT for up to a minute, and the server
# retries its bind every 10 seconds meanwhile. Wait for that (on a machine
# busy with builds a start takes more than five seconds too), do not kill
# it; a server that died meanwhile is not waited for.
wait_port() {
  for _ in $(seq 750); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    running || return 1
    sleep 0.1
  done
  return 1
}

case "$action" in
  start)
    if running; then echo "127.0.0.1/$port"; exit 0; fi
    mkdir -p "$root/intl"
    cp "$fbdir/intl/libfbintl.so" "$fbdir/intl/fbintl.conf" "$root/intl/"
    cat > "$root/firebird.conf" <<CONF
ServerMode = Classic
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
CONF
    cat > "$root/plugins.conf" <<CONF
Plugin = UDR {
	Module = \$(dir_plugins)/udr_engine
	Config = UDR_config
}
Config = UDR_config {
	path = $build/lib/udr
}
CONF
    : > "$root/databases.conf"
    appinfo="$build/bin/AppInfo.ini"
    user="$(ini_value Database DefaultUser "$appinfo")"
    password="$(ini_value Database DefaultPassword "$appinfo")"
    sql="$folder/login.sql"
    umask 077
    # The login every client knows may not create databases here: one of its
    # own could declare the server procedures. The security database is the
    # machine's, shared by every run, so what earlier runs granted goes too.
    printf "CREATE OR ALTER USER %s PASSWORD '%s' USING PLUGIN Srp;\nREVOKE CREATE DATABASE FROM USER %s;\nCOMMIT;\n" \
      "$user" "$password" "$user" > "$sql"
    admin_password="$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')"
    printf "CREATE OR ALTER USER %s PASSWORD '%s' GRANT ADMIN ROLE USING PLUGIN Srp;\nCOMMIT;\n" \
      "$admin" "$admin_password" >> "$sql"
    FIREBIRD="$root" isql-fb -q -user SYSDBA "$security" -i "$sql"
    rm -f "$sql"
    printf '%s\n' "$admin" > "$folder/admin.user"
    printf '%s\n' "$admin_password" > "$folder/admin.password"
    # A server that dies while starting gets one more chance.
    for attempt in 1 2; do
      # The server gets no descriptor of its caller's but the log.
      # Database paths reach the server in UTF-8, which it converts to the
      # character set of its locale: a "C" locale would refuse every path
      # with a Japanese folder in it.
      LC_ALL=C.UTF-8 FIREBIRD="$root" nohup /usr/sbin/firebird >> "$folder/server.log" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
      echo $! > "$pidfile"
      if wait_port && running; then
        echo "127.0.0.1/$port"
        exit 0
      fi
      echo "start attempt $attempt failed" >> "$folder/server.log"
      kill -KILL "$(cat "$pidfile")" 2>/dev/null || true
      sleep 1
    done
    echo "Firebird server did not start; see $folder/server.log" >&2
    exit 1
    ;;
  stop)
    if running; then
      pid="$(cat "$pidfile")"
      # Classic mode serves each connection in a child process of its own:
      # they go too, so a stop really cuts every connection.
      pkill -KILL -P "$pid" 2>/dev/null || true
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
    if [ -f "$folder/admin.user" ]; then
      printf "DROP USER %s USING PLUGIN Srp;\nCOMMIT;\n" "$(cat "$folder/admin.user")" |
        FIREBIRD="$root" isql-fb -q -user SYSDBA "$security" >/dev/null 2>&1 || true
      rm -f "$folder/admin.password" "$folder/admin.user"
    fi
    ;;
  drop)
    # Every connection is cut while the server keeps listening: what clients
    # see when the network fails between them and a server that stays up.
    if running; then pkill -KILL -P "$(cat "$pidfile")" 2>/dev/null || true; fi
    ;;
  status)
    running && echo "running on 127.0.0.1/$port" || { echo "stopped"; exit 1; }
    ;;
  *)
    echo "usage: $0 start|stop|drop|status [FOLDER]" >&2
    exit 2
    ;;
esac
