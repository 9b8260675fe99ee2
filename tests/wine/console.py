#!/usr/bin/env python3
"""The engine on a console under wine (standard input a terminal, as when
it is started from a command window): a "ping" typed during a five-second
search is seen by the console input check and stops the search at once;
the move, then the pong, then "quit" with exit code 0.

Usage: console.py ENGINE.EXE  (WINEPREFIX and WINEDEBUG from the caller)
Exit code 0 when every step held.
"""
import os
import pty
import re
import select
import sys
import time

START = time.time()


def stamp(direction, text):
    print("%8.3f %s %s" % (time.time() - START, direction, text), flush=True)


# Wine draws its console with cursor moves: a move right stands for blanks.
def plain(data):
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), data)
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-Za-z]", "", text).replace("\r", "")


class Console:
    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp(argv[0], argv)
        self.text = ""
        self.looked = 0  # text before this was matched already

    def read(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            self.text += plain(data.decode(errors="replace"))

    def send(self, line):
        stamp(">", line)
        os.write(self.fd, (line + "\r").encode())

    def expect(self, pattern, seconds):
        end = time.time() + seconds
        while time.time() < end:
            found = re.search(pattern, self.text[self.looked:])
            if found:
                self.looked += found.end()
                stamp("<", found.group(0))
                return True
            self.read(0.01)
        stamp("FAILED:", "no %r within %.1f s; the console showed:" % (pattern, seconds))
        print(self.text[-1500:], flush=True)
        return False

    def exit_code(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            self.read(0.01)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, 9)
        return None


def main():
    console = Console(["wine", sys.argv[1], "-o"])
    # Typing starts at the prompt, as a person's would.
    ok = console.expect(r"quarvel: ", 30)
    for line in ("xboard", "new", "st 5", "go"):
        console.send(line)
    console.read(0.5)
    console.send("ping 3")
    # A search left alone would take five seconds.
    ok = ok and console.expect(r"move [a-h][1-8][a-h][1-8]", 3)
    ok = ok and console.expect(r"pong 3", 2)
    console.send("quit")
    code = console.exit_code(10)
    stamp(" ", "exit code %s" % code)
    return 0 if ok and code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
