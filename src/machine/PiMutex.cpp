#include "machine/PiMutex.h"

#include <cstdio>
#include <cstdlib>

namespace machine {

PiMutex::PiMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Refused (a C library without priority inheritance): a plain mutex.
    (void)pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

PiMutex::~PiMutex() { pthread_mutex_destroy(&mutex_); }

void PiMutex::lock() {
    // Fails only on misuse (relocking it in the thread that holds it): never run on then.
    if (pthread_mutex_lock(&mutex_) != 0) {
        std::fputs("velmora: PiMutex::lock failed\n", stderr);
        std::abort();
    }
}

bool PiMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

void PiMutex::unlock() { pthread_mutex_unlock(&mutex_); }

} // namespace machine
