#!/usr/bin/env python3
"""The modern search as a client drives it (setoption name Search value modern), judged
by python-chess's boards.

    modern_test.py CASE [--engine PATH] [--tables DIR]

Cases:
  mate_in_two   a mate in two of each colour: the last line says "mate 2" and the
                bestmove is the mating line's first move.
  repeat_nodes  "go nodes 20000" twice in fresh processes, and twice in one process
                after "ucinewgame": the same lines (time and nps aside) and bestmove.
  multipv       MultiPV 3 at depth 6: every iteration gives lines 1, 2 and 3 with
                three different first moves, best first (a mate outranks any cp).
  stop          "go infinite" then "stop": a legal bestmove, from a quiet position
                and from one with a single legal move.
  searchmoves   "go depth 5 searchmoves ...": every line and the bestmove keep to
                the moves named.
  currmove      no currmove line in a one-second search; a "go infinite" writes its
                first one after three seconds, in the standard form.
  tablebase     with the shared tables, a won KQvK root and a drawn KRvKR root: the
                bestmove keeps the tables' result; a five-piece root whose capture
                reaches the tables scores it as their win (skipped without the tables).
  threads       Threads 2, a few searches at depth, nodes and movetime: legal moves,
                no self-check line.

ZARNIK_THREADS=N runs every case but repeat_nodes (one thread makes it repeatable)
with the Threads option at N, as the thread-checking build does.

Each line is also checked to be in the standard form: "info depth D seldepth S
multipv K score cp X|mate N [lowerbound|upperbound] nodes N nps N hashfull H tbhits T
time MS pv ...", its pv legal from the root, and the engine must end with exit code 1
on "quit" and nothing on standard error (the tables' library aside). Exit code 0 when
every check passed, 1 on a failure, 77 when python-chess (or, for tablebase, the
tables) is missing.
"""
import argparse
import os
import re
import sys
import time

from pychess_setup import require_chess

chess = require_chess("syzygy")
import chess.syzygy  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "robust"))
import engine_pipe  # noqa: E402
from engine_pipe import Failure  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data", "syzygy"))
LINE = re.compile(r"info depth (?P<depth>\d+) seldepth (?P<seldepth>\d+) multipv (?P<multipv>\d+) "
                  r"score (?P<kind>cp|mate) (?P<score>-?\d+)(?: (?P<bound>lowerbound|upperbound))? "
                  r"nodes (?P<nodes>\d+) nps \d+ hashfull (?P<hashfull>\d+) tbhits \d+ time \d+ "
                  r"pv(?P<pv>(?: [a-h][1-8][a-h][1-8][nbrq]?)*)")
TIMING = re.compile(r" (nps|time) \d+")


def check(condition, message):
    if not condition:
        raise Failure(message)


THREADS = int(os.environ.get("ZARNIK_THREADS") or 1)


class Engine(engine_pipe.Engine):
    def __init__(self, path, threads=None):
        super().__init__([path])
        self.send("uci", "setoption name Search value modern")
        threads = threads or THREADS
        if threads > 1:
            self.send(f"setoption name Threads value {threads}")
        self.read_until(lambda line: line == "uciok ")

    def go(self, fen, go, moves=()):
        """The lines of the search (every info line checked), and its bestmove."""
        position = f"position fen {fen}" + (" moves " + " ".join(moves) if moves else "")
        lines = super().search(position, go)
        check(not engine_pipe.diagnostics(lines), f"self-check lines: {engine_pipe.diagnostics(lines)}")
        board = chess.Board(fen)
        for move in moves:
            board.push_uci(move)
        infos = []
        for line in lines[:-1]:
            if not line.startswith("info depth"):
                continue
            match = LINE.fullmatch(line)
            check(match, f"not a standard info line: {line!r}")
            replay = board.copy()
            for move in match["pv"].split():
                check(chess.Move.from_uci(move) in replay.legal_moves, f"illegal pv move {move} in {line!r}")
                replay.push_uci(move)
            infos.append(match)
        check(infos or go.startswith("go infinite"), f"no standard info line: {lines[-3:]}")
        best = engine_pipe.bestmove_of(lines)
        check(chess.Move.from_uci(best) in board.legal_moves, f"bestmove {best} is not legal in {board.fen()}")
        return lines, infos, best

    def close(self):
        self.send("quit")
        code, _ = self.finish(timeout=30)
        check(code == 1, f"exit code {code} after quit, not 1")


