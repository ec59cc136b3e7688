#pragma once
// Messages on standard error while the terminal shows the program's screen would land in
// the middle of it and stay there. While held, descriptor 2 points into a memory file;
// release puts the real standard error back and writes what was held, after anything
// written before the hold (libraries write to descriptor 2 directly, so this works below
// stdio).
namespace host {

void HoldDiagnostics();
// Async-signal-safe (a fatal signal's terminal restore calls it). Harmless when nothing
// is held.
void ReleaseDiagnostics();
// Async-signal-safe: the terminal takes no more output. A release from now on writes only
// what standard error takes without waiting, and one that waits stops at the next signal.
void AbandonDiagnosticsOutput();

} // namespace host
