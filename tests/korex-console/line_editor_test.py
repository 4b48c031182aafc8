#!/usr/bin/env python3
"""The keyboard line editor, driven through a real pseudo-terminal."""
import os
import pty
import select
import sys
import tempfile
import time

KOREX = os.path.abspath(sys.argv[1])

KEYS = {
    "PgUp": b"\x1b[5~", "PgDn": b"\x1b[6~", "F2": b"\x1bOQ", "F7": b"\x1b[18~",
    "Esc": b"\x1b", "Ins": b"\x1b[2~", "Left": b"\x1b[D", "Enter": b"\r",
}


class Session:
    def __init__(self):
        self.scratch = tempfile.mkdtemp()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(self.scratch)
            os.environ["TERM"] = "dumb"  # no colour sequences to strip
            os.execv(KOREX, ["korex"])
        self.seen = b""

    def read_until(self, marker, timeout=5.0):
        end = time.time() + timeout
        while marker not in self.seen:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; screen so far:\n%r" % (marker, self.seen[-600:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    self.seen += os.read(self.fd, 4096)
                except OSError:
                    break
        cut = self.seen.find(marker) + len(marker) if marker in self.seen else len(self.seen)
        found, self.seen = self.seen[:cut], self.seen[cut:]
        return found

    def send(self, *parts):
        for p in parts:
            os.write(self.fd, KEYS.get(p, p.encode() if isinstance(p, str) else p))
            time.sleep(0.12 if p == "Esc" else 0.02)

    def prompt(self):
        return self.read_until(b". ")

    def close(self):
        self.send("exit", "Enter")
        _, status = os.waitpid(self.pid, 0)
        return status


def main():
    s = Session()
    s.prompt()
    s.send('display "one"', "Enter")
    s.read_until(b"one\r\n")
    s.send('display "two"', "Enter")
    s.read_until(b"two\r\n")
    s.prompt()
    # History: PgUp twice is the older line, PgDn comes back to the newer one.
    s.send("PgUp", "PgUp", "Enter")
    assert b"one\r\n" in s.read_until(b"one\r\n")
    s.prompt()
    s.send("PgUp", "PgUp", "PgDn", "Enter")
    s.read_until(b"one\r\n")
    s.prompt()
    # F2 is "#review;": it runs at once and lists the history.
    s.send("F2")
    # History now: one, two, one, one (newest last); #review shows 4 down to 1.
    out = s.read_until(b'1 display "one"\r\n')
    assert b'4 display "one"\r\n3 display "two"\r\n2 display "one"' in out, out
    s.prompt()
    # F7 types "save " and waits for the rest of the line.
    s.send("F7", "x", "Enter")
    assert b"no observations" in s.read_until(b"no observations")
    s.prompt()
    # Esc clears the line.
    s.send("garbage", "Esc", 'display "e"', "Enter")
    out = s.read_until(b"\r\ne\r\n")
    assert b"unrecognized" not in out, out
    s.prompt()
    # Insert mode inserts before the cursor; overwrite types over.
    s.send('display "ac"', "Left", "Left", "Ins", "b", "Enter")
    s.read_until(b"abc\r\n")
    s.prompt()
    s.send('display "ac"', "Left", "Left", "b", "Enter")
    s.read_until(b"ab\r\n")
    s.prompt()
    # A line past column 79 goes on in the next row, which shows ">".
    long_text = "x" * 90
    s.send('display "%s"' % long_text, "Enter")
    out = s.read_until(b"x" * 79 + b"\r\n> " + b"x" * 11 + b"\r\n")
    assert b"\r\n> xxxx" in out, out  # the editor's second row
    s.prompt()
    status = s.close()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
    print("line editor: all keys behave")


SKIPPED = 77  # the exit status CTest reads as "skipped"


def require_pseudo_terminal():
    """Machines without pseudo-terminals cannot run these tests: skip them."""
    try:
        master, slave = pty.openpty()
    except OSError as error:
        print("skipped: no pseudo-terminal (%s)" % error)
        sys.exit(SKIPPED)
    os.close(master)
    os.close(slave)


if __name__ == "__main__":
    require_pseudo_terminal()
    main()
