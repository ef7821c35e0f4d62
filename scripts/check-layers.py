#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The product's folders stack, bottom to top:
  platform < framework < modules < lighting < services < gui < video < editor < plugin
A file may include headers of its own layer and of the layers below it, never of one above.
(services/scripting is part of the services layer.) Tests, benchmarks and generated files are
not layers: they may include anything.

  scripts/check-layers.py [--root DIR]

Prints one line per include that points up and exits 1 when there is any; exits 0 otherwise.
"""
import argparse
import os
import re
import sys

LAYERS = ["platform", "framework", "modules", "lighting", "services", "gui", "video", "editor", "plugin"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cxx", ".cc", ".inl")


def layer_of(path):
    """The layer of a path relative to the root, or None for files outside every layer."""
    top = path.split("/", 1)[0]
    return top if top in RANK else None


def resolve(root, including_dir, target):
    """The include's path relative to the root: beside the including file first, then from the root."""
    beside = os.path.normpath(os.path.join(including_dir, target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target)


def upward_includes(root):
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, os.path.dirname(rel), match.group(1)).replace(os.sep, "/")
                        target_layer = layer_of(target)
                        if target_layer is not None and RANK[target_layer] > RANK[layer]:
                            yield rel, number, target, layer, target_layer


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(parser.parse_args().root)
    found = 0
    for rel, number, target, layer, target_layer in upward_includes(root):
        print(f"{rel}:{number}: includes {target}: {layer} may not use {target_layer}, a layer above it")
        found += 1
    if found:
        print(f"{found} include(s) point up; the layers, bottom to top: {' < '.join(LAYERS)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
