#!/usr/bin/env python3
"""The floors of the build as it stands, and how architecture.py finds a library that leaves
its own. Usage: architecture_test.py BUILD (the build folder whose graph is checked)."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import architecture  # noqa: E402

# The build folder: the first argument unless it is an option of unittest's.
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else None


def graph_line(name, folder, links=(), includes=(), sources=(), kind="STATIC_LIBRARY"):
    return "|".join([name, kind, folder, ";".join(links), ";".join(includes), ";".join(sources)])


def findings_of(lines, files):
    """The checker's findings over a scratch graph and a scratch tree {path: text}."""
    libraries = architecture.read_graph("\n".join(lines), root="/repo")
    return architecture.check(libraries, architecture.Tree("/repo", files))


# A small stand-in of the real floors: a door, the ground floor, two modules and the roof.
BASE_LINES = [
    graph_line("door", "/repo/platform/door", includes=["/repo/platform/door/include"], sources=["src/Door.cpp"]),
    graph_line("base", "/repo/service/core", ["door", "Poco::Foundation"], ["/repo/service/core/include"],
               ["src/Base.cpp"]),
    graph_line("low", "/repo/service/low", ["base"], ["/repo/service/low/include"], ["src/Low.cpp"]),
    graph_line("high", "/repo/service/high", ["low", "$<LINK_ONLY:base>"], ["/repo/service/high/include"],
               ["src/High.cpp"]),
    graph_line("app", "/repo/service/app", ["high"], ["/repo/service/app/include"], ["src/App.cpp"]),
    graph_line("high_test", "/repo/service/high", ["high", "app"], kind="EXECUTABLE",
               sources=["src/High_test.cpp"]),
]
BASE_FILES = {
    "platform/door/include/Tivor/Door/Door.h": "",
    "platform/door/src/Door.cpp": '#include "Tivor/Door/Door.h"\n',
    "service/core/include/Tivor/Base/Base.h": '#include "Tivor/Door/Door.h"\n',
    "service/core/src/Base.cpp": '#include "Tivor/Base/Base.h"\n#include <vector>\n',
    "service/low/include/Tivor/Low/Low.h": '#include "Tivor/Base/Base.h"\n',
    "service/low/src/Low.cpp": '#include "Tivor/Low/Low.h"\n#include "LowPrivate.h"\n',
    "service/low/src/LowPrivate.h": "",
    "service/high/include/Tivor/High/High.h": '#include "Tivor/Low/Low.h"\n',
    "service/high/src/High.cpp": '#include "Tivor/High/High.h"\n#include "Tivor/Base/Base.h"\n',
    "service/high/src/High_test.cpp": '#include "Tivor/App/App.h"\n',
    "service/app/include/Tivor/App/App.h": '#include "Tivor/High/High.h"\n',
    "service/app/src/App.cpp": '#include "Tivor/App/App.h"\n',
}


def replaced(lines, name, new_line):
    return [new_line if l.startswith(name + "|") else l for l in lines]


