// The terminal driver: shows the 80 x 25 text screen in a terminal through ncursesw and
// turns the terminal's input into BIOS key codes and mouse reports.
//
// Output: only cells that differ from what the terminal shows are sent. CP437 goes out as
// Unicode (every one of the 256 glyphs). 16 foreground and 8 background colours; on an
// 8-colour terminal the bright foregrounds are drawn bold. A terminal smaller than 80 x 25
// shows a notice instead until it is large enough; one that is too small at the start is
// asked once to grow (the xterm window-size request). A change of the terminal's size is
// answered at the next input pump by repainting the last screen it was given (or the
// notice), without waiting for a view to draw.
//
// Where the terminal has room beside or below the 80 x 25 cells, the arm view of the
// machine (host/ArmPanel.h) is drawn there from the input pump: at most 30 times a second
// and only the cells that changed; the program's cells are never touched by it.
//
// Input is read from the terminal's file descriptor directly (raw mode, no curses keypad
// translation) and decoded by InputDecoder; xterm mouse reporting (SGR) and the
// application keypad (for grey + and -) are switched on.
//
// Input is taken only as far as the BIOS keyboard buffer has room; the rest waits in the
// terminal's own queue (which holds the sender back), so a burst of any length arrives
// whole and in order. While the notice of a too small terminal is shown, input is read
// and dropped: nothing reaches the program blind, except that F10 and Ctrl-C end the run
// in order (motors off, the program's shutdown; exit status 0), as the notice says. The
// end of the input, an error on it, or a hang-up of the output ask the machine to end the
// run (exit status 1).
//
// The terminal is restored by the destructor (ui::StopScreenDriver, atexit) and, for the
// signal handlers of host/EndSignals, by an async-signal-safe function that writes a
// prepared reset sequence and restores the termios settings. Standard error is held while
// the screen is shown (host/HeldDiagnostics.h) and written after the restore.
//
// Curses writes through a descriptor of its own (a duplicate of the output's). A further
// end signal while the end runs (host/EndSignals.h) points it at /dev/null when the
// terminal takes no more output, so no write of the shutdown waits for such a terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <vector>

#include "host/ArmPanel.h"
#include "host/EndSignals.h"
#include "host/HeldDiagnostics.h"
#include "host/KeyDecode.h"
#include "host/ScreenDrivers.h"
#include "machine/EndRequest.h"
#include "machine/FatalStop.h"
#include "machine/Machine.h"
#include "platform/Bios.h"
#include "text/Cp437.h"
#include "ui/Screen.h"

#include <ncursesw/curses.h>
#include <term.h>

namespace host {

using ui::CursorState;
using ui::ScreenDriver;
using ui::ScreenHeight;
using ui::ScreenWidth;

namespace {

constexpr int kCells = ScreenWidth * ScreenHeight;
constexpr std::size_t kReadChunk = 256;
constexpr auto kEscapeWait = std::chrono::milliseconds(30); // a lone ESC is the Esc key after this
constexpr uint16_t kKeyF10 = 0x4400, kKeyCtrlC = 0x2E03;  // BIOS key codes

constexpr char kInputModesOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b=";
constexpr char kInputModesOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b>";

// State the signal handler may touch: plain data set up before the handlers are armed.
struct SignalRestore {
    std::atomic<bool> active{false};
    int outFd = -1; // the driver's own duplicate
    int inFd = -1;
    int nullFd = -1; // /dev/null, what outFd becomes when the terminal is given up
    std::atomic<bool> outOpen{false};
    std::atomic<bool> inAbandon{false}; // the abandon handler is looking at outFd
    termios saved{};
    bool haveSaved = false;
    char sequence[256] = {};
    std::size_t sequenceLen = 0;
};
SignalRestore gRestore;

// What curses may take over when it starts (it installs handlers only where none are).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

std::atomic<bool> gResized{false};
struct sigaction gPreviousWinch;

void restoreFromSignal() {
    if (!gRestore.active.exchange(false)) return;
    if (gRestore.outFd >= 0 && gRestore.sequenceLen) {
        ssize_t ignored = write(gRestore.outFd, gRestore.sequence, gRestore.sequenceLen);
        (void)ignored;
    }
    if (gRestore.haveSaved) tcsetattr(gRestore.inFd, TCSANOW, &gRestore.saved);
    host::ReleaseDiagnostics();
}

// A further end signal: the terminal is given up when it takes no output now (stopped by
// XOFF, a stalled link, a full queue). One that still does is kept, so the shutdown
// restores it as usual.
void abandonFromSignal() {
    if (gRestore.inAbandon.exchange(true)) return;
    if (gRestore.outOpen.load() && gRestore.nullFd >= 0 && !host::TakesOutputNow(gRestore.outFd))
        dup2(gRestore.nullFd, gRestore.outFd);
    gRestore.inAbandon.store(false);
}

void onWinch(int) { gResized.store(true); }

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey)
// to the curses one.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void ensureUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs && std::strcmp(cs, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

class TerminalDriver final : public ScreenDriver {
public:
    explicit TerminalDriver(const TerminalOptions& o)
        : options_(o), panel_(o.arm, o.armIsRealCard, o.arm != nullptr) {}
    ~TerminalDriver() override { shutdown(); }

