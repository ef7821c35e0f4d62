#!/usr/bin/env python3
"""The layer check fails on an include that points up and passes a tree whose includes all point down."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")


def write(root, path, *includes):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write("#pragma once\n" + "".join(f'#include "{i}"\n' for i in includes))


def check(root):
    run = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
    return run.returncode, run.stdout


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        # Includes that point down or stay in their layer, and ones from outside every layer.
        write(self.root, "platform/Ftdi.h")
        write(self.root, "framework/Graph.h", "platform/Ftdi.h", "BinaryData.h")
        write(self.root, "services/Settings.h", "framework/Graph.h")
        write(self.root, "services/scripting/Host.cpp", "services/Settings.h")
        write(self.root, "gui/Look.h", "services/Settings.h")
        write(self.root, "plugin/Processor.h", "gui/Look.h", "services/Settings.h")
        write(self.root, "tests/gui/LookTest.cpp", "plugin/Processor.h")

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_tree_whose_includes_point_down_passes(self):
        status, out = check(self.root)
        self.assertEqual((status, out), (0, ""))

    def test_each_upward_include_is_named_and_fails_the_check(self):
        write(self.root, "framework/Graph.h", "platform/Ftdi.h", "gui/Look.h")
        write(self.root, "lighting/Universe.cpp", "../plugin/Processor.h")  # relative to the file
        status, out = check(self.root)
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertIn("framework/Graph.h:3: includes gui/Look.h: framework may not use gui, a layer above it", lines)
        self.assertIn("lighting/Universe.cpp:2: includes plugin/Processor.h: lighting may not use plugin, a layer above it",
                      lines)
        self.assertEqual(len([l for l in lines if ": includes " in l]), 2)


if __name__ == "__main__":
    unittest.main()
