#!/usr/bin/env python3
"""Drives the engine through a pipe while it searches, with pauses between the lines.

    run_live.py ENGINE [CASE ...]

What happens here depends on timing, so no transcript is compared: each case checks the
shape of the reports instead (iterations in order, every root move reported once per
iteration, the info line's fields, the bestmove line) and what must or must not follow
the line sent during the search. Without CASE every listed case runs.

The cases are listed once, in tests/live_cases.txt: CTest makes one test of each, here
and for the Windows build (tests/windows/session_driver.cpp implements each by the same
name, unless the list marks it as one for Linux only). A case defined here and not
listed, or listed and not defined here, fails every run.
"""
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "robust"))
from engine_pipe import CURRMOVE, INFO, PATIENCE, UCI_REPLY, Engine, Failure, start_engine  # noqa: E402

BESTMOVE = re.compile(r"bestmove [a-h][1-8][a-h][1-8][nbrq]?")  # never the null move here
START_ROOT_MOVES = 20  # legal moves of the start position
LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "live_cases.txt")

# ZARNIK_THREADS=N runs every case with the Threads option at N (the sanitizer build's
# runs use 2); the option is set right after "uci", before anything else.
THREADS = os.environ.get("ZARNIK_THREADS", "")


def start(path, *commands):
    engine = start_engine(path)
    if THREADS:
        engine.send(f"setoption name Threads value {THREADS}")
    engine.send(*commands)
    return engine


def is_search_deeper_than(depth):
    def test(line):
        m = CURRMOVE.fullmatch(line)
        return m is not None and int(m.group("depth")) > depth
    return test


def check_reports(lines, root_moves, last_may_be_cut):
    """Checks a search's currmove and info lines, the bestmove line excluded.

    Iterations run at depth 1, 2, 3, ...; each reports every legal root move once with
    currmovenumber 1, 2, 3, ... and ends with its info line. The last iteration may have
    been cut short by a stop: its remaining moves are still reported, but the number no
    longer advances, and when the stop came before its first move was searched to the
    end it has no info line. No self-check line may appear. Returns the depth of the
    last info line.
    """
    depth, numbers = 1, []
    for line in lines:
        if m := CURRMOVE.fullmatch(line):
            if int(m.group("depth")) != depth:
                raise Failure(f"{line!r} inside the iteration of depth {depth}")
            numbers.append(int(m.group("number")))
        elif m := INFO.fullmatch(line):
            if int(m.group("depth")) != depth:
                raise Failure(f"{line!r} ends the iteration of depth {depth}")
            if len(m.group("pv").split()) != int(m.group("seldepth")):
                raise Failure(f"{line!r}: seldepth is not the number of pv moves")
            if len(numbers) != root_moves:
                raise Failure(f"depth {depth} reported {len(numbers)} root moves, not {root_moves}")
            full_count = list(range(1, root_moves + 1))
            if numbers != full_count:
                advancing = numbers[0] == 1 and all(b - a in (0, 1) for a, b in zip(numbers, numbers[1:]))
                stuck = next((i for i in range(1, len(numbers)) if numbers[i] == numbers[i - 1]), len(numbers))
                cut = advancing and all(n == numbers[stuck - 1] for n in numbers[stuck:])
                if not (last_may_be_cut and cut):
                    raise Failure(f"depth {depth} numbered its moves {numbers}")
                last_may_be_cut = False  # only one iteration can be the interrupted one
            depth, numbers = depth + 1, []
        else:
            raise Failure(f"unexpected line during the search: {line!r}")
    if numbers:
        stuck = [n for n in numbers if n == numbers[-1]]
        if not (last_may_be_cut and numbers[0] == 1 and len(numbers) == root_moves and len(stuck) > 1):
            raise Failure(f"currmove lines of depth {depth} without their info line: {numbers}")
    return depth - 1


def case_stop_ends_infinite_search(path, stop="stop"):
    """go infinite, then stop after about a second: the running iteration's info line,
    the bestmove line, no later iteration; afterwards the loop answers again."""
    engine = start(path, "position startpos", "go infinite")
    try:
        time.sleep(1.0)
        engine.send(stop)
        sent = time.monotonic()
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        delay = time.monotonic() - sent
        if not BESTMOVE.fullmatch(search[-1]):
            raise Failure(f"bad bestmove line {search[-1]!r}")
        last = check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if not 2 <= last < 50:
            raise Failure(f"a one-second search ended at depth {last}")
        if delay > 5:
            raise Failure(f"bestmove came {delay:.1f} s after stop")
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        if any(not line.startswith("ERROR ") for line in after[:-1]):
            raise Failure(f"lines between bestmove and readyok: {after[:-1]}")
        if engine.next_line() != "":
            raise Failure("readyok is not followed by an empty line")
        engine.send("quit")
        code, rest = engine.finish()
        if code != 1 or rest:
            raise Failure(f"quit gave exit code {code} and output {rest}")
    finally:
        engine.kill()


