#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs need,
# only when some are missing (a second run costs nothing).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  qt6-base-dev libxml2-dev libicu-dev libboost-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  fonts-noto-cjk xvfb qt6-translations-l10n
  clang libclang-rt-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
