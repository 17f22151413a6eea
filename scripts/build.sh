#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin). Progress goes to
# standard error, so a caller's standard output stays its own.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >&2
cmake --build build -j"$(nproc)" >&2
