#!/usr/bin/env python3
"""tools/datagen's positions and games judged by python-chess.

    datagen_test.py --datagen PATH --book FILE [--tables DIR]

Runs datagen for two games from the book at 800 nodes a move with two random plies,
writing the games too, and checks:
  - every position line parses: a FEN python-chess takes as a legal position, an
    integer score short of the mate and tablebase scores, a result of 1.0, 0.5 or 0.0;
  - every game line replays legal from its start FEN, and a game that ends where the
    rules end it (mate, stalemate, fifty moves, threefold, insufficient material)
    carries their result;
  - every position line is a position of its game's replay (board, side, castling, en
    passant as python-chess writes it, halfmove count and move number), in the game's
    order, with the game's result, from the 16th ply played on, not in check, and the
    game's move from it neither a capture nor a promotion; where the searches' scores
    decided the game, the scores of its last plies are those that decide it (a win's
    at least 1000 for the winner, a draw's within 10);
  - the same seed gives the same files again;
  - two workers write a file each, both valid, and the parent's total counts their lines;
  - from the start position without one side's queen and rooks, the other side wins
    (the scores' side and sign as the adjudication reads them).
With the shared 3-4 piece tables, two more games from a book of endings next to the
tables (one to four pieces short of them, wins for each side and draws) must end
where the tables hold the position, with the tables' result.

Exit code 0 when every check passed, 1 on a failure, 77 when python-chess or the book
is missing.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from pychess_setup import require_chess

chess = require_chess("syzygy")
import chess.syzygy  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data", "syzygy"))
# search/search.h: modern_tablebase_bound, beyond which the scores are mates and
# tablebase wins.
TABLEBASE_BOUND = 29700
RESULTS = {"1.0", "0.5", "0.0"}
FIRST_KEPT_PLY = 15  # the position from which the 16th ply is played
# The adjudication by the searches' scores (tools/datagen.cpp) and the ply cap.
WIN_SCORE, WIN_PLIES = 1000, 4
DRAW_SCORE, DRAW_PLIES = 10, 8
PLY_CAP = 400
SCORE = re.compile(r"-?\d+")
# Endings at the tables' edge: KQvK with black to move (white wins at once), KRvKR (a
# draw at once), and five pieces whose only answers to a check capture a queen into a
# won four-piece ending, one for each side.
ENDINGS = [
    "8/8/8/4k3/8/8/8/3QK3 b - - 0 1",
    "8/8/8/4k3/8/8/1r6/R3K3 w - - 0 1",
    "4k3/8/8/8/8/8/3q4/3QK2R w - - 0 1",
    "3qk3/3Q4/8/8/8/8/7r/4K3 b - - 0 1",
]

# The start position without one side's queen and rooks: the other side wins.
HANDICAPS = [
    "1nb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NB1KBN1 w kq - 0 1",
]


class Failure(Exception):
    pass


def Check(condition, message):
    if not condition:
        raise Failure(message)


def Run(datagen, arguments):
    """Runs datagen and returns its standard error; fails on a non-zero exit code."""
    done = subprocess.run([datagen] + arguments, capture_output=True, text=True, timeout=300)
    Check(done.returncode == 0, f"datagen {' '.join(arguments)} ended with {done.returncode}: {done.stderr}")
    return done.stderr


def Key(board):
    return board.fen(en_passant="legal")


def Result_by_rules(board):
    """The result the rules give the position, or None while the game may go on."""
    if board.is_checkmate():
        return "0.0" if board.turn == chess.WHITE else "1.0"
    if (board.is_stalemate() or board.is_insufficient_material() or board.is_fifty_moves()
            or board.is_repetition(3)):
        return "0.5"
    return None


def Result_by_tables(board, tables):
    """The tables' result where datagen takes it, or None."""
    if tables is None or len(board.piece_map()) > 4 or board.castling_rights:
        return None
    try:
        wdl = tables.probe_wdl(board)
    except KeyError:
        return None
    if -1 <= wdl <= 1:
        return "0.5"
    if board.halfmove_clock != 0:
        return None
    return "1.0" if (wdl > 0) == (board.turn == chess.WHITE) else "0.0"


