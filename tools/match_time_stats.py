#!/usr/bin/env python3
"""Time use per engine in a match's PGN (as the match runner writes it: each move's
comment carries "score/depth seconds").

    match_time_stats.py GAMES.pgn BASE_SECONDS INCREMENT_SECONDS [MOVES_PER_CONTROL]

Prints, per engine, the moves counted, the mean seconds a move, the mean clock left at
the end of each game (base + increments - time used, refilled every MOVES_PER_CONTROL
moves when given) and the smallest clock left at any move.
"""
import re
import sys
from collections import defaultdict

TAG = re.compile(r'^\[(\w+) "(.*)"\]')
MOVE_TIME = re.compile(r"\{[^}]*?(\d+(?:\.\d+)?)s[^}]*\}")


def games(path):
    tags, body = {}, []
    for line in open(path, encoding="utf-8", errors="replace"):
        m = TAG.match(line)
        if m:
            if body:
                yield tags, " ".join(body)
                tags, body = {}, []
            tags[m.group(1)] = m.group(2)
        elif line.strip():
            body.append(line.strip())
    if body:
        yield tags, " ".join(body)


def main():
    path, base, inc = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    per_control = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    moves = defaultdict(int)
    spent = defaultdict(float)
    end_clock = defaultdict(list)
    lowest = defaultdict(lambda: float("inf"))
    for tags, body in games(path):
        times = [float(t) for t in MOVE_TIME.findall(body)]
        # The opening's moves carry no comment; the first commented move is by the side
        # the FEN (or the start) has to move.
        white_first = " w " in tags.get("FEN", " w ")
        names = (tags.get("White"), tags.get("Black")) if white_first else (tags.get("Black"), tags.get("White"))
        clocks = {names[0]: base, names[1]: base}
        counts = {names[0]: 0, names[1]: 0}
        for i, t in enumerate(times):
            name = names[i % 2]
            clocks[name] -= t
            lowest[name] = min(lowest[name], clocks[name])
            clocks[name] += inc
            counts[name] += 1
            if per_control and counts[name] % per_control == 0:
                clocks[name] += base
            moves[name] += 1
            spent[name] += t
        for name in names:
            end_clock[name].append(clocks[name])
    for name in sorted(moves):
        ends = end_clock[name]
        print(f"{name}: {moves[name]} moves, mean {spent[name] / moves[name]:.3f} s a move, "
              f"clock left at game end mean {sum(ends) / len(ends):.2f} s over {len(ends)} games, "
              f"lowest at any move {lowest[name]:.3f} s")


if __name__ == "__main__":
    main()
