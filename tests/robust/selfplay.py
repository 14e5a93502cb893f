#!/usr/bin/env python3
"""Self-play soak: the engine plays whole games against itself through the protocol.

    selfplay.py ENGINE REFEREE [--games N] [--go "go depth 3"] [--max-plies 150]
                [--openings FILE.epd]

Each game is one engine process: "uci", then for every ply "position ... moves ..."
with the game so far and the go command. Every answer must be a legal move of the
position as the referee computes it, every iteration must report each of its legal
moves once, and no self-check line ("ERROR ", "white test_") may appear. The referee
is tools/legal_moves or, so that a fault of our own move generator cannot pass its own
judge, referee.js: chess.js run by node, installed beside the script with npm; without
node or npm the games are skipped (exit code 77). A game ends
at mate or stalemate (where the engine, asked once more, must answer "bestmove 0000"
with the score its rules give), at a threefold repetition, or after --max-plies plies;
then "quit" must end the process with exit code 1. The openings are a few built-in
ones, followed by the positions of an EPD file when one is given.
"""
import argparse
import shutil
import sys
import time
from collections import Counter

from engine_pipe import CURRMOVE, INFO, Failure, Referee, bestmove_of, diagnostics, start_engine

OPENINGS = [
    "startpos",
    "fen rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "fen r3k2r/8/8/8/8/8/3p4/R3K2R w KQkq - 0 1",  # castling out of, through and into check
]


def epd_openings(path):
    with open(path) as f:
        return ["fen " + " ".join(line.split()[:4]) + " 0 1" for line in f if line.strip()]


def position_command(setup, moves):
    return "position " + setup + (" moves " + " ".join(moves) if moves else "")


def check_search(lines, after, legal, where):
    """The lines of one search up to its bestmove, and those it wrote after bestmove;
    returns the move. A search cut short by its time reports the moves it did not get to
    with a currmovenumber that no longer advances; its answer is still the first move of
    the last line it reported, and no self-check line may appear, cut or not."""
    best = bestmove_of(lines)
    numbers, last_pv = {}, None
    for line in lines[:-1]:
        if m := CURRMOVE.fullmatch(line):
            numbers.setdefault(int(m["depth"]), []).append(int(m["number"]))
        elif m := INFO.fullmatch(line):
            reported = numbers.get(int(m["depth"]), [])
            if len(reported) != len(legal):
                raise Failure(f"{where}: depth {m['depth']} reported {len(reported)} root moves, "
                              f"the position has {len(legal)}")
            last_pv = line.split(" pv ", 1)[1].split()
        else:
            raise Failure(f"{where}: unexpected line {line!r}")
    found = diagnostics(lines + after)
    if found:
        shown = [line for line in lines + after if not line.startswith("info currmove")]
        raise Failure(f"{where}: self-check lines {found}; the search without its currmove lines: {shown}")
    if [line for line in after if line not in found]:
        raise Failure(f"{where}: after bestmove: {after}")
    if legal and (not last_pv or last_pv[0] != best):
        raise Failure(f"{where}: bestmove {best} is not the first move of the last pv {last_pv}")
    return best


def play_game(engine_path, referee, setup, go, max_plies):
    """Plays one game; returns (how it ended, plies)."""
    engine = start_engine(engine_path)
    try:
        engine.send("ucinewgame")
        moves, seen = [], Counter()
        while True:
            key, check, legal = referee.position(setup, moves)
            seen[key] += 1
            where = f"{setup} after {len(moves)} plies ({' '.join(moves[-6:])})"
            if not legal:
                lines = engine.search(position_command(setup, moves), "go depth 1")
                if bestmove_of(lines) != "0000":
                    raise Failure(f"{where}: no legal move, yet {lines[-1]!r}")
                score = next(m for m in map(INFO.fullmatch, lines) if m)
                wanted = ("mate", "0") if check else ("cp", "0")
                if (score["kind"], score["score"]) != wanted:
                    raise Failure(f"{where}: {'mated' if check else 'stalemate'}, yet {score.group(0)!r}")
                ending = "mate" if check else "stalemate"
                break
            if seen[key] >= 3:
                ending = "repetition"
                break
            if len(moves) >= max_plies:
                ending = "ply limit"
                break
            lines = engine.search(position_command(setup, moves), go)
            engine.send("isready")
            after = engine.read_until(lambda line: line == "readyok ")[:-1]
            if engine.next_line() != "":
                raise Failure(f"{where}: readyok is not followed by an empty line")
            best = check_search(lines, after, legal, where)
            if best not in legal:
                raise Failure(f"{where}: bestmove {best} is not legal; legal: {' '.join(legal)}")
            moves.append(best)
        engine.send("quit")
        code, rest = engine.finish()
        if code != 1 or rest:
            raise Failure(f"quit gave exit code {code} and output {rest}")
        return ending, len(moves)
    finally:
        engine.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("referee", help="tools/legal_moves, or referee.js for chess.js")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--go", default="go depth 3")
    parser.add_argument("--max-plies", type=int, default=150)
    parser.add_argument("--openings", help="an EPD file whose positions follow the built-in openings")
    args = parser.parse_args()

    if args.referee.endswith(".js") and not (shutil.which("node") and shutil.which("npm")):
        print("skipped: the chess.js referee needs node and npm, and one of them is not installed "
              "(tools/prerequisites.sh tests installs them)")
        return 77
    openings = OPENINGS + (epd_openings(args.openings) if args.openings else [])
    referee = Referee(args.referee)
    failed = 0
    try:
        for game in range(args.games):
            setup = openings[game % len(openings)]
            began = time.monotonic()
            try:
                ending, plies = play_game(args.engine, referee, setup, args.go, args.max_plies)
                print(f"ok   game {game + 1}: {setup}: {ending} after {plies} plies "
                      f"({time.monotonic() - began:.1f} s)")
            except (Failure, OSError) as failure:
                failed += 1
                print(f"FAIL game {game + 1}: {setup}: {failure!r}")
    finally:
        referee.close()
    print(f"{args.games - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
