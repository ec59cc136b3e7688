// The terminal driver on a pseudo-terminal: what it sends for a change, the notice on a
// small terminal, and input decoded into the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/EndRequest.h"
#include "machine/FatalStop.h"
#include "machine/KeyboardBuffer.h"
#include "text/Cp437.h"
#include "support/SimMachineFixture.h"
#include "ui/Screen.h"
#include "host/ScreenDrivers.h"

namespace {

constexpr int kCells = ui::ScreenWidth * ui::ScreenHeight;

// A pseudo-terminal whose output side is collected by a thread. A test that forks starts
// the thread only after the fork: a child forked while the thread allocates could inherit
// a held allocator lock and hang.
class Pty {
public:
    Pty(int cols, int rows, bool startReader = true) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        if (startReader) startReading();
        outFile_ = fdopen(dup(slave_), "w");
        inFile_ = fdopen(dup(slave_), "r");
    }
    void startReading() {
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                out_.append(buf, static_cast<std::size_t>(n));
                cv_.notify_all();
            }
        });
    }
    ~Pty() {
        driver.reset();
        if (outFile_) std::fclose(outFile_);
        if (inFile_) std::fclose(inFile_);
        if (slave_ >= 0) close(slave_);
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return master_ >= 0; }
    int terminalFd() const { return slave_; }

    // The user resizes the terminal window: new size, then the signal a terminal sends.
    void resize(int cols, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
        raise(SIGWINCH);
    }

    void startDriver(const char* term = "xterm-256color", bool signalHandlers = false) {
        host::TerminalOptions o;
        o.out = outFile_;
        o.in = inFile_;
        o.term = term;
        o.installSignalHandlers = signalHandlers;
        driver = host::MakeTerminalDriver(o);
    }

    // Everything the driver sent since the last call: a marker written behind it on the
    // same terminal shows where its output ends.
    std::string takeOutput() {
        static const std::string kMarker = "<<end-of-output>>";
        ssize_t ignored = write(slave_, kMarker.data(), kMarker.size());
        (void)ignored;
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return out_.find(kMarker) != std::string::npos; });
        std::size_t at = out_.find(kMarker);
        if (at == std::string::npos) return "<no marker>";
        std::string got = out_.substr(0, at);
        out_.erase(0, at + kMarker.size());
        return got;
    }

    // Bytes typed at the terminal; waits until the driver's side can read them.
    void type(const std::string& bytes) {
        ssize_t ignored = write(master_, bytes.data(), bytes.size());
        (void)ignored;
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, 2000);
    }

    // Writes everything, blocking while the terminal's input queue is full.
    void typeAll(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // The terminal emulator goes away (only without the reader thread).
    void hangUp() {
        close(master_);
        master_ = -1;
    }

    std::unique_ptr<ui::ScreenDriver> driver;

private:
    int master_ = -1, slave_ = -1;
    FILE* outFile_ = nullptr;
    FILE* inFile_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string out_;
};

void blank(uint16_t* cells) {
    for (int i = 0; i < kCells; ++i) cells[i] = 0x0720;
}

TEST(TerminalDriverTest, SendsOnlyWhatChanged) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    cells[0] = 0x1FDB; // full block, white on blue
    ui::CursorState cursor{};
    pty.driver->Show(cells, cursor);
    std::string first = pty.takeOutput();
    EXPECT_NE(first.find("\xe2\x96\x88"), std::string::npos); // U+2588 in UTF-8

    pty.driver->Show(cells, cursor);
    EXPECT_EQ(pty.takeOutput(), ""); // nothing changed, nothing sent

    cells[12 * 80 + 40] = 0x4E01; // smiley, yellow on red
    pty.driver->Show(cells, cursor);
    std::string change = pty.takeOutput();
    EXPECT_NE(change.find("\xe2\x98\xba"), std::string::npos); // U+263A
    // One cell: a cursor move, its colours and the glyph; even one repainted row is more.
    EXPECT_LT(change.size(), 64u) << change;
}