def case_crlf_stop_ends_infinite_search(path):
    """The same with "stop" sent as a CR LF line, as some controllers end their lines."""
    case_stop_ends_infinite_search(path, "stop\r")


def case_short_movetime_reaches_depth_two(path):
    """go movetime 9 with no move overhead is shorter than any iteration as the clock
    measures one (10 ms at least), yet the time rule is first applied after depth 2:
    depths 1 and 2 both report (depth 2 of the start position takes well under the 8 ms
    before the cut)."""
    engine = start(path, "setoption name Move Overhead value 0", "position startpos", "go movetime 9")
    try:
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        if not BESTMOVE.fullmatch(search[-1]):
            raise Failure(f"bad bestmove line {search[-1]!r}")
        last = check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if last < 2:
            raise Failure(f"go movetime 9 ended after depth {last}")
    finally:
        engine.kill()


def case_quit_during_search(path):
    """quit during a search ends the process at once with exit code 1, without bestmove."""
    engine = start(path, "position startpos", "go infinite")
    try:
        search = engine.read_until(is_search_deeper_than(6))
        engine.send("quit")
        code, rest = engine.finish(timeout=5)
        if code != 1:
            raise Failure(f"exit code {code} after quit")
        lines = search + rest
        if any(line.startswith("bestmove") for line in lines):
            raise Failure("a bestmove line was written after quit")
        for line in lines:
            if not (CURRMOVE.fullmatch(line) or INFO.fullmatch(line)):
                raise Failure(f"unexpected line {line!r}")
    finally:
        engine.kill()


def case_isready_during_search(path):
    """isready during a search is answered at once with "readyok " and an empty line,
    and the search goes on until stop."""
    engine = start(path, "position startpos", "go infinite")
    try:
        engine.read_until(is_search_deeper_than(6))
        engine.send("isready")
        sent = time.monotonic()
        engine.read_until(lambda line: line == "readyok ", timeout=5)
        delay = time.monotonic() - sent
        if engine.next_line() != "":
            raise Failure("readyok is not followed by an empty line")
        if delay > 2:
            raise Failure(f"readyok came {delay:.2f} s after isready")
        time.sleep(0.3)
        engine.send("stop")
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        if not BESTMOVE.fullmatch(search[-1]):
            raise Failure(f"bad bestmove line {search[-1]!r}")
        if not any(INFO.fullmatch(line) for line in search):
            raise Failure("the search did not go on after readyok")
        reports = engine.lines[len(UCI_REPLY):-1]
        reports.remove("readyok ")
        reports.remove("")
        check_reports(reports, START_ROOT_MOVES, last_may_be_cut=True)
        engine.send("isready")
        engine.close_input()
        code, rest = engine.finish()
        if code != 0 or rest != ["readyok ", ""]:
            raise Failure(f"after bestmove: exit code {code}, output {rest}")
    finally:
        engine.kill()


def case_closed_input_during_search(path):
    """Input closed while "go depth 12" runs: the search goes to its end, writes its
    bestmove line, and the program then ends with exit code 0."""
    engine = start(path, "position startpos", "go depth 12")
    try:
        before = engine.read_until(is_search_deeper_than(8))
        engine.close_input()
        code, rest = engine.finish(timeout=120)  # depths 9 to 12 take seconds in a sanitizer build
        if code != 0:
            raise Failure(f"exit code {code} after the input ended")
        if not rest or not BESTMOVE.fullmatch(rest[-1]):
            raise Failure(f"the output does not end with a bestmove line: {rest[-3:]}")
        last = check_reports(before + rest[:-1], START_ROOT_MOVES, last_may_be_cut=False)
        if last != 12:
            raise Failure(f"the search ended at depth {last}, not 12")
    finally:
        engine.kill()


