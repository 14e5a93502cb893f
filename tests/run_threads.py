#!/usr/bin/env python3
"""Searches with several threads, refereed by python-chess.

    run_threads.py ENGINE WORK_DIR CASE [THREADS ...]

With more than one thread the search is not deterministic, so no transcript is
compared: every bestmove must be legal in the position searched, every info line well
formed, and a "go depth N" must report depth N. Cases:

  sessions     searches of every kind (depth, movetime, clock, nodes, infinite and stop,
               MultiPV, searchmoves, ponder and ponderhit) at each THREADS value
  lichess_bot  python-chess as lichess-bot sets it up (Threads 2, Hash 256, Move
               Overhead 100) plays a few moves
  stress       hundreds of short searches cut by "stop" or "isready" at random moments,
               THREADS drawn from 2 to 8, options changed between searches

python-chess is unpacked into WORK_DIR from the shared tools folder beside the source
tree; without that folder the test is skipped (exit 77).
"""
import os
import random
import re
import sys
import tarfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "robust"))
import engine_pipe  # noqa: E402
from engine_pipe import Failure  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARBALL = os.path.join(SOURCE, "..", "shared", "tools", "python-chess-1.11.2.tar.gz")
SKIP = 77

INFO = re.compile(r"info time \d+ nps -?\d+ depth (\d+) seldepth \d+(?: multipv \d+)? score (?:cp -?\d+|mate -?\d+) "
                  r"nodes \d+ pv (?:[a-h][1-8][a-h][1-8][nbrq]? )*")
CURRMOVE = re.compile(r"info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+ depth \d+")
BESTMOVE = re.compile(r"bestmove ([a-h][1-8][a-h][1-8][nbrq]?)(?: ponder ([a-h][1-8][a-h][1-8][nbrq]?))?")

POSITIONS = [
    "startpos",
    "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",  # mate in one
    "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",         # stalemate: bestmove 0000
]


def Load_chess(work_dir):
    if not os.path.isfile(TARBALL):
        print(f"skipped: no python-chess at {os.path.normpath(TARBALL)}")
        sys.exit(SKIP)
    target = os.path.join(work_dir, "python-chess-1.11.2")
    if not os.path.isdir(os.path.join(target, "chess")):
        os.makedirs(work_dir, exist_ok=True)
        with tarfile.open(TARBALL) as archive:
            archive.extractall(work_dir)
    sys.path.insert(0, target)
    import chess  # noqa: E402
    return chess


class Engine(engine_pipe.Engine):
    def __init__(self, path):
        super().__init__([path])

    def until(self, prefix):
        """The lines up to and including the first that starts with prefix."""
        return self.read_until(lambda line: line.startswith(prefix))

    def quit(self):
        """Sends quit; the exit code. Fails on anything written to standard error."""
        self.send("quit")
        code, _ = self.finish()
        return code


def Board(chess, position):
    words = position.split()
    if words[0] == "startpos":
        board, rest = chess.Board(), words[1:]
    else:
        board, rest = chess.Board(" ".join(words[1:7])), words[7:]
    if rest and rest[0] == "moves":
        for move in rest[1:]:
            board.push_uci(move)
    return board


def Check_search(chess, position, lines, depth=None, searchmoves=None):
    """The reports of one search, its bestmove line last: well formed, a legal move."""
    board = Board(chess, position)
    deepest, mate = 0, False
    for line in lines[:-1]:
        if line.startswith("readyok") or line == "":
            continue
        m = INFO.fullmatch(line)
        if m:
            deepest = max(deepest, int(m.group(1)))
            mate = mate or " score mate " in line
        elif not CURRMOVE.fullmatch(line):
            raise Failure(f"{position}: a line that is no report: {line!r}")
    last = lines[-1]
    if not any(board.legal_moves):
        if last != "bestmove 0000":
            raise Failure(f"{position}: no legal move, yet {last!r}")
        return
    m = BESTMOVE.fullmatch(last)
    if not m:
        raise Failure(f"{position}: bad bestmove line {last!r}")
    move = chess.Move.from_uci(m.group(1))
    if move not in board.legal_moves:
        raise Failure(f"{position}: illegal bestmove {last!r}")
    if searchmoves and m.group(1) not in searchmoves:
        raise Failure(f"{position}: bestmove {m.group(1)} is not among searchmoves {searchmoves}")
    if m.group(2):
        board.push(move)
        if chess.Move.from_uci(m.group(2)) not in board.legal_moves:
            raise Failure(f"{position}: illegal ponder move in {last!r}")
    if depth is not None and deepest != depth and not mate:  # a mate found ends the search early
        raise Failure(f"{position}: go depth {depth} reported depth {deepest}")


