#!/usr/bin/env python3
"""outfile's files byte for byte, and outfile, comma read by Python's csv module.

Usage: outfile_test.py KOREX FIXTURES
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

KOREX, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def run(folder, lines):
    out = subprocess.run([KOREX], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         cwd=folder).stdout
    if "r(" in out:
        failures.append("unexpected error:\n" + out)
    return out


def check(name, got, want):
    if got != want:
        failures.append(f"{name}:\n got  {got!r}\n want {want!r}")


with tempfile.TemporaryDirectory() as d:
    shutil.copy(os.path.join(FIXTURES, "empty.dta"), d)
    with open(os.path.join(d, "mixed.raw"), "w", encoding="utf-8") as f:
        f.write('yes "a, b" 2.5\n. \'say "hi"\' -3\n3 Zürich .\n')
    run(d, [
        "infile x:yn str12 s y using mixed, automatic",
        "outfile using plain",
        "outfile using quoted, comma",
        "outfile x y using short, nolabel comma",
    ])
    plain = open(os.path.join(d, "plain.raw"), "rb").read()
    check("plain", plain,
          b'    "yes"          "a, b"        2.5\r\n'
          b'        .      \'say "hi"\'         -3\r\n'
          b'        3       "Z\xc3\xbcrich"          .\r\n')
    check("short comma", open(os.path.join(d, "short.raw"), "rb").read(), b"1,2.5\r\n,-3\r\n3,\r\n")
    check("quoted comma", open(os.path.join(d, "quoted.raw"), "rb").read(),
          b'"yes","a, b",2.5\r\n,\'say "hi"\',-3\r\n3,"Z\xc3\xbcrich",\r\n')

    # A real CSV reader sees the same fields (texts with commas, UTF-8,
    # empty fields for missing numbers) and one record per observation.
    run(d, ["use empty, clear", "input x str12 s y z",
            '1 "a, b" 2.5 1e6', '. "São Paulo" -3 .', '3 x . 0.001', "end",
            "outfile using table, comma"])
    with open(os.path.join(d, "table.raw"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    check("csv rows", rows, [["1", "a, b", "2.5", "1000000"], ["", "São Paulo", "-3", ""], ["3", "x", "", ".001"]])

    # Lines break before a value that would pass 78 columns, in every form.
    names = " ".join(f"v{k}" for k in range(1, 11))
    run(d, ["use empty, clear", f"input {names}", " ".join(str(k) for k in range(1, 11)), "end",
            "outfile using wide", "outfile using widec, comma", "outfile using wided, dictionary"])
    check("wide", open(os.path.join(d, "wide.raw"), "rb").read(),
          b"        1          2          3          4          5          6          7\r\n"
          b"        8          9         10\r\n")
    check("wide comma", open(os.path.join(d, "widec.raw"), "rb").read(), b"1,2,3,4,5,6,7,8,9,10\r\n")
    texts = ["a" * 30, "b" * 30, "c" * 30]
    run(d, ["use empty, clear", "input str30 s1 str30 s2 str30 s3", " ".join(texts), "end",
            "outfile using longc, comma"])
    check("long comma", open(os.path.join(d, "longc.raw"), "rb").read(),
          ('"%s","%s"\r\n"%s"\r\n' % tuple(texts)).encode())
    dct = open(os.path.join(d, "wided.dct"), "rb").read().decode()
    want = "dictionary {\r\n" + "".join(
        ("_newline\r\n" if k == 8 else "") + f"        float  v{k}\r\n" for k in range(1, 11)) + "}\r\n"
    want += "        1          2          3          4          5          6          7\r\n"
    want += "        8          9         10\r\n"
    check("wide dictionary", dct, want)

    # replace: without it an existing file stays as it was.
    before = open(os.path.join(d, "wide.raw"), "rb").read()
    out = subprocess.run([KOREX], input="use empty, clear\ninput a\n5\nend\noutfile using wide\n", capture_output=True,
                         text=True, cwd=d).stdout
    check("exists message", "file wide.raw already exists\nr(602);" in out, True)
    check("kept", open(os.path.join(d, "wide.raw"), "rb").read(), before)
    run(d, ["use empty, clear", "input a", "5", "end", "outfile using wide, replace"])
    check("replaced", open(os.path.join(d, "wide.raw"), "rb").read(), b"        5\r\n")
    leftovers = [n for n in os.listdir(d) if n.startswith(".") or "tmp" in n]
    check("no temporary files", leftovers, [])

if failures:
    print("\n".join(failures))
    sys.exit(1)
