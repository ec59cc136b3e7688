#!/usr/bin/env python3
"""Start and end of terminal programs on a pseudo-terminal (80x25, no tmux): the time from
the start to the first screen (the text "Beenden" arrives) and from the end key to the
process's exit, each command pinned to one core, in turn, ROUNDS times. Prints medians.

  tools/bench/velmora_ends.py ROUNDS CMD [CMD...]
  CMD: a velmora binary (run with VELMORA_ARGS, default --audio=none --joystick=sim
       --sound=none, ended with F10), "BINARY ARGS..." as one word (run with these ARGS
       instead, so that configurations are compared in one run), or "floor PATH"
       (build/.../ncurses-floor 50, ended with q).
Environment: CORE (default 3); WORK (default: a new folder in $TMPDIR) is the working
folder and holds the arm state (put it on tmpfs to leave the disk out).
"""
import fcntl, os, pty, select, shlex, statistics, struct, sys, tempfile, termios, time

def run_once(argv, end_key, work):
    pid, fd = pty.fork()
    if pid == 0:
        # The size is set before the exec: a program that asks at once must see 80x25.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(work)
        os.environ["TERM"] = "xterm-256color"
        os.execvp(argv[0], argv)
    t0 = time.monotonic()
    seen = b""
    first = None
    while first is None:
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            raise SystemExit("no first screen from %s" % argv)
        seen += os.read(fd, 65536)
        if b"Beenden" in seen:
            first = time.monotonic() - t0
    time.sleep(0.3)
    # Take what is still coming, then end.
    while select.select([fd], [], [], 0.05)[0]:
        try:
            os.read(fd, 65536)
        except OSError:
            break
    t1 = time.monotonic()
    os.write(fd, end_key)
    while True:
        r, _, _ = select.select([fd], [], [], 5)
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break  # the slave side closed: the process is gone or going
    os.waitpid(pid, 0)
    end = time.monotonic() - t1
    os.close(fd)
    return first * 1000, end * 1000

def main():
    rounds = int(sys.argv[1])
    cmds = sys.argv[2:]
    core = os.environ.get("CORE", "3")
    work = os.environ.get("WORK") or tempfile.mkdtemp()
    vargs = shlex.split(os.environ.get("VELMORA_ARGS", "--audio=none --joystick=sim --sound=none"))
    res = {c: ([], []) for c in cmds}
    for _ in range(rounds):
        for c in cmds:
            if c.startswith("floor "):
                argv = ["taskset", "-c", core, os.path.abspath(c.split(None, 1)[1]), "50"]
                key = b"q"
            else:
                words = shlex.split(c)
                args = words[1:] if len(words) > 1 else vargs
                argv = ["taskset", "-c", core, os.path.abspath(words[0])] + args + ["--arm-state", os.path.join(work, "arm")]
                key = b"\x1b[21~"
            s, e = run_once(argv, key, work)
            res[c][0].append(s)
            res[c][1].append(e)
    for c in cmds:
        s, e = res[c]
        print("%-60s start %6.2f ms (min %6.2f)  end %6.2f ms (min %6.2f)" %
              (c, statistics.median(s), min(s), statistics.median(e), min(e)))

main()