    bool start();
    void Show(const uint16_t* cells, const CursorState& cursor) override;
    void PumpInput() override;
    int InputFd() const override { return inFd_; }

private:
    void shutdown();
    void setupColours();
    void readSize();
    void styleOf(uint8_t attr, attr_t& a, short& pair) const;
    void drawCell(int index, uint16_t value);
    void drawPanel();
    void showNotice();
    void paint();
    void deliver(const DecodedInput& in);
    void decodeWaiting(bool quiet);
    bool readSome(std::size_t most);
    void checkOutput();
    void terminalLost();
    void endFromNotice();

    TerminalOptions options_;
    SCREEN* screen_ = nullptr;
    FILE* cursesOut_ = nullptr; // over outFd_
    int inFd_ = -1;
    int outFd_ = -1; // the driver's duplicate of the output's descriptor
    termios saved_{};
    bool haveSaved_ = false;

    enum class Colours { None, Eight, Sixteen };
    Colours colours_ = Colours::None;

    int rows_ = 0, cols_ = 0;
    bool tooSmall_ = false;
    bool noticeShown_ = false;
    bool shownValid_ = false; // shown_ matches the terminal
    uint16_t shown_[kCells] = {};
    CursorState shownCursor_{};
    uint16_t latest_[kCells] = {}; // the cells and cursor of the last Show
    CursorState latestCursor_{};
    bool haveLatest_ = false;
    int cursorMode_ = -1; // last curs_set value

    host::ArmPanel panel_;
    std::vector<host::ArmPanel::Change> panelChanges_;

    InputDecoder decoder_;
    std::string pending_; // bytes read, not yet decoded (at most one burst's room)
    bool lost_ = false;   // the terminal is gone: nothing more is read or written
    std::chrono::steady_clock::time_point lastByte_{};
};

bool TerminalDriver::start() {
    inFd_ = fileno(options_.in);
    std::fflush(options_.out);
    outFd_ = fcntl(fileno(options_.out), F_DUPFD_CLOEXEC, 3);
    if (outFd_ < 0) return false;
    cursesOut_ = fdopen(outFd_, "w");
    if (!cursesOut_) {
        close(outFd_);
        outFd_ = -1;
        return false;
    }
    if (gRestore.nullFd < 0) gRestore.nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ensureUtf8Locale();
    if (isatty(inFd_) && tcgetattr(inFd_, &saved_) == 0) haveSaved_ = true;

    // Our own SIGWINCH handler first: ncurses then leaves the signal to us.
    struct sigaction sa{};
    sa.sa_handler = onWinch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &gPreviousWinch);

