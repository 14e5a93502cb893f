#!/usr/bin/env python3
"""The engine's moves judged by python-chess, which shares no code with it.

    legal_answers.py [--engine PATH] CASE [--depth D] [--positions N]

Cases:
  stopped_first_iteration  searches cut before their first root move completed
                           ("go wtime 1 btime 1", and "go infinite" with "stop" piped
                           behind it) in positions where the generated list's first
                           moves are illegal: the bestmove is legal.
  random_positions         positions from random playouts (fixed seed) from the start
                           position and from crowded and tricky ones, each searched with
                           "go wtime 1 btime 1" and "go movetime 1" in one session:
                           every bestmove is legal, and 0000 exactly where no move is.
  pv_lines                 the tactical suite at a fixed depth: every pv of every info
                           line is a legal sequence from the position, and the bestmove
                           is legal.
  node_limits              tactical positions searched with "go nodes N" for N a step
                           apart over a range, so that the searches are cut at many
                           places of their iterations (re-searches of a failed window
                           among them): the bestmove is legal and is the first move of
                           the last pv line.

The engine is ENGINE or the ZARNIK_ENGINE environment variable; ZARNIK_SEARCH=modern
sets the Search option first. Exit code 0 when every
check passed, 1 on a failure, 77 when python-chess is missing.
"""
import argparse
import os
import random
import re
import subprocess
import sys

from pychess_setup import require_chess

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "robust"))
from engine_pipe import PATIENCE, Failure, start_engine  # noqa: E402

chess = require_chess()

HERE = os.path.dirname(os.path.abspath(__file__))
WAC = os.path.join(HERE, "..", "data", "wac.epd")
# The Search option's line, sent after "uci" when ZARNIK_SEARCH names a search.
SEARCH = [f"setoption name Search value {os.environ['ZARNIK_SEARCH']}"] if os.environ.get("ZARNIK_SEARCH") else []
INFO_PV = re.compile(r"info .* pv (.+)$")

# Crowded boards: the first moves the generator writes are illegal (pinned pieces, a
# king in check behind a wall of queens), so an answer taken from the wrong place of
# the list is an illegal move. The only legal move of the first is a2b3.
STOPPED_EARLY = ["1q1q1q1k/q1q1q1q1/1q1q1q1q/8/ppp1Q1Q1/pnp1Q1Q1/PPp1Q1Q1/KN1Q1Q1Q w - - 0 1",
                 "1q1q1q1b/1q1q1q1k/1q1q4/8/8/1p1q4/PN1Q1QQ1/K1Q1Q1Q1 w - - 0 1"]

# Starting points of the random playouts: the start position, the crowded boards
# above, a board with 218 legal moves, promotions on both sides, castling and en
# passant, and a rook ending with checks along the ranks.
PLAYOUT_STARTS = [chess.STARTING_FEN] + STOPPED_EARLY + [
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1",
]


def bestmove_problem(board, line):
    """None when the bestmove line names a legal move (or 0000 with none), else why not."""
    fields = line.split()
    if len(fields) != 2 or fields[0] != "bestmove":
        return f"malformed line {line!r}"
    if not any(board.legal_moves):
        return None if fields[1] == "0000" else f"{line!r} in a position without a legal move"
    try:
        move = chess.Move.from_uci(fields[1])
    except ValueError:
        return f"{line!r} is no move"
    return None if move in board.legal_moves else f"{line!r} is illegal"


def self_check_lines(lines):
    return [line for line in lines if line.startswith("ERROR")]


def case_stopped_first_iteration(path, args):
    problems = []
    for fen in STOPPED_EARLY:
        board = chess.Board(fen)
        for script in (["go wtime 1 btime 1"], ["go infinite", "stop"]):
            run = subprocess.run([path], input="".join(f"{line}\n" for line in ["uci", *SEARCH, f"position fen {fen}"] + script)
                                 .encode(), capture_output=True, timeout=PATIENCE)
            lines = run.stdout.decode(errors="backslashreplace").splitlines()
            answers = [line for line in lines if line.startswith("bestmove")]
            where = f"{fen} with {' + '.join(script)}"
            if run.returncode != 0 or len(answers) != 1:
                problems.append(f"{where}: exit code {run.returncode}, bestmove lines {answers}")
            elif problem := bestmove_problem(board, answers[0]):
                problems.append(f"{where}: {problem}")
            problems += [f"{where}: self-check {line!r}" for line in self_check_lines(lines)]
    return problems


