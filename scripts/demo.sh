#!/usr/bin/env bash
# From a fresh checkout: installs what is missing, builds, creates a demo
# installation under demo/ (system database, operators 1000 and 1001, company
# data sets, one with a consolidation child, and one data set of each state
# the data selection shows), prints its operators' codes and passwords (new
# ones on every run) and starts the wizard on it.
#
#   scripts/demo.sh            the wizard (needs a display; see below)
#   scripts/demo.sh --export   no window: writes the intermediate file of the
#                              first company and prints its path
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-wizard}"
case "$mode" in wizard|--export) ;; *) echo "usage: $0 [--export]" >&2; exit 2 ;; esac
scripts/install-deps.sh >&2
scripts/build.sh
root="$PWD/demo/root"
build/bin/korvel-admin demo --root "$root" >&2
if [ "$mode" = "--export" ]; then
  company="$root/ProgramData/orvent/lumorazaimu/data/0001"
  build/bin/korvel-export --root "$root" --company-db "$company/lmacc.fdb" --out "$root/Documents/demo-company.xml"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<TEXT

No display: the wizard is a window. Start this command from a desktop session
(or over "ssh -X"), or run the wizard on a virtual screen, where it works but
nobody sees it (for scripted runs and screenshots):

  xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/korvel-wizard --root "$root"

The intermediate file is also written without any window by:

  scripts/demo.sh --export
TEXT
  exit 1
fi
echo "Log on with operator 1000 and its password above; pick a company with F12." >&2
exec build/bin/korvel-wizard --root "$root"
