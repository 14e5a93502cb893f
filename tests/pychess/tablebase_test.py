#!/usr/bin/env python3
"""The engine with Syzygy tablebases, judged by python-chess's own prober (chess.syzygy).

    tablebase_test.py CASE [--tables DIR] [--engine PATH] [--without-tables]

Cases:
  root_moves   endings from each table kind (KQvK, KRvK with black to move, KBNvK, KPvK,
               a drawn KRvKR, a lost KvKQ, a KRvK win that the fifty-move count has
               spent): the bestmove keeps the tables' result, a win's move brings the
               distance to zeroing down, a loss's holds out longest, and the score
               says what the tables say (a win near 800000 or a mate, 1 for a win
               the fifty-move rule draws).
  bad_paths    a missing folder, a file, a folder whose table is not one, one whose
               table is cut short, an empty value and <empty>: each a clear info
               string line, and the searches after it still answer legal moves.
  playout FEN  the engine against itself from FEN at "go movetime 100": the winner
               mates within fifty moves. --without-tables plays the same game
               without them and reports how it ends (for comparisons, not a check).

The tables come from --tables (default ../shared/data/syzygy beside the repository);
the test is skipped (exit code 77) when they, python-chess or the engine's tablebase
support are missing. Exit code 0 when every check passed, 1 on a failure.
"""
import argparse
import os
import sys
import tempfile

from pychess_setup import require_chess

chess = require_chess("syzygy")
import chess.syzygy  # noqa: E402  (loaded by require_chess)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "robust"))
import engine_pipe  # noqa: E402
from engine_pipe import Failure  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data", "syzygy"))
TABLEBASE_WIN = 800000
MATE_LIMIT = 900000

