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
// Async-signal-safe: whether the output descriptor fd takes output at this moment (not
// stopped by XOFF, a stalled link or a full queue; no error or hang-up).
bool TakesOutputNow(int fd);
// Async-signal-safe, for a further end signal: standard error (the real one while held)
// that takes no output now (a stopped terminal, a full pipe) is pointed at /dev/null, so
// no message of the end waits for it. One that takes output is left alone.
void GiveUpStuckStandardError();

} // namespace host
