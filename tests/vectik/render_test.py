#!/usr/bin/env python3
"""Plots one graph through each shipped plotter description and renders the
output with the program that consumes it (Ghostscript for PostScript, hp2xx
for HP-GL, rsvg-convert for SVG). Each renderer must succeed, and there must
be ink where the graph has its bar, its box and its text, and none where it
has nothing.

usage: render_test.py VECTIK GRAPH_FIXTURE DATA_DIR
"""
import os
import subprocess
import sys
import tempfile

vectik, fixture, data = (os.path.abspath(a) for a in sys.argv[1:4])

# Regions as fractions of the rendered page: (x0, y0, x1, y1). The graph is
# a 10000 x 10000 frame with a bar of lines across rows 4900-5100, a box
# of the darkest shade at rows and columns 7000-9000, and text near the top.
CASES = {
    "PSCRIPT": {
        "render": ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                   "-r72", "-sOutputFile=page.png", "FX.PS"],
        "bar": (0.25, 0.480, 0.75, 0.492), "box": (0.70, 0.68, 0.82, 0.82),
    },
    "SVG": {
        "render": ["rsvg-convert", "-w", "842", "-h", "595", "-o", "page.png", "FX.SVG"],
        "bar": (0.25, 0.472, 0.75, 0.484), "box": (0.70, 0.67, 0.82, 0.81),
    },
    "HPGL": {
        "render": ["hp2xx", "-q", "-m", "png", "-x", "0", "-X", "10900", "-y", "0", "-Y",
                   "7650", "-w", "272.5", "-h", "191.25", "-d", "50.8", "-f", "page.png",
                   "FX.HGL"],
        "bar": (0.25, 0.497, 0.75, 0.508), "box": (0.70, 0.70, 0.82, 0.84),
    },
}
TEXT = (0.14, 0.15, 0.40, 0.28)
BLANK = [(0.25, 0.33, 0.60, 0.44), (0.10, 0.57, 0.60, 0.95)]


def pixels(png):
    size = subprocess.check_output(["identify", "-format", "%w %h", png]).split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.check_output(
        ["convert", png, "-background", "white", "-flatten", "-depth", "8", "gray:-"])
    return w, h, raw


def region(page, box):
    w, h, raw = page
    x0, y0, x1, y1 = int(box[0] * w), int(box[1] * h), int(box[2] * w), int(box[3] * h)
    return [raw[y * w + x] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        subprocess.check_call([fixture, "fx.gph"])
        env = dict(os.environ, KOREXLOC=data)
        for name, case in CASES.items():
            run = subprocess.run([vectik, "fx.gph", "/D" + name, "/N"], env=env,
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{name}: vectik exited {run.returncode}: {run.stdout}")
                continue
            render = subprocess.run(case["render"], capture_output=True, text=True)
            if render.returncode != 0 or not os.path.exists("page.png"):
                failures.append(f"{name}: {case['render'][0]} failed: {render.stderr}")
                continue
            page = pixels("page.png")
            os.remove("page.png")
            for what, limit in (("bar", 100), ("box", 200)):
                values = region(page, case[what])
                mean = sum(values) / len(values)
                if mean > limit:
                    failures.append(f"{name}: no ink on the {what} (mean {mean:.0f})")
            if min(region(page, TEXT)) > 128:
                failures.append(f"{name}: no ink where the text is")
            for blank in BLANK:
                if min(region(page, blank)) < 200:
                    failures.append(f"{name}: ink where the graph is empty {blank}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
