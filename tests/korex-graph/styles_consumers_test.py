#!/usr/bin/env python3
"""The box, bar, pie, one-way, matrix and star styles and graph using
through rastik's sixel output decoded by ImageMagick: each file's records
say where the style's parts are (checked against the data, the box
quartiles against R's quantile type 2), and the rendered page has ink
there and none in the gaps beside them.

usage: styles_consumers_test.py KOREX RASTIK DATA_DIR
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from sixel_page import gray, longest_runs

korex, rastik, data = (os.path.abspath(a) for a in sys.argv[1:4])

N = 40
# y: a spread of 0..100 with one value far above (an outside value).
Y = [(37 * n) % 101 for n in range(1, N + 1)]
Y[-1] = 300

SESSION = f"""set obs {N}
gen y=mod(_n*37,101)
replace y=300 in {N}
gen a=1
gen b=_n<=20
gen c=2
gen d=2*(_n<=10)
gen o=10
replace o=20 if _n>10
replace o=80 if _n>30
graph y, box saving(box) ylabel(0,400) nojunk
graph a b c, bar saving(bar) ylabel(0,100) nojunk
graph a b c d, pie saving(pie) shading(1111)
graph o, oneway saving(one) xlabel(0,100) nojunk
graph y o c, matrix saving(mat)
graph y o c in 1/4, star saving(star)
graph using box bar, saving(all)
"""


def records(path):
    """Every record of a graph file (least significant byte first)."""
    d = open(path, "rb").read()
    assert d[:4] == b"\x81\x84\x01\x02", d[:4]
    i, out = 9, []
    while True:
        c = d[i]
        i += 1
        if c == 0x0F:
            return out
        if 0x20 <= c <= 0x2F:
            out.append(("symbol",) + struct.unpack_from("<hh", d, i))
            i += 4
        elif 0x50 <= c <= 0x5F:
            i += 6
        elif c == 0x40:
            r, col, _, _, n = struct.unpack_from("<hhbbB", d, i)
            out.append(("text", r, col, d[i + 7:i + 6 + n].decode()))
            i += 7 + n
        elif c == 0x30:
            out.append(("line",) + struct.unpack_from("<hhhhB", d, i))
            i += 9
        elif c == 0x60:
            r1, c1, r2, c2, s = struct.unpack_from("<hhhhB", d, i)
            out.append(("box", min(r1, r2), min(c1, c2), max(r1, r2), max(c1, c2), s))
            i += 9
        elif c == 0x68:
            out.append(("pie",) + struct.unpack_from("<hhhhhB", d, i))
            i += 11
        elif c == 0x10:
            out.append(("window",) + struct.unpack_from("<hhhh", d, i))
            i += 10
        elif c == 0x41:
            i += 4
        elif c == 0x70:
            i += 1
        else:
            raise ValueError(f"code {c:#x} at {i - 1}")


def kind(recs, k):
    return [r[1:] for r in recs if r[0] == k]


class Page:
    """A graph file printed by rastik into sixel and decoded."""
    def __init__(self, name):
        subprocess.check_call([rastik, name, "/dSIXEL.DOT", "/O="], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        png = name + ".png"
        subprocess.check_call(["convert", name.upper() + ".SIX", png])
        self.page = gray(png)
        self.w, self.h, self.raw = self.page

    def ink(self, x, y, radius=1):
        x, y = int(round(x)), int(round(y))
        return any(self.raw[v * self.w + u] < 128
                   for v in range(max(0, y - radius), min(self.h, y + radius + 1))
                   for u in range(max(0, x - radius), min(self.w, x + radius + 1)))


class Mapping:
    """Frame units to pixels, from a picture whose first two lines are the
    left and bottom axis lines (the same for every file of this frame)."""
    def __init__(self, page, axis_left, axis_bottom):
        (cx, ctop, cbottom), (ry, rleft, rright) = longest_runs(page.page)
        (r1, c1, r2, _, _), (br, bc1, _, bc2, _) = axis_left, axis_bottom
        self.sy = (cbottom - ctop) / (r2 - r1)
        self.sx = (rright - rleft) / (bc2 - bc1)
        self.x0 = rleft - bc1 * self.sx
        self.y0 = ctop - r1 * self.sy
        assert abs(self.x(c1) - cx) <= 3 and abs(self.y(br) - ry) <= 3, "axis lines do not meet"

    def x(self, c):
        return self.x0 + c * self.sx

    def y(self, r):
        return self.y0 + r * self.sy


def r_box_figures(values):
    """Quartiles (type 2), adjacent values and outside values from R."""
    vec = ",".join(str(v) for v in values)
    script = (f"x <- c({vec}); q <- quantile(x, c(.25, .5, .75), type = 2); i <- 1.5 * (q[3] - q[1]); "
              "lo <- min(x[x >= q[1] - i]); hi <- max(x[x <= q[3] + i]); "
              "cat(q, lo, hi, x[x < lo | x > hi], sep = ' ')")
    out = subprocess.check_output(["Rscript", "-e", script], text=True).split()
    q1, med, q3, lo, hi = (float(v) for v in out[:5])
    return q1, med, q3, lo, hi, [float(v) for v in out[5:]]


def value_axis(recs, low, high):
    """Rows of the left axis's two label values (their tick marks)."""
    rows = sorted({r1 for r1, c1, r2, c2, _ in kind(recs, "line") if r1 == r2 and abs(c2 - c1) < 1000})
    bottom, top = rows[-1], rows[0]
    return lambda v: bottom + (v - low) / (high - low) * (top - bottom)


