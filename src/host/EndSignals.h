#pragma once
// The process's signal handlers; nothing else installs any (SDL is told not to, and the
// terminal driver puts back what curses changed).
//
//  - SIGTERM, SIGINT, SIGHUP, SIGQUIT: the motors go off in the handler itself (the
//    machine's fatal-stop hooks), then an end is requested (machine/EndRequest.h) with
//    exit status 128 + the signal number; the program winds down and runs its shutdown
//    outside the handler. Once the end runs, further ones never cut it short: the files
//    of the shutdown (POSITION.DAT, the arm state) are still written whole. They only
//    give up a terminal (and a standard error) that no longer takes output (a stopped
//    or stalled one), so that the shutdown does not wait for it; a closed pane sends two at once (the shell's and
//    the kernel's hang-up). SIGKILL is the one way to stop the shutdown itself.
//    SIGHUP, SIGINT and SIGQUIT that were ignored when the process started (nohup, a job
//    started in the background) stay ignored.
//  - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: motors off, terminal restored, then the
//    process dies by the signal.
//
// Restoring and giving up the terminal are the running driver's business: it registers
// functions that use async-signal-safe calls only.
namespace host {

void InstallEndSignals();

using TerminalRestore = void (*)();
// The function the handlers call to give the terminal back (nullptr: none).
void SetTerminalRestore(TerminalRestore restore);

using TerminalAbandon = void (*)();
// The function a further end signal calls: stops every wait for a terminal that takes no
// more output (nullptr: none).
void SetTerminalAbandon(TerminalAbandon abandon);

} // namespace host
