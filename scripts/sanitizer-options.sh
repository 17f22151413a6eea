# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: how the sanitizers of
# build-asan report. A finding ends the program with status 86, which no
# program of ours uses, so a test that expects 0, 1 or 2 fails on it.
#
# The leak check is off: in this clang (14) it crashed in one test program
# in twenty while it suspended the threads of the embedded engine and of Qt
# ("Tracer caught signal 11"), failing sound tests at random. Run with it
# (ASAN_OPTIONS=detect_leaks=1), every leak reported was the database client
# library's own (its login's big numbers, its character-set converters) or
# fontconfig's, except one of ours that is fixed (the server procedures'
# registrations).
export ASAN_OPTIONS="detect_leaks=0:exitcode=86:print_summary=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
