#pragma once
// When the host devices that set themselves up on threads of their own (the SDL audio
// device: loading SDL, opening the device) may begin. The program holds them back until
// its first screen is up: loading SDL takes milliseconds of CPU, and while the dynamic
// loader works it holds a lock that every creation of a thread waits for, so a load begun
// during the start holds up the program's own start-up (the machine's threads) until it is
// done. Nothing holds them unless the program asks: tests and tools start them at once.
//
// Threads: any. Machine::waitForInput releases the hold, so whatever the program does
// first, the devices start as soon as it waits for input.
#include <functional>

namespace machine {

void holdHostDeviceStarts();
void releaseHostDeviceStarts(); // cheap when nothing is held
bool hostDeviceStartsHeld();

// Waits while the starts are held. `stop` is looked at under the gate's lock, at the start,
// whenever the hold is released and whenever wakeHostDeviceStartWaiters() is called: true
// from it ends the wait. True when the device may start, false when stop() ended the wait.
bool waitForHostDeviceStart(const std::function<bool()>& stop);
// Call after something a waiter's stop() looks at has changed.
void wakeHostDeviceStartWaiters();

} // namespace machine
