#!/usr/bin/env python3
"""Translates a Brainfuck program into C for the speed comparison in bench/vs_c.sh.

The reference a fast run is measured against, not one of the program's translators: runs are
folded, pointer moves are deferred into offsets and carried through balanced loops (loops whose
body brings the pointer back), clear and multiply loops become branch-free assignments, and
single-cell scans become memchr/memrchr and wider ones test four cells a loop (gcc -O2 does not
unroll them itself; it is worth a sixth of mandelbrot's time and a third of dbfi's). 32768
wrapping cells as `tw run` has them (the corpus never leaves them), and an input at end of file
leaves the cell unchanged.

With --count-moves the program also counts its moves as `tw run` does (every instruction one,
a run of n as n, each execution of a bracket one) and ends with "N moves" on stderr: the price
of knowing the moves, which `tw run` pays to stop exactly, and a check of its count.

With --lines every line of C is numbered (#line) by the position of the `[` of the loop it
belongs to, the innermost one that stays a loop in C (0 outside loops), so that a profile of
the C gives its cost loop by loop (bench/loop_costs.py).

Usage: bf2c.py [--count-moves] [--lines] PROGRAM.b > program.c
"""
import sys


def parse(text):
    """The program as nested lists: ('+', n, moves), ('>', n, moves), ('.',), (',',),
    ('loop', body, position of its `[`, 1-based); a run's moves are its instructions, which `+-`
    does not cancel."""
    stack = [[]]
    starts = []
    for position, c in enumerate(text, 1):
        top = stack[-1]
        if c in "+-":
            n = 1 if c == "+" else -1
            if top and top[-1][0] == "+":
                top[-1] = ("+", top[-1][1] + n, top[-1][2] + 1)
            else:
                top.append(("+", n, 1))
        elif c in "<>":
            n = 1 if c == ">" else -1
            if top and top[-1][0] == ">":
                top[-1] = (">", top[-1][1] + n, top[-1][2] + 1)
            else:
                top.append((">", n, 1))
        elif c in ".,":
            top.append((c,))
        elif c == "[":
            stack.append([])
            starts.append(position)
        elif c == "]":
            body = stack.pop()
            stack[-1].append(("loop", body, starts.pop()))
    return stack[0]


def simple_effect(body):
    """For a body of + - < > only: (cell changes by offset, final shift), else None."""
    changes = {}
    shift = 0
    for op in body:
        if op[0] == "+":
            changes[shift] = changes.get(shift, 0) + op[1]
        elif op[0] == ">":
            shift += op[1]
        else:
            return None
    return changes, shift


def balanced(body):
    """True when a loop body always brings the pointer back to where it began: its moves add up
    to 0 and every loop in it is balanced too. Such a loop needs no pointer update at all."""
    shift = 0
    for op in body:
        if op[0] == ">":
            shift += op[1]
        elif op[0] == "loop" and not balanced(op[1]):
            return False
    return shift == 0


def folded(body):
    """True when the loop becomes straight code: a clear or multiply loop."""
    effect = simple_effect(body)
    return effect is not None and effect[1] == 0 and effect[0].get(0, 0) % 256 in (1, 255)


