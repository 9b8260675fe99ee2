#!/usr/bin/env python3
"""The engine under wine started through ordinary pipes (as a Linux GUI or
python-chess starts quarvel.exe through wine), where the Windows pipe peek
does not work on standard input: a one-second search ends on time without
further input, and "isready" is answered during an infinite search.

Usage: pipe.py ENGINE.EXE  (WINEPREFIX and WINEDEBUG from the caller)
Exit code 0 when every step held.
"""
import os
import select
import subprocess
import sys
import time

START = time.time()


def stamp(direction, text):
    print("%8.3f %s %s" % (time.time() - START, direction, text), flush=True)


class Engine:
    def __init__(self, exe):
        self.proc = subprocess.Popen(["wine", exe, "-o"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.partial = b""
        self.lines = []

    def send(self, line):
        stamp(">", line)
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    # The first line starting with prefix within the seconds, or None; a
    # line starting with `forbidden` first fails the wait.
    def expect(self, prefix, seconds, forbidden=None):
        end = time.time() + seconds
        fd = self.proc.stdout.fileno()
        while True:
            while self.lines:
                line = self.lines.pop(0)
                if forbidden and line.startswith(forbidden):
                    return None
                if line.startswith(prefix):
                    return line
            left = end - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            data = os.read(fd, 65536)
            if not data:
                return None
            self.partial += data
            *done, self.partial = self.partial.split(b"\n")
            for raw in done:
                line = raw.decode(errors="replace").rstrip("\r")
                stamp("<", line)
                self.lines.append(line)


def main():
    exe = sys.argv[1]
    failures = []
    engine = Engine(exe)
    engine.send("uci")
    if not engine.expect("uciok", 20):
        failures.append("no uciok")
    engine.send("position startpos")
    engine.send("go movetime 1000")
    sent = time.time()
    if not engine.expect("bestmove", 10):
        failures.append("a one-second search did not end without input")
    elif time.time() - sent > 5:
        failures.append("a one-second search took %.1f s" % (time.time() - sent))
    engine.send("go infinite")
    engine.expect("info", 10)
    engine.send("isready")
    if not engine.expect("readyok", 5, forbidden="bestmove"):
        failures.append("isready not answered during the search")
    engine.send("stop")
    if not engine.expect("bestmove", 5):
        failures.append("no bestmove after stop")
    engine.send("quit")
    try:
        code = engine.proc.wait(10)
        if code != 0:
            failures.append("exit code %d after quit" % code)
    except subprocess.TimeoutExpired:
        engine.proc.kill()
        failures.append("quit did not end the engine")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