class ScratchGraphTest(unittest.TestCase):
    def test_findings(self):
        low_src = "service/low/src/Low.cpp"
        rows = [
            ("the stand-in holds", BASE_LINES, {}, []),
            ("a module that links the roof",
             replaced(BASE_LINES, "low", graph_line("low", "/repo/service/low", ["base", "app"],
                                                    ["/repo/service/low/include"], ["src/Low.cpp"])),
             {}, ["low (service/low, features) links app (service/app, roof): a floor above"]),
            ("a door that links the ground floor",
             replaced(BASE_LINES, "door", graph_line("door", "/repo/platform/door", ["base"],
                                                     ["/repo/platform/door/include"], ["src/Door.cpp"])),
             {}, ["door (platform/door, platform) links base (service/core, core): a floor above"]),
            ("a header of a module it does not link",
             BASE_LINES, {low_src: '#include "Tivor/Low/Low.h"\n#include "Tivor/High/High.h"\n'},
             ['low: service/low/src/Low.cpp includes "Tivor/High/High.h" of high, which it does not link']),
            ("a public header that reaches up counts as its library's",
             BASE_LINES, {"service/low/include/Tivor/Low/Low.h": '#include "Tivor/App/App.h"\n'},
             ['low: service/low/include/Tivor/Low/Low.h includes "Tivor/App/App.h" of app']),
            ("two modules that link each other",
             replaced(BASE_LINES, "low", graph_line("low", "/repo/service/low", ["base", "high"],
                                                    ["/repo/service/low/include"], ["src/Low.cpp"])),
             {}, ["feature folders in a cycle: service/high -> service/low -> service/high"]),
            ("two libraries that share an include folder",
             BASE_LINES + [graph_line("low2", "/repo/service/low", ["base"], ["/repo/service/low/include"])],
             {}, ["low2 and low share the include folder service/low/include"]),
            ("a header of another library by a name that does not name it",
             BASE_LINES, {"service/core/include/Tivor/Bare.h": "",
                          low_src: '#include "Tivor/Low/Low.h"\n#include "Tivor/Bare.h"\n'},
             ['low: service/low/src/Low.cpp includes "Tivor/Bare.h" of base by a name that does not name its library']),
            ("a library's own headers may be named as it likes",
             BASE_LINES, {"service/low/include/Own.h": "", low_src: '#include "Own.h"\n'}, []),
            ("two libraries' headers under one include path",
             BASE_LINES, {"service/low/include/Tivor/Base/Extra.h": ""},
             ["base, low share the include path Tivor/Base/"]),
            ("a module that calls another library's accessor",
             BASE_LINES, {"service/core/include/Tivor/Base/Base.h":
                          'class Base {\n    struct Part { int x; };\npublic:\n    static Base& instance();\n};\n',
                          low_src: '#include "Tivor/Low/Low.h"\nvoid f() { Base::instance(); }\n'},
             ["low: service/low/src/Low.cpp calls Base::instance() of base; the roof hands it in"]),
            ("a library's own accessor, a comment and the roof's calls are no findings",
             BASE_LINES, {"service/core/include/Tivor/Base/Base.h": 'class Base {\npublic:\n    static Base& instance();\n};\n',
                          "service/core/src/Base.cpp": '#include "Tivor/Base/Base.h"\nBase& Base::instance() { static Base b; return b; }\n',
                          low_src: '#include "Tivor/Low/Low.h"\n// Base::instance() is the roof\'s to call\n',
                          "service/app/src/App.cpp": '#include "Tivor/App/App.h"\nvoid g() { Base::instance(); }\n'},
             []),
            ("a module's fixtures count as the module",
             BASE_LINES + [graph_line("high_testing", "/repo/service/high/testing", ["high"],
                                      ["/repo/service/high/testing"], ["Fake.cpp"])],
             {"service/high/testing/Fake.cpp": '#include "Tivor/High/High.h"\n'}, []),
        ]
        for what, lines, changes, expected in rows:
            with self.subTest(what):
                files = dict(BASE_FILES)
                files.update(changes)
                found = findings_of(lines, files)
                if not expected:
                    self.assertEqual(found, [])
                for text in expected:
                    self.assertTrue(any(f.startswith(text) for f in found), f"{text!r} not in {found}")

    def test_table_lists_libraries_by_floor_with_their_project_links(self):
        libraries = architecture.read_graph("\n".join(BASE_LINES), root="/repo")
        self.assertEqual(architecture.table(libraries).splitlines()[2:], [
            "| `platform/door` | `door` | platform | — |",
            "| `service/core` | `base` | core | `door` |",
            "| `service/high` | `high` | features | `base`, `low` |",
            "| `service/low` | `low` | features | `base` |",
            "| `service/app` | `app` | roof | `high` |",
        ])

    def test_the_committed_table_is_read_between_its_marks(self):
        doc = (f"text\n{architecture.TABLE_BEGIN}\n| a |\n{architecture.TABLE_END}\nmore\n")
        self.assertEqual(architecture.committed_table(doc), "| a |\n")
        self.assertIsNone(architecture.committed_table("no marks\n"))


@unittest.skipIf(BUILD is None, "no build folder given")
class BuildTest(unittest.TestCase):
    def setUp(self):
        path = os.path.join(BUILD, "architecture", "targets.txt")
        with open(path) as f:
            self.text = f.read()
        self.libraries = architecture.read_graph(self.text)

    def test_the_floors_hold(self):
        # A graph that lost its libraries would pass every check.
        for name in ("hx_base", "hx_sample", "hx_decisions", "hx_service_app", "hx_kctl"):
            self.assertIn(name, self.libraries)
        self.assertEqual(architecture.check(self.libraries, architecture.Tree()), [])

    def test_the_committed_table_is_the_generated_one(self):
        with open(os.path.join(architecture.REPO, architecture.DOC)) as f:
            doc = f.read()
        self.assertEqual(architecture.committed_table(doc), architecture.table(self.libraries),
                         "run scripts/architecture.py update BUILD")

    def test_a_scratch_link_that_breaks_a_floor_fails(self):
        rows = [
            ("hx_base", "hx_decisions", "links hx_decisions"),
            ("hx_tls_client", "hx_base", "links hx_base"),
            ("hx_qivcache", "hx_service_app", "links hx_service_app"),
            ("hx_intercept", "hx_decisions", "feature folders in a cycle"),
        ]
        for lower, higher, text in rows:
            with self.subTest(f"{lower} -> {higher}"):
                libraries = architecture.read_graph(self.text)
                libraries[lower].links.append(higher)
                found = architecture.check(libraries, architecture.Tree())
                self.assertTrue(any(text in f for f in found), found)

    def test_a_scratch_accessor_call_below_the_roof_fails(self):
        class Overlay(architecture.Tree):
            def __init__(self, extra):
                super().__init__()
                self.extra = extra

            def read(self, path):
                return self.extra.get(path) or super().read(path)

        call = "void scratch() { Tivor::Configuration::ConfigurationManager::instance(); }\n"
        for name in ("hx_qivcache", "hx_sysguard"):
            with self.subTest(name):
                libraries = architecture.read_graph(self.text)
                source = libraries[name].sources[0]
                found = architecture.check(libraries, Overlay({source: call}))
                self.assertTrue(any(f.startswith(f"{name}: {source} calls ConfigurationManager::instance()")
                                    for f in found), found)


if __name__ == "__main__":
    unittest.main()
