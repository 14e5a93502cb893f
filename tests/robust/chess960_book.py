#!/usr/bin/env python3
"""Writes the Chess960 opening book of match960.sh: start positions from python-chess
(chess.Board.from_chess960_pos), one EPD line each, castling rights in X-FEN (KQkq,
the form most runners and GUIs write) on the first, third, ... line and in Shredder
form (HAha) on the second, fourth, ..., so that a match passes both through the runner.

    PYTHONPATH=tests/pychess tests/robust/chess960_book.py [COUNT] > tests/data/chess960_openings.epd

(pychess_setup finds python-chess; see tests/pychess/pychess_setup.py.)

The numbers are drawn with a fixed seed, so the book is the same on every run.
"""
import random
import sys

from pychess_setup import require_chess

chess = require_chess()


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    numbers = random.Random(960).sample(range(960), count)
    for i, n in enumerate(numbers):
        board = chess.Board.from_chess960_pos(n)
        print(board.epd(shredder=i % 2 == 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