def Read_games(path, tables):
    """The games of the file: each its result, its positions' keys in order, the move
    played from each with whether it captures or promotes, and the final board."""
    games = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            parts = line.rstrip("\n").split(" | ")
            Check(len(parts) == 3, f"{path}:{number}: not 'FEN | moves | result': {line!r}")
            start, moves, result = parts
            Check(result in RESULTS, f"{path}:{number}: result {result!r}")
            board = chess.Board(start)
            Check(board.is_valid(), f"{path}:{number}: start FEN {start} is not a legal position")
            keys, played = [], []
            for text in moves.split():
                move = chess.Move.from_uci(text)
                Check(move in board.legal_moves, f"{path}:{number}: {text} is illegal in {board.fen()}")
                keys.append(Key(board))
                played.append((move, board.is_capture(move) or move.promotion is not None))
                board.push(move)
            by_rules = Result_by_rules(board)
            Check(by_rules in (None, result), f"{path}:{number}: ends in {board.fen()} where the rules give {by_rules}, not {result}")
            by_tables = Result_by_tables(board, tables) if by_rules is None else None
            Check(by_tables in (None, result),
                  f"{path}:{number}: ends in {board.fen()} where the tables give {by_tables}, not {result}")
            # Neither decided it: the scores did, or the ply cap.
            ending = "rules" if by_rules else "tables" if by_tables else "cap" if len(keys) >= PLY_CAP else "scores"
            games.append({"start": start, "result": result, "keys": keys, "played": played, "end": board, "ending": ending})
    return games


def Check_files(records_path, games_path, tables=None):
    """Checks the positions against the games; returns (games, positions)."""
    games = Read_games(games_path, tables)
    Check(games, f"{games_path}: no game")
    game, at, count = 0, -1, 0
    with open(records_path) as f:
        for number, line in enumerate(f, 1):
            where = f"{records_path}:{number}"
            parts = line.rstrip("\n").split(" | ")
            Check(len(parts) == 3, f"{where}: not 'FEN | score | result': {line!r}")
            fen, score, result = parts
            try:
                board = chess.Board(fen)
            except ValueError as error:
                raise Failure(f"{where}: FEN {fen}: {error}")
            Check(board.is_valid(), f"{where}: {fen} is not a legal position")
            Check(SCORE.fullmatch(score) is not None, f"{where}: score {score!r} is not an integer")
            Check(abs(int(score)) < TABLEBASE_BOUND, f"{where}: score {score} is a mate or tablebase score")
            Check(result in RESULTS, f"{where}: result {result!r}")
            Check(not board.is_check(), f"{where}: {fen} is in check")
            # The position further on in the same game, else in a later one.
            key = Key(board)
            while game < len(games):
                keys = games[game]["keys"]
                later = [i for i in range(at + 1, len(keys)) if keys[i] == key]
                if later:
                    at = later[0]
                    break
                game, at = game + 1, -1
            Check(game < len(games), f"{where}: {fen} is in no game after the previous position's")
            found = games[game]
            Check(result == found["result"], f"{where}: result {result}, its game's {found['result']}")
            Check(at >= FIRST_KEPT_PLY, f"{where}: kept at ply {at} of its game")
            move, tactical = found["played"][at]
            Check(not tactical, f"{where}: the game's move {move.uci()} from {fen} captures or promotes")
            # A game the scores decided: its last plies' scores (white's view) are the
            # ones that decided it.
            if found["ending"] == "scores":
                last = len(found["keys"]) - at
                if result == "0.5" and last <= DRAW_PLIES:
                    Check(abs(int(score)) <= DRAW_SCORE, f"{where}: {score} in the last {DRAW_PLIES} plies of a draw")
                if result != "0.5" and last <= WIN_PLIES:
                    Check(int(score) * (1 if result == "1.0" else -1) >= WIN_SCORE,
                          f"{where}: {score} in the last {WIN_PLIES} plies of a game won {result}")
            count += 1
    return len(games), count


def Files(folder, name):
    return os.path.join(folder, name + ".txt"), os.path.join(folder, name + "-games.txt")