// Every CP437 glyph goes out as its Unicode character, one cell each, at the top left.
TEST(TerminalDriverTest, AllGlyphsGoOutInOrder) {
    Pty pty(100, 30);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    for (int c = 0; c < 256; ++c) cells[c] = static_cast<uint16_t>(0x0700 | c);
    pty.driver->Show(cells, ui::CursorState{});
    std::string out = pty.takeOutput();
    std::size_t at = 0;
    for (int c = 0; c < 256; ++c) {
        char32_t u = cp437::kToUnicode[static_cast<std::size_t>(c)];
        if (u == U' ' || u == 0x00A0) continue; // blanks may go out as cursor moves
        std::string glyph;
        cp437::AppendUtf8(glyph, u);
        std::size_t found = out.find(glyph, at);
        ASSERT_NE(found, std::string::npos) << "character " << c;
        at = found + glyph.size();
    }
}

// The hardware cursor: shown at its cell, hidden again, and hidden when it lies outside.
TEST(TerminalDriverTest, CursorShowsAtItsCellAndHides) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    pty.driver->Show(cells, ui::CursorState{});
    pty.takeOutput();

    pty.driver->Show(cells, ui::CursorState{40, 12, true, false});
    std::string out = pty.takeOutput();
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[13;41H"), std::string::npos) << out;

    pty.driver->Show(cells, ui::CursorState{40, 12, false, false});
    EXPECT_NE(pty.takeOutput().find("\x1b[?25l"), std::string::npos);

    pty.driver->Show(cells, ui::CursorState{40, 12, true, false});
    pty.takeOutput();
    pty.driver->Show(cells, ui::CursorState{80, 12, true, false}); // beyond the last column
    EXPECT_NE(pty.takeOutput().find("\x1b[?25l"), std::string::npos);
}

TEST(TerminalDriverTest, ColoursOnSixteenAndEightColourTerminals) {
    struct Case {
        const char* term;
        std::vector<std::string> sequences;
        bool bold;
    };
    const Case cases[] = {
        {"xterm-256color", {"\x1b[93m", "\x1b[44m"}, false}, // bright yellow as such
        {"xterm", {"\x1b[33m", "\x1b[44m"}, true},           // bold yellow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        Pty pty(80, 25);
        ASSERT_TRUE(pty.ok());
        pty.startDriver(c.term);
        ASSERT_NE(pty.driver, nullptr);
        uint16_t cells[kCells];
        blank(cells);
        pty.driver->Show(cells, ui::CursorState{});
        pty.takeOutput();
        cells[81] = 0x1E41; // yellow on blue
        pty.driver->Show(cells, ui::CursorState{});
        std::string out = pty.takeOutput();
        for (const auto& seq : c.sequences) EXPECT_NE(out.find(seq), std::string::npos) << out;
        bool bold = out.find("\x1b[1m") != std::string::npos || out.find(";1m") != std::string::npos;
        EXPECT_EQ(bold, c.bold) << out;
    }
}

TEST(TerminalDriverTest, SmallTerminalShowsTheNoticeInsteadOfTheScreen) {
    Pty pty(60, 20);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    cells[0] = 0x07DB;
    pty.driver->Show(cells, ui::CursorState{});
    std::string out = pty.takeOutput();
    EXPECT_NE(out.find("Das Terminal ist zu klein"), std::string::npos);
    EXPECT_EQ(out.find("\xe2\x96\x88"), std::string::npos);
}

