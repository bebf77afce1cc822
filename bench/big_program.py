#!/usr/bin/env python3
"""Writes a large program for measuring what the free run costs on size: about 5 MB in lines
of 52 characters, 2 M of them instructions (runs of + - < >, clear loops) and the rest comment
words, so that the run does about 17 M moves. Deterministic for a given seed.

Usage: big_program.py [MEGABYTES] [SEED] > big.b
"""
import random
import sys

size = int(float(sys.argv[1] if len(sys.argv) > 1 else 5) * 1_000_000)
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
words = ["then", "add", "move", "clear", "cell", "loop", "here", "note"]
out = []
written = 0
# The pointer stays within 0..99 so that the tape never ends the run.
ptr = 0
while written < size:
    line = []
    n = 0
    while n < 21:
        r = rng.random()
        if r < 0.08:
            line.append("[-]")
            n += 3
        elif r < 0.5:
            k = rng.randint(1, 4)
            line.append(rng.choice("+-") * k)
            n += k
        else:
            k = rng.randint(1, 3)
            step = k if ptr + k < 100 and (ptr - k < 0 or rng.random() < 0.5) else -k
            ptr += step
            line.append((">" if step > 0 else "<") * abs(step))
            n += abs(step)
    text = "".join(line)
    while len(text) < 51:
        text += " " + rng.choice(words)
    text = text[:51] + "\n"
    out.append(text)
    written += len(text)
sys.stdout.write("".join(out))
