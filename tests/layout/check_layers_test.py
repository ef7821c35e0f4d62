#!/usr/bin/env python3
"""The layer check fails on an include that points up, between layers or between framework/'s
sub-folders, and passes a tree whose includes all point down."""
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
        # framework/'s sub-folders, each using the one below it; its top level ranks with graph/.
        write(self.root, "framework/threads/Phases.h")
        write(self.root, "framework/files/Folder.h", "framework/threads/Phases.h")
        write(self.root, "framework/text/Xml.h", "framework/files/Folder.h")
        write(self.root, "framework/graph/Module.h", "framework/text/Xml.h", "Phases.h")
        write(self.root, "framework/graph/Phases.h")  # beside the including file first
        write(self.root, "framework/presets/Bank.h", "framework/graph/Module.h", "framework/files/Folder.h")
        write(self.root, "framework/algorithms/Loader.cpp", "framework/presets/Bank.h", "../graph/Module.h")
        write(self.root, "framework/framework.h", "framework/graph/Module.h")
        write(self.root, "modules/Gain.h", "framework/algorithms/Loader.cpp", "framework/framework.h")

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

    def test_an_upward_include_between_framework_sub_folders_fails_the_check(self):
        planted = [  # (file, include, its layer, the layer above it; None where the include is allowed)
            ("framework/threads/Phases.h", "framework/files/Folder.h", "framework/threads", "framework/files"),
            ("framework/files/Folder.h", "framework/graph/Module.h", "framework/files", "framework/graph"),
            ("framework/text/Xml.h", "framework/presets/Bank.h", "framework/text", "framework/presets"),
            ("framework/graph/Module.h", "framework/framework.h", None, None),  # the same rank
            ("framework/presets/Bank.h", "framework/algorithms/Loader.cpp", "framework/presets",
             "framework/algorithms"),
            ("framework/framework.h", "framework/presets/Bank.h", "framework", "framework/presets"),
        ]
        for path, include, layer, above in planted:
            with self.subTest(path=path, include=include):
                full = os.path.join(self.root, path)
                with open(full) as f:
                    before = f.read()
                with open(full, "a") as f:
                    f.write(f'#include "{include}"\n')
                status, out = check(self.root)
                with open(full, "w") as f:
                    f.write(before)
                if layer is None:
                    self.assertEqual((status, out), (0, ""))
                else:
                    line = before.count("\n") + 1
                    self.assertEqual(status, 1)
                    self.assertEqual(out.splitlines()[0],
                                     f"{path}:{line}: includes {include}: {layer} may not use {above}, a layer above it")

    def test_a_framework_sub_folder_the_check_does_not_place_fails_it(self):
        write(self.root, "framework/misc/Odd.h", "framework/threads/Phases.h")
        status, out = check(self.root)
        self.assertEqual(status, 1)
        self.assertTrue(out.startswith("framework/misc/Odd.h: framework/misc/ is not among the sub-folders of framework/"),
                        out)


if __name__ == "__main__":
    unittest.main()