class Emitter:
    def __init__(self, count_moves, lines=False):
        self.lines = []
        self.count_moves = count_moves
        self.numbered = lines
        self.at = [0]  # the loop the lines belong to
        self.pad = 0

    def emit(self, depth, line):
        if self.numbered:
            self.lines.append("#line %d" % self.at[-1])
        self.lines.append("  " * depth + line)

    def moves(self, depth, expression):
        if self.count_moves:
            self.emit(depth, "moves += %s;" % expression)

    def sequence(self, ops, depth, offset=0, settle=True):
        """Emits ops with the pointer moves deferred into offsets from `offset` on. Balanced
        loops keep the offset; any other loop is preceded by the pointer update. With `settle`
        the pointer is brought up to date at the end; returns the offset left."""
        def flush():
            nonlocal offset
            if offset:
                self.emit(depth, "p += %d;" % offset)
                offset = 0

        for op in ops:
            kind = op[0]
            if kind in "+>":
                self.moves(depth, op[2])
            elif kind in ".,":
                self.moves(depth, 1)
            if kind == "+":
                if op[1] % 256:
                    self.emit(depth, "p[%d] += %d;" % (offset, op[1] % 256))
            elif kind == ">":
                offset += op[1]
            elif kind == ".":
                self.emit(depth, "putchar(p[%d]);" % offset)
            elif kind == ",":
                self.emit(depth, "{ int c = getchar(); if (c != EOF) p[%d] = (unsigned char)c; }"
                          % offset)
            elif balanced(op[1]):
                self.loop(op, depth, offset)
            else:
                flush()
                self.loop(op, depth, 0)
        if settle:
            flush()
        return offset

    def loop(self, op, depth, offset):
        if not folded(op[1]):
            self.at.append(op[2])
        self.loop_body(op[1], depth, offset)
        if not folded(op[1]):
            self.at.pop()

    def loop_body(self, body, depth, offset):
        effect = simple_effect(body)
        if effect is not None:
            changes, shift = effect
            counter = changes.get(0, 0) % 256
            if shift == 0 and counter in (1, 255):
                # Passes are known: the counter's value or its complement. No branch: with the
                # counter at 0 every change is 0.
                n = "p[%d]" % offset if counter == 255 else "(unsigned char)-p[%d]" % offset
                self.emit(depth, "{")
                self.emit(depth + 1, "unsigned char n = %s;" % n)
                self.moves(depth + 1, "1 + n * %d" % (sum(op[2] for op in body) + 1))
                for o, k in sorted(changes.items()):
                    if o != 0 and k % 256:
                        self.emit(depth + 1, "p[%d] += (unsigned char)(n * %d);" % (offset + o, k % 256))
                self.emit(depth + 1, "p[%d] = 0;" % offset)
                self.emit(depth, "}")
                return
            if not changes and shift != 0:
                if self.count_moves:
                    self.emit(depth, "{ unsigned char *from = p;")
                if shift == 1:
                    self.emit(depth, "p = memchr(p, 0, tape + 32768 - p);")
                elif shift == -1:
                    self.emit(depth, "p = memrchr(tape, 0, p - tape + 1);")
                else:
                    # The cells tested in the same order as one at a time; the tests of a loop
                    # may reach 3 shifts past the tape's edge, into the padding.
                    self.emit(depth, "while (*p) {")
                    for i in (1, 2, 3):
                        self.emit(depth + 1, "if (!p[%d]) { p += %d; break; }" % (i * shift, i * shift))
                    self.emit(depth + 1, "p += %d;" % (4 * shift))
                    self.emit(depth, "}")
                    self.pad = max(self.pad, 3 * abs(shift))
                if self.count_moves:
                    self.emit(depth, "moves += 1 + (p - from) / %d * %d; }"
                              % (shift, sum(op[2] for op in body) + 1))
                return
        self.moves(depth, 1)
        if balanced(body):
            self.emit(depth, "while (p[%d]) {" % offset)
            self.moves(depth + 1, 1)
            left = self.sequence(body, depth + 1, offset, settle=False)
            assert left == offset
        else:
            self.emit(depth, "while (*p) {")
            self.moves(depth + 1, 1)
            self.sequence(body, depth + 1)
        self.emit(depth, "}")


def main():
    count_moves = "--count-moves" in sys.argv[1:-1]
    text = open(sys.argv[-1], "rb").read().decode("latin-1")
    em = Emitter(count_moves, "--lines" in sys.argv[1:-1])
    em.sequence(parse(text), 1)
    print("#define _GNU_SOURCE")
    print("#include <stdio.h>")
    print("#include <string.h>")
    print("static unsigned char padded[%d + 32768 + %d];" % (em.pad, em.pad))
    print("static unsigned char *const tape = padded + %d;" % em.pad)
    print("int main(void) {")
    print("  unsigned char *p = tape;")
    if count_moves:
        print("  unsigned long long moves = 0;")
    print("\n".join(em.lines))
    if count_moves:
        print('  fprintf(stderr, "%llu moves\\n", moves);')
    print("  return 0;")
    print("}")


if __name__ == "__main__":
    main()