def case_mate_in_two(engine_path, _tables):
    # White to move and the same mirrored: a knight check and a bishop's mate; the only
    # mate in two, none in one.
    cases = [("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6"),
             ("r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1", "d4f3")]
    engine = Engine(engine_path)
    for fen, mating in cases:
        _, infos, best = engine.go(fen, "go depth 8")
        check(best == mating, f"{fen}: bestmove {best}, not {mating}")
        last = infos[-1]
        check(last["kind"] == "mate" and last["score"] == "2", f"{fen}: last line {last.group(0)!r}, not mate 2")
        # The bestmove must mate in two against every defence.
        board = chess.Board(fen)
        board.push_uci(best)
        check(board.legal_moves, f"{fen}: {best} ends the game at once")
        for reply in list(board.legal_moves):
            board.push(reply)
            check(any(_mates(board, m) for m in list(board.legal_moves)),
                  f"{fen}: after {best} {reply} there is no mate")
            board.pop()
        check(last["pv"].split()[0] == best, f"{fen}: bestmove {best} is not the line's first move")
    engine.close()


def _mates(board, move):
    board.push(move)
    mate = board.is_checkmate()
    board.pop()
    return mate


def _masked(lines):
    return [TIMING.sub(r" \1 N", line) for line in lines]


def case_repeat_nodes(engine_path, _tables):
    fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    runs = []
    for _ in range(2):
        engine = Engine(engine_path, threads=1)
        lines, infos, _ = engine.go(fen, "go nodes 20000")
        engine.send("ucinewgame")
        again, _, _ = engine.go(fen, "go nodes 20000")
        engine.close()
        check(_masked(lines) == _masked(again), f"the same search after ucinewgame differs:\n{lines}\n{again}")
        last = int(infos[-1]["nodes"])
        check(0 < last < 20000 + 4096, f"go nodes 20000 reported {last} nodes")
        runs.append(_masked(lines))
    check(runs[0] == runs[1], f"two processes differ:\n{runs[0]}\n{runs[1]}")


def _rank(match):
    score = int(match["score"])
    if match["kind"] == "mate":
        return 10 ** 6 - score if score > 0 else -10 ** 6 - score
    return score


