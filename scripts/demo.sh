#!/usr/bin/env bash
# From a fresh checkout: installs what is missing, builds, creates a demo
# installation under demo/ and writes the intermediate file of its demo
# company, printing the file's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
root="$PWD/demo/root"
company="$root/ProgramData/orvent/lumorazaimu/data/demo-company"
build/bin/korvel-admin init --root "$root"
if [ ! -f "$company/lmacc.fdb" ]; then
  build/bin/korvel-admin demo-company --root "$root" "$company" >/dev/null
fi
build/bin/korvel-export --root "$root" --company-db "$company/lmacc.fdb" --out "$root/Documents/demo-company.xml"
