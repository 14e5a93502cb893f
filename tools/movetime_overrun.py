#!/usr/bin/env python3
"""Measures how far past "go movetime T" the bestmove line comes: a tool, not a test.

    movetime_overrun.py ENGINE [--movetime T ...] [--runs N] [--fen FEN ...]

For each position (by default the start position, a middle game, and two crowded
boards whose first iteration alone takes seconds) and each T, it sends "position fen",
then "go movetime T" N times, and times from writing the go line to reading the
bestmove line. It prints, per position and T, the least, median and largest overrun
(that delay less T, in milliseconds; negative when the answer came early), and the
depth of the last info line. Figures are wall-clock times on the machine as it is.
"""
import argparse
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "robust"))
from engine_pipe import start_engine  # noqa: E402

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "1q1q1q1k/q1q1q1q1/1q1q1q1q/8/ppp1Q1Q1/pnp1Q1Q1/PPp1Q1Q1/KN1Q1Q1Q w - - 0 1",
    "1q1q1q1b/1q1q1q1k/1q1q4/8/8/1p1q4/PN1Q1QQ1/K1Q1Q1Q1 w - - 0 1",
]
INFO_DEPTH = re.compile(r"info time \d+ nps -?\d+ depth (\d+) ")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine")
    parser.add_argument("--movetime", type=int, nargs="+", default=[10, 100, 1000])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fen", nargs="+", default=POSITIONS)
    args = parser.parse_args()

    engine = start_engine(args.engine)
    print(f"{'T ms':>6} {'least':>8} {'median':>8} {'largest':>8} {'depth':>6}  position")
    for fen in args.fen:
        for movetime in args.movetime:
            overruns, depths = [], []
            for _ in range(args.runs):
                engine.send(f"position fen {fen}")
                sent = engine.send(f"go movetime {movetime}")
                lines = engine.read_until(lambda line: line.startswith("bestmove"), timeout=120)
                stamp = engine.stamp
                overruns.append((stamp - sent) * 1000 - movetime)
                reached = [int(m.group(1)) for line in lines if (m := INFO_DEPTH.match(line))]
                depths.append(reached[-1] if reached else 0)
            print(f"{movetime:>6} {min(overruns):>8.2f} {statistics.median(overruns):>8.2f} {max(overruns):>8.2f} "
                  f"{statistics.median(depths):>6.0f}  {fen}")
    engine.close_input()
    engine.finish()


if __name__ == "__main__":
    main()
