#!/usr/bin/env bash
# Adds the wizard to this user's desktop menu: the menu entry and the icon
# under ~/.local/share, starting build/bin/korvel-wizard of this checkout.
#   scripts/install-desktop-entry.sh [--root R]
# With --root the entry starts the wizard on that machine root (the demo
# installation: --root demo/root); without it the wizard uses the user's own
# folders.
set -euo pipefail
cd "$(dirname "$0")/.."
root=""
if [ "${1:-}" = "--root" ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 [--root R]" >&2; exit 2; }
  root="$(realpath -m "$2")"
fi
program="$PWD/build/bin/korvel-wizard"
[ -x "$program" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"
cp app/desktop/korvel-wizard.svg "$data/icons/hicolor/scalable/apps/korvel-wizard.svg"
# Exec quotes each argument, as the desktop entry specification asks.
exec_line="\"$program\""
[ -n "$root" ] && exec_line="$exec_line --root \"$root\""
sed "s|^Exec=.*|Exec=$exec_line|" app/desktop/korvel-wizard.desktop > "$data/applications/korvel-wizard.desktop"
echo "$data/applications/korvel-wizard.desktop"