// A terminal too small at the start is asked once to grow to at least 80 x 25 (keeping a
// larger side); one large enough, or one that shrinks later, is not asked.
TEST(TerminalDriverTest, ATooSmallTerminalIsAskedOnceToGrow) {
    const std::string request = "\x1b[8;";
    struct Case {
        int cols, rows;
        const char* asked; // nullptr: none
    };
    const Case cases[] = {{80, 24, "\x1b[8;25;80t"}, {100, 20, "\x1b[8;25;100t"}, {60, 30, "\x1b[8;30;80t"},
                          {80, 25, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Pty pty(c.cols, c.rows);
        ASSERT_TRUE(pty.ok());
        pty.startDriver();
        ASSERT_NE(pty.driver, nullptr);
        uint16_t cells[kCells];
        blank(cells);
        pty.driver->Show(cells, ui::CursorState{});
        std::string out = pty.takeOutput();
        if (c.asked) {
            EXPECT_NE(out.find(c.asked), std::string::npos) << out;
            EXPECT_EQ(out.find(request), out.rfind(request)) << "asked more than once";
        } else {
            EXPECT_EQ(out.find(request), std::string::npos) << out;
        }
        pty.resize(50, 10);
        pty.driver->PumpInput();
        pty.resize(c.cols, c.rows);
        pty.driver->PumpInput();
        EXPECT_EQ(pty.takeOutput().find(request), std::string::npos) << "asked again after a resize";
    }
}

// After a resize the notice, and later the screen, appear by themselves at the next input
// pump: no view has to draw again.
TEST(TerminalDriverTest, ResizeRepaintsWithoutANewShow) {
    Pty pty(60, 20);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    cells[0] = 0x07DB;
    pty.driver->Show(cells, ui::CursorState{});
    EXPECT_NE(pty.takeOutput().find("jetzt 60 × 20"), std::string::npos);

    pty.resize(70, 22); // still too small: the notice names the new size
    pty.driver->PumpInput();
    EXPECT_NE(pty.takeOutput().find("jetzt 70"), std::string::npos); // the line wraps after it

    pty.resize(100, 30);
    pty.driver->PumpInput();
    std::string out = pty.takeOutput();
    EXPECT_NE(out.find("\xe2\x96\x88"), std::string::npos) << out;
    EXPECT_EQ(out.find("zu klein"), std::string::npos);

    pty.resize(50, 10); // and back to small
    pty.driver->PumpInput();
    EXPECT_NE(pty.takeOutput().find("jetzt 50 × 10"), std::string::npos);
}

namespace {
int gStopPipe = -1;
void recordFatalStop() {
    ssize_t ignored = write(gStopPipe, "S", 1);
    (void)ignored;
}
} // namespace

// A termination signal switches real hardware off in the handler (the fatal-stop hooks)
// and asks for an orderly end, leaving the terminal to the program's shutdown; a second
// one (a closed pane sends the shell's and the kernel's) switches the motors off again but
// does not cut the shutdown short: the first status stands and the shutdown restores the
// terminal that still answers (mouse and keypad modes off, normal screen). A crash
// restores it and dies by its signal.
TEST(TerminalDriverTest, SignalsStopTheMotorsThenEndInOrder) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(sig);
        const bool crash = sig == SIGABRT;
        Pty pty(80, 25, /*startReader=*/false);
        ASSERT_TRUE(pty.ok());
        int stopPipe[2];
        ASSERT_EQ(pipe(stopPipe), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(stopPipe[0]);
            gStopPipe = stopPipe[1];
            machine::addFatalStopHook(recordFatalStop);
            pty.startDriver("xterm-256color", true);
            if (!pty.driver) _exit(2);
            uint16_t cells[kCells];
            blank(cells);
            pty.driver->Show(cells, ui::CursorState{});
            raise(sig);
            if (!machine::endRequested() || machine::endExitStatus() != 128 + sig) _exit(3);
            raise(sig == SIGTERM ? SIGHUP : sig); // the user insists, or the pane goes
            if (machine::endExitStatus() != 128 + sig) _exit(4);
            pty.driver.reset(); // the shutdown
            _exit(128 + sig);
        }
        pty.startReading();
        close(stopPipe[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (crash) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), sig);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        }
        char stopped[2] = {};
        EXPECT_EQ(read(stopPipe[0], stopped, 2), crash ? 1 : 2) << "the fatal-stop hook did not run each time";
        close(stopPipe[0]);
        std::string out = pty.takeOutput();
        std::size_t reset = out.rfind("\x1b[?1000l");
        ASSERT_NE(reset, std::string::npos);
        EXPECT_NE(out.find("\x1b>", reset), std::string::npos);       // keypad back to normal
        EXPECT_NE(out.find("\x1b[?1049l", reset), std::string::npos); // alternate screen left
    }
}

