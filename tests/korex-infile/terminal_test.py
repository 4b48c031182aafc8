#!/usr/bin/env python3
"""input and modify at a real terminal: their lines come through the line
editor (its keys work), and the values land in the data.

Usage: terminal_test.py KOREX CONSOLE_TESTS
"""
import os
import sys

sys.path.insert(0, os.path.abspath(sys.argv[2]))
import line_editor_test as le  # noqa: E402  (the session helper)

le.KOREX = os.path.abspath(sys.argv[1])
le.KEYS.update({"BS": b"\x7f", "Home": b"\x1b[H", "Esc": b"\x1b"})


def main():
    s = le.Session()
    s.prompt()
    s.send("input x str6 s", "Enter")
    s.read_until(b"  1")
    s.send("1 abx", "BS", "c", "Enter")     # Backspace edits the value
    s.read_until(b"  2")
    s.send("zz 2", "Esc", '2 "d e"', "Enter")  # Esc clears the line
    s.read_until(b"  3")
    s.send("end", "Enter")
    s.prompt()
    s.send("modify x in 2", "Enter")
    s.read_until(b"x = ")
    s.read_until(b"x = ")
    s.send("7", "Enter")
    s.prompt()
    s.send("list", "Enter")
    out = s.read_until(b"  2.         7        d e")
    assert b"  1.         1        abc" in out, out
    status = s.close()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status


if __name__ == "__main__":
    le.require_pseudo_terminal()
    main()
