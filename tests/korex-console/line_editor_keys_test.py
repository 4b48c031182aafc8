#!/usr/bin/env python3
"""More keys of the line editor through a pseudo-terminal: each edit is checked
by what the edited command line prints."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import line_editor_test as le  # noqa: E402  (the session helper)

le.KEYS.update({
    "Home": b"\x1b[H", "End": b"\x1b[F", "Right": b"\x1b[C", "BS": b"\x7f", "Del": b"\x1b[3~",
    "CtrlRight": b"\x1b[1;5C", "CtrlLeft": b"\x1b[1;5D", "CtrlEnd": b"\x1b[1;5F", "CtrlHome": b"\x1b[1;5H",
    "CtrlPgUp": b"\x1b[5;5~", "CtrlPgDn": b"\x1b[6;5~", "Tab": b"\t",
    "CtrlK": b"\x0b", "CtrlD": b"\x04", "CtrlU": b"\x15", "CtrlP": b"\x10",
})

# (keys, what the command line then prints, up to the blank line before the prompt)
CASES = [
    (['isplay "h1"', "Home", "Ins", "d"], b"h1\r\n\r\n"),                # insert at the start
    (['display "e', "Home", "End", '2"'], b"e2\r\n\r\n"),                # End returns to the end
    (['display "bsx', "BS", '"'], b"bs\r\n\r\n"),                        # Backspace at the end deletes
    (['display "ab"', "Left", "Left", "BS", "Z"], b"Zb\r\n\r\n"),        # overwrite: Backspace only moves
    (['display "ab"', "Left", "Left", "Ins", "BS"], b"b\r\n\r\n"),       # insert: Backspace deletes
    (['display "xab"', "Home", "CtrlRight", "Right", "Del"], b"ab\r\n\r\n"),
    (['display "keep" junk', "CtrlLeft", "CtrlEnd"], b"keep\r\n\r\n"),   # Ctrl-End cuts the rest
    (['Xdisplay "ck"', "CtrlK", "CtrlD"], b"ck\r\n\r\n"),                # Ctrl-K Home, Ctrl-D Del
    (['garbage', "CtrlU", 'display "cu"'], b"cu\r\n\r\n"),              # Ctrl-U is Esc
    (["2", "CtrlHome"], b"ck\r\n\r\n"),                                  # two lines back
    (["CtrlPgDn"], b"ck\r\n\r\n"),                                       # the newest line
    (["CtrlPgUp"], b"h1\r\n\r\n"),                                       # the oldest line
    (["xxxxxxxxdisplay \"tb\"", "Home", "Tab", "Ins"] + ["BS"] * 8, b"tb\r\n\r\n"),
    (['display "p', "Home", "CtrlP", 'q"'], b"pq\r\n\r\n"),              # Ctrl-P is End
]


def main():
    s = le.Session()
    s.prompt()
    for keys, expected in CASES:
        s.send(*keys, "Enter")
        out = s.read_until(expected)
        assert expected in out, (keys, out)
        s.prompt()
    # The 1000th character of a line is refused with a beep; the line still runs.
    s.send(b'display "' + b"x" * 990 + b'"')
    s.send("Enter")
    out = s.read_until(b"x" * 20 + b"\r\n\r\n")
    assert b"\x07" in out, out[-200:]
    s.prompt()
    # _request reads a line with the editor where the output stands.
    s.send('display "z" _request(ans) "after"', "Enter")
    s.read_until(b"\r\nz")
    s.send("  typed  ", "Enter")
    s.read_until(b"after\r\n")
    s.prompt()
    s.send('display "[%ans]"', "Enter")
    s.read_until(b"[typed]\r\n")
    s.prompt()
    # With ANSI on, each message level has its colour: results yellow, errors red.
    s.send("set ANSI on", "Enter")
    s.prompt()
    s.send('display "r" in red "w"', "Enter")
    out = s.read_until(b"w\r\n")
    assert b"\x1b[0;1;33mr\x1b[0;1;31mw" in out, out
    s.prompt()
    s.send("set ANSI off", "Enter")
    out = s.read_until(b"\x1b[0;1;0m")
    s.prompt()
    status = s.close()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
    print("line editor: editing keys behave")


if __name__ == "__main__":
    le.require_pseudo_terminal()
    main()