// The terminal stops taking output (nobody reads it) while the shutdown writes to it. A
// further end signal, taken on another thread than the one that waits, points the
// driver's output and standard error (the same terminal, with messages held for after
// the screen) at /dev/null: the waiting write returns, the rest of the shutdown (here a
// file it writes after the screen) runs, and the end keeps the first status.
TEST(TerminalDriverTest, AFurtherSignalGivesUpAStuckTerminalNotTheShutdown) {
    Pty pty(80, 25, /*startReader=*/false);
    ASSERT_TRUE(pty.ok());
    char dir[] = "/tmp/velmora-stuck-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string written = std::string(dir) + "/written";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pty.terminalFd(), 2);
        pty.startDriver("xterm-256color", true);
        if (!pty.driver) _exit(2);
        const std::string message(200, 'm');
        for (int i = 0; i < 1000; ++i) std::fprintf(stderr, "%s\n", message.c_str()); // held
        raise(SIGTERM); // the end begins
        std::thread later([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            raise(SIGHUP); // on this thread, while the program's thread waits
        });
        uint16_t cells[kCells];
        for (int round = 0; round < 400; ++round) { // far more than the terminal's queue holds
            for (int i = 0; i < kCells; ++i) cells[i] = static_cast<uint16_t>(0x0700 | ((i + round) % 200 + 33));
            pty.driver->Show(cells, ui::CursorState{});
        }
        pty.driver.reset();
        FILE* f = std::fopen(written.c_str(), "w");
        if (!f || std::fputs("done", f) < 0 || std::fclose(f) != 0) _exit(5);
        later.join();
        _exit(machine::endExitStatus());
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) { // 5 s
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the shutdown waited for the stuck terminal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    FILE* f = std::fopen(written.c_str(), "r");
    ASSERT_NE(f, nullptr) << "the shutdown's file was not written";
    std::fclose(f);
    std::remove(written.c_str());
    rmdir(dir);
}

class TerminalInputTest : public SimMachineFixture {
protected:
    void TearDown() override {
        machine::withdrawEndRequestForTests();
        SimMachineFixture::TearDown();
    }
};

TEST_F(TerminalInputTest, TypedBytesBecomeBiosKeysWithShiftState) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    pty.type("\x1bOP\x1b[1;2D\xc3\xa4\x13");
    pty.driver->PumpInput();
    auto& kb = m().keyboard();
    uint16_t k = 0;
    ASSERT_TRUE(kb.pop(k));
    EXPECT_EQ(k, 0x3B00); // F1
    ASSERT_TRUE(kb.pop(k));
    EXPECT_EQ(k, 0x4B00); // Shift-Left
    ASSERT_TRUE(kb.pop(k));
    EXPECT_EQ(k, 0x2884); // ä
    ASSERT_TRUE(kb.pop(k));
    EXPECT_EQ(k, 0x1F13); // Ctrl-S arrives in raw mode
    EXPECT_EQ(kb.shiftState() & 0x04, 0x04);
    EXPECT_FALSE(kb.pop(k));

    pty.type("\x1b[<0;3;4M");
    pty.driver->PumpInput();
    ui::MouseReport r;
    ASSERT_TRUE(ui::PollMouse(r));
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.y, 3);
    EXPECT_EQ(r.buttons, 1);
}

