#!/usr/bin/env bash
# From a fresh checkout: installs what is missing, builds, creates a demo
# installation under demo/ (system database, operators, three company data
# sets, one with a consolidation child, and one data set of each state the
# data selection shows) and writes the intermediate file of its first
# company, printing the file's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
scripts/build.sh
root="$PWD/demo/root"
build/bin/korvel-admin demo --root "$root" >&2
company="$root/ProgramData/orvent/lumorazaimu/data/0001"
build/bin/korvel-export --root "$root" --company-db "$company/lmacc.fdb" --out "$root/Documents/demo-company.xml"
