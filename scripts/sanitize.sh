#!/usr/bin/env bash
# Builds the project once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, into build-asan/, the fuzz targets
# included) and runs every test there, each fuzz target over its seed corpus
# among them. Any finding stops the program that made it and fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-asan
# -O1 keeps the instrumented build and its tests quick enough for CI.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DKORVEL_SANITIZE=ON >&2
source scripts/sanitizer-options.sh
cmake --build "$build" -j"$(nproc)" >&2
server_folder="$PWD/$build/test-server"
top="$PWD"
export KORVEL_BUILD_DIR="$PWD/$build"
trap '"$top/scripts/firebird-server.sh" stop "$server_folder" || true' EXIT
export KORVEL_TEST_SERVER="$(scripts/firebird-server.sh start "$server_folder")"
export KORVEL_TEST_SERVER_FOLDER="$server_folder"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
