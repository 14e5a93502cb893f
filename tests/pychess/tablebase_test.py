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
               Where the side to move mates within two moves (python-chess finds
               it by trying every line), the score must be that mate, not the
               tables' win: KRvK mates of both colours.
  search_probes  positions of five pieces, beyond the tables at the root, whose
               search reaches them after a capture, white and black to move: the
               bestmove enters a position the tables call won for the mover, and
               the score is the tables' win seen from the root.
  bad_paths    a missing folder, a file, a folder whose table is not one, one whose
               table is cut short, an empty value and <empty>: each a clear info
               string line, and the searches after it still answer legal moves.
  damaged_tables  the shared tables copied into a temporary folder with KRvKP.rtbw cut
               short (1,040 bytes, its magic number intact), filled with noise after
               its magic number, or holding another table (KBPvK's): the engine names
               the file in an info string, leaves it out, and still answers searches
               in that ending and with the other tables.
  illegal_positions  with the tables, positions the tables never hold (the side to move
               can take the king, kings side by side, a king missing, two white
               kings): each search answers, and the engine ends with exit code 0.
  playout FEN  the engine against itself from FEN at "go movetime 100": the winner
               mates within fifty moves. --without-tables plays the same game
               without them and reports how it ends (for comparisons, not a check).

The tables come from --tables (default ../shared/data/syzygy beside the repository);
the test is skipped (exit code 77) when they, python-chess or the engine's tablebase
support are missing. Exit code 0 when every check passed, 1 on a failure.
"""
import argparse
import os
import random
import shutil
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
    ("7k/8/5K2/8/8/8/8/R7 w - - 0 1", "win", 6),   # mate in two
    ("r7/8/8/8/8/5k2/8/7K b - - 0 1", "win", 6),   # the same, black to move
]

# FEN and depth: five pieces, a capture away from a won four-piece ending. The probe in
# the search sees the position after the capture, the other colour to move.
SEARCH_CASES = [
    ("4k3/7p/8/8/8/8/3r4/3QK3 w - - 0 1", 4),
    ("3qk3/3R4/8/8/8/8/7P/4K3 b - - 0 1", 4),
]
EVALUATION_LIMIT = 100000  # no evaluation reaches it; every tablebase win in the search is above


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
        lines = Engine_base_search(self, position, go)
        return [line for line in lines if line.startswith("info time ")], lines[-1].split()[1]

    def close(self):
        self.send("quit")
        self.finish(timeout=30)


def Engine_base_search(engine, position, go):
    """Every line a search wrote, up to and including its bestmove."""
    return super(Engine, engine).search(position, go)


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


def mates_within(board, moves):
    """Whether the side to move can force mate in at most that many moves."""
    for move in list(board.legal_moves):
        board.push(move)
        mated = board.is_checkmate() or (moves > 1 and any(board.legal_moves) and all(
            replied_and_mates(board, reply, moves - 1) for reply in list(board.legal_moves)))
        board.pop()
        if mated:
            return True
    return False


def replied_and_mates(board, reply, moves):
    board.push(reply)
    mated = mates_within(board, moves)
    board.pop()
    return mated


def shortest_mate(board, most):
    """The fewest moves in which the side to move forces mate, up to most; None beyond."""
    return next((moves for moves in range(1, most + 1) if mates_within(board, moves)), None)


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
            mate = shortest_mate(board, 2)
            if mate is not None:
                # One thread finds the shortest mate; helpers (ZARNIK_THREADS) may hand the
                # main thread a longer one first.
                helpers = bool(os.environ.get("ZARNIK_THREADS"))
                check(kind == "mate" and (value == mate or (helpers and value > mate)),
                      f"score {kind} {value} where the mover mates in {mate}")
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


def search_probes(engine_path, tables):
    engine = open_engine(engine_path, tables)
    probe = chess.syzygy.open_tablebase(tables)
    failures = []
    for fen, depth in SEARCH_CASES:
        board = chess.Board(fen)
        try:
            check(len(board.piece_map()) > 4, "a position the tables hold: the root would be probed")
            engine.send("ucinewgame")
            infos, answer = engine.search(f"position fen {fen}", f"go depth {depth}")
            move = chess.Move.from_uci(answer)
            check(move in board.legal_moves, f"bestmove {answer} is not legal")
            after = board.copy()
            after.push(move)
            check(len(after.piece_map()) <= 4, f"{answer} stays outside the tables")
            check(probe.probe_wdl(after) == -2, f"{answer}: the tables give {-probe.probe_wdl(after)} for the mover")
            kind, value = score_of(infos[-1])
            # A mate found beyond the tables' win would do too (a helper may find one).
            check((kind == "cp" and EVALUATION_LIMIT < value < TABLEBASE_WIN) or (kind == "mate" and value > 0),
                  f"{answer}: score {kind} {value}, not a tablebase win")
            print(f"ok   {fen}: {answer}, score {kind} {value}")
        except Failure as failure:
            failures.append(f"{fen}: {failure}")
            print(f"FAIL {fen}: {failure}")
    engine.close()
    probe.close()
    if failures:
        raise Failure(f"{len(failures)} of {len(SEARCH_CASES)} positions failed")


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


def ends_cleanly(engine):
    """Input closed after the searches: the engine ends by itself, with exit code 0."""
    engine.close_input()
    code, _ = engine.finish(timeout=30)
    check(code == 0, f"exit code {code} at the end of input")


def damaged_tables(engine_path, tables):
    krkp, kqk = "8/8/8/8/3k4/8/5p2/K6R w - - 0 1", "8/8/8/4k3/8/8/8/KQ6 w - - 0 1"
    with open(os.path.join(tables, "KRvKP.rtbw"), "rb") as f:
        intact = f.read()
    with open(os.path.join(tables, "KBPvK.rtbw"), "rb") as f:
        other = f.read()
    damage = {
        # The size alone (16 more than a multiple of 64) passes.
        "cut_short": intact[:1040],
        "noise": intact[:4] + random.Random(35).randbytes(len(intact) - 4),
        "another_table": other,
    }
    with tempfile.TemporaryDirectory() as folder:
        for name, data in damage.items():
            copy = os.path.join(folder, name)
            os.mkdir(copy)
            for table in os.listdir(tables):
                shutil.copyfile(os.path.join(tables, table), os.path.join(copy, table))
            damaged = os.path.join(copy, "KRvKP.rtbw")
            with open(damaged, "wb") as f:
                f.write(data)
            engine = Engine(engine_path)
            said = engine.setoption("SyzygyPath", copy)
            check(any(line.startswith(f"info string SyzygyPath: {damaged} ") and line.endswith(": left out")
                      for line in said), f"{name}: no line leaves {damaged} out: {said}")
            check(said[-1] == f"info string SyzygyPath: tablebases of up to 4 pieces found in {copy}",
                  f"{name}: the other tables were not loaded: {said}")
            for fen in (krkp, kqk):
                infos, answer = engine.search(f"position fen {fen}", "go depth 6")
                check(chess.Move.from_uci(answer) in chess.Board(fen).legal_moves,
                      f"{name}: bestmove {answer} in {fen} is not legal")
                kind, value = score_of(infos[-1])
                # KQvK still from the tables: a tablebase win or a mate.
                check(fen == krkp or kind == "mate" or value > TABLEBASE_WIN - 100,
                      f"{name}: {fen} scored {kind} {value} without the tables")
            ends_cleanly(engine)
            print(f"ok   {name}: {said[0]}")
    # Noise past the headers (here from KQvK's index on) passes every check made when the
    # tables load; the probe that reads it goes astray (endless recursion, here), and the
    # engine must say so and go on without the tables.
    with tempfile.TemporaryDirectory() as folder:
        for table in os.listdir(tables):
            shutil.copyfile(os.path.join(tables, table), os.path.join(folder, table))
        damaged = os.path.join(folder, "KQvK.rtbw")
        with open(damaged, "rb") as f:
            intact = f.read()
        with open(damaged, "wb") as f:
            f.write(intact[:64] + random.Random(3).randbytes(len(intact) - 64))
        # What the library had allocated for the probe it abandoned stays allocated: a
        # sanitizer build's leak check is told so.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "abandoned_probe.supp")
        os.environ["LSAN_OPTIONS"] = f"suppressions={suppressions}"
        engine = Engine(engine_path)
        del os.environ["LSAN_OPTIONS"]
        engine.setoption("SyzygyPath", folder)
        for fen in (kqk, krkp):
            lines = Engine_base_search(engine, f"position fen {fen}", "go depth 6")
            answer = lines[-1].split()[1]
            check(chess.Move.from_uci(answer) in chess.Board(fen).legal_moves,
                  f"noise_in_index: bestmove {answer} in {fen} is not legal")
            if fen == kqk:
                check(any(line.startswith("info string SyzygyPath: a table file failed") for line in lines),
                      f"noise_in_index: no line says the tables failed: {lines[-3:]}")
        ends_cleanly(engine)
        print("ok   noise_in_index: the search went on without the tables")


def illegal_positions(engine_path, tables):
    engine = open_engine(engine_path, tables)
    for fen in ["8/8/8/8/8/2k5/8/K1Q5 w - - 0 1",  # the queen takes the king
                "8/8/8/8/8/8/8/Kk6 w - - 0 1",     # kings side by side
                "8/8/8/8/8/8/8/kK6 b - - 0 1",
                "8/8/8/8/3k4/8/8/1Q6 w - - 0 1",   # no white king
                "8/8/8/8/8/8/8/KK4k1 w - - 0 1"]:  # two white kings
        _, answer = engine.search(f"position fen {fen}", "go depth 5")
        print(f"ok   {fen}: bestmove {answer}")
    ends_cleanly(engine)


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
    parser.add_argument("case", choices=["root_moves", "search_probes", "bad_paths", "damaged_tables",
                                         "illegal_positions", "playout"])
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
        elif args.case == "search_probes":
            search_probes(args.engine, args.tables)
        elif args.case == "bad_paths":
            bad_paths(args.engine, args.tables)
        elif args.case == "damaged_tables":
            damaged_tables(args.engine, args.tables)
        elif args.case == "illegal_positions":
            illegal_positions(args.engine, args.tables)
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
