#pragma once
// A request from outside the program to end the whole run: a termination signal, or the
// loss of the terminal. The host's signal handlers and terminal driver raise it; the
// machine's waits return at once while it stands, and the platform tells the program
// (EndRequested), whose loops then wind down through the program's own shutdown.
//
// Threads: requestEnd is async-signal-safe and may be called from any thread or a signal
// handler; the rest is for the main program. The request stands until the process ends.
namespace machine {

// The first request wins; later ones change nothing. exitStatus: what the process ends
// with once the program has shut down (128 + signal number, 1 for a lost terminal).
void requestEnd(int exitStatus);
bool endRequested();
// The exit status of the standing request; 0 when there is none.
int endExitStatus();
// Readable from the moment an end is requested (never drained), so a poll on it ends a
// wait at once. -1 when the descriptor could not be made (the waits still time out).
int endWakeFd();

// Tests only: withdraws the request.
void withdrawEndRequestForTests();

} // namespace machine
