#pragma once
// Hardware that must be made safe when the process dies abnormally: a real robot card's
// motors keep running on their own when nobody switches them off. Hooks are plain
// functions that use only async-signal-safe operations (a port write); they run from the
// fatal-signal handlers of the terminal driver, so they must not allocate or lock.
namespace machine {

using FatalStopHook = void (*)();

void addFatalStopHook(FatalStopHook hook);    // at most 8; later ones are ignored
void removeFatalStopHook(FatalStopHook hook);
void runFatalStopHooks();                     // async-signal-safe

} // namespace machine
