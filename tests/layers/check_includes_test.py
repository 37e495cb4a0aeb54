"""The include checker on small trees: what it must name and what it must let pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "check-includes")

# Headers every case's tree holds, one per layer.
HEADERS = ["fs/File.h", "proc/Text.h", "store/dbf/Table.h", "store/sql/Session.h",
           "store/Folder.h", "description/Tree.h", "binding/Load.h", "catalog/Kinds.h",
           "forms/Main.h", "app/Platform.h"]

# (what, file, its include line, the fault's words or None when it must pass)
CASES = [
    ("a layer below, named by its layer", "binding/Save.cpp", '#include "store/Folder.h"', None),
    ("the file's own folder, bare", "store/sql/Scan.cpp", '#include "Session.h"', None),
    ("the lowest layers from the top", "app/main.cpp", '#include "fs/File.h"', None),
    ("the command line on the catalogue", "cli/main.cpp", '#include "catalog/Kinds.h"', None),
    ("a window's generated header", "forms/Main.cpp", '#include "ui_Main.h"', None),
    ("upward across layers", "store/sql/Scan.cpp", '#include "binding/Load.h"',
     "is in binding, which store/sql may not include"),
    ("the engine module reaching its interface", "store/sql/Scan.cpp",
     '#include "store/Folder.h"', "is in store, which store/sql may not include"),
    ("upward by a relative path", "store/sql/Scan.cpp", '#include "../Folder.h"',
     "is in store, which store/sql may not include"),
    ("the command line on the windows", "cli/main.cpp", '#include "forms/Main.h"',
     "is in forms, which cli may not include"),
    ("a bare name from another layer", "binding/Save.cpp", '#include "Folder.h"',
     "neither beside this file nor named by its layer"),
    ("a generated header outside the windows", "binding/Save.cpp", '#include "ui_Main.h"',
     "neither beside this file nor named by its layer"),
]


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def tree_with(self, file, line):
        root = tempfile.mkdtemp()
        for header in HEADERS:
            os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
            open(os.path.join(root, header), "w").close()
        os.makedirs(os.path.join(root, os.path.dirname(file)), exist_ok=True)
        with open(os.path.join(root, file), "w") as text:
            text.write("// a source\n#include <vector>\n" + line + "\n")
        return root

    def test_cases(self):
        for what, file, line, fault in CASES:
            with self.subTest(what):
                result = run_checker(self.tree_with(file, line))
                if fault is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{file}:3: ", result.stdout)
                    self.assertIn(fault, result.stdout)

    def test_the_repository_keeps_the_order(self):
        result = run_checker(os.path.join(os.path.dirname(CHECKER), "..", "src"))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