// A paste or a held key on a slow link: far more keys than the BIOS buffer holds arrive
// at once. They wait in the terminal's queue (the writer blocks) and come whole, in order.
TEST_F(TerminalInputTest, ABurstLongerThanTheBufferLosesNoKey) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    constexpr int kKeys = 5000;
    std::string burst;
    for (int i = 0; i < kKeys; ++i) burst += i % 7 == 6 ? "x" : "\x1b[B";
    std::thread typist([&] { pty.typeAll(burst); });
    auto& kb = m().keyboard();
    int got = 0;
    bool wrong = false, filled = false;
    for (int round = 0; got < kKeys && round < 20000; ++round) {
        for (int i = 0; i < 4; ++i) pty.driver->PumpInput(); // several polls before the program reads
        filled = filled || kb.room() == 0;
        uint16_t k = 0;
        while (kb.pop(k)) wrong = wrong || k != (got++ % 7 == 6 ? 0x2D78 : 0x5000);
        if (got < kKeys && kb.room() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    typist.join();
    EXPECT_EQ(got, kKeys);
    EXPECT_FALSE(wrong) << "a key came out of order";
    EXPECT_TRUE(filled) << "the burst never filled the buffer";
}

// While the notice is shown nothing typed reaches the program; at full size input flows.
TEST_F(TerminalInputTest, NothingReachesTheProgramWhileTheTerminalIsTooSmall) {
    Pty pty(60, 20);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    uint16_t cells[kCells];
    blank(cells);
    pty.driver->Show(cells, ui::CursorState{});
    EXPECT_NE(pty.takeOutput().find("keine Tasten"), std::string::npos);
    pty.type("\x1b[Bj\x1b[<0;3;4M");
    pty.driver->PumpInput();
    ui::MouseReport r;
    EXPECT_FALSE(m().keyboard().available());
    EXPECT_FALSE(ui::PollMouse(r));

    pty.resize(80, 25);
    pty.type("j");
    pty.driver->PumpInput();
    uint16_t k = 0;
    ASSERT_TRUE(m().keyboard().pop(k));
    EXPECT_EQ(k & 0xFF, 'j');
    EXPECT_FALSE(m().keyboard().available());
}

// Behind the notice F10 and Ctrl-C end the run in order, with status 0 and the motors
// off; the notice tells so. Other keys are still dropped and end nothing.
namespace {
int gNoticeStops = 0;
void countNoticeStop() { ++gNoticeStops; }
} // namespace

TEST_F(TerminalInputTest, F10AndCtrlCEndTheRunBehindTheNotice) {
    for (const char* key : {"\x1b[21~", "\x03"}) {
        SCOPED_TRACE(key[0] == 3 ? "Ctrl-C" : "F10");
        machine::withdrawEndRequestForTests();
        gNoticeStops = 0;
        machine::addFatalStopHook(countNoticeStop);
        Pty pty(80, 24);
        ASSERT_TRUE(pty.ok());
        pty.startDriver();
        ASSERT_NE(pty.driver, nullptr);
        uint16_t cells[kCells];
        blank(cells);
        pty.driver->Show(cells, ui::CursorState{});
        EXPECT_NE(pty.takeOutput().find("F10 oder Strg+C beendet das Programm."), std::string::npos);
        pty.type("x\x1b[20~\x1b[B"); // x, F9, Down
        pty.driver->PumpInput();
        EXPECT_FALSE(machine::endRequested());
        pty.type(key);
        pty.driver->PumpInput();
        machine::removeFatalStopHook(countNoticeStop);
        EXPECT_TRUE(machine::endRequested());
        EXPECT_EQ(machine::endExitStatus(), 0);
        EXPECT_EQ(gNoticeStops, 1) << "the motors were not switched off";
        EXPECT_FALSE(m().keyboard().available());
    }
}

// The terminal goes away without a signal (the pane is closed, the link drops): the
// driver asks for the end with status 1 and stops reading, instead of polling forever.
TEST_F(TerminalInputTest, ALostTerminalAsksForTheEnd) {
    Pty pty(80, 25, /*startReader=*/false);
    ASSERT_TRUE(pty.ok());
    pty.startDriver();
    ASSERT_NE(pty.driver, nullptr);
    pty.driver->PumpInput();
    EXPECT_FALSE(machine::endRequested());
    pty.hangUp();
    pty.driver->PumpInput();
    EXPECT_TRUE(machine::endRequested());
    EXPECT_EQ(machine::endExitStatus(), 1);
    pty.driver->PumpInput(); // and stays quiet
}

} // namespace
