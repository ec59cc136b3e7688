#include "host/HeldDiagnostics.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace host {

namespace {

std::atomic<int> gSavedStderr{-1}; // the real standard error while held
std::atomic<int> gHeld{-1};        // the memory file
std::atomic<bool> gGivingUp{false}; // a handler is looking at the real standard error

} // namespace

void HoldDiagnostics() {
    if (gHeld.load() >= 0) return;
    const int held = ::memfd_create("velmora-stderr", MFD_CLOEXEC);
    if (held < 0) return; // then messages go to the terminal as before
    std::fflush(stderr);
    // The lower bound 3 keeps the copy off descriptors 0 to 2 even if one of them is closed.
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::dup2(held, 2) < 0) {
        if (saved >= 0) ::close(saved);
        ::close(held);
        return;
    }
    // Stored first: a release goes ahead once gHeld is set and must then find the real descriptor
    // here.
    gSavedStderr.store(saved);
    gHeld.store(held);
}

void ReleaseDiagnostics() {
    const int held = gHeld.exchange(-1);
    if (held < 0) return;
    const int saved = gSavedStderr.exchange(-1);
    // The descriptor may be redirected by a handler still: it is closed once none is.
    while (gGivingUp.load()) {
    }
    ::dup2(saved, 2);
    ::close(saved);
    char buf[4096];
    ::lseek(held, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(held, buf, sizeof buf);
        if (n <= 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(2, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue; // written again, perhaps to /dev/null now
            if (w <= 0) break;
            done += w;
        }
        if (done < n) break;
    }
    ::close(held);
}

bool TakesOutputNow(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
}

void GiveUpStuckStandardError() {
    if (gGivingUp.exchange(true)) return;
    const int held = gHeld.load();
    const int fd = held >= 0 ? gSavedStderr.load() : 2;
    if (fd >= 0 && !TakesOutputNow(fd)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    gGivingUp.store(false);
}

} // namespace host