def random_positions(count, seed):
    """count boards from random playouts of 0 to 60 plies; a playout that ends in mate
    or stalemate gives that final board."""
    rng = random.Random(seed)
    boards = []
    for i in range(count):
        board = chess.Board(PLAYOUT_STARTS[i % len(PLAYOUT_STARTS)])
        for _ in range(rng.randrange(61)):
            moves = list(board.legal_moves)
            if not moves:
                break
            board.push(rng.choice(moves))
        boards.append(chess.Board(board.fen()))  # without the move history
    return boards


def case_random_positions(path, args):
    problems = []
    engine = start_engine(path)
    engine.send(*SEARCH)
    try:
        boards = random_positions(args.positions or 200, seed=24)
        for board in boards:
            for go in ("go wtime 1 btime 1", "go movetime 1"):
                lines = engine.search(f"position fen {board.fen()}", go)
                if problem := bestmove_problem(board, lines[-1]):
                    problems.append(f"{board.fen()} with {go}: {problem}")
                problems += [f"{board.fen()} with {go}: self-check {line!r}" for line in self_check_lines(lines)]
        engine.close_input()
        engine.finish()
    finally:
        engine.kill()
    print(f"{len(boards)} positions, {sum(not any(b.legal_moves) for b in boards)} of them without a legal move")
    return problems


def case_pv_lines(path, args):
    with open(WAC) as epd:
        fens = [" ".join(line.split()[:4]) + " 0 1" for line in epd if line.strip()][:args.positions or None]
    problems = []
    engine = start_engine(path)
    engine.send(*SEARCH)
    try:
        for fen in fens:
            lines = engine.search(f"position fen {fen}", f"go depth {args.depth}")
            for line in lines[:-1]:
                match = INFO_PV.match(line)
                if not match:
                    continue
                board = chess.Board(fen)
                for ply, text in enumerate(match.group(1).split()):
                    try:
                        board.push_uci(text)
                    except ValueError:
                        problems.append(f"{fen}: pv move {ply + 1} ({text}) is illegal in {line!r}")
                        break
            if problem := bestmove_problem(chess.Board(fen), lines[-1]):
                problems.append(f"{fen}: {problem}")
            problems += [f"{fen}: self-check {line!r}" for line in self_check_lines(lines)]
        engine.close_input()
        engine.finish()
    finally:
        engine.kill()
    print(f"{len(fens)} positions at depth {args.depth}")
    return problems


def case_node_limits(path, args):
    with open(WAC) as epd:
        fens = [" ".join(line.split()[:4]) + " 0 1" for line in epd if line.strip()][:args.positions or 20]
    # The search looks at its limits every 2048 nodes: odd multiples of it spread the cuts.
    limits = range(2048, 160000, 3 * 2048)
    problems = []
    engine = start_engine(path)
    engine.send(*SEARCH)
    try:
        for fen in fens:
            board = chess.Board(fen)
            for nodes in limits:
                lines = engine.search("ucinewgame", f"position fen {fen}", f"go nodes {nodes}")
                where = f"{fen} with go nodes {nodes}"
                pvs = [match.group(1).split() for match in map(INFO_PV.match, lines[:-1]) if match]
                if problem := bestmove_problem(board, lines[-1]):
                    problems.append(f"{where}: {problem}")
                elif pvs and lines[-1].split()[1] != pvs[-1][0]:
                    problems.append(f"{where}: {lines[-1]!r} after a last pv line starting {pvs[-1][0]}")
                problems += [f"{where}: self-check {line!r}" for line in self_check_lines(lines)]
        engine.close_input()
        engine.finish()
    finally:
        engine.kill()
    print(f"{len(fens)} positions, {len(limits)} node limits each")
    return problems


CASES = {"stopped_first_iteration": case_stopped_first_iteration,
         "random_positions": case_random_positions,
         "pv_lines": case_pv_lines,
         "node_limits": case_node_limits}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--engine", default=os.environ.get("ZARNIK_ENGINE"))
    parser.add_argument("--depth", type=int, default=5)
    parser.add_argument("--positions", type=int, help="how many (default: 200 random, the whole suite for pv_lines)")
    args = parser.parse_args()
    if not args.engine:
        parser.error("no engine: give --engine or set ZARNIK_ENGINE")
    try:
        problems = CASES[args.case](args.engine, args)
    except Failure as failure:
        problems = [str(failure)]
    for problem in problems[:20]:
        print("FAIL", problem)
    if len(problems) > 20:
        print(f"... and {len(problems) - 20} more")
    print(f"{args.case}: {'ok' if not problems else f'{len(problems)} failures'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