def case_stopped_search_answers_what_it_searched(path):
    """A side a queen behind, "stop" piped right after "go infinite": the search is cut
    at its first look at the input. No self-check line; the bestmove is the first move of
    the last info line's pv, and no move searched only after the stop (reported once the
    currmovenumber no longer advanced) unless it was that line's move. White and black."""
    for fen, root_moves in (("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 21),
                            ("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 21)):
        run = subprocess.run([path], input=f"uci\nposition fen {fen}\ngo infinite\nstop\n".encode(),
                             capture_output=True, timeout=60)
        lines = run.stdout.decode().split("\n")[len(UCI_REPLY):-1]
        if run.returncode != 0 or not lines or not BESTMOVE.fullmatch(lines[-1]):
            raise Failure(f"{fen}: exit code {run.returncode}, last lines {lines[-3:]}")
        check_reports(lines[:-1], root_moves, last_may_be_cut=True)
        infos = [INFO.fullmatch(line) for line in lines if INFO.fullmatch(line)]
        bestmove = lines[-1].split()[1]
        if not infos or infos[-1].group("pv").split()[0] != bestmove:
            raise Failure(f"{fen}: {lines[-1]!r} is not the first move of {infos[-1].group(0) if infos else None!r}")
        cut = [CURRMOVE.fullmatch(line) for line in lines if CURRMOVE.fullmatch(line)]
        last_depth = int(cut[-1].group("depth"))
        cut = [m for m in cut if int(m.group("depth")) == last_depth]
        numbers = [int(m.group("number")) for m in cut]
        after = {m.group(0).split()[2] for i, m in enumerate(cut) if i > 0 and numbers[i] == numbers[i - 1]}
        if after and bestmove in after and int(infos[-1].group("depth")) == last_depth:
            raise Failure(f"{fen}: bestmove {bestmove} was searched only after the stop")


NPS = re.compile(r" nps -?\d+")
TIME = re.compile(r"^info time \d+ ")
QUEUED_SESSION = [
    "uci",
    "position startpos",
    "go depth 9",
    "position startpos moves e2e4",
    "go depth 9",
    "ucinewgame",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "go depth 7",
    "setoption name Hash value 2",
    "position startpos moves d2d4 d7d5 c2c4",
    "go depth 9",
]


def masked(lines):
    return [TIME.sub("info time N ", NPS.sub(" nps N", line)) for line in lines]


def case_piped_session_matches_fed_session(path):
    """The lines after a "go" that arrive while it searches are served after its bestmove
    line: the whole session piped at once gives the transcript of the same session fed
    line by line, each line after the previous search ended."""
    engine = Engine([path])
    try:
        for line in QUEUED_SESSION:
            engine.send(line)
            if line == "uci":
                engine.read_until(lambda l: l == "uciok ")
            elif line.startswith("go"):
                engine.read_until(lambda l: l.startswith("bestmove"))
        engine.close_input()
        code, _ = engine.finish()
        fed = masked(engine.lines)
    finally:
        engine.kill()
    if code != 0:
        raise Failure(f"fed session ended with exit code {code}")
    for run in range(3):
        piped = subprocess.run([path], input="".join(line + "\n" for line in QUEUED_SESSION).encode(),
                               capture_output=True, timeout=120)
        lines = masked(piped.stdout.decode().split("\n"))
        if lines[-1] != "":
            raise Failure("piped output does not end with a line feed")
        if piped.returncode != 0 or lines[:-1] != fed:
            diff = next((i for i, (a, b) in enumerate(zip(lines, fed)) if a != b), min(len(lines), len(fed)))
            raise Failure(f"piped run {run + 1} (exit code {piped.returncode}) differs at line {diff + 1}: "
                          f"{lines[diff:diff + 2]} against {fed[diff:diff + 2]}")


# ---- Lines sent during a search: held for after it up to a bound, the rest dropped ----

HELD_ROOM = 32 * 1024   # bytes of held lines, each counted with one byte for its end
DROPPED = re.compile(r"info string (\d+) lines sent during the search were dropped: "
                     r"at most (\d+) KiB of lines wait for the end of a search")


def lines_that_fit(length):
    """How many lines of that many characters a search holds: those that fit in the
    room, and one more in the overflow place."""
    return HELD_ROOM // (length + 1) + 1


def send_in_background(engine, data):
    """Writes the bytes from a thread of their own (a pipe holds 64 KiB: a write beyond
    that waits for the engine to read); returns the thread."""
    def write():
        try:
            engine.process.stdin.write(data)
            engine.process.stdin.flush()
        except (OSError, ValueError):
            pass  # the engine ended; the case reports what it saw
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    return writer


def peak_memory_kib(engine):
    with open(f"/proc/{engine.process.pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise Failure("no VmHWM in /proc/PID/status")


# Observable held lines: each pair sets a position with the white king on its own
# square and searches it to depth 1, so the order in which the pairs are served shows
# in the from-squares of the bestmoves that follow. Black's king stays on h8.
KING_SQUARES = [f"{file}{rank}" for rank in "1234567" for file in "abcdefgh" if f"{file}{rank}" != "g7"
                and f"{file}{rank}" != "h7"]


def king_position(square):
    rows = []
    for rank in "87654321":
        row = "".join("K" if f"{file}{rank}" == square else "k" if f"{file}{rank}" == "h8" else "."
                      for file in "abcdefgh")
        rows.append(re.sub(r"\.+", lambda dots: str(len(dots.group(0))), row))
    return "position fen " + "/".join(rows) + " w - - 0 1"


def padded_pairs(count, length=1000):
    """count (position, go depth 1) pairs, every line padded with spaces to length."""
    lines = []
    for square in KING_SQUARES[:count]:
        lines += [king_position(square).ljust(length), "go depth 1".ljust(length)]
    return lines


def served_searches(lines):
    """The from-squares of the bestmoves among the lines."""
    return [line.split()[1][:2] for line in lines if line.startswith("bestmove")]


def queue_behind_search(engine, lines):
    """Sends the lines and an isready while a search runs; returns once the readyok
    shows that the engine has read them all, while the search still runs."""
    writer = send_in_background(engine, "".join(line + "\n" for line in lines + ["isready"]).encode())
    during = engine.read_until(lambda line: line == "readyok " or line.startswith("bestmove"))
    if during[-1] != "readyok ":
        raise Failure(f"the search ended before its readyok: {during[-1]!r}")
    if engine.next_line() != "":
        raise Failure("readyok is not followed by an empty line")
    writer.join(timeout=PATIENCE)
    return during


def case_held_lines_are_served_after_bestmove(path):
    """Ten lines of 1000 characters behind "go infinite", well within the room: after
    the stop and the bestmove all ten are served, in order, and nothing is dropped."""
    engine = start(path, "position startpos", "go infinite")
    try:
        engine.read_until(is_search_deeper_than(2))
        queued = padded_pairs(5)
        queue_behind_search(engine, queued)
        engine.send("stop")
        engine.read_until(lambda line: line.startswith("bestmove"))
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        dropped = [line for line in after if line.startswith("info string")]
        served = served_searches(after)
        if dropped or served != KING_SQUARES[:5]:
            raise Failure(f"the searches served after the bestmove came from {served}, not {KING_SQUARES[:5]}; "
                          f"{dropped}")
    finally:
        engine.kill()


def case_held_lines_beyond_the_room_are_dropped(path):
    """100 lines of 1000 characters during "go movetime 1500": the first that fit are
    served after the bestmove, in order, the last of them from the overflow place; the
    others are dropped, and one info string line after the bestmove counts them."""
    engine = start(path, "position startpos", "go movetime 1500")
    try:
        queued = padded_pairs(50)
        queue_behind_search(engine, queued)
        engine.read_until(lambda line: line.startswith("bestmove"))
        kept = lines_that_fit(1000)  # 33: 16 whole pairs and the position of the 17th
        engine.send("go depth 1")    # searches the position the last line kept set
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        reports = [(int(m.group(1)), int(m.group(2))) for line in after if (m := DROPPED.fullmatch(line))]
        if reports != [(len(queued) - kept, 32)] or not DROPPED.fullmatch(after[0]):
            raise Failure(f"dropped lines reported as {reports} as (lines, KiB), expected "
                          f"[({len(queued) - kept}, 32)] right after the bestmove; first line after it {after[0]!r}")
        served = served_searches(after)
        expected = KING_SQUARES[:kept // 2 + 1]
        if served != expected:
            raise Failure(f"{len(served)} searches after the bestmove, from {served}; expected {expected}")
    finally:
        engine.kill()


def case_flood_during_search(path):
    """4000 "ucinewgame" lines during "go infinite", then isready and stop: readyok and
    the bestmove come within seconds, one info string line counts the lines dropped,
    and the engine answers isready after serving those it held."""
    engine = start(path, "position startpos", "go infinite")
    try:
        engine.read_until(is_search_deeper_than(2))
        flood = ["ucinewgame"] * 4000
        sent = time.monotonic()
        send_in_background(engine, "".join(line + "\n" for line in flood + ["isready", "stop"]).encode())
        # One line a look until the holding room overflows: about 3,000 looks of 2048
        # nodes, a second or two in a release build and several in a sanitizer build on a
        # busy machine; the fault this guards against is a stop never heard.
        engine.read_until(lambda line: line == "readyok " or line.startswith("bestmove"), timeout=30)
        ready = time.monotonic() - sent
        if engine.lines[-1] != "readyok ":
            raise Failure(f"{engine.lines[-1]!r} before the readyok")
        engine.read_until(lambda line: line.startswith("bestmove"), timeout=30)
        answered = time.monotonic() - sent
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        expected = [f"info string {len(flood) - lines_that_fit(len('ucinewgame'))} lines sent during the search were "
                    "dropped: at most 32 KiB of lines wait for the end of a search", "readyok "]
        if after != expected:
            raise Failure(f"after the bestmove: {after}, expected {expected}")
        if ready > 20 or answered > 20:
            raise Failure(f"readyok {ready:.2f} s and bestmove {answered:.2f} s after the flood began")
        print(f"  readyok after {ready * 1000:.0f} ms, bestmove after {answered * 1000:.0f} ms")
    finally:
        engine.kill()


def case_flood_memory_is_bounded(path):
    """32 MiB of lines during "go infinite": the engine reads them all (an isready behind
    them is answered) while its peak resident memory grows by no more than 8 MiB; the
    room is 32 KiB and one line."""
    engine = start(path, "position startpos", "go infinite")
    try:
        engine.read_until(is_search_deeper_than(2))
        before = peak_memory_kib(engine)
        line = "debug " + "x" * 8186  # 8192 bytes with its line feed
        flood = [line] * 4096
        sent = time.monotonic()
        queue_behind_search(engine, flood)
        took = time.monotonic() - sent
        grown = peak_memory_kib(engine) - before
        engine.send("stop")
        engine.read_until(lambda line: line.startswith("bestmove"))
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        if not any(DROPPED.fullmatch(line) for line in after):
            raise Failure(f"no dropped-lines report after the flood: {after[:3]}")
        if grown > 8 * 1024:
            raise Failure(f"peak memory grew by {grown} KiB while 32 MiB of lines came")
        print(f"  32 MiB read in {took:.2f} s; peak memory grew by {grown} KiB from {before} KiB")
    finally:
        engine.kill()


# ---- Ends and time limits ----

def case_closed_input_ends_infinite_search(path):
    """Input closed during "go infinite": no stop can come any more, so the search
    stops as on one, answers, and the program ends with exit code 0, within a second."""
    engine = start(path, "position startpos", "go infinite")
    try:
        before = engine.read_until(is_search_deeper_than(3))
        closed = time.monotonic()
        engine.close_input()
        code, rest = engine.finish(timeout=10)
        took = time.monotonic() - closed
        if code != 0 or not rest or not BESTMOVE.fullmatch(rest[-1]):
            raise Failure(f"exit code {code}, last lines {rest[-3:]}")
        check_reports(before + rest[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if took > 1:
            raise Failure(f"the program ended {took:.2f} s after its input")
        print(f"  ended {took * 1000:.0f} ms after its input")
    finally:
        engine.kill()


HEAVY_FEN = "1q1q1q1k/q1q1q1q1/1q1q1q1q/8/ppp1Q1Q1/pnp1Q1Q1/PPp1Q1Q1/KN1Q1Q1Q w - - 0 1"  # a2b3 only


def case_movetime_holds_in_first_iteration(path):
    """"go movetime 100" on a crowded board whose first iteration alone takes seconds:
    the deadline holds for that iteration too (within a generous second), and the
    answer is the only legal move."""
    engine = start(path, f"position fen {HEAVY_FEN}")
    try:
        sent = time.monotonic()
        engine.send("go movetime 100")
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        took = time.monotonic() - sent
        if search[-1] != "bestmove a2b3":
            raise Failure(f"{search[-1]!r}: the only legal move is a2b3")
        if took > 1.1:
            raise Failure(f"go movetime 100 answered after {took * 1000:.0f} ms")
        print(f"  answered after {took * 1000:.0f} ms")
    finally:
        engine.kill()


def case_movetime_deadline(path):
    """go movetime 1000: the bestmove line comes about a second after the go line, no
    sooner than the deadline less its margins and well within a generous bound, after
    at least two iterations; then the end of input ends the program with exit code 0."""
    engine = start(path, "position startpos")
    try:
        sent = time.monotonic()
        engine.send("go movetime 1000")
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        took = time.monotonic() - sent
        if not BESTMOVE.fullmatch(search[-1]):
            raise Failure(f"bad bestmove line {search[-1]!r}")
        last = check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if not 0.95 <= took <= 3.0:
            raise Failure(f"bestmove came {took:.3f} s after go movetime 1000")
        if last < 2:
            raise Failure(f"only depth {last} in a second")
        engine.close_input()
        code, rest = engine.finish()
        if code != 0 or rest:
            raise Failure(f"after the search: exit code {code}, output {rest}")
    finally:
        engine.kill()


def case_movetime_is_not_cut_short(path):
    """"go movetime 500" from the start position searches for at least half the time
    (the deadline's margin is far smaller; a slow machine only makes it later) and
    completes depth 2 at least."""
    engine = start(path, "position startpos")
    try:
        sent = time.monotonic()
        engine.send("go movetime 500")
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        took = time.monotonic() - sent
        last = check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if took < 0.25 or last < 2:
            raise Failure(f"go movetime 500 answered after {took * 1000:.0f} ms at depth {last}")
    finally:
        engine.kill()


# ---- Pondering, partial lines, what a GUI reads ----

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"  # d1d8


def case_ponder_limits_wait_for_ponderhit(path):
    """A go ponder's own limit (nodes, depth, mate) ends its search but not its wait: no
    bestmove before the ponderhit or stop, and then one within a second; a depth limit
    holds while pondering."""
    for setup, go, wait, end, depth in (("startpos", "go ponder nodes 5000", 1.0, "ponderhit", None),
                                        ("startpos", "go ponder depth 3", 2.0, "ponderhit", 3),
                                        (f"fen {MATE_IN_ONE}", "go ponder mate 1", 1.0, "stop", 1)):
        engine = start(path, f"position {setup}", go)
        try:
            time.sleep(wait)
            sending = time.perf_counter()  # an answer at once may be read before send returns
            sent = engine.send(end)
            search = engine.read_until(lambda line: line.startswith("bestmove"))
            if engine.stamp < sending:
                raise Failure(f"{go}: {search[-1]!r} came before the {end}")
            if engine.stamp - sent > 1.0:
                raise Failure(f"{go}: bestmove came {engine.stamp - sent:.2f} s after the {end}")
            infos = [m for line in search if (m := INFO.fullmatch(line))]
            if depth is not None and (not infos or int(infos[-1].group("depth")) != depth):
                raise Failure(f"{go}: the last iteration was {infos[-1].group(0) if infos else None!r}")
        finally:
            engine.kill()


def case_partial_line_does_not_block_search(path):
    """go movetime 300, then "isre" without its line end and "ady" with it 2 s later: the
    search ends on time (the poll waits for no line), and the isready, once whole, is
    answered after the bestmove."""
    engine = start(path, "position startpos")
    try:
        sent = engine.send("go movetime 300")
        engine.process.stdin.write(b"isre")
        engine.process.stdin.flush()
        rest = threading.Timer(2.0, lambda: send_in_background(engine, b"ady\n"))
        rest.start()
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        took = engine.stamp - sent
        after = engine.read_until(lambda line: line == "readyok ", timeout=10)
        rest.join()
        if took > 1.5:
            raise Failure(f"go movetime 300 answered after {took:.2f} s: the search waited for the line")
        check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if after != ["readyok "] or engine.stamp - sent < 1.9:
            raise Failure(f"after the bestmove: {after}, {engine.stamp - sent:.2f} s after the go")
    finally:
        engine.kill()


def case_gui_reads_time_nodes_score(path):
    """Every info line with a score also carries time and nodes, as a GUI that drops
    the lines missing any of the three needs (several lines, a mate, a pondering search
    and its ponderhit); the times never go back within a search."""
    engine = start(path, "setoption name MultiPV value 2", "position startpos", "go depth 5")
    try:
        lines = engine.read_until(lambda line: line.startswith("bestmove"))
        lines += engine.search(f"position fen {MATE_IN_ONE}", "go depth 3")
        engine.send("setoption name MultiPV value 1", "position startpos moves e2e4", "go ponder movetime 300")
        time.sleep(0.3)
        engine.send("ponderhit")
        lines += engine.read_until(lambda line: line.startswith("bestmove"))
        scored = [line for line in lines if line.startswith("info") and " score " in line]
        if len(scored) < 10:
            raise Failure(f"only {len(scored)} info lines with a score")
        for line in scored:
            words = line.split()
            if "time" not in words or "nodes" not in words or words[1] != "time":
                raise Failure(f"a GUI drops {line!r}")
            if not (words[2].isdigit() and words[words.index("nodes") + 1].isdigit()):
                raise Failure(f"{line!r}: time or nodes is not a count")
    finally:
        engine.kill()


def case_console_commands_are_held_during_search(path):
    """d, eval and go perft 1 sent during "go infinite" behind a position line, then
    isready: readyok comes while the search goes on, so the lines before it were read;
    none of them is answered before the bestmove, and after it they answer in order,
    for the position the held line set."""
    engine = start(path, "position startpos", "go infinite")
    try:
        engine.read_until(is_search_deeper_than(2))
        engine.send("position startpos moves e2e4", "d", "eval", "go perft 1", "isready")
        engine.read_until(lambda line: line == "readyok ", timeout=5)
        if engine.next_line() != "":
            raise Failure("readyok is not followed by an empty line")
        engine.send("stop")
        engine.read_until(lambda line: line.startswith("bestmove"))
        search = engine.lines[len(UCI_REPLY):]
        search.remove("readyok ")
        search.remove("")
        if not BESTMOVE.fullmatch(search[-1]):
            raise Failure(f"bad bestmove line {search[-1]!r}")
        check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)  # nothing else before it
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")[:-1]
        fen = "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
        places = [next((i for i, line in enumerate(after) if line.startswith(mark)), -1)
                  for mark in (fen, "Total: ", "Nodes searched: 20")]
        counts = [line for line in after[places[1] + 1:places[2]] if line.endswith(": 1")] if -1 not in places else []
        if -1 in places or places != sorted(places) or len(counts) != 20 or places[2] != len(after) - 1:
            raise Failure(f"after the bestmove: {after}")
        if any(line.startswith(("WARNING", "info string")) for line in after):
            raise Failure(f"a held line was refused or dropped: {after}")
    finally:
        engine.kill()


# ---- Threads, pondering, clocks and options: what shows only in time or CPU use ----

def thread_cpu_seconds(pid):
    """The CPU time (user and system) each thread of the process has used so far, in
    seconds, from /proc/PID/task/*/stat."""
    ticks = os.sysconf("SC_CLK_TCK")
    seconds = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()  # the name may hold spaces
        except FileNotFoundError:  # a thread that ended meanwhile
            continue
        seconds.append((int(fields[11]) + int(fields[12])) / ticks)
    return sorted(seconds, reverse=True)


def case_every_thread_searches(path):
    """Threads 2 and 3 during "go infinite": once the busiest thread has used a second
    of CPU time, as many threads as the option asks for have each used a quarter of that
    at least. Threads that search share the cores fairly however loaded the machine is,
    while a helper that never searches stays near zero (or was never started)."""
    for count in (2, 3):
        engine = start(path, f"setoption name Threads value {count}", "position startpos", "go infinite")
        try:
            engine.read_until(is_search_deeper_than(2))
            waited = time.monotonic() + PATIENCE
            while (seconds := thread_cpu_seconds(engine.process.pid))[0] < 1.0 and time.monotonic() < waited:
                time.sleep(0.1)
            engine.send("stop")
            search = engine.read_until(lambda line: line.startswith("bestmove"))
            if not BESTMOVE.fullmatch(search[-1]):
                raise Failure(f"Threads {count}: bad bestmove line {search[-1]!r}")
            searching = [s for s in seconds if s >= seconds[0] / 4]
            if len(searching) < count:
                raise Failure(f"Threads {count}: CPU seconds of the threads {seconds}: "
                              f"{len(searching)} searched, not {count}")
            print(f"  Threads {count}: CPU seconds of the threads {seconds}")
        finally:
            engine.kill()


def case_ponderhit_outside_pondering_is_ignored(path):
    """"ponderhit" every 0.2 s during "go movetime 1000" (no ponder), on the crowded
    board whose first iteration takes seconds: the line is for a pondering search only,
    so the deadline stays where the go put it and the bestmove comes within a generous
    5 s. A ponderhit taken as the start of the budget would move the deadline a second
    past each one, and the search would go on as long as they come (8 s here)."""
    engine = start(path, f"position fen {HEAVY_FEN}")
    try:
        sent = engine.send("go movetime 1000")
        answered = None
        while answered is None and time.perf_counter() - sent < 8:
            time.sleep(0.2)
            engine.send("ponderhit")
            while answered is None and not engine.incoming.empty():
                if engine.next_line().startswith("bestmove"):
                    answered = engine.stamp
        if answered is None:
            engine.read_until(lambda line: line.startswith("bestmove"))
            answered = engine.stamp
        took = answered - sent
        if engine.lines[-1] != "bestmove a2b3":
            raise Failure(f"{engine.lines[-1]!r}: the only legal move is a2b3")
        if took > 5:
            raise Failure(f"go movetime 1000 with a ponderhit every 0.2 s answered after {took:.2f} s")
        engine.send("isready")
        after = engine.read_until(lambda line: line == "readyok ")
        if after != ["readyok "]:
            raise Failure(f"the held ponderhit lines answered {after[:-1]}")
        print(f"  answered after {took * 1000:.0f} ms")
    finally:
        engine.kill()


def case_closed_input_ends_pondering(path):
    """Nothing but a line ends "go ponder" ("ponderhit", then the budget; or "stop"):
    once the input has ended none can come, so the search stops as on a "stop", answers
    and the program ends with exit code 0. Input closed during the search, and the
    three lines piped at once, the input ended before the search began."""
    engine = start(path, "position startpos", "go ponder")
    try:
        before = engine.read_until(is_search_deeper_than(3))
        closed = time.monotonic()
        engine.close_input()
        code, rest = engine.finish(timeout=10)
        took = time.monotonic() - closed
        if code != 0 or not rest or not BESTMOVE.fullmatch(rest[-1].split(" ponder ")[0]):
            raise Failure(f"input closed during go ponder: exit code {code}, last lines {rest[-3:]}")
        check_reports(before + rest[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if took > 5:
            raise Failure(f"the program ended {took:.2f} s after its input")
        print(f"  ended {took * 1000:.0f} ms after its input")
    finally:
        engine.kill()
    try:
        piped = subprocess.run([path], input=b"uci\nposition startpos\ngo ponder\n", capture_output=True, timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("uci, position startpos, go ponder piped: still running after 15 s")
    lines = piped.stdout.decode().split("\n")
    if piped.returncode != 0 or lines[-1] != "" or not BESTMOVE.fullmatch(lines[-2].split(" ponder ")[0]):
        raise Failure(f"go ponder piped: exit code {piped.returncode}, last lines {lines[-3:]}")
    check_reports(lines[len(UCI_REPLY):-2], START_ROOT_MOVES, last_may_be_cut=True)


# The side to move's own increment counts: each row gives the mover a large increment
# and the other side none, the clocks equal. The mover's 10 s increment makes a budget
# of about 2.5 s (a quarter of the clock caps it); the other side's increment would make
# one of about 0.34 s, never more than 1 s (three times the target).
INCREMENT_ROWS = [
    ("startpos", "go wtime 10000 btime 10000 winc 10000 binc 0"),
    ("startpos moves e2e4", "go wtime 10000 btime 10000 winc 0 binc 10000"),
]


def case_clock_increment_of_the_side_to_move(path):
    """Equal clocks, an increment for the side to move alone, white and black: the
    bestmove comes no sooner than 1.5 s after the go (a slow machine only makes it
    later)."""
    for position, go in INCREMENT_ROWS:
        engine = start(path, f"position {position}")
        try:
            sent = engine.send(go)
            search = engine.read_until(lambda line: line.startswith("bestmove"))
            took = engine.stamp - sent
            if not BESTMOVE.fullmatch(search[-1]):
                raise Failure(f"{position}, {go}: bad bestmove line {search[-1]!r}")
            if took < 1.5:
                raise Failure(f"{position}, {go}: answered after {took * 1000:.0f} ms")
            print(f"  {position}, {go}: answered after {took * 1000:.0f} ms")
        finally:
            engine.kill()


def case_move_overhead_is_clamped(path):
    """"Move Overhead" 99999 is taken as its maximum, 5000: "go movetime 6000" then
    searches for about a second (not before 0.5 s, and within a generous 4.5 s) and
    completes depth 3 at least. Unclamped, the overhead would eat the whole move time
    and the search would end at once."""
    engine = start(path, "setoption name Move Overhead value 99999", "position startpos")
    try:
        sent = engine.send("go movetime 6000")
        search = engine.read_until(lambda line: line.startswith("bestmove"))
        took = engine.stamp - sent
        last = check_reports(search[:-1], START_ROOT_MOVES, last_may_be_cut=True)
        if not 0.5 <= took <= 4.5 or last < 3:
            raise Failure(f"go movetime 6000 less the overhead answered after {took * 1000:.0f} ms at depth {last}")
        print(f"  answered after {took * 1000:.0f} ms at depth {last}")
    finally:
        engine.kill()


CASES = {name[len("case_"):]: case for name, case in globals().items() if name.startswith("case_")}


def listed_cases():
    """The names in tests/live_cases.txt, one a line, each maybe followed by a mark;
    "#" starts a comment."""
    with open(LIST) as f:
        return [line.split("#", 1)[0].split()[0] for line in f if line.split("#", 1)[0].strip()]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    listed = listed_cases()
    if sorted(listed) != sorted(CASES):
        print(f"FAIL the cases here and in {LIST} differ: not listed {sorted(set(CASES) - set(listed))}, "
              f"listed but not here {sorted(set(listed) - set(CASES))}")
        return 1
    path, names = sys.argv[1], sys.argv[2:] or listed
    failed = 0
    for name in names:
        if name not in CASES:
            print(f"unknown case {name}; cases: {', '.join(CASES)}")
            return 2
        began = time.monotonic()
        try:
            CASES[name](path)
            print(f"ok   {name} ({time.monotonic() - began:.1f} s)")
        except Failure as failure:
            failed += 1
            print(f"FAIL {name}: {failure}")
        except (OSError, ValueError) as error:  # a pipe that broke because the engine ended
            failed += 1
            print(f"FAIL {name}: {error!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
