#include "host/EndSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/HeldDiagnostics.h"
#include "machine/EndRequest.h"
#include "machine/FatalStop.h"

namespace host {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<TerminalRestore> gRestore{nullptr};
std::atomic<TerminalAbandon> gAbandon{nullptr};
bool gInstalled = false;
pthread_t gMainThread{}; // the program's thread: where the shutdown writes
bool gIgnored[NSIG] = {}; // ignored when the process started: left so

void restoreTerminal() {
    if (TerminalRestore r = gRestore.exchange(nullptr)) r();
}

void onEndSignal(int sig) {
    const int saved = errno;
    machine::runFatalStopHooks();
    if (!machine::endRequested()) {
        machine::requestEnd(128 + sig);
    } else {
        // The end runs already; its files are being written or still to come. Only a
        // terminal (or standard error) that takes no more output is given up.
        if (TerminalAbandon a = gAbandon.load()) a();
        GiveUpStuckStandardError();
        // A write to such a terminal blocks the program's thread; the signal interrupts
        // it only there (any thread may have taken this one), and the write then goes to
        // the descriptor that replaced the terminal.
        if (!pthread_equal(pthread_self(), gMainThread)) pthread_kill(gMainThread, sig);
    }
    errno = saved;
}

void onCrashSignal(int sig) {
    machine::runFatalStopHooks(); // motors of a real card first, then the terminal
    restoreTerminal();
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void install() {
    struct sigaction end{};
    end.sa_handler = onEndSignal;
    sigemptyset(&end.sa_mask);
    for (int s : kEndSignals) sigaddset(&end.sa_mask, s); // one end handler at a time
    for (int s : kEndSignals)
        if (!gIgnored[s]) sigaction(s, &end, nullptr);
    struct sigaction crash{};
    crash.sa_handler = onCrashSignal;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : kCrashSignals) sigaction(s, &crash, nullptr);
}

} // namespace

void InstallEndSignals() {
    if (!gInstalled) {
        for (int s : kEndSignals) {
            struct sigaction now{};
            sigaction(s, nullptr, &now);
            gIgnored[s] = s != SIGTERM && now.sa_handler == SIG_IGN;
        }
        gMainThread = pthread_self();
        gInstalled = true;
    }
    install();
}

void SetTerminalRestore(TerminalRestore restore) { gRestore.store(restore); }

void SetTerminalAbandon(TerminalAbandon abandon) { gAbandon.store(abandon); }

} // namespace host
