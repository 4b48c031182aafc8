#!/usr/bin/env python3
"""The menus through a real pseudo-terminal, in the ANSI output mode and in
direct video: a submenu left with Esc, F1 help, a dialog filled in and run."""
import os
import re
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import line_editor_test as le  # noqa: E402  (the session helper)

le.KEYS.update({
    "Tab": b"\t", "ShiftTab": b"\x1b[Z", "F1": b"\x1bOP", "F10": b"\x1b[21~", "Down": b"\x1b[B",
})


class Session(le.Session):
    def __init__(self):
        # The child's interactive shell is a plain one, whatever runs the tests.
        os.environ["SHELL"] = "/bin/sh"
        os.environ.pop("COMSPEC", None)
        super().__init__()

    def prompt(self, timeout=5.0):
        """The ". " prompt at the start of a line (colour sequences may come between)."""
        end = time.time() + timeout
        pattern = re.compile(rb"\n(\x1b\[[0-9;]*m)*\. ")
        while not pattern.search(self.seen):
            left = end - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for the prompt; screen so far:\n%r" % self.seen[-1500:])
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.seen += os.read(self.fd, 65536)
        m = pattern.search(self.seen)
        found, self.seen = self.seen[:m.end()], self.seen[m.end():]
        return found

    def command(self, line):
        self.send(line, "Enter")
        self.prompt()


def run(direct_video):
    s = Session()
    s.prompt()
    for line in ("set obs 5", "generate x = _n", "generate y = 2*x"):
        s.command(line)
    if not direct_video:
        s.command("set IBM off")
        s.command("set ANSI on")
    # F10 at the prompt types its macro "menu;", which runs at once.
    s.send(*(["F10"] if direct_video else ["menu", "Enter"]))
    s.read_until(b"Korex menus: choose what to do")
    s.read_until(b"Statistics")
    # Tab goes to the next word (Statistics); F10 opens its submenu.
    s.send("Tab", "F10")
    s.read_until(b"Statistics submenu")
    s.read_until(b"Predict")
    # Esc in the submenu comes back to the top menu.
    s.send("Esc")
    s.read_until(b"Korex menus: choose what to do")
    # A letter goes to the next item that begins with it.
    s.send("S", "F10")
    s.read_until(b"Statistics submenu")
    # F1 on a word the help file knows shows its topic on the whole screen.
    s.send("F1")
    s.read_until(b"summarize")
    s.read_until(b"--more--")
    s.send(" ")
    s.read_until(b"Statistics submenu")
    # F1 on a word of the menu's own topics shows it in the help pane.
    s.send("F10")
    s.read_until(b"Summary statistics")
    s.read_until(b"Variables:")
    s.send("x y", "Tab", "x>1")
    s.send("F10")
    echoed = s.read_until(b". summarize x y if x>1\r\n")
    out = s.read_until(b"--more--")
    assert b"Variable |" in out or b"Variable" in out, out
    assert b"y |" in out and b"4 " in out, out
    # Started at the top: after the pause the top menu comes back; Esc ends.
    s.send(" ")
    s.read_until(b"Korex menus: choose what to do")
    s.send("Esc")
    s.prompt()
    # The dialog remembers the values typed last; F2 brings back the defaults.
    s.send("menu Statistics", "Enter")
    s.read_until(b"Statistics submenu")
    s.send("F10")
    s.read_until(b"Summary statistics")
    s.read_until(b"x>1")
    # F2 shows the defaults; Esc leaves (menu was started at a name: it ends).
    s.send("F2", "Esc")
    s.prompt()
    # The data are untouched by an interactive shell.
    s.send("shell", "Enter")
    s.read_until(b"type EXIT to return to Korex)")
    time.sleep(0.3)
    s.send("echo from-the-child", "Enter")
    s.read_until(b"from-the-child\r\n")
    s.send("exit", "Enter")
    s.prompt()
    s.send("count if y==2*x", "Enter")
    s.read_until(b"    5\r\n")
    s.prompt()
    status = s.close()
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status


def main():
    le.require_pseudo_terminal()
    run(direct_video=False)
    run(direct_video=True)
    print("menus: navigation, help, dialogs and the shell behave")


if __name__ == "__main__":
    main()
