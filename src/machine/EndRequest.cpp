#include "machine/EndRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace machine {

namespace {

// 0: none, else exitStatus + 1 (so that a status of 0 would still count as a request).
std::atomic<int> gRequest{0};

// A pipe whose read end becomes readable with the request. Made before main runs, so a
// signal handler never sees it half set up.
struct WakePipe {
    int fds[2] = {-1, -1};
    WakePipe() {
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
};
WakePipe gWake;

} // namespace

void requestEnd(int exitStatus) {
    int none = 0;
    if (!gRequest.compare_exchange_strong(none, exitStatus + 1)) return;
    if (gWake.fds[1] >= 0) {
        const char one = 1;
        ssize_t ignored = ::write(gWake.fds[1], &one, 1);
        (void)ignored;
    }
}

bool endRequested() { return gRequest.load(std::memory_order_acquire) != 0; }

int endExitStatus() {
    const int r = gRequest.load(std::memory_order_acquire);
    return r == 0 ? 0 : r - 1;
}

int endWakeFd() { return gWake.fds[0]; }

void withdrawEndRequestForTests() {
    gRequest.store(0);
    char buf[64];
    while (gWake.fds[0] >= 0 && ::read(gWake.fds[0], buf, sizeof buf) > 0) {
    }
}

} // namespace machine
