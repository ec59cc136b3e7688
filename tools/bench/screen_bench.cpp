// Terminal driver output cost: a full redraw of the 80 x 25 screen and a one-cell change,
// both flushed through ncursesw to a pseudo-terminal whose other side is drained by a
// thread (as a terminal emulator would read it).
#include <benchmark/benchmark.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "ui/Screen.h"
#include "host/ScreenDrivers.h"

namespace {

// Times frames sent through a terminal driver bound to a private pseudo-terminal. Each benchmark
// builds a PtyTerminal, which starts the reader on the master side before making the driver on the
// slave side, then hands cell buffers to Show in its timed loop. driver() is null when openpty
// fails, so it must be tested first.
class PtyTerminal {
public:
    PtyTerminal() {
        winsize ws{};
        ws.ws_row = ui::ScreenHeight;
        ws.ws_col = ui::ScreenWidth;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        // Runs before the driver exists, so setup output is drained too; a full pty buffer would
        // block the writer.
        drain_ = std::thread([this] {
            char buf[65536];
            while (!stop_.load()) {
                if (read(master_, buf, sizeof buf) <= 0) break;
                bytes_ += sizeof buf;
            }
        });
        // Each stream owns a duplicate, so fclose leaves slave_ to be closed separately.
        out_ = fdopen(dup(slave_), "w");
        in_ = fdopen(dup(slave_), "r");
        host::TerminalOptions o;
        o.out = out_;
        o.in = in_;
        o.term = "xterm-256color";
        o.installSignalHandlers = false;
        driver_ = host::MakeTerminalDriver(o);
    }
    ~PtyTerminal() {
        // The driver goes first because it was given both streams.
        driver_.reset();
        stop_.store(true);
        if (out_) std::fclose(out_);
        if (in_) std::fclose(in_);
        if (slave_ >= 0) close(slave_); // the reader sees EOF or EIO
        // Joined before master_ is closed, since the thread still reads from it.
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) close(master_);
    }
    ui::ScreenDriver* driver() { return driver_.get(); }

private:
    int master_ = -1, slave_ = -1;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    std::thread drain_;
    std::atomic<bool> stop_{false};
    std::size_t bytes_ = 0;
    std::unique_ptr<ui::ScreenDriver> driver_;
};

constexpr int kCells = ui::ScreenWidth * ui::ScreenHeight;

// Character in the low byte, attribute in the high byte with bit 7 clear: phase 1, i = 80 gives
// 0x1951.
void fill(uint16_t* cells, int phase) {
    for (int i = 0; i < kCells; ++i)
        cells[i] = static_cast<uint16_t>(((0x17 + phase + i / 80) & 0x7F) << 8 | ((i + phase) & 0xFF));
}

void BM_ScreenFullRedraw(benchmark::State& state) {
    PtyTerminal term;
    if (!term.driver()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    uint16_t cells[kCells];
    ui::CursorState cursor{};
    int phase = 0;
    for (auto _ : state) {
        // Filling is inside the timed loop, so its cost counts too.
        fill(cells, ++phase); // every cell differs from the last frame
        term.driver()->Show(cells, cursor);
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_ScreenFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_ScreenOneCellChange(benchmark::State& state) {
    PtyTerminal term;
    if (!term.driver()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    uint16_t cells[kCells];
    fill(cells, 0);
    ui::CursorState cursor{10, 5, true, false};
    // Untimed first frame, so the loop starts from a drawn screen.
    term.driver()->Show(cells, cursor);
    uint16_t flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        // Row 12, column 40: B, then A, alternating under a constant attribute.
        cells[12 * 80 + 40] = static_cast<uint16_t>(0x1F00 | ('A' + flip));
        term.driver()->Show(cells, cursor);
    }
}
BENCHMARK(BM_ScreenOneCellChange)->Unit(benchmark::kMicrosecond);

} // namespace
