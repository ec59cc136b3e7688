/*
 * Turns arm states into text rows, gathers them in a fixed buffer and appends them to a file; a
 * separate check accepts or rejects one row read back. addRow formats straight into the buffer,
 * and flush writes the bytes between written_ and filled_ before it resets both. The fatal-stop
 * hook takes no argument and finds its writer through gActive, so those two counters tell it what
 * is still to be written.
 */
#include "machine/ArmTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// write may take only part of the bytes or be interrupted by a signal, so the loop goes on from
// where it stopped. On false, errno is still that of the failed write.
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
        // floor, not a plain cast, which would turn the home position of -0.5 into 0 instead of
        // -1.
        pulses[m] = static_cast<long long>(std::floor(s.positionCounts[m]));
        // inf or nan would be printed as a word, which checkTraceRow rejects.
        drive[m] = std::isfinite(s.driveLevel[m]) ? s.driveLevel[m] : 0.0;
    }
    const int n = std::snprintf(
        out, kTraceRowMax, "%llu.%09llu,%lld,%lld,%lld,%lld,%d,%d,%d,%d,%u,%.3f,%.3f,%.3f,%.3f\n",
        static_cast<unsigned long long>(timeNs / 1'000'000'000), static_cast<unsigned long long>(timeNs % 1'000'000'000),
        pulses[0], pulses[1], pulses[2], pulses[3], s.switches[0], s.switches[1], s.switches[2], s.switches[3],
        static_cast<unsigned>(s.portA), drive[0], drive[1], drive[2], drive[3]);
    // snprintf returns the length it wanted, which can exceed what it stored; the last byte is the
    // closing null.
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
        // strtod skips leading blanks and stops at the first foreign character, so both are tested
        // here. A comma at the end of the line gives an empty column, refused too.
        if (col.empty() || col.find_first_of(" \t\r\n") != std::string::npos || end != col.c_str() + col.size() ||
            errno == ERANGE || !std::isfinite(v)) {
            why = "Spalte " + std::to_string(n) + " ist keine Zahl";
            return false;
        }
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
        // Taken before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TraceWriter>(new TraceWriter(fd));
}

TraceWriter::TraceWriter(int fd) : fd_(fd), buffer_(new char[kBufferBytes]) {
    TraceWriter* none = nullptr;
    // A writer created while another holds gActive still fills its file, but the hook does not
    // serve it.
    if (gActive.compare_exchange_strong(none, this)) addFatalStopHook(flushFromSignal);
}

TraceWriter::~TraceWriter() {
    flush();
    // The hook is taken out before the descriptor closes; a writer that does not hold gActive
    // leaves it alone.
    TraceWriter* self = this;
    if (gActive.compare_exchange_strong(self, nullptr)) removeFatalStopHook(flushFromSignal);
    ::close(fd_);
}

void TraceWriter::addRow(uint64_t timeNs, const RobotCardState& s) {
    if (failed_) return;
    // Keeps room for the longest row: of 65536 bytes, at most 65344 may be filled before another
    // 192 are offered to formatTraceRow.
    if (filled_.load(std::memory_order_relaxed) + kTraceRowMax > kBufferBytes) flush();
    const std::size_t at = filled_.load(std::memory_order_relaxed);
    const std::size_t n = formatTraceRow(buffer_.get() + at, timeNs, s);
    filled_.store(at + n, std::memory_order_release); // the row is complete
    if (timeNs - lastFlushNs_ >= kFlushEveryNs) {
        lastFlushNs_ = timeNs;
        flush();
    }
}

// Empties the buffer even when the write fails, so addRow has room again. written_ is above 0 on
// entry only if the hook has already written part of the buffer.
void TraceWriter::flush() {
    const std::size_t from = written_.load(std::memory_order_relaxed);
    const std::size_t to = filled_.load(std::memory_order_acquire);
    if (to > from && !failed_) {
        if (!writeAll(fd_, buffer_.get() + from, to - from)) {
            failed_ = true;
            std::fprintf(stderr, "velmora: Aufzeichnung: Schreiben fehlgeschlagen (%s), sie endet hier\n",
                         std::strerror(errno));
        }
    }
    // Emptied in this order, so that a fatal signal in between never writes a row twice.
    written_.store(to, std::memory_order_relaxed);
    filled_.store(0, std::memory_order_release);
    written_.store(0, std::memory_order_relaxed);
}

void TraceWriter::flushFromSignal() {
    TraceWriter* w = gActive.load();
    if (!w || w->failed_) return;
    const std::size_t from = w->written_.load();
    const std::size_t to = w->filled_.load();
    if (to > from && writeAll(w->fd_, w->buffer_.get() + from, to - from)) w->written_.store(to);
}

} // namespace machine
