// The floor of a terminal program that idles: ncurses waiting in getch with a timeout and
// drawing one line when a key comes, and optionally one more thread that only sleeps to
// absolute deadlines at the given rates (an interrupt dispatcher that does nothing).
//   ncurses-floor TIMEOUT_MS [HZ...]      q ends it
#include <curses.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int timeoutMs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::vector<uint64_t> periodsNs;
    for (int i = 2; i < argc; ++i) periodsNs.push_back(static_cast<uint64_t>(1e9 / std::atof(argv[i])));
    if (!periodsNs.empty())
        std::thread([periodsNs] {
            timespec t0{};
            clock_gettime(CLOCK_MONOTONIC, &t0);
            const uint64_t start = static_cast<uint64_t>(t0.tv_sec) * 1000000000u + static_cast<uint64_t>(t0.tv_nsec);
            std::vector<uint64_t> next = periodsNs;
            for (;;) {
                std::size_t first = 0;
                for (std::size_t i = 1; i < next.size(); ++i) first = next[i] < next[first] ? i : first;
                const uint64_t due = start + next[first];
                const timespec ts{static_cast<time_t>(due / 1000000000u), static_cast<long>(due % 1000000000u)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
                next[first] += periodsNs[first];
            }
        }).detach();
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    timeout(timeoutMs);
    mvprintw(0, 0, "F10 Beenden (q)");
    refresh();
    for (int c; (c = getch()) != 'q';)
        if (c != ERR) {
            mvprintw(1, 0, "key %d   ", c);
            refresh();
        }
    endwin();
    return 0;
}