def edge_inked(page, y, x1, x2):
    """Ink along the row y from x1 to x2 (within a pixel) at 90% of the columns."""
    xs = range(int(x1) + 2, int(x2) - 1)
    return sum(page.ink(x, y) for x in xs) >= 0.9 * len(xs)


def check_box(page, m, failures):
    recs = records("box.gph")
    pos = value_axis(recs, 0, 400)
    q1, med, q3, lo, hi, outside = r_box_figures(Y)
    (top, left, bottom, right, _), = kind(recs, "box")
    if abs(bottom - pos(q1)) > 1 or abs(top - pos(q3)) > 1:
        failures.append(f"box: rows {bottom}..{top}, R's quartiles at {pos(q1):.0f}..{pos(q3):.0f}")
    across = [r1 for r1, c1, r2, c2, _ in kind(recs, "line") if r1 == r2 and left <= c1 and c2 <= right]
    for v, what in ((med, "median"), (lo, "lower adjacent"), (hi, "upper adjacent")):
        if not any(abs(r - pos(v)) <= 1 for r in across):
            failures.append(f"box: no {what} line at {pos(v):.0f} ({v})")
    symbols = kind(recs, "symbol")
    if sorted(round(pos(v)) for v in outside) != sorted(r for r, _ in symbols):
        failures.append(f"box: outside values {outside} drawn at {symbols}")
    # Ink: the box's edges at the quartiles and the outside value; none
    # between the upper cap and the outside value beside the whisker.
    for r, what in ((pos(q1), "lower quartile"), (pos(q3), "upper quartile"), (pos(med), "median")):
        if not edge_inked(page, m.y(r), m.x(left), m.x(right)):
            failures.append(f"box: no ink along the {what} edge at pixel row {m.y(r):.0f}")
    for r, c in symbols:
        if not page.ink(m.x(c), m.y(r), 3):
            failures.append(f"box: no ink at the outside value ({r}, {c})")
    gap_row = m.y((pos(hi) + pos(outside[0])) / 2)
    if page.ink(m.x(left + (right - left) // 4), gap_row, 2):
        failures.append(f"box: ink above the upper cap at pixel row {gap_row:.0f}")
    return recs


def check_bar(page, m, failures):
    recs = records("bar.gph")
    pos = value_axis(recs, 0, 100)
    sums = [N, 20, 2 * N]
    bars = kind(recs, "box")
    if len(bars) != 3:
        return failures.append(f"bar: {len(bars)} bars")
    for (top, left, bottom, right, _), s in zip(bars, sums):
        if abs(top - pos(s)) > 1 or abs(bottom - pos(0)) > 1:
            failures.append(f"bar: rows {top}..{bottom} for the sum {s} ({pos(s):.0f}..{pos(0):.0f})")
        if not edge_inked(page, m.y(top), m.x(left), m.x(right)):
            failures.append(f"bar: no ink along the top of the bar of {s}")
        above = m.y(top) - 0.05 * (m.y(pos(0)) - m.y(pos(100)))
        if page.ink(m.x((left + right) / 2), above, 1):
            failures.append(f"bar: ink above the bar of {s}")


def check_pie(page, m, failures):
    recs = records("pie.gph")
    shares = [N, 20, 2 * N, 20]  # a, b, c, d: 40, 20, 80, 20 of 160, ends at 90, 135, 315, 360 degrees
    total, before, slices = sum(shares), 0, kind(recs, "pie")
    if len(slices) != 4:
        return failures.append(f"pie: {len(slices)} slices")
    for (r, c, radius, a1, a2, shade), s in zip(slices, shares):
        want = (round(before / total * 32767), round((before + s) / total * 32767))
        before += s
        if (a1, a2) != want or shade != 0:
            failures.append(f"pie: slice {a1}..{a2} shade {shade}, expected {want} shade 0")
    r, c, radius = slices[0][:3]
    cx, cy = m.x(c), m.y(r)
    # The pixel radii: straight up along the last slice's end radius and
    # across along the end radius at 90 degrees (the first two slices).
    def run(dx, dy):
        k = 0
        while page.ink(cx + dx * (k + 1), cy + dy * (k + 1), 1) and k < 2000:
            k += 1
        return k
    ry, rx = run(0, -1), run(1, 0)
    if abs(ry - radius * m.sy) > 0.1 * radius * m.sy + 3:
        failures.append(f"pie: end radius up {ry} pixels, expected {radius * m.sy:.0f}")

    def ray(degrees):
        t = math.radians(degrees)
        pts = [(cx + f * rx * math.sin(t), cy - f * ry * math.cos(t)) for f in [k / 20 for k in range(6, 19)]]
        return sum(page.ink(x, y, 1) for x, y in pts) / len(pts)
    ends = []
    for s in shares:
        ends.append((ends[-1] if ends else 0) + s / total * 360)
    for e in ends:
        if ray(e) < 0.9:
            failures.append(f"pie: no end radius at {e:.0f} degrees (ink {ray(e):.2f})")
    starts = [0] + ends[:-1]
    for a, e in zip(starts, ends):
        middle = (a + e) / 2
        if ray(middle) > 0.7:
            failures.append(f"pie: a solid line inside a slice at {middle:.0f} degrees")


def check_oneway(page, m, failures):
    recs = records("one.gph")
    # The marks are solid vertical lines (tick marks and axis lines have step 2).
    marks = [l for l in kind(recs, "line") if l[1] == l[3] and l[0] != l[2] and l[4] == 1]
    cols = sorted({l[1] for l in marks})
    if len(cols) != 3:
        return failures.append(f"oneway: marks at columns {cols}, expected three values")
    for r1, c, r2, _, _ in marks:
        if not page.ink(m.x(c), m.y((r1 + r2) / 2), 1):
            failures.append(f"oneway: no ink at the mark in column {c}")
    # 10 and 20 against 80: the gap between 20 and 80 is empty.
    gap = (cols[1] + cols[2]) / 2
    if page.ink(m.x(gap), m.y((marks[0][0] + marks[0][2]) / 2), 2):
        failures.append("oneway: ink between the values 20 and 80")
    # The values' columns keep their proportions (10, 20, 80).
    if abs((cols[2] - cols[1]) - 6 * (cols[1] - cols[0])) > 6:
        failures.append(f"oneway: columns {cols} are not at 10, 20 and 80")


def check_matrix(page, m, failures):
    symbols = kind(records("mat.gph"), "symbol")
    if len(symbols) != 6 * N:
        failures.append(f"matrix: {len(symbols)} points, expected {6 * N}")
    for r, c in symbols[::7]:
        if not page.ink(m.x(c), m.y(r), 3):
            failures.append(f"matrix: no ink at the point ({r}, {c})")


def check_star(page, m, failures):
    lines = kind(records("star.gph"), "line")
    # Four stars of three rays, then their outlines; a ray's length is the
    # value's place in its variable's range (o and c are constant over the
    # first four observations except o, which is 10: half way, widened).
    values = Y[:4]
    lo, hi = min(values), max(values)
    lengths = []
    for k in range(4):
        r0, c0, r1, c1, _ = lines[6 * k]
        lengths.append(math.hypot(r1 - r0, c1 - c0))
    full = max(lengths)
    for v, length in zip(values, lengths):
        want = (v - lo) / (hi - lo) * full
        if abs(length - want) > 2:
            failures.append(f"star: the ray of {v} is {length:.0f} long, expected {want:.0f}")
    for r0, c0, r1, c1, _ in lines:
        if not page.ink(m.x(c1), m.y(r1), 2):
            failures.append(f"star: no ink at the line end ({r1}, {c1})")


def check_using(page, m, box_recs, failures):
    recs = records("all.gph")
    windows = kind(recs, "window")
    if len(windows) != 2:
        return failures.append(f"using: {len(windows)} windows")
    (t, l, b, r) = windows[0]
    rows, cols = 23063, 32000
    to_x = lambda c: m.x(l + c * (r - l) / cols)
    to_y = lambda row: m.y(t + row * (b - t) / rows)
    (top, left, bottom, right, _), = kind(box_recs, "box")
    for row in (top, bottom):
        xs = range(int(to_x(left)) + 2, int(to_x(right)) - 1)
        if sum(page.ink(x, to_y(row)) for x in xs) < 0.9 * len(xs):
            failures.append(f"using: no ink along the box edge at row {row} of the first cell")
    if page.ink(to_x(left + (right - left) // 4), to_y(top) - 6, 1):
        failures.append("using: ink just above the box in the first cell")


def main():
    tools = ["convert", "identify", "Rscript"]
    if any(shutil.which(t) is None for t in tools):
        print("missing one of", tools)
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        run = subprocess.run([korex], input=SESSION, capture_output=True, text=True)
        assert run.returncode == 0 and "r(" not in run.stdout, run.stdout
        shutil.copy(os.path.join(data, "SIXEL.DOT"), "SIXEL.DOT")
        pages = {name: Page(name) for name in ("box", "bar", "pie", "one", "mat", "star", "all")}
        box_lines = kind(records("box.gph"), "line")
        m = Mapping(pages["box"], box_lines[0], box_lines[1])
        box_recs = check_box(pages["box"], m, failures)
        check_bar(pages["bar"], m, failures)
        check_pie(pages["pie"], m, failures)
        check_oneway(pages["one"], m, failures)
        check_matrix(pages["mat"], m, failures)
        check_star(pages["star"], m, failures)
        check_using(pages["all"], m, box_recs, failures)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
