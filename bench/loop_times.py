#!/usr/bin/env python3
"""Where `tw run`'s native code spends more time than the C of bench/bf2c.py, loop by loop.

The time-sampling companion of loop_costs.py: runs the program as C (bf2c.py --lines, gcc -O2
-g) and as `tw run` with TW_PERF_MAP set, each RUNS times under `perf record` at 20 kHz, and
puts each sample to the loop it belongs to (as loop_costs.py does with instructions). Samples
outside the program's code count as "outside" for `tw run` (start-up, the compile, the
interpreter), those in the native code's ways out as "exits", and the C's are left out. Loops with the most extra samples come first. Times
vary with the machine's load, so take several runs and read the differences that stay.

Usage: bench/loop_times.py BUILD_DIR PROGRAM.b [INPUT] [--runs N] [--top N]
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loop_costs  # noqa: E402


def samples(work, command, fields, stdin_path, runs, env=None):
    """The lines of `perf script -F fields` over `runs` runs of `command`."""
    data = os.path.join(work, "perf.data")
    lines = []
    for _ in range(runs):
        with open(stdin_path, "rb") as stdin:
            subprocess.run(["perf", "record", "-F", "20000", "-o", data, "--"] + command,
                           stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, check=True)
        lines += subprocess.run(["perf", "script", "-i", data, "-F", fields],
                                capture_output=True, text=True, check=True).stdout.splitlines()
    return lines


def main():
    args = sys.argv[1:]
    options = {"--runs": 5, "--top": 25}
    for name in options:
        if name in args:
            i = args.index(name)
            options[name] = int(args[i + 1])
            del args[i:i + 2]
    build, program = args[0], args[1]
    stdin_path = args[2] if len(args) > 2 else os.devnull
    runs = options["--runs"]
    text = open(program, "rb").read().decode("latin-1")
    owner, parent = loop_costs.loops_of(text)
    with tempfile.TemporaryDirectory() as work:
        binary = loop_costs.numbered_c(program, work)
        c_samples = collections.Counter()
        for line in samples(work, [binary], "ip,srcline", stdin_path, runs):
            # The C's lines are numbered by the loop they belong to.
            m = re.search(r"program\.c:(\d+)", line)
            if m:
                at = int(m.group(1))
                c_samples[at if at in parent else 0] += 1
        tw_samples = collections.Counter()
        env = dict(os.environ, TW_PERF_MAP="1")
        tw = os.path.join(build, "app", "tw")
        for line in samples(work, [tw, "run", program], "ip,sym", stdin_path, runs, env):
            if not line.strip():
                continue
            m = re.search(r"tw:\w+@(\d+)", line)
            tw_samples[owner[int(m.group(1))] if m else -2 if "tw:exits" in line else -1] += 1
    print("samples at 20 kHz over %d runs: C %d, tw %d (outside the native code %d)"
          % (runs, sum(c_samples.values()), sum(tw_samples.values()), tw_samples[-1]))
    print("%8s %8s %8s %8s  %s" % ("loop at", "C", "tw", "tw - C", "program text"))
    keys = sorted(set(c_samples) | set(tw_samples),
                  key=lambda k: c_samples[k] - tw_samples[k])
    for k in keys[:options["--top"]]:
        where = {-1: "outside", -2: "exits"}.get(k, str(k))
        excerpt = re.sub(r"\s+", "", text[k - 1:k + 120])[:40] if k > 0 else ""
        print("%8s %8d %8d %+8d  %s" % (where, c_samples[k], tw_samples[k],
                                        tw_samples[k] - c_samples[k], excerpt))


if __name__ == "__main__":
    main()
