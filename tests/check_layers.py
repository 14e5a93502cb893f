#!/usr/bin/env python3
"""Checks the layering of the #include lines.

The engine's folders stand in layers, bottom to top:
    console, position, movegen, eval, search, driver
A file may include any header of its own folder and, from a lower folder, only that
folder's one public header (console/console.h, position/position.h, ...). An include
that points to a higher folder, or to another folder's private header, fails; so does
a platform header (<unistd.h>, <windows.h>, ...) anywhere but in console/, and a cycle
among the files. Tools and tests, above every layer, may include only public headers,
with one exception: a folder's own unit tests may include its private headers. The
unit test tests/unit/NAME_test.cpp belongs to the folder that holds NAME.cpp or NAME.h
(search_test.cpp and ordering_test.cpp to search/, board_test.cpp to none).

    tests/check_layers.py [ROOT] [--graph]

ROOT is the source tree (default: this script's parent folder). --graph also prints
the include lines counted folder to folder. Exit status 0 when the layering holds,
1 with one line per fault otherwise.
"""
import os
import re
import sys

LAYERS = ["console", "position", "movegen", "eval", "search", "driver"]
RANK = {folder: rank for rank, folder in enumerate(LAYERS)}
PUBLIC = {folder: f"{folder}/{folder}.h" for folder in LAYERS}
# Headers the engine may use outside the console layer: the compiler's wrappers of
# processor instructions, and the tablebase prober's (search/tablebase.cpp), a
# library of chess code, not the operating system.
ALLOWED_SYSTEM = {"immintrin.h", "tbprobe.h"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "build", "out", "__pycache__"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def Folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


def Source_files(root):
    for directory, subdirs, names in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS)
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def Resolve(root, including, target):
    """The tree path a quoted include names: beside the including file, else from ROOT."""
    for base in (os.path.dirname(including), ""):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def Unit_test_folder(root, path):
    """The layered folder whose unit test the file is, or None."""
    directory, name = os.path.split(path)
    if directory != "tests/unit" or not name.endswith("_test.cpp"):
        return None
    stem = name[: -len("_test.cpp")]
    for folder in LAYERS:
        if any(os.path.isfile(os.path.join(root, folder, stem + suffix)) for suffix in (".cpp", ".h")):
            return folder
    return None


def Includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def Check(root):
    faults = []
    graph = {}  # file -> files it includes
    counts = {}  # (from folder, to folder) -> include lines
    for path in Source_files(root):
        folder = Folder_of(path)
        layered = folder in RANK
        graph.setdefault(path, [])
        for number, system, target in Includes(root, path):
            where = f"{path}:{number}: #include {'<' + target + '>' if system else chr(34) + target + chr(34)}"
            if system:
                if layered and folder != "console" and target.endswith(".h") and target not in ALLOWED_SYSTEM:
                    faults.append(f"{where}: a platform header outside console/")
                continue
            resolved = Resolve(root, path, target)
            if resolved is None:
                if layered or Folder_of(target) in RANK:
                    faults.append(f"{where}: names no file in the tree")
                continue
            graph[path].append(resolved)
            to = Folder_of(resolved)
            if to not in RANK:
                if layered:
                    faults.append(f"{where}: a file outside the engine's folders")
                continue
            counts[(folder or ".", to)] = counts.get((folder or ".", to), 0) + 1
            if to == folder or to == Unit_test_folder(root, path):
                continue
            if layered and RANK[to] > RANK[folder]:
                faults.append(f"{where}: upward, {folder}/ is below {to}/")
            elif resolved != PUBLIC[to]:
                faults.append(f"{where}: a private header of {to}/ (its public one is {PUBLIC[to]})")
    faults.extend(Cycles(graph))
    return faults, counts


def Cycles(graph):
    faults = []
    state = {}  # file -> 1 on the current path, 2 done
    path = []

    def Visit(node):
        state[node] = 1
        path.append(node)
        for child in graph.get(node, []):
            if state.get(child) == 1:
                cycle = path[path.index(child):] + [child]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif child not in state:
                Visit(child)
        path.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            Visit(node)
    return faults


def Print_graph(counts):
    order = {folder: i for i, folder in enumerate(LAYERS)}
    print("include lines, folder to folder (a folder's own headers included):")
    for (source, target), n in sorted(counts.items(), key=lambda e: (-order.get(e[0][0], -1), e[0][0], order[e[0][1]])):
        print(f"  {source + '/':10} -> {target + '/':10} {n:3}")


def main(argv):
    args = [a for a in argv[1:] if a != "--graph"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    faults, counts = Check(root)
    if "--graph" in argv:
        Print_graph(counts)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} fault(s); layers bottom to top: {', '.join(LAYERS)}")
        return 1
    print(f"check_layers: every include points down or within its folder; layers bottom to top: {', '.join(LAYERS)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
