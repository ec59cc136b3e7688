#pragma once
// A mutex the real-time dispatcher shares with ordinary threads (the CPU lock, the hooks,
// a card's state). It inherits priority: a thread that holds it while the dispatcher
// waits for it runs at the dispatcher's priority until it lets go. With a plain mutex an
// ordinary thread preempted while holding it (every core busy) keeps the interrupts
// waiting for as long as the scheduler leaves it off the CPU, many milliseconds.
// Uncontended, locking and unlocking stay one atomic operation in user space.
// Lockable, for std::lock_guard and std::unique_lock.
#include <pthread.h>

namespace machine {

class PiMutex {
public:
    PiMutex();
    ~PiMutex();
    PiMutex(const PiMutex&) = delete;
    PiMutex& operator=(const PiMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

} // namespace machine
