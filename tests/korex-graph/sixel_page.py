"""Pages rendered by korex's graph consumers, as ImageMagick decodes them:
the gray bytes of a picture and its longest ink runs (the axis lines)."""
import subprocess


def gray(png):
    size = subprocess.check_output(["identify", "-format", "%w %h", png]).split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.check_output(["convert", png, "-background", "white", "-flatten", "-depth", "8", "gray:-"])
    return w, h, raw


def longest_runs(page):
    """The column with the longest vertical ink run and the row with the
    longest horizontal one, with the runs' ends (gaps of 3 pixels bridged)."""
    w, h, raw = page
    ink = lambda x, y: raw[y * w + x] < 128

    def best(n, m, at):
        top = (0, 0, 0, 0)
        for a in range(n):
            start, last, gap = None, None, 0
            for b in range(m):
                if at(a, b):
                    if start is None or gap > 3:
                        start = b
                    last, gap = b, 0
                    if last - start > top[0]:
                        top = (last - start, a, start, last)
                else:
                    gap += 1
        return top[1:]

    column = best(w, h, lambda x, y: ink(x, y))
    row = best(h, w, lambda y, x: ink(x, y))
    return column, row
