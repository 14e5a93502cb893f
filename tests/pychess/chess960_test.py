#!/usr/bin/env python3
"""Chess960 through python-chess's UCI client, which switches the engine's UCI_Chess960
on for a Chess960 board and off again for a standard one.

    chess960_test.py [ENGINE]        (ZARNIK_ENGINE when no argument is given)

Games from several Chess960 start positions played through play(), each move checked
legal on python-chess's own board; every castling move of some positions forced with
root_moves, so that the engine must read it from searchmoves and write it back as
python-chess writes it (the king taking its rook); the principal variation of an
analysis checked legal move by move; and a standard game after them, where castling is
e1g1 again. Registered with zarnik_pychess_test (tests/pychess/pychess.cmake).
"""
import os
import sys

from pychess_setup import require_chess

chess = require_chess("engine")

START_NUMBERS = (0, 87, 314, 518, 777, 959)  # 518 is the standard setup
MAX_PLIES = 80
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def play_game(engine, board, limit, label):
    castlings = 0
    while not board.is_game_over(claim_draw=True) and board.ply() < MAX_PLIES:
        result = engine.play(board, limit)
        if result.move is None or result.move not in board.legal_moves:
            check(False, f"{label}: illegal or missing move {result.move} in {board.fen(shredder=True)}")
            return castlings
        castlings += board.is_castling(result.move)
        board.push(result.move)
    return castlings


def main():
    engine_path = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARNIK_ENGINE"]
    engine = chess.engine.SimpleEngine.popen_uci(engine_path, timeout=30)
    if os.environ.get("ZARNIK_SEARCH"):  # the search to drive (the Search option)
        engine.configure({"Search": os.environ["ZARNIK_SEARCH"]})
    try:
        check("UCI_Chess960" in engine.options, "option UCI_Chess960 declared")
        limit = chess.engine.Limit(depth=4)
        castlings = 0
        for n in START_NUMBERS:
            board = chess.Board.from_chess960_pos(n)
            castlings += play_game(engine, board, limit, f"position {n}")
            print(f"position {n}: {board.ply()} plies, {board.result(claim_draw=True)}")

        # Both castlings of both colours, the king on b1, on g1 and beside its rook.
        forced = 0
        for fen in ("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1",
                    "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "1rk4r/8/8/8/8/8/8/1RK4R b HBhb - 0 1",
                    "1r4kr/8/8/8/8/8/8/1R4KR w BHbh - 0 1"):
            board = chess.Board(fen, chess960=True)
            moves = [m for m in board.legal_moves if board.is_castling(m)]
            check(len(moves) > 0, f"castling available in {fen}")
            for move in moves:
                result = engine.play(board, chess.engine.Limit(depth=2), root_moves=[move])
                check(result.move == move, f"{fen}: castling {board.uci(move)} came back as {result.move}")
                forced += 1

        board = chess.Board.from_chess960_pos(314)
        info = engine.analyse(board, chess.engine.Limit(depth=6))
        pv = info.get("pv", [])
        check(len(pv) > 0, "a principal variation")
        line = board.copy()
        for move in pv:
            check(move in line.legal_moves, f"pv move {move} legal in {line.fen(shredder=True)}")
            line.push(move)

        standard = chess.Board()
        standard_castlings = play_game(engine, standard, limit, "standard game")
        print(f"standard game: {standard.ply()} plies; castling moves {castlings} in play, {forced} forced, "
              f"{standard_castlings} in the standard game")
    finally:
        engine.quit()
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("all moves legal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