def Total_line(stderr):
    """The last line's games and positions."""
    last = stderr.strip().splitlines()[-1]
    m = re.search(r"(\d+) games, (\d+) positions, [\d.]+ seconds, \d+ positions per hour", last)
    Check(m is not None, f"no totals line: {last!r}")
    return int(m.group(1)), int(m.group(2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--datagen", required=True)
    parser.add_argument("--book", required=True)
    parser.add_argument("--tables", default=DEFAULT_TABLES)
    args = parser.parse_args()
    if not os.path.isfile(args.book):
        print(f"skipped: the book {args.book} is missing")
        return SKIP
    small = ["--games", "2", "--nodes", "800", "--random-plies", "2", "--seed", "11", "--book", args.book]
    try:
        with tempfile.TemporaryDirectory() as folder:
            records, games = Files(folder, "first")
            stderr = Run(args.datagen, small + ["--output", records, "--games-out", games])
            game_count, positions = Check_files(records, games)
            Check(game_count == 2 and positions > 0, f"{game_count} games, {positions} positions")
            Check(Total_line(stderr) == (2, positions), f"totals line against {positions} positions: {stderr}")
            endings = ", ".join(f"{len(g['keys'])} plies {g['result']} by the {g['ending']}" for g in Read_games(games, None))
            print(f"2 games ({endings}), {positions} positions checked")

            again, again_games = Files(folder, "again")
            Run(args.datagen, small + ["--output", again, "--games-out", again_games])
            for one, other in ((records, again), (games, again_games)):
                with open(one, "rb") as a, open(other, "rb") as b:
                    Check(a.read() == b.read(), f"the same seed wrote {one} and {other} differently")
            print("the same seed gives the same files")

            parallel, parallel_games = Files(folder, "workers")
            stderr = Run(args.datagen, ["--games", "1", "--nodes", "800", "--seed", "5", "--book", args.book,
                                        "--workers", "2", "--output", parallel, "--games-out", parallel_games])
            total = 0
            for k in (0, 1):
                game_count, positions = Check_files(f"{parallel}.{k}", f"{parallel_games}.{k}")
                Check(game_count == 1, f"worker {k}: {game_count} games")
                total += positions
            with open(f"{parallel}.0") as a, open(f"{parallel}.1") as b:
                Check(a.read() != b.read(), "the two workers played the same game")
            Check(Total_line(stderr) == (2, total), f"parent's totals against {total} positions: {stderr}")
            print(f"2 workers: {total} positions")

            book = os.path.join(folder, "handicaps.epd")
            with open(book, "w") as f:
                f.write("".join(fen + "\n" for fen in HANDICAPS))
            handicaps, handicaps_games = Files(folder, "handicaps")
            Run(args.datagen, ["--games", "4", "--nodes", "800", "--random-plies", "0", "--seed", "2", "--book", book,
                               "--output", handicaps, "--games-out", handicaps_games])
            Check_files(handicaps, handicaps_games)
            won = Read_games(handicaps_games, None)
            for game in won:
                stronger = "1.0" if game["start"] == HANDICAPS[0] else "0.0"
                Check(game["result"] == stronger, f"from {game['start']} the game ended {game['result']}")
            Check(len({game["start"] for game in won}) == 2, "the handicap games started from one side's only")
            print(f"{len(won)} handicap games won by the stronger side")

            if not os.path.isdir(args.tables):
                print(f"the tables are missing ({args.tables}): no adjudication by them checked")
                return 0
            book = os.path.join(folder, "endings.epd")
            with open(book, "w") as f:
                f.write("".join(fen + "\n" for fen in ENDINGS))
            endings, endings_games = Files(folder, "endings")
            Run(args.datagen, ["--games", "6", "--nodes", "800", "--random-plies", "0", "--seed", "3", "--book", book,
                               "--syzygy", args.tables, "--output", endings, "--games-out", endings_games])
            with chess.syzygy.open_tablebase(args.tables) as tables:
                Check_files(endings, endings_games, tables)
                ended = Read_games(endings_games, tables)
                for game in ended:
                    board = game["end"]
                    Check(Result_by_tables(board, tables) == game["result"],
                          f"an ending game stopped at {board.fen()} ({game['result']}) before the tables decided it")
            print(f"{len(ended)} endings adjudicated by the tables: {' '.join(g['result'] for g in ended)}")
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
