#!/usr/bin/env python3
"""Lists the pairs of folders of a source tree that include each other.

Folders are floors: when A includes B and B includes A, neither can be read, built or
replaced without the other. The graph has an edge A -> B when a file of folder A includes a
file of folder B (B != A). An include is found relative to the including file first, then as
the tail of a path in the tree (how the build's include folders find it); includes that name
no file of the tree (system and other libraries) are left out.

A folder's own `testing/` (its fixtures and fakes, used only by its tests) counts as that
folder: a fixture includes what it helps test, and the tests beside the code include the
fixture, so apart they would always form a pair.

Usage: folder_cycles.py TREE...   Exit status 1 when any tree has a mutual pair (each is
printed with the includes that make it), 2 when a tree is missing, 0 otherwise."""

import collections
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def source_files(root):
    """Paths of the tree's sources, relative to root, with '/' separators."""
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def folder_of(path):
    """The folder a file counts in: its own, or the one holding the `testing/` it sits in."""
    parts = path.split("/")[:-1]
    if "testing" in parts:
        parts = parts[:parts.index("testing")]
    return "/".join(parts) or "."


def resolve(includer, name, files, by_tail):
    """The tree's file that `#include name` in includer reaches, or None."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name)).replace(os.sep, "/")
    if beside in files:
        return beside
    candidates = by_tail.get(name, [])
    if len(candidates) > 1:
        # The build's include order would decide; say so rather than guess an edge.
        print(f"note: {includer}: \"{name}\" names {len(candidates)} files: {', '.join(candidates)}",
              file=sys.stderr)
        return None
    return candidates[0] if candidates else None


def include_edges(root):
    """{(from folder, to folder): [(including file, include text)]} of the tree."""
    files = source_files(root)
    known = set(files)
    by_tail = collections.defaultdict(list)
    for path in files:
        parts = path.split("/")
        for i in range(len(parts)):
            by_tail["/".join(parts[i:])].append(path)
    edges = collections.defaultdict(list)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for line in text:
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(path, match.group(1), known, by_tail)
                if target is None:
                    continue
                source_folder, target_folder = folder_of(path), folder_of(target)
                if source_folder != target_folder:
                    edges[(source_folder, target_folder)].append((path, match.group(1)))
    return edges


def mutual_pairs(edges):
    """[(a, b)] with a < b for every two folders that include each other, sorted."""
    return sorted((a, b) for (a, b) in edges if a < b and (b, a) in edges)


def report(root, edges, pairs, out):
    for a, b in pairs:
        print(f"{root}: {a} <-> {b}", file=out)
        for source, target in ((a, b), (b, a)):
            for path, name in edges[(source, target)]:
                print(f"    {path} includes \"{name}\"", file=out)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    status = 0
    for root in argv[1:]:
        if not os.path.isdir(root):
            print(f"{root}: no such folder", file=sys.stderr)
            return 2
        edges = include_edges(root)
        pairs = mutual_pairs(edges)
        report(root, edges, pairs, sys.stdout)
        if pairs:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