# FEN, what the tables say for the side to move, depth of the search.
ROOT_CASES = [
    ("8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "win", 6),
    ("r7/8/8/3k4/8/8/8/4K3 b - - 0 1", "win", 6),
    ("8/8/8/8/2k5/8/8/KBN5 w - - 0 1", "win", 6),
    ("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "win", 6),
    ("8/8/3k4/3r4/8/3R4/3K4/8 w - - 0 1", "draw", 6),
    ("1q6/8/8/4k3/8/8/8/K7 w - - 0 1", "loss", 6),
    ("8/8/8/3k4/8/8/8/R3K3 w - - 90 60", "cursed", 6),
]


def check(condition, message):
    if not condition:
        raise Failure(message)


class Engine(engine_pipe.Engine):
    """The engine on the shared pipe, with the steps these cases take."""

    # The tablebase library writes its own complaints about damaged table files to
    # standard error; what the engine says of them comes on its output.
    quiet_stderr = False

    def __init__(self, path):
        super().__init__([path])
        self.send("uci")
        self.until("uciok")
        # ZARNIK_THREADS=N (the thread-sanitizer run sets it): helper threads probe too.
        if os.environ.get("ZARNIK_THREADS"):
            self.send(f"setoption name Threads value {os.environ['ZARNIK_THREADS']}")

    def until(self, prefix):
        """The lines up to and including the first that starts with prefix."""
        return self.read_until(lambda line: line.startswith(prefix))

    def setoption(self, name, value):
        """The option set, and the lines it answered (up to readyok)."""
        self.send(f"setoption name {name} value {value}", "isready")
        return [line for line in self.until("readyok") if line.strip()][:-1]

    def search(self, position, go):
        lines = super().search(position, go)
        return [line for line in lines if line.startswith("info time ")], lines[-1].split()[1]

    def close(self):
        self.send("quit")
        self.finish(timeout=30)


def score_of(info):
    words = info.split()
    at = words.index("score")
    return words[at + 1], int(words[at + 2])


def open_engine(engine_path, tables):
    engine = Engine(engine_path)
    if tables is None:
        return engine
    said = engine.setoption("SyzygyPath", tables)
    if any("reads no tablebases" in line for line in said):
        print("skipped: this engine was built without tablebase support (libfathom-dev missing at configure time; "
              "tools/prerequisites.sh build installs it)")
        engine.close()
        sys.exit(SKIP)
    check(said == [f"info string SyzygyPath: tablebases of up to 4 pieces found in {tables}"],
          f"loading the 3-4 piece tables said {said}")
    return engine


def zeroing(board, move):
    return board.is_capture(move) or board.piece_type_at(move.from_square) == chess.PAWN


def root_moves(engine_path, tables):
    engine = open_engine(engine_path, tables)
    probe = chess.syzygy.open_tablebase(tables)
    failures = []
    for fen, expected, depth in ROOT_CASES:
        board = chess.Board(fen)
        wdl, dtz = probe.probe_wdl(board), probe.probe_dtz(board)
        verdict = {2: "win", 0: "draw", -2: "loss"}[wdl]
        if verdict == "win" and dtz + board.halfmove_clock > 100:
            verdict = "cursed"
        try:
            check(verdict == expected, f"the tables say {verdict} ({wdl}, dtz {dtz}), the case expects {expected}")
            engine.send("ucinewgame")
            infos, answer = engine.search(f"position fen {fen}", f"go depth {depth}")
            move = chess.Move.from_uci(answer)
            check(move in board.legal_moves, f"bestmove {answer} is not legal")
            check(all(" tbhits " in info for info in infos), "an info line without tbhits")
            after = board.copy()
            after.push(move)
            # Results and distances from the mover's side; a move that zeroes the count
            # starts a new distance.
            kept = -probe.probe_wdl(after)
            check(kept == wdl, f"{answer} turns the tables' {wdl} into {kept}")
            distances = {}
            for other in board.legal_moves:
                zeroes = zeroing(board, other)
                board.push(other)
                if -probe.probe_wdl(board) == wdl:
                    distances[other] = 0 if zeroes else abs(probe.probe_dtz(board))
                board.pop()
            distance = 0 if zeroing(board, move) else abs(probe.probe_dtz(after))
            kind, value = score_of(infos[-1])
            if verdict in ("win", "cursed"):
                check(distance < dtz, f"{answer}: distance to zeroing {distance} after it, {dtz} before")
                check(distance == min(distances.values()), f"{answer}: {distance} to zeroing, {min(distances.values())} possible")
            if verdict == "win":
                check((kind == "mate" and value > 0) or (kind == "cp" and value == TABLEBASE_WIN - (distance + 1)),
                      f"score {kind} {value} for a win {distance + 1} plies from zeroing")
            if verdict == "cursed":
                check((kind, value) == ("cp", 1), f"score {kind} {value} for a win the fifty-move rule draws")
            if verdict == "draw":
                check((kind, value) == ("cp", 0), f"score {kind} {value} for a draw")
            if verdict == "loss":
                check(distance == max(distances.values()), f"{answer}: {distance} to zeroing, {max(distances.values())} possible")
                check((kind == "mate" and value < 0) or (kind == "cp" and -MATE_LIMIT < value <= -(TABLEBASE_WIN - 100)),
                      f"score {kind} {value} for a loss")
            print(f"ok   {fen}: {answer}, score {kind} {value}")
        except Failure as failure:
            failures.append(f"{fen}: {failure}")
            print(f"FAIL {fen}: {failure}")
    engine.close()
    probe.close()
    if failures:
        raise Failure(f"{len(failures)} of {len(ROOT_CASES)} positions failed")


def bad_paths(engine_path, tables):
    engine = open_engine(engine_path, tables)
    fen = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1"
    with tempfile.TemporaryDirectory() as folder:
        missing = os.path.join(folder, "missing")
        not_a_table = os.path.join(folder, "not_a_table")
        cut_short = os.path.join(folder, "cut_short")
        os.mkdir(not_a_table)
        os.mkdir(cut_short)
        # The size of a real table (16 more than a multiple of 64) but not its first
        # bytes; and a real table's first bytes on a file too short to be one.
        with open(os.path.join(not_a_table, "KQvK.rtbw"), "wb") as f:
            f.write(b"not a table" * 8 + b"\0" * 56)
        with open(os.path.join(tables, "KQvK.rtbw"), "rb") as source, open(os.path.join(cut_short, "KQvK.rtbw"), "wb") as f:
            f.write(source.read(100))
        cases = [
            (missing, [f"{missing} does not exist", "no tablebase files found"]),
            (__file__, ["is not a folder", "no tablebase files found"]),
            (not_a_table, ["is not a Syzygy table"]),
            (cut_short, ["Incomplete tablebase file", "no tablebase files found"]),
            ("", ["SyzygyPath is empty: no tablebases"]),
            ("<empty>", ["SyzygyPath is empty: no tablebases"]),
        ]
        for value, expected in cases:
            # From loaded tables each time, so that a path that loads nothing is seen
            # to drop them.
            engine.setoption("SyzygyPath", tables)
            said = engine.setoption("SyzygyPath", value)
            check(said and all(line.startswith("info string ") for line in said), f"{value!r} answered {said}")
            for words in expected:
                check(any(words in line for line in said), f"{value!r}: no line says {words!r}: {said}")
            infos, answer = engine.search(f"position fen {fen}", "go depth 4")
            check(chess.Move.from_uci(answer) in chess.Board(fen).legal_moves, f"{value!r}: bestmove {answer} is not legal")
            loaded = any("tablebases of up to" in line for line in said)
            check(all((" tbhits " in info) == loaded for info in infos),
                  f"{value!r}: tbhits on the info lines {'without' if not loaded else 'with'} tables: {infos[-1]}")
            check(loaded or score_of(infos[-1])[1] < TABLEBASE_WIN - 1000, f"{value!r}: a tablebase score without tables")
            print(f"ok   {value!r}: {said}")
    engine.close()


def playout(engine_path, tables, fen, movetime=100):
    engine = open_engine(engine_path, tables)
    probe = chess.syzygy.open_tablebase(tables) if tables else None
    board = chess.Board(fen)
    winner = board.turn
    moves = []
    while not board.is_game_over(claim_draw=True) and len(moves) < 200:
        _, answer = engine.search(f"position fen {fen} moves {' '.join(moves)}".rstrip(), f"go movetime {movetime}")
        move = chess.Move.from_uci(answer)
        check(move in board.legal_moves, f"bestmove {answer} is not legal after {moves}")
        if probe and board.turn == winner:
            before = probe.probe_wdl(board)
            board.push(move)
            check(-probe.probe_wdl(board) == before, f"{answer} after {moves} gave the win away")
        else:
            board.push(move)
        moves.append(answer)
    engine.close()
    winner_moves = (len(moves) + 1) // 2
    outcome = board.outcome(claim_draw=True)
    mated = board.is_checkmate() and outcome.winner == winner
    print(f"{fen}: {'mate' if mated else outcome.termination.name.lower() if outcome else 'unfinished'} "
          f"after {winner_moves} moves of the winner ({len(moves)} plies) {'with' if tables else 'without'} tables")
    return mated, winner_moves


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["root_moves", "bad_paths", "playout"])
    parser.add_argument("fen", nargs="?")
    parser.add_argument("--tables", default=DEFAULT_TABLES)
    parser.add_argument("--engine", default=os.environ.get("ZARNIK_ENGINE"))
    parser.add_argument("--without-tables", action="store_true")
    args = parser.parse_args()
    if not args.engine:
        parser.error("no engine: give --engine or set ZARNIK_ENGINE")
    if not os.path.isfile(os.path.join(args.tables, "KQvK.rtbw")):
        print(f"skipped: no Syzygy tables in {args.tables} (the shared 3-4 piece set)")
        sys.exit(SKIP)
    try:
        if args.case == "root_moves":
            root_moves(args.engine, args.tables)
        elif args.case == "bad_paths":
            bad_paths(args.engine, args.tables)
        else:
            check(args.fen, "playout needs a FEN")
            mated, moves = playout(args.engine, None if args.without_tables else args.tables, args.fen)
            if not args.without_tables:
                check(mated and moves <= 50, f"no mate within fifty moves (game ended after {moves})")
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
