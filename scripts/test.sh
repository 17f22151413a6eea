#!/usr/bin/env bash
# From a fresh checkout: installs what is missing, builds, starts a Firebird
# server on 127.0.0.1 for the client/server tests, runs every test, and stops
# the server again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
server_folder="$PWD/build/test-server"
top="$PWD"
trap '"$top/scripts/firebird-server.sh" stop "$server_folder" || true' EXIT
export KORVEL_TEST_SERVER="$(scripts/firebird-server.sh start "$server_folder")"
export KORVEL_TEST_SERVER_FOLDER="$server_folder"
cd build
ctest --output-on-failure -j"$(nproc)"
