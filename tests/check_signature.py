#!/usr/bin/env python3
"""Runs the short bench and compares its node total with the recorded signature.

    check_signature.py [LAUNCHER ...] BENCH
    check_signature.py --modern [LAUNCHER ...] ZARNIK

A launcher goes before the bench (Wine's loader, for the Windows bench.exe). With
--modern the engine's own "bench 6 modern" is run and its total compared with the
modern search's signature.

A change that alters any search decision alters the total; such a change records the
new figure here and says why in its commit message."""
import subprocess
import sys

SIGNATURE_DEPTH = 6
SIGNATURE_NODES = 1265560
MODERN_SIGNATURE_NODES = 97305

modern = sys.argv[1:2] == ["--modern"]
command = sys.argv[2:] if modern else sys.argv[1:]
if modern:
    command += ["bench", str(SIGNATURE_DEPTH), "modern"]
    SIGNATURE_NODES = MODERN_SIGNATURE_NODES
else:
    command += [str(SIGNATURE_DEPTH)]
run = subprocess.run(command, capture_output=True, text=True, timeout=600)
print(run.stdout, end="")
last = run.stdout.strip().splitlines()[-1].split()
if modern:
    # "N nodes R nps"; the self-check lines show in the exit code.
    nodes, faults = int(last[0]), 1 if run.returncode != 0 else 0
else:
    fields = dict(zip(last[1::2], last[2::2]))  # "total nodes N ms T nps R faults F"
    nodes, faults = int(fields["nodes"]), int(fields["faults"])
ok = True
if faults != 0 or run.returncode != 0:
    print(f"self-check lines (ERROR / white test_) seen: {faults}")
    ok = False
if nodes != SIGNATURE_NODES:
    print(f"signature changed: {nodes} nodes, recorded {SIGNATURE_NODES}")
    ok = False
sys.exit(0 if ok else 1)
