/*
 * Formats robot card states as comma-separated rows, checks such rows, and saves them through a
 * background thread. addRow copies a row into a ring and advances head_; the thread, woken through
 * posted_, writes the bytes from tail_ to head_ and then advances tail_, which frees their space.
 * Both counters only grow and are taken modulo kRingBytes to find a place in the ring. state_
 * admits one file writer at a time, the thread or the fatal-stop hook. Rows must come from a
 * single thread, since head_ is advanced by a plain load and store.
 */
#include "machine/ArmTrace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/FatalStop.h"

namespace machine {

namespace {

// The writer the fatal-stop hook empties; there is at most one trace per process.
std::atomic<TraceWriter*> gActive{nullptr};

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// where it stopped; n = 0 succeeds without a call.
bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

std::size_t formatTraceRow(char* out, uint64_t timeNs, const RobotCardState& s) {
    long long pulses[4];
    double drive[4];
    for (int m = 0; m < 4; ++m) {
        // Rounds down also below zero: a position of -0.5 is written as -1, not 0.
        pulses[m] = static_cast<long long>(std::floor(s.positionCounts[m]));
        drive[m] = std::isfinite(s.driveLevel[m]) ? s.driveLevel[m] : 0.0;
    }
    const int n = std::snprintf(
        out, kTraceRowMax, "%llu.%09llu,%lld,%lld,%lld,%lld,%d,%d,%d,%d,%u,%.3f,%.3f,%.3f,%.3f\n",
        static_cast<unsigned long long>(timeNs / 1'000'000'000), static_cast<unsigned long long>(timeNs % 1'000'000'000),
        pulses[0], pulses[1], pulses[2], pulses[3], s.switches[0], s.switches[1], s.switches[2], s.switches[3],
        static_cast<unsigned>(s.portA), drive[0], drive[1], drive[2], drive[3]);
    // snprintf returns the length the full text would have, so the result is capped at what fits
    // before the terminating zero.
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), kTraceRowMax - 1);
}

