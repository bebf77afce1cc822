#!/usr/bin/env python3
"""Where `tw run`'s native code spends more instructions than the C of bench/bf2c.py, loop by loop.

Runs the program under `valgrind --tool=callgrind` twice: as C (bf2c.py --lines, gcc -O2 -g) and
as `tw run` with TW_PERF_MAP set, whose symbols name each IR node by the program position where
it begins. Both sides' instructions are put to the loop they belong to, the innermost one that
stays a loop in the C (a clear or multiply loop counts with the loop around it), and the loops
are printed with the most extra instructions first. Instruction counts do not change with the
machine's load, so two runs of this compare well where times would not.

Usage: bench/loop_costs.py BUILD_DIR PROGRAM.b [INPUT] [--top N]
"""
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bf2c  # noqa: E402


def loops_of(text):
    """For each 1-based position, the loop it belongs to: the `[` of the innermost loop around
    it (a bracket belongs to its own loop) that is not folded into straight code, or 0; and for
    each such loop, the one around it."""
    instructions = [(p, c) for p, c in enumerate(text, 1) if c in "+-<>[].,"]
    folded = set()

    def walk(ops):
        for op in ops:
            if op[0] == "loop":
                if bf2c.folded(op[1]):
                    folded.add(op[2])
                walk(op[1])

    walk(bf2c.parse(text))
    owner = [0] * (len(text) + 2)
    parent = {}
    stack = [0]
    for p, c in instructions:
        if c == "[":
            if p not in folded:
                parent[p] = stack[-1]
            stack.append(p if p not in folded else stack[-1])
            owner[p] = stack[-1]
        elif c == "]":
            owner[p] = stack[-1]
            if len(stack) > 1:
                stack.pop()
        else:
            owner[p] = stack[-1]
    return owner, parent


def read_callgrind(path):
    """The Ir cost of each position (the last one named in `positions:`) and its file, self
    cost only."""
    files = {}  # number: name, as the profile compresses file names
    costs = []  # (file, positions, cost)
    current = None  # the file of the function (fl=), or of inlined code (fi=, fe=)
    kinds = ["line"]
    previous = []
    skip_next = False
    for line in open(path, encoding="latin-1"):
        if line.startswith("positions:"):
            kinds = line.split()[1:]
            previous = [0] * len(kinds)
            continue
        m = re.match(r"(fl|fi|fe|cfi|cfl)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            key, number, name = m.groups()
            if name:
                files[number] = name
            if key in ("fl", "fi", "fe"):
                current = files.get(number)
            continue
        if line.startswith("calls="):
            skip_next = True
            continue
        if not line or not (line[0].isdigit() or line[0] in "+-*"):
            continue
        fields = line.split()
        values = []
        for i in range(len(kinds)):
            token = fields[i]
            if token == "*":
                v = previous[i]
            elif token[0] in "+-":
                v = previous[i] + int(token, 0)
            else:
                v = int(token, 0)
            previous[i] = v
            values.append(v)
        if skip_next:
            skip_next = False
            continue
        if len(fields) > len(kinds):
            costs.append((current, values, int(fields[len(kinds)])))
    return costs


def numbered_c(program, work):
    """The C of `program` by bf2c.py --lines, its lines numbered by their loops, built with gcc
    -O2 -g in `work`; the binary's path."""
    c_path = os.path.join(work, "program.c")
    with open(c_path, "w") as out:
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                     "bf2c.py"), "--lines", program],
                       stdout=out, check=True)
    binary = os.path.join(work, "c")
    subprocess.run(["gcc", "-O2", "-g", "-o", binary, c_path], check=True)
    return binary


def main():
    args = sys.argv[1:]
    top = 25
    if "--top" in args:
        i = args.index("--top")
        top = int(args[i + 1])
        del args[i:i + 2]
    build, program = args[0], args[1]
    stdin_path = args[2] if len(args) > 2 else os.devnull
    text = open(program, "rb").read().decode("latin-1")
    owner, parent = loops_of(text)
    with tempfile.TemporaryDirectory() as work:
        binary = numbered_c(program, work)
        c_profile = os.path.join(work, "c.cg")
        tw_profile = os.path.join(work, "tw.cg")
        with open(stdin_path, "rb") as stdin:
            subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes",
                            "--callgrind-out-file=" + c_profile, binary],
                           stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
        env = dict(os.environ, TW_PERF_MAP="1")
        with open(stdin_path, "rb") as stdin:
            tw = subprocess.Popen(["valgrind", "--tool=callgrind", "--dump-instr=yes",
                                   "--callgrind-out-file=" + tw_profile,
                                   os.path.join(build, "app", "tw"), "run", program],
                                  stdin=stdin, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=env)
            tw.wait()
        map_path = "/tmp/perf-%d.map" % tw.pid
        symbols = []
        if os.path.exists(map_path):
            for line in open(map_path):
                start, size, name = line.split(None, 2)
                symbols.append((int(start, 16), int(size, 16), name.strip()))
            os.remove(map_path)
        if not symbols:
            sys.exit("no native code was made (is the program long enough to be compiled?)")
        symbols.sort()

        c_costs = collections.Counter()
        for file, values, cost in read_callgrind(c_profile):
            if file and file.endswith("program.c"):
                # Lines before the first #line (main's own) count outside the loops.
                c_costs[values[-1] if values[-1] in parent else 0] += cost
        tw_costs = collections.Counter()
        starts = [s[0] for s in symbols]
        for _, values, cost in read_callgrind(tw_profile):
            address = values[0]
            i = bisect.bisect_right(starts, address) - 1
            if i < 0 or address >= symbols[i][0] + symbols[i][1]:
                continue
            name = symbols[i][2]
            at = re.search(r"@(\d+)$", name)
            tw_costs[owner[int(at.group(1))] if at else -1] += cost

    # With the loops inside: the two sides may put a nest's work at different levels (a row of
    # nested loops that tw does as one node, at the outermost).
    def inclusive(costs):
        total = collections.Counter()
        for k, cost in costs.items():
            while True:
                total[k] += cost
                if k <= 0:
                    break
                k = parent[k]
        return total

    c_nest, tw_nest = inclusive(c_costs), inclusive(tw_costs)
    print("instructions: C %d, tw native code %d" % (sum(c_costs.values()),
                                                      sum(tw_costs.values())))
    print("%8s %12s %12s %12s %12s %12s  %s" % ("loop at", "C", "tw", "tw - C", "C nest",
                                                "tw nest", "program text"))
    keys = sorted(set(c_costs) | set(tw_costs), key=lambda k: c_costs[k] - tw_costs[k])
    for k in keys[:top]:
        where = "exits" if k == -1 else str(k)
        excerpt = re.sub(r"\s+", "", text[k - 1:k + 120])[:40] if k > 0 else ""
        print("%8s %12d %12d %12d %12d %12d  %s" % (where, c_costs[k], tw_costs[k],
                                                    tw_costs[k] - c_costs[k], c_nest[k],
                                                    tw_nest[k], excerpt))


if __name__ == "__main__":
    main()
