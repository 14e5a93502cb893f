"""Finds python-chess for a test, or skips the test.

    from pychess_setup import require_chess
    chess = require_chess()

CTest puts the unpacked python-chess on PYTHONPATH (tests/pychess/pychess.cmake). Run
by hand, set ZARNIK_PYCHESS_DIR to an unpacked copy (tar -xzf
../shared/tools/python-chess-1.11.2.tar.gz -C build/). Without one the test prints what
is missing and exits with code 77, which CTest reports as skipped.
"""
import importlib
import os
import sys

SKIP = 77


def require_chess(*submodules):
    """Imports chess (and chess.SUBMODULE for each name given) and returns chess."""
    folder = os.environ.get("ZARNIK_PYCHESS_DIR")
    if folder and folder not in sys.path:
        sys.path.insert(0, folder)
    try:
        chess = importlib.import_module("chess")
        for name in submodules:
            importlib.import_module("chess." + name)
    except ImportError as error:
        archive = os.environ.get("ZARNIK_PYCHESS_ARCHIVE", "../shared/tools/python-chess-1.11.2.tar.gz")
        print(f"skipped: python-chess is missing ({error}); looked in {folder or 'PYTHONPATH'}, "
              f"unpacked from {archive} by the test pychess.install")
        sys.exit(SKIP)
    return chess
