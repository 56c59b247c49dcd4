#!/usr/bin/env python3
"""The trees kept free of mutual folder pairs, and how folder_cycles.py finds one."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import folder_cycles  # noqa: E402

CHECKED_TREES = ("urlsdk/Source", "gui/src")


def pairs_of(files):
    """Mutual pairs of a scratch tree made of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        with contextlib.redirect_stderr(io.StringIO()):
            return folder_cycles.mutual_pairs(folder_cycles.include_edges(root))


class CheckedTreesTest(unittest.TestCase):
    def test_no_folder_includes_one_that_includes_it_back(self):
        for tree in CHECKED_TREES:
            root = os.path.join(HERE, "..", tree)
            edges = folder_cycles.include_edges(root)
            # A resolver that found nothing would pass any tree.
            self.assertTrue(edges, tree)
            pairs = folder_cycles.mutual_pairs(edges)
            text = io.StringIO()
            folder_cycles.report(tree, edges, pairs, text)
            self.assertEqual(pairs, [], "\n" + text.getvalue())


class FindingTest(unittest.TestCase):
    def test_pairs_of_scratch_trees(self):
        rows = [
            ("by the tail of a path, as include folders find it",
             {"a/A.h": '#include "B.h"\n', "b/B.h": "", "b/B.cpp": '#include "A.h"\n'}, [("a", "b")]),
            ("one way only",
             {"a/A.h": '#include "b/B.h"\n', "b/B.h": "#include <vector>\n"}, []),
            ("relative to the including file, also upwards",
             {"top/T.cpp": '#include "low/L.h"\n', "top/low/L.h": '#include "../T.h"\n', "top/T.h": ""},
             [("top", "top/low")]),
            ("a folder and the files directly in the tree's root",
             {"Main.h": '#include "sub/S.h"\n', "sub/S.h": '#include "Main.h"\n'}, [(".", "sub")]),
            ("a folder's fixtures count as the folder",
             {"x/X.h": "", "x/X_test.cpp": '#include "testing/Fake.h"\n', "x/testing/Fake.h": '#include "X.h"\n'},
             []),
            ("but another folder's fixtures do not hide a pair",
             {"a/A.h": "", "a/A_test.cpp": '#include "b/testing/Fake.h"\n', "b/testing/Fake.h": '#include "a/A.h"\n'},
             [("a", "b")]),
            ("includes of files outside the tree are left out",
             {"a/A.h": '#include "gtest/gtest.h"\n#include <QString>\n', "b/B.h": '#include "A.h"\n'}, []),
            ("a name two files share is not guessed",
             {"a/A.cpp": '#include "Same.h"\n', "b/Same.h": '#include "a/A.h"\n', "c/Same.h": ""}, []),
            ("spaced and angled include lines count",
             {"a/A.h": '  #  include <B.h>\n', "b/B.h": '#include "A.h"\n'}, [("a", "b")]),
        ]
        for name, files, expected in rows:
            with self.subTest(name):
                self.assertEqual(pairs_of(files), expected)

    def test_exit_status_and_report(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {"a/A.h": '#include "B.h"\n', "b/B.h": '#include "A.h"\n'}.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write(text)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertEqual(folder_cycles.main(["folder_cycles.py", root]), 1)
            self.assertIn("a <-> b", out.getvalue())
            self.assertIn('a/A.h includes "B.h"', out.getvalue())
            self.assertIn('b/B.h includes "A.h"', out.getvalue())
            os.remove(os.path.join(root, "b/B.h"))
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(folder_cycles.main(["folder_cycles.py", root]), 0)
            with contextlib.redirect_stderr(io.StringIO()):
                self.assertEqual(folder_cycles.main(["folder_cycles.py", os.path.join(root, "none")]), 2)


if __name__ == "__main__":
    unittest.main()
