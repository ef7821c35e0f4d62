#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The product's folders stack, bottom to top:
  platform < framework < modules < lighting < services < gui < video < editor < plugin
A file may include headers of its own layer and of the layers below it, never of one above.
(services/scripting is part of the services layer.) Tests, benchmarks and generated files are
not layers: they may include anything.

framework/ stacks its sub-folders the same way, bottom to top:
  threads < files < text < graph < presets < algorithms
The files at framework/'s top level (framework.h, the graph in one include) rank with graph/; a
sub-folder of framework/ that is not on this list fails the check until it is placed here.

  scripts/check-layers.py [--root DIR]

Prints one line per include that points up and exits 1 when there is any; exits 0 otherwise.
"""
import argparse
import os
import re
import sys

LAYERS = ["platform", "framework", "modules", "lighting", "services", "gui", "video", "editor", "plugin"]
RANK = {name: i for i, name in enumerate(LAYERS)}
SUB_LAYERS = {"framework": ["threads", "files", "text", "graph", "presets", "algorithms"]}
TOP_LEVEL_RANKS_WITH = {"framework": "graph"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cxx", ".cc", ".inl")


def place_of(path):
    """(layer name, rank) of a path relative to the root; None for files outside every layer, and a
    rank of None for a sub-folder its layer does not place."""
    parts = path.split("/")
    top = parts[0]
    if top not in RANK:
        return None
    subs = SUB_LAYERS.get(top)
    if subs is None:
        return top, (RANK[top], 0)
    if len(parts) <= 2:
        return top, (RANK[top], subs.index(TOP_LEVEL_RANKS_WITH[top]))
    name = f"{top}/{parts[1]}"
    return name, ((RANK[top], subs.index(parts[1])) if parts[1] in subs else None)


def resolve(root, including_dir, target):
    """The include's path relative to the root: beside the including file first, then from the root."""
    beside = os.path.normpath(os.path.join(including_dir, target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target)


def problems(root):
    """Lines naming each include that points up and each source file in an unplaced sub-folder."""
    for layer in LAYERS:
        for folder, _, files in sorted(os.walk(os.path.join(root, layer))):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                own, own_rank = place_of(rel)
                if own_rank is None:
                    yield (f"{rel}: {own}/ is not among the sub-folders of {layer}/: "
                           f"{' < '.join(SUB_LAYERS[layer])} (scripts/check-layers.py)")
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, os.path.dirname(rel), match.group(1)).replace(os.sep, "/")
                        place = place_of(target)
                        if place is not None and place[1] is not None and place[1] > own_rank:
                            yield f"{rel}:{number}: includes {target}: {own} may not use {place[0]}, a layer above it"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(parser.parse_args().root)
    found = 0
    for line in problems(root):
        print(line)
        found += 1
    if found:
        print(f"{found} problem(s); the layers, bottom to top: {' < '.join(LAYERS)}; within framework/: "
              f"{' < '.join(SUB_LAYERS['framework'])}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