    // The dispositions from before curses: newterm puts curses' own handlers in where it
    // finds none (they call exit from the handler); they are put back right after it.
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], nullptr, &gPrevious[i]);

    screen_ = newterm(options_.term, cursesOut_, options_.in);
    if (!screen_) {
        for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            sigaction(kSignals[i], &gPrevious[i], nullptr);
        sigaction(SIGWINCH, &gPreviousWinch, nullptr);
        std::fclose(cursesOut_);
        cursesOut_ = nullptr;
        outFd_ = -1;
        return false;
    }
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    setupColours();
    readSize();

    std::string modes = kInputModesOn;
    if (tooSmall_) {
        // Asked once: an xterm grows its window, other terminals ignore it.
        modes += "\x1b[8;" + std::to_string(std::max(rows_, int{ScreenHeight})) + ";" +
                 std::to_string(std::max(cols_, int{ScreenWidth})) + "t";
    }
    ssize_t ignored = write(outFd_, modes.data(), modes.size());
    (void)ignored;

    // Prepare what a signal handler writes: input modes off, normal attributes, visible
    // cursor, leave the alternate screen.
    std::string seq = kInputModesOff;
    seq += "\x1b[0m";
    if (const char* cnorm = tigetstr(const_cast<char*>("cnorm")); cnorm && cnorm != reinterpret_cast<char*>(-1))
        seq += cnorm;
    if (const char* rmcup = tigetstr(const_cast<char*>("rmcup")); rmcup && rmcup != reinterpret_cast<char*>(-1))
        seq += rmcup;
    seq += "\r\n";
    gRestore.sequenceLen = std::min(seq.size(), sizeof gRestore.sequence);
    std::memcpy(gRestore.sequence, seq.data(), gRestore.sequenceLen);
    gRestore.outFd = outFd_;
    gRestore.inFd = inFd_;
    gRestore.saved = saved_;
    gRestore.haveSaved = haveSaved_;
    gRestore.outOpen.store(true);
    gRestore.active.store(true);
    host::SetTerminalRestore(restoreFromSignal);
    host::SetTerminalAbandon(abandonFromSignal);
    if (options_.installSignalHandlers) host::InstallEndSignals();
    host::HoldDiagnostics();
    return true;
}

void TerminalDriver::shutdown() {
    if (!screen_) return;
    host::SetTerminalRestore(nullptr);
    gRestore.active.store(false);
    set_term(screen_);
    ssize_t ignored = write(outFd_, kInputModesOff, sizeof kInputModesOff - 1);
    (void)ignored;
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    // The descriptor is closed only once no signal handler can point it elsewhere: its
    // number may be reused by the next file opened.
    gRestore.outOpen.store(false);
    while (gRestore.inAbandon.load()) {
    }
    std::fclose(cursesOut_);
    cursesOut_ = nullptr;
    if (haveSaved_) tcsetattr(inFd_, TCSANOW, &saved_);
    sigaction(SIGWINCH, &gPreviousWinch, nullptr);
    host::ReleaseDiagnostics();
}

// Pair numbers: bg * colours + fg, with the low bits flipped so that light grey on black
// (the PC's normal text) is pair 0, the one pair curses fixes to white on black. So 8
// colours need only 64 pairs and 16 colours 128.
short pairOf(int fg, int bg, int fgCount) { return static_cast<short>((bg * fgCount + fg) ^ 7); }

void TerminalDriver::setupColours() {
    colours_ = Colours::None;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        colours_ = Colours::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                if (short pair = pairOf(fg, bg, 16); pair != 0)
                    init_pair(pair, static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)), kPcToCurses[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours_ = Colours::Eight;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (short pair = pairOf(fg, bg, 8); pair != 0) init_pair(pair, kPcToCurses[fg], kPcToCurses[bg]);
    }
}

void TerminalDriver::readSize() {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
    }
    rows_ = LINES;
    cols_ = COLS;
    tooSmall_ = rows_ < ScreenHeight || cols_ < ScreenWidth;
    noticeShown_ = false; // the notice names the size
    shownValid_ = false;
    clearok(curscr, TRUE); // what the terminal shows after a resize is unknown
    panel_.resize(cols_, rows_);
}

