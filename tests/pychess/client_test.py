#!/usr/bin/env python3
"""The engine driven by python-chess's UCI client (chess.engine, the layer lichess-bot
and most analysis scripts are built on), as its users drive it: options set with
configure, moves asked with play under each kind of limit, pondering, and analysis
with several lines and with a mate search. Every move and line is checked legal by
python-chess itself.

    client_test.py [--engine PATH]

Exit code 0 when every check passed, 1 on a failure, 77 when python-chess is missing.
"""
import argparse
import os
import sys
import time

from pychess_setup import require_chess

chess = require_chess("engine")
import chess.engine  # noqa: E402  (found by require_chess)

MATE_IN_TWO = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1"  # Ra6 mates in two
POSITIONS = [chess.STARTING_FEN,
             "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",  # mate in one
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL", what)


def legal(board, move):
    return move is not None and move in board.legal_moves


def legal_line(board, moves):
    board = board.copy()
    for move in moves:
        if move not in board.legal_moves:
            return False
        board.push(move)
    return True


def run(engine_path):
    engine = chess.engine.SimpleEngine.popen_uci(engine_path, timeout=30)
    if os.environ.get("ZARNIK_SEARCH"):  # the search to drive (the Search option)
        engine.configure({"Search": os.environ["ZARNIK_SEARCH"]})
    try:
        # The options lichess-bot's stock configuration sends, and the rest.
        for name in ("Hash", "Move Overhead", "MultiPV", "Ponder", "Clear Hash"):
            check(name in engine.options, f"option {name} declared")
        # Ponder is declared but set by the client itself around play(ponder=...): it
        # refuses to configure it by hand.
        engine.configure({"Hash": 256, "Move Overhead": 100})
        engine.configure({"Clear Hash": None})
        overhead = engine.options["Move Overhead"]
        check((overhead.default, overhead.min, overhead.max) == (10, 0, 5000), "Move Overhead's range")

        # A move time, less the overhead of 100 ms: within the time asked.
        for fen in POSITIONS:
            board = chess.Board(fen)
            started = time.monotonic()
            result = engine.play(board, chess.engine.Limit(time=0.3))
            spent = time.monotonic() - started
            check(legal(board, result.move), f"time=0.3 answers a legal move in {fen}")
            check(spent < 0.3 + 1.0, f"time=0.3 answered after {spent:.3f} s in {fen}")

        # Clocks with increments: a short game, both sides played by the engine.
        board = chess.Board()
        clocks = {chess.WHITE: 3.0, chess.BLACK: 3.0}
        for _ in range(30):
            if board.is_game_over():
                break
            started = time.monotonic()
            result = engine.play(board, chess.engine.Limit(white_clock=clocks[chess.WHITE],
                                                           black_clock=clocks[chess.BLACK],
                                                           white_inc=0.05, black_inc=0.05))
            spent = time.monotonic() - started
            check(legal(board, result.move), f"clock game: legal move at {board.fen()}")
            check(spent < clocks[board.turn], f"clock game: {spent:.3f} s spent of {clocks[board.turn]:.3f} s")
            clocks[board.turn] += 0.05 - spent
            board.push(result.move)

        # Nodes: more than a one-ply search, and the same answer from the same state.
        board = chess.Board(POSITIONS[3])
        answers = []
        for _ in range(2):
            engine.configure({"Clear Hash": None})
            result = engine.play(board, chess.engine.Limit(nodes=10000), info=chess.engine.INFO_ALL)
            check(legal(board, result.move), "nodes=10000 answers a legal move")
            check(result.info.get("depth", 0) >= 3, f"nodes=10000 reached depth {result.info.get('depth')}")
            answers.append((result.move, result.info.get("depth"), result.info.get("pv")))
        check(answers[0] == answers[1], f"nodes=10000 twice from a cleared table: {answers}")

        # Pondering: the expected reply comes with the move; the client then searches on
        # it with "go ponder" and turns it into the real search with "ponderhit".
        board = chess.Board()
        result = engine.play(board, chess.engine.Limit(time=0.2), ponder=True)
        check(legal(board, result.move), "ponder: legal move")
        check(result.ponder is not None, "ponder: a ponder move comes with the bestmove")
        if result.ponder is not None:
            board.push(result.move)
            check(legal(board, result.ponder), "ponder: the ponder move is legal after the move")
            board.push(result.ponder)
            time.sleep(0.3)  # the engine ponders meanwhile
            started = time.monotonic()
            second = engine.play(board, chess.engine.Limit(time=0.2), ponder=True)
            spent = time.monotonic() - started
            check(legal(board, second.move), "ponderhit: legal move")
            check(spent < 0.2 + 1.0, f"ponderhit: answered after {spent:.3f} s")

        # Analysis with three lines: three distinct first moves, best first, legal lines.
        for fen in POSITIONS[:3]:
            board = chess.Board(fen)
            infos = engine.analyse(board, chess.engine.Limit(depth=6), multipv=3)
            check(len(infos) == 3, f"multipv=3 gives {len(infos)} lines in {fen}")
            firsts = [info["pv"][0] for info in infos if info.get("pv")]
            check(len(set(firsts)) == len(firsts) == len(infos), f"multipv=3 first moves {firsts} in {fen}")
            scores = [info["score"].relative.score(mate_score=100000) for info in infos]
            check(scores == sorted(scores, reverse=True), f"multipv=3 scores in order: {scores} in {fen}")
            for info in infos:
                check(legal_line(board, info.get("pv", [])), f"multipv line {info.get('pv')} legal in {fen}")

        # A mate search counts in moves: mate in two is Mate(+2), and Ra6 starts it.
        board = chess.Board(MATE_IN_TWO)
        info = engine.analyse(board, chess.engine.Limit(mate=2))
        check(info["score"].relative == chess.engine.Mate(2), f"mate=2 reads {info['score']}")
        check(info.get("pv") and info["pv"][0] == chess.Move.from_uci("a1a6"), f"mate=2 line {info.get('pv')}")
        check(legal_line(board, info.get("pv", [])), "mate=2 line legal")
        result = engine.play(board, chess.engine.Limit(depth=5))
        check(result.move == chess.Move.from_uci("a1a6"), f"depth 5 in the mate in two plays {result.move}")
    finally:
        engine.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default=os.environ.get("ZARNIK_ENGINE", "build/release/zarnik"))
    arguments = parser.parse_args()
    run(arguments.engine)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