def case_multipv(engine_path, _tables):
    engine = Engine(engine_path)
    engine.send("setoption name MultiPV value 3")
    for fen in ["r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                "6k1/5ppp/8/8/8/8/1Q3PPP/4R1K1 b - - 0 1"]:
        _, infos, best = engine.go(fen, "go depth 6")
        by_depth = {}
        for match in infos:
            by_depth.setdefault(int(match["depth"]), []).append(match)
        check(sorted(by_depth) == list(range(1, 7)), f"{fen}: depths {sorted(by_depth)}")
        for depth, group in by_depth.items():
            check([m["multipv"] for m in group] == ["1", "2", "3"], f"{fen} depth {depth}: lines {[m.group(0) for m in group]}")
            firsts = [m["pv"].split()[0] for m in group]
            check(len(set(firsts)) == 3, f"{fen} depth {depth}: first moves {firsts}")
            ranks = [_rank(m) for m in group]
            check(ranks == sorted(ranks, reverse=True), f"{fen} depth {depth}: not best first: {[m.group(0) for m in group]}")
        check(by_depth[6][0]["pv"].split()[0] == best, f"{fen}: bestmove {best} is not line 1's move")
    engine.close()


def case_stop(engine_path, _tables):
    engine = Engine(engine_path)
    for fen in ["r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                "7k/8/8/8/8/8/6q1/7K w - - 0 1"]:
        for wait in (0.0, 0.3):
            engine.send(f"position fen {fen}", "go infinite")
            if wait:
                time.sleep(wait)
            engine.send("stop")
            lines = engine.read_until(lambda line: line.startswith("bestmove"))
            best = engine_pipe.bestmove_of(lines)
            check(chess.Move.from_uci(best) in chess.Board(fen).legal_moves, f"{fen}: bestmove {best} after stop")
            # Given time, the modern search reports in its own form before the stop.
            check(not wait or any(LINE.fullmatch(line) for line in lines), f"{fen}: no standard info line: {lines[-3:]}")
    engine.close()


def case_searchmoves(engine_path, _tables):
    engine = Engine(engine_path)
    fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    for named in (["a2a3", "h2h4"], ["g1h1", "f1c4"], ["b1c3"]):
        _, infos, best = engine.go(fen, "go depth 5 searchmoves " + " ".join(named))
        legal_named = [m for m in named if chess.Move.from_uci(m) in chess.Board(fen).legal_moves]
        check(best in legal_named, f"searchmoves {named}: bestmove {best}")
        for match in infos:
            check(match["pv"].split()[0] in legal_named, f"searchmoves {named}: line {match.group(0)!r}")
    engine.close()


CURRMOVE = re.compile(r"info depth \d+ currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+")


def case_currmove(engine_path, _tables):
    engine = Engine(engine_path)
    fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    lines, _, _ = engine.go(fen, "go movetime 1000")
    check(not [line for line in lines if "currmove" in line], f"currmove lines in a short search: {lines[-3:]}")
    # The first currmove line of an endless search: not before three seconds, and within
    # a root move's search after them (a loaded machine may take a while).
    went = engine.send(f"position fen {fen}", "go infinite")
    lines = engine.read_until(lambda line: "currmove" in line, timeout=30)
    seen = engine.stamp - went
    engine.send("stop")
    lines += engine.read_until(lambda line: line.startswith("bestmove"))
    check(seen >= 2.9, f"a currmove line {seen:.2f} s after the go")
    current = [line for line in lines if "currmove" in line]
    check(all(CURRMOVE.fullmatch(line) for line in current), f"not a standard currmove line: {current[:3]}")
    # The reports that follow the first currmove line come from past the three seconds.
    first = lines.index(current[0])
    later = [int(m["time"]) for m in (INFO_TIME.search(line) for line in lines[first:]) if m]
    check(all(ms >= 3000 for ms in later), f"reports of the first three seconds after a currmove line: {later}")
    engine.close()


INFO_TIME = re.compile(r" time (?P<time>\d+) pv")


def case_tablebase(engine_path, tables):
    if not os.path.isdir(tables):
        print(f"skipped: no tables in {tables}")
        sys.exit(SKIP)
    engine = Engine(engine_path)
    engine.quiet_stderr = False  # the tables' library may complain there
    engine.send(f"setoption name SyzygyPath value {tables}", "isready")
    said = engine.read_until(lambda line: line.startswith("readyok"))
    if any("reads no tablebases" in line for line in said):
        print("skipped: this engine was built without tablebase support")
        engine.close()
        sys.exit(SKIP)
    with chess.syzygy.open_tablebase(tables) as probe:
        for fen in ["8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "8/8/3k4/3r4/8/3R4/3K4/8 w - - 0 1",
                    "r7/8/8/3k4/8/8/8/4K3 b - - 0 1"]:
            board = chess.Board(fen)
            before = probe.probe_wdl(board)
            _, _, best = engine.go(fen, "go depth 6")
            board.push_uci(best)
            after = -probe.probe_wdl(board)
            check(after == before, f"{fen}: the tables say {before}, after {best} {after}")
    # Five pieces, more than the tables hold: the search itself meets them after the
    # queen takes the knight, and scores that capture as a tablebase win (far above any
    # evaluation, below a mate).
    fen = "4k3/1n6/8/3Q4/8/8/7P/3K4 w - - 0 1"
    _, infos, best = engine.go(fen, "go depth 5")
    last = infos[-1]
    check(best == "d5b7", f"{fen}: bestmove {best}, not d5b7")
    check(last["kind"] == "cp" and int(last["score"]) > 20000, f"{fen}: last line {last.group(0)!r}")
    check(int(re.search(r" tbhits (\d+)", last.group(0))[1]) > 0, f"{fen}: no tbhits in {last.group(0)!r}")
    engine.close()


def case_threads(engine_path, _tables):
    engine = Engine(engine_path, threads=max(2, THREADS))
    fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    for go in ("go depth 8", "go nodes 50000", "go movetime 200", "go wtime 2000 btime 2000 winc 10 binc 10"):
        engine.go(fen, go)
        engine.go(fen, go, moves=["f1c4", "g8f6"])
    engine.close()


CASES = {"mate_in_two": case_mate_in_two, "repeat_nodes": case_repeat_nodes, "multipv": case_multipv,
         "stop": case_stop, "currmove": case_currmove, "searchmoves": case_searchmoves, "tablebase": case_tablebase, "threads": case_threads}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--engine", default=os.environ.get("ZARNIK_ENGINE"))
    parser.add_argument("--tables", default=DEFAULT_TABLES)
    args = parser.parse_args()
    try:
        CASES[args.case](args.engine, args.tables)
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}")
        return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
