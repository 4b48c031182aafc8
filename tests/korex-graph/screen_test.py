#!/usr/bin/env python3
"""The sixel screen through a real pseudo-terminal: korex shows each picture
as a sixel image, waits for a key and returns to the text screen. The image
it sends, decoded by ImageMagick, has its lit pixels exactly where the
frame buffer (written as a PNG file) has them."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

KOREX = os.path.abspath(sys.argv[1])


def read_until(fd, seen, marker, timeout=10.0):
    end = time.time() + timeout
    while marker not in seen:
        left = end - time.time()
        if left <= 0:
            raise AssertionError("timed out waiting for %r; got %r" % (marker, seen[-300:]))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    return seen


def lit(png, w, h):
    raw = subprocess.check_output(["convert", png, "-depth", "8", "gray:-"])
    assert len(raw) == w * h, (png, len(raw))
    return {i for i, v in enumerate(raw) if v > 0}


def probed_session(answer):
    """korex without KOREX_SIXEL on a terminal that answers the cursor
    request and the device-attributes query with `answer`: whether the
    graph came as a sixel image."""
    scratch = tempfile.mkdtemp()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(scratch)
        os.environ["TERM"] = "dumb"
        os.environ.pop("KOREX_SIXEL", None)
        os.environ.pop("KOREX_PNG", None)
        os.execv(KOREX, ["korex"])
    seen = read_until(fd, b"", b"\x1b[6n")
    os.write(fd, b"\x1b[24;1R")
    seen = read_until(fd, seen, b"\x1b[c")
    os.write(fd, answer)
    seen = read_until(fd, seen, b". ")
    for line in ("set obs 3", "gen x=_n", "graph x x, saving(done)"):
        os.write(fd, line.encode() + b"\r")
        time.sleep(0.05)
    # The graph is finished when its file is there; then either a sixel
    # image is waiting for a key or the prompt is back.
    end = time.time() + 10
    while not os.path.exists(os.path.join(scratch, "done.gph")) and time.time() < end:
        time.sleep(0.05)
    time.sleep(0.3)
    seen = read_until(fd, seen, b"", 0.5)
    ready, _, _ = select.select([fd], [], [], 0.3)
    if ready:
        seen += os.read(fd, 65536)
    shown = b"\x1bP" in seen
    if shown:
        os.write(fd, b" ")
    os.write(fd, b"exit\r")
    os.waitpid(pid, 0)
    shutil.rmtree(scratch)
    return shown


def probe_cases():
    failures = []
    if not probed_session(b"\x1b[?62;4;22c"):
        failures.append("a terminal that lists sixel (4) got no sixel image")
    if probed_session(b"\x1b[?62;22c"):
        failures.append("a terminal without sixel got a sixel image")
    return failures


def main():
    if shutil.which("convert") is None:
        print("no ImageMagick")
        return 77
    scratch = tempfile.mkdtemp()
    try:
        pid, fd = pty.fork()
    except OSError:
        print("no pseudo-terminals")
        return 77
    if pid == 0:
        os.chdir(scratch)
        os.environ["TERM"] = "dumb"
        os.environ["KOREX_SIXEL"] = "1"
        os.environ["KOREX_PNG"] = os.path.join(scratch, "frame")
        os.execv(KOREX, ["korex"])
    failures = []
    seen = read_until(fd, b"", b". ")
    for line in ("set obs 30", "gen x=_n", "gen y=sqrt(x)", "graph y x, xlabel ylabel t1title(Screen)"):
        os.write(fd, line.encode() + b"\r")
        time.sleep(0.05)
    seen = read_until(fd, seen, b"\x1b\\")
    start = seen.find(b"\x1bP")
    image = seen[start:seen.find(b"\x1b\\", start) + 2]
    if seen.find(b"\x1b[?1049h") < 0 or seen.find(b"\x1b[?1049h") > start:
        failures.append("the picture is not shown on its own screen")
    time.sleep(0.2)
    if b"\x1b[?1049l" in seen[start:]:
        failures.append("korex did not wait for a key")
    os.write(fd, b" ")
    seen = read_until(fd, seen, b"\x1b[?1049l")
    os.write(fd, b"exit\r")
    os.waitpid(pid, 0)

    with open(os.path.join(scratch, "screen.six"), "wb") as f:
        f.write(image)
    decoded = os.path.join(scratch, "screen.png")
    subprocess.check_call(["convert", os.path.join(scratch, "screen.six"), decoded])
    size = subprocess.check_output(["identify", "-format", "%w %h", decoded]).split()
    w, h = int(size[0]), int(size[1])
    if (w, h) != (640, 480):
        failures.append(f"the image is {w}x{h}, not the 640x480 frame buffer")
    else:
        got, want = lit(decoded, w, h), lit(os.path.join(scratch, "frame001.png"), w, h)
        if len(want) < 2000:
            failures.append(f"only {len(want)} pixels lit in the frame buffer")
        if got != want:
            failures.append(f"{len(got ^ want)} pixels differ between the screen and the frame buffer")
    shutil.rmtree(scratch)
    failures += probe_cases()
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