def case_sessions(chess, path, threads):
    for count in threads:
        engine = Engine(path)
        engine.send("uci")
        engine.until("uciok")
        engine.send(f"setoption name Threads value {count}")
        engine.send("isready")
        engine.until("readyok")
        for position in POSITIONS:
            for go, depth in (("go depth 7", 7), ("go movetime 150", None), ("go wtime 3000 btime 3000 winc 50", None),
                              ("go nodes 20000", None)):
                engine.send("position " + position)
                engine.send(go)
                Check_search(chess, position, engine.until("bestmove"), depth)
        position = POSITIONS[2]
        engine.send("setoption name MultiPV value 3")
        engine.send("position " + position)
        engine.send("go depth 6")
        Check_search(chess, position, engine.until("bestmove"), 6)
        engine.send("setoption name MultiPV value 1")
        engine.send("position " + position)
        engine.send("go depth 6 searchmoves a2a3 b2b3")
        Check_search(chess, position, engine.until("bestmove"), 6, ["a2a3", "b2b3"])
        engine.send("position startpos")
        engine.send("go infinite")
        time.sleep(0.3)
        engine.send("stop")
        Check_search(chess, "startpos", engine.until("bestmove"))
        engine.send("position startpos moves e2e4")
        engine.send("go ponder wtime 2000 btime 2000")
        time.sleep(0.2)
        engine.send("ponderhit")
        Check_search(chess, "startpos moves e2e4", engine.until("bestmove"))
        engine.quit()
        print(f"ok   sessions with Threads {count}")


def case_lichess_bot(chess, path, threads):
    import chess.engine  # noqa: E402
    engine = chess.engine.SimpleEngine.popen_uci(path)
    try:
        engine.configure({"Threads": 2, "Hash": 256, "Move Overhead": 100})
        board = chess.Board()
        for _ in range(8):
            result = engine.play(board, chess.engine.Limit(white_clock=20, black_clock=20, white_inc=0.1, black_inc=0.1))
            if result.move not in board.legal_moves:
                raise Failure(f"illegal move {result.move} in {board.fen()}")
            board.push(result.move)
    finally:
        engine.quit()
    print(f"ok   lichess-bot options, moves {' '.join(m.uci() for m in board.move_stack)}")


def case_stress(chess, path, threads):
    rng = random.Random(27)
    searches = int(os.environ.get("ZARNIK_STRESS_SEARCHES", "300"))
    engine = Engine(path)
    engine.send("uci")
    engine.until("uciok")
    done = 0
    while done < searches:
        engine.send(f"setoption name Threads value {rng.randint(2, 8)}")
        if rng.random() < 0.2:
            engine.send(f"setoption name Hash value {rng.choice([1, 2, 4])}")
        for _ in range(rng.randint(5, 15)):
            position = rng.choice(POSITIONS)
            engine.send("position " + position)
            engine.send(rng.choice(["go infinite", "go depth 30", "go movetime 40", "go wtime 500 btime 500"]))
            time.sleep(rng.random() * 0.03)
            if rng.random() < 0.5:
                engine.send("isready")
            engine.send("stop")
            Check_search(chess, position, engine.until("bestmove"))
            engine.send("isready")
            engine.until("readyok")
            done += 1
    code = engine.quit()
    print(f"ok   stress: {done} searches cut at random moments, exit code {code}")


CASES = {"sessions": case_sessions, "lichess_bot": case_lichess_bot, "stress": case_stress}


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in CASES:
        print(__doc__)
        return 2
    path, work_dir, case = sys.argv[1], sys.argv[2], sys.argv[3]
    threads = [int(n) for n in sys.argv[4:]] or [2, 4]
    chess = Load_chess(work_dir)
    try:
        CASES[case](chess, path, threads)
    except Failure as failure:
        print(f"FAIL {case}: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
