#pragma once
// A program asked to stop: Ctrl-C (SIGINT), a closed terminal (SIGHUP) or a
// polite kill (SIGTERM, also a desktop's logout). What is under way then
// fails as it would on any error, so that a data lock is given back through
// the connections still open and no file is left half-written, and nothing
// new starts; the program then ends by the same signal, as a shell expects. A
// second request ends the program at once (one passed on by the parent
// program does not count: see OnStopSignal).
//
// The Firebird client takes SIGINT and SIGTERM over at its first attachment:
// it shuts every connection down and restarts the interrupted call, so a
// program waiting on a pipe never noticed, and a batch went on through every
// data set left, each failing on its lost connection. The database layer
// hands the signals back after every attachment (KeepStopRequests).
namespace korvel {

// Catches the three signals from now on; without SA_RESTART, so that a call
// waiting on a pipe or a terminal returns EINTR.
void CatchStopRequests();
// Catches them again when CatchStopRequests was called; nothing otherwise.
void KeepStopRequests();
// The signal that asked to stop, or 0.
int StopRequested();
// After a stop request: ends the program by that signal (its default action).
// Returns when there was none.
void EndIfStopRequested();

}  // namespace korvel
