#pragma once
// The process's signal handlers; nothing else installs any (SDL is told not to, and the
// terminal driver puts back what curses changed).
//
//  - SIGTERM, SIGINT, SIGHUP, SIGQUIT: the motors go off in the handler itself (the
//    machine's fatal-stop hooks), then an end is requested (machine/EndRequest.h) with
//    exit status 128 + the signal number; the program winds down and runs its shutdown
//    outside the handler. A second one while that runs restores the terminal and ends
//    the process at once. SIGHUP, SIGINT and SIGQUIT that were ignored when the process
//    started (nohup, a job started in the background) stay ignored.
//  - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: motors off, terminal restored, then the
//    process dies by the signal.
//
// Restoring the terminal is the running driver's business: it registers a function that
// uses async-signal-safe calls only.
namespace host {

void InstallEndSignals();

using TerminalRestore = void (*)();
// The function the handlers call to give the terminal back (nullptr: none).
void SetTerminalRestore(TerminalRestore restore);

} // namespace host
