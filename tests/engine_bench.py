#!/usr/bin/env python3
"""Checks "zarnik bench [depth]" as a testing framework runs it: no input read, exit
code 0, and the node count and speed read back the framework's way equal to the
figures of tools/bench.

    engine_bench.py no-input ENGINE BENCH POSITIONS
    engine_bench.py make-build SOURCE BENCH

no-input runs ENGINE bench at a small depth in two copies at once, each with its input
a pipe held open, one never written and one holding "quit" and "stop" (an engine that
read its input would end early), and checks bad arguments and that the built-in
positions are those of the POSITIONS file. make-build copies the SOURCE tree's files
(tracked and untracked, as they are in the working tree) into a temporary folder,
builds the engine there with "make EXE=<name>" and runs its bench at the default depth
with standard input from /dev/null.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The framework's reading: every non-alphanumeric character becomes a space, case is
# ignored, and the last line that matches gives the figure.
NODES = re.compile(r"(\d+\s+nodes)|(nodes\s+\d+)|(nodes searched\s+\d+)", re.IGNORECASE)
NPS = re.compile(r"(\d+\s+nps)|(nps\s+\d+)|(nodes second\s+\d+)", re.IGNORECASE)
SMALL_DEPTH = 5
RUN_LIMIT = 60  # seconds, the framework's limit for one bench run

faults = []


def Check(condition, message):
    if not condition:
        faults.append(message)
    return condition


def Framework_figure(output, pattern):
    figure, lines = None, 0
    for line in output.splitlines():
        found = pattern.search(re.sub(r"[^A-Za-z0-9]", " ", line))
        if found:
            figure, lines = int(re.search(r"\d+", found.group(0)).group(0)), lines + 1
    return figure, lines


def Check_speed(name, output, nodes, nps, wall_seconds):
    """The speed is the node total over the time the positions took: the sum of the
    times the position lines give (each to a tenth of a millisecond), a sum that cannot
    exceed the run's wall-clock time as measured from outside. A speed off by a factor,
    or figured from another time, fails one of the two."""
    ms = [float(m.group(1)) for m in re.finditer(r"^position +\d+/\d+: .*, (\d+\.\d) ms$", output, re.MULTILINE)]
    if not Check(ms and nodes and nps, f"{name}: no position times, node count or speed to compare"):
        return
    seconds = sum(ms) / 1000
    slack = 0.05 * len(ms) / 1000  # the rounding of each time
    Check(seconds <= wall_seconds, f"{name}: the positions took {seconds:.3f} s by their lines, "
                                   f"the whole run {wall_seconds:.3f} s")
    Check(nodes / (seconds + slack) * 0.99 <= nps <= nodes / max(seconds - slack, 1e-6) * 1.01,
          f"{name}: {nps} nps, but {nodes} nodes in {seconds:.4f} s by the position lines")


def Check_engine_output(name, returncode, output, wall_seconds=None):
    """The node count as the framework reads it, after checking the rest of the output."""
    Check(returncode == 0, f"{name}: exit code {returncode}")
    nodes, node_lines = Framework_figure(output, NODES)
    nps, nps_lines = Framework_figure(output, NPS)
    last = output.splitlines()[-1] if output.strip() else ""
    Check(re.fullmatch(r"\d+ nodes \d+ nps", last), f"{name}: last line {last!r} is not '<nodes> nodes <nps> nps'")
    Check(node_lines == 1 and nps_lines == 1,
          f"{name}: {node_lines} lines read as a node count and {nps_lines} as a speed; only the totals line should be")
    Check(nodes is not None and nodes > 0, f"{name}: no node count found")
    Check(nps is not None and nps > 0, f"{name}: no speed found")
    if wall_seconds is not None:
        Check_speed(name, output, nodes, nps, wall_seconds)
    return nodes


def Bench_tool_nodes(bench, depth, *positions):
    run = subprocess.run([bench, str(depth), *positions], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         timeout=RUN_LIMIT)
    last = run.stdout.strip().splitlines()[-1].split()
    fields = dict(zip(last[1::2], last[2::2]))  # "total nodes N ms T nps R faults F"
    Check(run.returncode == 0 and fields.get("faults") == "0", f"tools/bench {depth}: {last}")
    return int(fields["nodes"])


def No_input(engine, bench, positions_file):
    expected = Bench_tool_nodes(bench, SMALL_DEPTH)
    Check(Bench_tool_nodes(bench, SMALL_DEPTH, positions_file) == expected,
          "tools/bench finds other figures in the positions file than in the positions built in")

    # Two copies at once, each input a pipe whose write end stays open until it is done.
    copies = []
    for written in (b"", b"quit\nstop\n"):
        read_end, write_end = os.pipe()
        started = time.monotonic()
        process = subprocess.Popen([engine, "bench", str(SMALL_DEPTH)], stdin=read_end, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        os.close(read_end)
        os.write(write_end, written)
        copies.append((process, write_end, written, started))
    counts = []
    for process, write_end, written, started in copies:
        name = f"bench {SMALL_DEPTH} with {written!r} waiting on an open input"
        try:
            out, err = process.communicate(timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            Check(False, f"{name}: still running after {RUN_LIMIT} s (waiting for input?)")
            continue
        finally:
            os.close(write_end)
        counts.append(Check_engine_output(name, process.returncode, out.decode(), time.monotonic() - started))
        Check(err == b"", f"{name}: wrote to stderr: {err[:200]!r}")
    Check(len(set(counts)) == 1, f"the two copies counted {counts}")
    Check(counts and counts[0] == expected, f"engine bench {SMALL_DEPTH}: {counts}, tools/bench: {expected}")

    # Arguments the engine does not take: a usage line, exit code 2, nothing searched.
    for arguments in (["bnech"], ["bench", "0"], ["bench", "51"], ["bench", "x"], ["bench", "-3"], ["bench", "4", "5"],
                      ["--help"]):
        run = subprocess.run([engine, *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT)
        Check(run.returncode == 2 and run.stdout == b"" and b"usage:" in run.stderr,
              f"zarnik {' '.join(arguments)}: exit code {run.returncode}, stdout {run.stdout[:80]!r}, "
              f"stderr {run.stderr[:80]!r}")


def Working_tree_files(source):
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                capture_output=True, check=True).stdout
        return [name for name in listed.decode().split("\0") if name and os.path.isfile(os.path.join(source, name))]
    except (OSError, subprocess.CalledProcessError):  # not a git checkout: every file but the builds
        files = []
        for directory, subdirs, names in os.walk(source):
            subdirs[:] = [d for d in subdirs if d not in (".git", "build", "out")]
            files += [os.path.relpath(os.path.join(directory, n), source) for n in names]
        return files


def Make_build(source, bench):
    if shutil.which("make") is None:
        print("skipped: make is not installed (tools/prerequisites.sh build installs it)")
        return 77
    with tempfile.TemporaryDirectory(prefix="zarnik-make-") as tree:
        for name in Working_tree_files(source):
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(tree, name))
        environment = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        build = subprocess.run(["make", "-j2", "EXE=bench-engine"], cwd=tree, env=environment, capture_output=True,
                               text=True)
        if not Check(build.returncode == 0, f"make EXE=bench-engine: exit code {build.returncode}"):
            print(build.stdout[-3000:], build.stderr[-3000:])
            return 1
        engine = os.path.join(tree, "bench-engine")
        try:
            started = time.monotonic()
            run = subprocess.run([engine, "bench"], cwd=tree, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=RUN_LIMIT)
            wall_seconds = time.monotonic() - started
        except subprocess.TimeoutExpired:
            Check(False, f"bench-engine bench: still running after {RUN_LIMIT} s")
            return 1
        print(run.stdout, end="")
        nodes = Check_engine_output("bench-engine bench", run.returncode, run.stdout, wall_seconds)
        depth = re.match(r"bench depth (\d+),", run.stdout)
        if Check(depth, "bench-engine bench: no 'bench depth N,' first line"):
            expected = Bench_tool_nodes(bench, int(depth.group(1)))
            Check(nodes == expected, f"bench-engine bench: {nodes} nodes, tools/bench {depth.group(1)}: {expected}")
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "no-input":
        code = No_input(argv[2], argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == "make-build":
        code = Make_build(argv[2], argv[3])
    else:
        print(__doc__)
        return 2
    if code == 77:
        return code
    for fault in faults:
        print(fault)
    print(f"engine_bench {argv[1]}: {'ok' if not faults else f'{len(faults)} fault(s)'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
