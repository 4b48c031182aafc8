#!/usr/bin/env python3
"""korex's graph files through their real consumers: rastik's sixel output
decoded by ImageMagick, vectik's SVG rendered by rsvg-convert and its
PostScript by Ghostscript. In every picture the axis lines give the map
from frame units to pixels, and there must be ink at every plotted point
and none in the empty middle of each quarter between them.

usage: consumers_test.py KOREX RASTIK VECTIK DATA_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from sixel_page import gray, longest_runs

korex, rastik, vectik, data = (os.path.abspath(a) for a in sys.argv[1:5])

SESSION = """set obs 5
gen x=1
replace x=5 in 2
replace x=1 in 3
replace x=5 in 4
replace x=3 in 5
gen y=1
replace y=5 in 2
replace y=5 in 3
replace y=1 in 4
replace y=3 in 5
graph y x, saving(g) noborder
"""


def records(path):
    """Symbols and lines of a graph file (least significant byte first)."""
    d = open(path, "rb").read()
    assert d[:4] == b"\x81\x84\x01\x02", d[:4]
    i, symbols, lines = 9, [], []
    sizes = {0x10: 10, 0x30: 9, 0x41: 4, 0x60: 9, 0x68: 11, 0x70: 1}
    while True:
        c = d[i]
        i += 1
        if c == 0x0F:
            return symbols, lines
        if 0x20 <= c <= 0x2F:
            symbols.append(struct.unpack_from("<hh", d, i))
            i += 4
        elif 0x50 <= c <= 0x5F:
            i += 6
        elif c == 0x40:
            i += 7 + d[i + 6]
        else:
            if c == 0x30:
                lines.append(struct.unpack_from("<hhhh", d, i))
            i += sizes[c]


def check(name, png, symbols, axis_left, axis_bottom):
    page = gray(png)
    w, h, raw = page
    (cx, ctop, cbottom), (ry, rleft, rright) = longest_runs(page)
    # Frame -> pixel from the two axis lines: left line at column axis_left[1]
    # from row axis_left[0] to axis_left[2]; bottom line at row axis_bottom[0].
    (r1, c1, r2, _), (br, bc1, _, bc2) = axis_left, axis_bottom
    sy = (cbottom - ctop) / (r2 - r1)
    sx = (rright - rleft) / (bc2 - bc1)
    px = lambda c: rleft + (c - bc1) * sx
    py = lambda r: ctop + (r - r1) * sy
    failures = []
    if abs(px(c1) - cx) > 3 or abs(py(br) - ry) > 3:
        failures.append(f"{name}: the axis lines do not meet ({px(c1):.0f},{py(br):.0f}) vs ({cx},{ry})")
    reach = max(3, int(0.012 * w))

    def ink_near(x, y, radius):
        x, y = int(round(x)), int(round(y))
        return any(raw[v * w + u] < 128 for v in range(max(0, y - radius), min(h, y + radius + 1))
                   for u in range(max(0, x - radius), min(w, x + radius + 1)))

    for r, c in symbols:
        if not ink_near(px(c), py(r), reach):
            failures.append(f"{name}: no ink at the point ({r}, {c}) = pixel ({px(c):.0f}, {py(r):.0f})")
    rs = sorted({r for r, _ in symbols})
    cs = sorted({c for _, c in symbols})
    for r in ((rs[0] + rs[1]) // 2, (rs[1] + rs[2]) // 2):
        for c in ((cs[0] + cs[1]) // 2, (cs[1] + cs[2]) // 2):
            if ink_near(px(c), py(r), reach):
                failures.append(f"{name}: ink in an empty part ({r}, {c})")
    return failures


def main():
    tools = ["convert", "identify", "rsvg-convert", "gs"]
    if any(shutil.which(t) is None for t in tools):
        print("missing one of", tools)
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        run = subprocess.run([korex], input=SESSION, capture_output=True, text=True)
        assert run.returncode == 0 and os.path.exists("g.gph"), run.stdout
        symbols, lines = records("g.gph")
        assert len(symbols) == 5, symbols
        # The axis lines are the first two lines: left edge, then bottom edge.
        axis_left, axis_bottom = lines[0], lines[1]
        shutil.copy(os.path.join(data, "SIXEL.DOT"), "SIXEL.DOT")
        subprocess.check_call([rastik, "g", "/dSIXEL.DOT", "/O="], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        subprocess.check_call(["convert", "G.SIX", "six.png"])
        failures += check("rastik sixel", "six.png", symbols, axis_left, axis_bottom)
        env = dict(os.environ, KOREXLOC=data)
        for device, png, render in (
                ("SVG", "svg.png", ["rsvg-convert", "-w", "1684", "-h", "1190", "-o", "svg.png", "G.SVG"]),
                ("PSCRIPT", "ps.png", ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                                       "-r144", "-sOutputFile=ps.png", "G.PS"])):
            subprocess.check_call([vectik, "g", "/D" + device, "/N"], env=env, stdout=subprocess.DEVNULL)
            subprocess.check_call(render)
            failures += check("vectik " + device, png, symbols, axis_left, axis_bottom)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