bool checkTraceRow(std::string_view line, std::string& why) {
    constexpr int kColumns = 14;
    int n = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        const std::string col(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (++n > kColumns) break;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(col.c_str(), &end);
        // strtod skips leading blanks, stops at trailing text and accepts "nan" and "inf", so
        // these are refused separately. A line that still has its newline fails here too.
        if (col.empty() || col.find_first_of(" \t\r\n") != std::string::npos || end != col.c_str() + col.size() ||
            errno == ERANGE || !std::isfinite(v)) {
            why = "Spalte " + std::to_string(n) + " ist keine Zahl";
            return false;
        }
        // Column 1 is the time, 2 to 5 the pulses, 6 to 9 the switches, 10 port A and 11 to 14 the
        // drives.
        const bool isSwitch = n >= 6 && n <= 9;
        if ((n == 1 && v < 0) || (isSwitch && v != 0 && v != 1) ||
            (n == 10 && (v < 0 || v > 255 || v != std::floor(v)))) {
            why = "Spalte " + std::to_string(n) + " hat einen unmöglichen Wert";
            return false;
        }
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    if (n != kColumns) {
        why = std::to_string(kColumns) + " Spalten erwartet, " + (n > kColumns ? "mehr" : std::to_string(n)) +
              " gefunden";
        return false;
    }
    return true;
}

std::unique_ptr<TraceWriter> TraceWriter::create(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!writeAll(fd, kTraceHeader.data(), kTraceHeader.size())) {
        // Read before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TraceWriter>(new TraceWriter(fd));
}

TraceWriter::TraceWriter(int fd) : fd_(fd), ring_(new char[kRingBytes]) {
    thread_ = std::thread([this] { run(); });
    TraceWriter* none = nullptr;
    // Only the writer that finds gActive empty registers the hook; the destructor undoes this
    // under the same condition, before the descriptor is closed.
    if (gActive.compare_exchange_strong(none, this)) addFatalStopHook(flushFromSignal);
}

TraceWriter::~TraceWriter() {
    // The thread writes everything held before it ends.
    stop_.store(true);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
    TraceWriter* self = this;
    if (gActive.compare_exchange_strong(self, nullptr)) removeFatalStopHook(flushFromSignal);
    ::close(fd_);
    if (dropped_ > 0)
        std::fprintf(stderr, "velmora: Aufzeichnung: %llu Zeilen verworfen, das Schreiben kam nicht nach\n",
                     static_cast<unsigned long long>(dropped_));
}

void TraceWriter::addRow(uint64_t timeNs, const RobotCardState& s) {
    if (failed_.load(std::memory_order_relaxed)) return;
    char row[kTraceRowMax];
    const std::size_t n = formatTraceRow(row, timeNs, s);
    const uint64_t head = head_.load(std::memory_order_relaxed); // only this thread moves it
    // head - tail is the number of bytes not yet written. A row that does not fit is dropped
    // whole, so the caller never waits for the file.
    if (head + n - tail_.load(std::memory_order_acquire) > kRingBytes) {
        ++dropped_;
    } else {
        const std::size_t at = static_cast<std::size_t>(head % kRingBytes);
        // A row may wrap: with 10 bytes left before the ring's end, a 60-byte row puts 10 there
        // and 50 at the start.
        const std::size_t first = std::min(n, kRingBytes - at);
        std::memcpy(ring_.get() + at, row, first);
        std::memcpy(ring_.get(), row + first, n - first);
        head_.store(head + n, std::memory_order_release); // the row is complete
    }
    const uint64_t now = head_.load(std::memory_order_relaxed);
    // Wakes the thread after kFlushEveryNs of row time or a quarter ring of new bytes, not for
    // every row.
    if (timeNs - lastPostNs_ >= kFlushEveryNs || now - postedHead_ >= kRingBytes / 4) {
        lastPostNs_ = timeNs;
        postedHead_ = now;
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_one(); // a system call only when the writer sleeps
    }
}

void TraceWriter::settle() {
    const uint64_t head = head_.load(std::memory_order_acquire);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    // Ends after a write failure as well, because writeHeld advances tail_ either way.
    for (uint64_t tail = tail_.load(std::memory_order_acquire); tail < head; tail = tail_.load(std::memory_order_acquire))
        tail_.wait(tail, std::memory_order_acquire);
}

void TraceWriter::run() {
    // End signals go to the program's other threads: a handler here could wait for the
    // write it interrupted.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    uint32_t seen = 0;
    for (;;) {
        posted_.wait(seen, std::memory_order_acquire);
        seen = posted_.load(std::memory_order_acquire);
        // Read before writing, so the last pass includes the rows added before stop_ was set.
        const bool last = stop_.load();
        writeHeld();
        if (last) return;
    }
}

void TraceWriter::writeHeld() {
    // A failed exchange overwrites idle with the state found, so it is reset before each try.
    for (uint32_t idle = kIdle; !state_.compare_exchange_weak(idle, kWriting, std::memory_order_acquire); idle = kIdle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a signal handler writes
    const uint64_t head = head_.load(std::memory_order_acquire);
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (head > tail && !failed_.load() && !writeRing(tail, head)) {
        failed_.store(true);
        std::fprintf(stderr, "velmora: Aufzeichnung: Schreiben fehlgeschlagen (%s), sie endet hier\n",
                     std::strerror(errno));
    }
    tail_.store(head, std::memory_order_release); // written, or dropped after a failure
    // Released only after tail_ has moved, so the hook, once it gets state_, does not write the
    // same bytes again.
    state_.store(kIdle, std::memory_order_release);
    tail_.notify_all();
}

bool TraceWriter::writeRing(uint64_t from, uint64_t to) const {
    const std::size_t at = static_cast<std::size_t>(from % kRingBytes);
    const std::size_t n = static_cast<std::size_t>(to - from);
    const std::size_t first = std::min(n, kRingBytes - at);
    // When the range does not wrap, the second length is 0 and writes nothing.
    return writeAll(fd_, ring_.get() + at, first) && writeAll(fd_, ring_.get(), n - first);
}

void TraceWriter::flushFromSignal() {
    TraceWriter* w = gActive.load();
    if (!w) return;
    // A write of the writer thread in progress is waited for, a fifth of a second at most
    // (a file system that stalls it keeps the rows from this end too).
    for (int waited = 0;; ++waited) {
        uint32_t idle = kIdle;
        if (w->state_.compare_exchange_strong(idle, kSignalWriting)) break;
        // idle now holds the state found. Waiting for another handler could hang if this one
        // interrupted it on the same thread.
        if (idle == kSignalWriting || waited == 200) return; // another handler writes
        const timespec ms{0, 1'000'000};
        ::nanosleep(&ms, nullptr);
    }
    const uint64_t head = w->head_.load(std::memory_order_acquire);
    const uint64_t tail = w->tail_.load(std::memory_order_relaxed);
    // A failed write leaves tail_ where it was, unlike in writeHeld.
    if (head > tail && !w->failed_.load() && w->writeRing(tail, head)) w->tail_.store(head, std::memory_order_release);
    w->state_.store(kIdle, std::memory_order_release);
}

} // namespace machine
