#!/bin/sh
# tools/fuzz-all.sh BUILD SECONDS JOBS [PATTERN]
# Fuzzes every target of the fuzz build BUILD (or those whose name matches
# the regular expression PATTERN) for SECONDS each, JOBS targets
# at a time, each on its writable corpus and its committed seeds (the
# command lines of its fuzz.* test). Inputs that fail are kept in
# BUILD/findings/<target>/; the run fails when any target failed.
set -e
build=${1:?build folder} seconds=${2:-600} jobs=${3:-4} pattern=${4:-.}
findings=$build/findings
mkdir -p "$findings"
ctest --test-dir "$build" --show-only=json-v1 > "$findings/tests.json"
python3 - "$findings" "$seconds" "$jobs" "$pattern" <<'PY'
import json, os, re, subprocess, sys, time
findings, seconds, jobs, pattern = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
tests = json.load(open(os.path.join(findings, "tests.json")))["tests"]
runs = []
for t in tests:
    if not t["name"].startswith("fuzz."):
        continue
    name = t["name"][len("fuzz."):]
    if not re.search(pattern, name):
        continue
    out = os.path.join(findings, name)
    os.makedirs(out, exist_ok=True)
    cmd = [a for a in t["command"] if not a.startswith("-max_total_time=")]
    cmd[1:1] = ["-max_total_time=%d" % seconds, "-artifact_prefix=" + out + "/"]
    runs.append((name, cmd, os.path.join(out, "log.txt")))
pending, active, failed = list(runs), [], []
while pending or active:
    while pending and len(active) < jobs:
        name, cmd, log = pending.pop(0)
        print("fuzzing %s for %d s" % (name, seconds), flush=True)
        active.append((name, subprocess.Popen(cmd, stdout=subprocess.DEVNULL,
                                              stderr=open(log, "w"))))
    time.sleep(1)
    for entry in list(active):
        name, proc = entry
        if proc.poll() is not None:
            active.remove(entry)
            if proc.returncode != 0:
                failed.append(name)
                print("%s FAILED: see %s/%s/" % (name, findings, name), flush=True)
            else:
                print("%s done" % name, flush=True)
sys.exit(1 if failed else 0)
PY
