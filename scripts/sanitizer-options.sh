# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: how the sanitizers of
# build-asan report. A finding ends the program with status 86, which no
# program of ours uses, so a test that expects 0, 1 or 2 fails on it.
# tests/sanitizer/lsan.supp names the leaks of the database client library
# that are not ours to fix.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="exitcode=86:print_summary=1"
export LSAN_OPTIONS="exitcode=86:suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