void TerminalDriver::styleOf(uint8_t attr, attr_t& a, short& pair) const {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07; // the blink bit is not shown
    a = A_NORMAL;
    pair = 0;
    switch (colours_) {
    case Colours::Sixteen: pair = pairOf(fg, bg, 16); break;
    case Colours::Eight:
        pair = pairOf(fg & 7, bg, 8);
        if (fg & 8) a |= A_BOLD;
        break;
    case Colours::None:
        if (bg != 0) a |= A_REVERSE;
        if (fg & 8) a |= A_BOLD;
        break;
    }
}

void TerminalDriver::drawCell(int index, uint16_t value) {
    attr_t a = A_NORMAL;
    short pair = 0;
    styleOf(static_cast<uint8_t>(value >> 8), a, pair);
    wchar_t wc[2] = {static_cast<wchar_t>(cp437::kToUnicode[value & 0xFF]), L'\0'};
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvwadd_wch(stdscr, index / ScreenWidth, index % ScreenWidth, &cc);
}

// The arm view's changed cells, then the cursor back where the program has it.
void TerminalDriver::drawPanel() {
    if (tooSmall_ || !haveLatest_) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    panelChanges_.clear();
    if (!panel_.update(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                       panelChanges_))
        return;
    for (const auto& c : panelChanges_) {
        attr_t a = A_NORMAL;
        short pair = 0;
        styleOf(c.cell.attr, a, pair);
        wchar_t wc[2] = {static_cast<wchar_t>(c.cell.ch), L'\0'};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvwadd_wch(stdscr, c.y, c.x, &cc);
    }
    const CursorState& cursor = shownCursor_;
    if (cursor.x >= 0 && cursor.x < ScreenWidth && cursor.y >= 0 && cursor.y < ScreenHeight)
        wmove(stdscr, cursor.y, cursor.x);
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalDriver::showNotice() {
    werase(stdscr);
    curs_set(0);
    cursorMode_ = 0;
    const std::wstring paragraphs[] = {
        L"Das Terminal ist zu klein: mindestens 80 × 25 Zeichen nötig (jetzt " + std::to_wstring(cols_) + L" × " +
            std::to_wstring(rows_) + L"). Bis dahin nimmt das Programm keine Tasten und keine Maus an.",
        L"F10 oder Strg+C beendet das Programm.",
    };
    const std::size_t width = static_cast<std::size_t>(cols_ > 0 ? cols_ : 1);
    int row = 0;
    for (const std::wstring& text : paragraphs) {
        // Broken between words where a line is full (inside a word only if it is longer).
        for (std::size_t at = 0; at < text.size() && row < rows_; ++row) {
            std::size_t len = std::min(width, text.size() - at);
            if (at + len < text.size()) {
                const std::size_t space = text.rfind(L' ', at + len);
                if (space != std::wstring::npos && space > at) len = space - at;
            }
            mvwaddnwstr(stdscr, row, 0, text.c_str() + at, static_cast<int>(len));
            at += len;
            while (at < text.size() && text[at] == L' ') ++at;
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
    checkOutput();
    noticeShown_ = true;
}

void TerminalDriver::Show(const uint16_t* cells, const CursorState& cursor) {
    if (!screen_) return;
    set_term(screen_);
    std::memcpy(latest_, cells, sizeof latest_);
    latestCursor_ = cursor;
    haveLatest_ = true;
    if (gResized.exchange(false)) readSize();
    paint();
    drawPanel();
}

void TerminalDriver::paint() {
    const uint16_t* cells = latest_;
    const CursorState& cursor = latestCursor_;
    if (tooSmall_) {
        if (!noticeShown_) showNotice();
        return;
    }
    bool changed = false;
    if (!shownValid_) {
        werase(stdscr);
        panel_.resize(cols_, rows_); // erased with the rest: drawn whole again
        for (int i = 0; i < kCells; ++i) {
            drawCell(i, cells[i]);
            shown_[i] = cells[i];
        }
        shownValid_ = true;
        changed = true;
    } else {
        for (int i = 0; i < kCells; ++i) {
            if (cells[i] != shown_[i]) {
                drawCell(i, cells[i]);
                shown_[i] = cells[i];
                changed = true;
            }
        }
    }
    bool inside = cursor.x >= 0 && cursor.x < ScreenWidth && cursor.y >= 0 && cursor.y < ScreenHeight;
    int mode = (cursor.visible && inside) ? (cursor.insertShape ? 2 : 1) : 0;
    if (mode != cursorMode_) {
        curs_set(mode);
        cursorMode_ = mode;
        changed = true;
    }
    if (changed || !(cursor == shownCursor_)) {
        if (inside) wmove(stdscr, cursor.y, cursor.x);
        shownCursor_ = cursor;
        wnoutrefresh(stdscr);
        doupdate();
        checkOutput();
    }
}

void TerminalDriver::deliver(const DecodedInput& in) {
    switch (in.kind) {
    case DecodedInput::Kind::Key:
        BiosDeliverKey(in.key, in.shift);
        break;
    case DecodedInput::Kind::Mouse: PushMouse(in.mouse); break;
    case DecodedInput::Kind::Nothing: break;
    }
}

// F10 or Ctrl-C behind the notice: the user cannot see the program, so it is ended as a
// signal would end it, motors first, but with status 0.
void TerminalDriver::endFromNotice() {
    machine::runFatalStopHooks();
    machine::requestEnd(0);
}

void TerminalDriver::terminalLost() {
    if (lost_) return;
    lost_ = true;
    machine::requestEnd(1);
}

// A hang-up or an error on the output side: the terminal is gone even when nothing was
// typed (curses drops its write errors).
void TerminalDriver::checkOutput() {
    if (lost_) return;
    pollfd p{outFd_, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) terminalLost();
}

// Decodes what was read: into the keyboard buffer while it has room, dropped while the
// notice is shown. A key that does not fit stays with the bytes after it.
void TerminalDriver::decodeWaiting(bool quiet) {
    while (!pending_.empty() && (tooSmall_ || BiosKeyRoom() > 0)) {
        DecodedInput in;
        std::size_t used = decoder_.Decode(pending_, quiet, in);
        if (used == 0) break; // the rest of a sequence is still on its way
        pending_.erase(0, used);
        if (!tooSmall_) {
            deliver(in);
        } else if (in.kind == DecodedInput::Kind::Key && (in.key == kKeyF10 || in.key == kKeyCtrlC)) {
            endFromNotice();
        }
    }
}

// Reads at most `most` bytes that are waiting; false when none were (or the terminal is
// gone). Every key takes a byte at least, so this never brings more keys than asked for.
bool TerminalDriver::readSome(std::size_t most) {
    // Right after the program's input wait found the terminal quiet, polling it again
    // would find nothing (the idle pass pumps twice before it sleeps again).
    if (machine::HasCurrent() && machine::Current().inputFoundEmptyJustNow()) return false;
    pollfd p{inFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) terminalLost();
        return false;
    }
    char buf[kReadChunk];
    const ssize_t n = read(inFd_, buf, std::min(most, sizeof buf));
    if (n > 0) {
        pending_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) terminalLost(); // end of input, EIO
    return false;
}

void TerminalDriver::PumpInput() {
    if (!screen_ || lost_) return;
    if (gResized.exchange(false)) {
        set_term(screen_);
        readSize();
        if (haveLatest_) paint();
    }
    auto now = std::chrono::steady_clock::now();
    // Taken in the pieces the buffer has room for, as long as more is waiting.
    for (;;) {
        decodeWaiting(now - lastByte_ >= kEscapeWait);
        const std::size_t room = tooSmall_ ? kReadChunk : BiosKeyRoom();
        if (room == 0 || lost_) break;
        if (!readSome(room)) break;
        lastByte_ = now;
    }
    // A lone ESC becomes the Esc key once nothing followed it for a while.
    decodeWaiting(now - lastByte_ >= kEscapeWait);
    drawPanel();
}

} // namespace

std::unique_ptr<ScreenDriver> MakeTerminalDriver(const TerminalOptions& options) {
    auto d = std::make_unique<TerminalDriver>(options);
    if (!d->start()) return nullptr;
    return d;
}

} // namespace host
