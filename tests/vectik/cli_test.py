#!/usr/bin/env python3
"""Runs the vectik program itself for what only a real process shows: the
plot on standard output kept apart from the messages, a failing output
device, Ctrl-C during a plot, and exit statuses cut to their low eight bits.

usage: cli_test.py VECTIK GRAPH_FIXTURE DATA_DIR
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

vectik, fixture, data = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as scratch:
    os.chdir(scratch)
    subprocess.check_call([fixture, "fx.gph"])
    env = dict(os.environ, KOREXLOC=data)

    # The plot alone on standard output; the messages on standard error.
    run = subprocess.run([vectik, "fx.gph", "/DSVG", "/Ostdout"], env=env, capture_output=True)
    check(run.returncode == 0, f"stdout plot exited {run.returncode}")
    check(run.stdout.startswith(b"<?xml") and run.stdout.rstrip().endswith(b"</svg>"),
          "standard output holds more than the plot")
    check(b"Plotting to stdout" in run.stderr, "messages missing from standard error")

    # A device that refuses the bytes.
    if os.path.exists("/dev/full"):
        run = subprocess.run([vectik, "fx.gph", "/DHPGL", "/OLPT1"],
                             env=dict(env, KOREX_LPT1="/dev/full"), capture_output=True)
        check(run.returncode == 199, f"write error exited {run.returncode}")
        check(b"\nError writing output file!\n" in run.stdout, "no write error message")

    # A graph not in the format: 921, of which the caller sees 921 & 255.
    with open("bad.gph", "wb") as f:
        f.write(b"\x81\x84\x01\x02\x07\x00\x00")
    run = subprocess.run([vectik, "bad", "/DHPGL"], env=env, capture_output=True)
    check(run.returncode == 921 & 255, f"format error exited {run.returncode}")
    check(b"\nFile not Korex release 2 .gph format.\n" in run.stdout, "no format message")

    # A newcomer's run: DEFAULT.PEN is found beside the program (or in
    # KOREXLOC) and the output takes the graph's name.
    run = subprocess.run([vectik, "fx"], env=env, capture_output=True)
    check(run.returncode == 0 and os.path.exists("FX.PS"), "default description not used")

    # Ctrl-C during the plot: a graph arriving through a pipe is
    # interrupted between records; the abort and finish strings are sent.
    os.mkfifo("pipe.gph")
    plot = subprocess.Popen([vectik, "pipe", "/DHPGL", "/N"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open("pipe.gph", "wb") as pipe:
        line = b"\x30\x00\x00\x00\x00\x10\x27\x10\x27\x00"
        pipe.write(b"\x81\x84\x01\x02\x00\x10\x27\x10\x27" + line)
        pipe.flush()
        time.sleep(0.3)
        plot.send_signal(signal.SIGINT)
        time.sleep(0.3)
        pipe.write(line + b"\x0f")
    out, _ = plot.communicate(timeout=10)
    check(plot.returncode == 1001 & 255, f"canceled plot exited {plot.returncode}")
    check(out.endswith(b"Plot canceled at your request\n"), "no cancel message")
    with open("PIPE.HGL", "rb") as f:
        check(f.read().endswith(b"PU;SP0;PU;SP0;PU0,0;PG;"), "no abort and finish strings")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
