#!/usr/bin/env python3
"""Measures how the engine keeps a controller's time: a tool, not a test.

    timing_check.py ENGINE [--epd FILE] [--positions N] [--movetime T ...] [--ready N] [--strict]

For every position (the first N of an EPD file) and every T it sends "position fen ...",
"go movetime T" and times the delay from writing the go line to reading the bestmove
line. It then starts "go infinite" on a few positions, sends "isready" while the search
runs and times the readyok, then stops the search. Per T it prints the median and the
worst delay, and what the stopped searches answered:

  errors      searches that wrote a self-check line (a line beginning "ERROR ");
  pv-mismatch bestmoves that are not the first move of the last info line's pv;
  unsearched  bestmoves that are a move searched only after the stop (reported with a
              currmovenumber that no longer advanced) and not the best move of the
              last iteration that was searched to its end.

Figures are wall-clock times on the machine as it is: run it on an idle machine.
"""
import argparse
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "robust"))
from engine_pipe import Engine, Failure  # noqa: E402

CURRMOVE = re.compile(r"info currmove (\S+) currmovenumber (\d+) depth (\d+)")
INFO = re.compile(r"info time \d+ nps -?\d+ depth (\d+) .* pv (.*)$")


def until(engine, wanted, timeout=60):
    """The time the line that satisfies wanted was read, and the lines up to it."""
    lines = engine.read_until(wanted, timeout)
    return engine.stamp, lines


def fens(path, count):
    result = []
    with open(path) as epd:
        for line in epd:
            fields = line.split()
            if len(fields) >= 4:
                result.append(" ".join(fields[:4]) + " 0 1")
            if len(result) == count:
                break
    return result


def judge(lines):
    """Returns (error, pv_mismatch, unsearched) for one search's output."""
    error = any(line.startswith("ERROR ") for line in lines)
    bestmove = lines[-1].split()[1]
    infos = [INFO.match(line) for line in lines]
    infos = [m for m in infos if m]
    last_pv = infos[-1].group(2).split() if infos else []
    pv_mismatch = not last_pv or last_pv[0] != bestmove
    # Moves of the last iteration reported once the number stopped advancing, and the
    # one in progress when it stopped.
    iteration, after_stop, previous = [], set(), None
    for line in lines:
        m = CURRMOVE.match(line)
        if m:
            if previous is not None and int(m.group(3)) != previous[2]:
                iteration = []
            number = int(m.group(2))
            if iteration and number == iteration[-1][1]:
                after_stop.add(iteration[-1][0])
                after_stop.add(m.group(1))
            iteration.append((m.group(1), number))
            previous = (m.group(1), number, int(m.group(3)))
    completed = [m for m in infos if not after_stop or int(m.group(1)) < previous[2]]
    completed_best = completed[-1].group(2).split()[0] if completed and completed[-1].group(2).split() else None
    unsearched = bestmove in after_stop and bestmove != completed_best
    return error, pv_mismatch, unsearched


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine")
    parser.add_argument("--epd", default=os.path.join(here, "..", "tests", "data", "wac.epd"))
    parser.add_argument("--positions", type=int, default=20)
    parser.add_argument("--movetime", type=int, nargs="+", default=[40, 100])
    parser.add_argument("--ready", type=int, default=10, help="positions for the readyok delay")
    parser.add_argument("--strict", action="store_true",
                        help="exit with 1 when a search wrote a self-check line or answered what it did not search")
    args = parser.parse_args()

    engine = Engine([args.engine])
    engine.send("uci")
    until(engine, lambda line: line == "uciok ")
    positions = fens(args.epd, args.positions)
    faults = 0
    for movetime in args.movetime:
        delays, errors, mismatches, unsearched = [], 0, 0, 0
        for fen in positions:
            engine.send("ucinewgame")
            engine.send("position fen " + fen)
            sent = engine.send(f"go movetime {movetime}")
            stamp, lines = until(engine, lambda line: line.startswith("bestmove"))
            delays.append((stamp - sent) * 1000)
            engine.send("isready")  # collects any self-check line written after bestmove
            _, after = until(engine, lambda line: line == "readyok ")
            until(engine, lambda line: line == "")
            e, p, u = judge(lines + after[:-1])
            errors, mismatches, unsearched = errors + e, mismatches + p, unsearched + u
            if (e or p or u) and args.strict:
                print(f"  {fen} at movetime {movetime}: " + " | ".join(lines[-3:] + after[:-1]))
        faults += errors + mismatches + unsearched
        print(f"movetime {movetime:5d}: {len(delays)} searches, go to bestmove median {statistics.median(delays):7.1f} ms,"
              f" worst {max(delays):7.1f} ms; errors {errors}, pv-mismatch {mismatches}, unsearched {unsearched}")
    ready, unanswered = [], 0
    for fen in positions[:args.ready]:
        engine.send("position fen " + fen)
        engine.send("go infinite")
        time.sleep(0.2)
        # the engine may still be searching; it answers isready either way
        sent = engine.send("isready")
        try:
            stamp, taken = until(engine, lambda line: line == "readyok ", timeout=5)
        except Failure:
            unanswered += 1  # an engine that drops isready during a search
            engine.send("stop")
            until(engine, lambda line: line.startswith("bestmove"))
        else:
            if any(line.startswith("bestmove") for line in taken):
                continue  # the search ended by itself (a mate) before the isready
            ready.append((stamp - sent) * 1000)
            engine.send("stop")
            until(engine, lambda line: line.startswith("bestmove"))
        engine.send("isready")
        until(engine, lambda line: line == "readyok ")
    if ready:
        print(f"isready during go infinite: {len(ready)} searches, readyok median {statistics.median(ready):7.2f} ms,"
              f" worst {max(ready):7.2f} ms; unanswered within 5 s: {unanswered}")
    elif unanswered:
        print(f"isready during go infinite: unanswered within 5 s in all {unanswered} searches")
    engine.send("quit")
    engine.finish(timeout=30)
    return 1 if args.strict and faults else 0


if __name__ == "__main__":
    sys.exit(main())
