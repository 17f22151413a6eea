#!/usr/bin/env bash
# Fuzzes every target of tests/fuzz (or the ones named) for SECONDS each:
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default 60 seconds, all targets)
# Builds them in build-asan/ (clang, with the sanitizers). Each target starts
# from its seed corpus (tests/fuzz/corpus/TARGET) and keeps what it learns in
# build-asan/fuzz/TARGET/corpus; a crash is written to build-asan/fuzz/TARGET/
# and stops that target. Prints per target the executions, the time run and
# whether it crashed. Once the fault is fixed, the crashing input joins the
# seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build=build-asan
all=(wizard_argument ini_file cp932 xml_writer process_params registry backup_trailer batch_file_names)
targets=("${@:-${all[@]}}")
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DKORVEL_SANITIZE=ON >&2
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >&2
source scripts/sanitizer-options.sh
status=0
printf '%-16s %12s %8s  %s\n' target executions seconds result
for t in "${targets[@]}"; do
  work="$build/fuzz/$t"
  mkdir -p "$work/corpus"
  log="$work/last.log"
  set +e
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "tests/fuzz/corpus/$t" > "$log" 2>&1
  rc=$?
  set -e
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  if [ "$rc" -eq 0 ]; then result=clean; else result="CRASH (see $log)"; status=1; fi
  printf '%-16s %12s %8s  %s\n' "$t" "${runs:-?}" "${took:-$seconds}" "$result"
done
exit "$status"
