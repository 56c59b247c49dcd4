#!/usr/bin/env python3
"""The floor map of the product's libraries, read from the build's own graph, and its checks.

The graph is the file the configure step writes (cmake/HalvexArchitecture.cmake): every
target with its folder, its direct links, its own include folders and its sources. The
libraries of platform/, proto/, service/, kext/, cmd/, acl_helper/, gui/, tools/ and vpn_daemon/ stand
on floors:

  platform  platform/*, proto/*, engine/protocol   the system's doors, the stored formats
  core      service/core/*                         what every module may use
  features  service/* but core and app             the modules
  roof      service/app                            the one place that wires every module
  programs  kext/, cmd/, acl_helper/, gui/, tools/,  programs over the floors
            vpn_daemon/

A library may link and include only its own floor and those below it; within the features,
the folders (a folder's own testing/ counts as the folder) form no cycle through links or
includes. Each library's includes of a project header must name a header of itself or of a
library it links (directly or through those), by a path that names that library's folder
(`Tivor/Decisions/TaskManager.h`, not `Tivor/TaskManager.h`); no two libraries share an
include folder or the folder of an include path. Below the roof, no library's code calls
another library's process-wide accessor (`Name::instance()`): the roof hands each module
what it uses, so that a module can be built and tested over the collaborators it is given.
The engine and the URL library keep their own floor lists and are not read here; test
programs, benchmarks and fuzz targets may reach anything they link.

Usage:
  architecture.py check BUILD      the checks, and that docs/ARCHITECTURE.md holds the table
  architecture.py table BUILD      prints the table
  architecture.py update BUILD     writes the table into docs/ARCHITECTURE.md
Exit status 1 when a check fails (each finding printed), 2 on a missing graph, 0 otherwise.
"""

import collections
import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join("docs", "ARCHITECTURE.md")
TABLE_BEGIN = "<!-- table: scripts/architecture.py update build/test -->"
TABLE_END = "<!-- end of table -->"

FLOORS = ["platform", "core", "features", "roof", "programs"]
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
HEADER_SUFFIXES = (".h", ".hpp", ".inc")
GENEX = re.compile(r"\$<(?:LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):([^<>]*)>")
OBJECTS = re.compile(r"\$<TARGET_OBJECTS:([^<>]*)>")


def floor_of(folder):
    """The floor of a repository folder, or None outside the mapped trees."""
    top = folder.split("/")[0]
    if top in ("platform", "proto") or folder == "engine/protocol" or folder.startswith("engine/protocol/"):
        return "platform"
    if folder == "service/core" or folder.startswith("service/core/"):
        return "core"
    if folder == "service/app" or folder.startswith("service/app/"):
        return "roof"
    if top == "service":
        return "features"
    if top in ("kext", "cmd", "acl_helper", "gui", "tools", "vpn_daemon"):
        return "programs"
    return None


def unit_of(folder):
    """The folder a library counts in for the cycle check: the one holding its testing/."""
    parts = folder.split("/")
    if "testing" in parts:
        parts = parts[:parts.index("testing")]
    return "/".join(parts)


class Library:
    def __init__(self, name, kind, folder, links, includes, sources, objects_of=()):
        self.name, self.kind, self.folder = name, kind, folder
        self.links, self.includes, self.sources = links, includes, sources
        # Libraries built of this one's objects, or whose objects this one is: one library.
        self.same = set(objects_of)

    @property
    def floor(self):
        return floor_of(self.folder)


def split_list(text):
    """A CMake list with the generator expressions that wrap a plain value unwrapped."""
    text = GENEX.sub(r"\1", text)
    out = []
    for item in text.split(";"):
        item = item.strip()
        if item and not item.startswith("$<") and not item.startswith("-"):
            out.append(item)
    return out


def relative(path, root):
    path = os.path.normpath(path)
    return os.path.relpath(path, root).replace(os.sep, "/") if os.path.isabs(path) else path


def read_graph(text, root=REPO):
    """{name: Library} of every library of the mapped trees in the graph file's text."""
    libraries = {}
    for line in text.splitlines():
        fields = line.split("|")
        if len(fields) != 6:
            continue
        name, kind, folder, links, includes, sources = fields
        folder = relative(folder, root)
        if kind not in LIBRARY_TYPES or floor_of(folder) is None:
            continue
        inside = [relative(d, root) for d in split_list(includes)]
        inside = [d for d in inside if not d.startswith("..") and not d.startswith("build")]
        files = []
        for s in split_list(sources):
            s = s if os.path.isabs(s) else os.path.join(root, folder, s)
            files.append(relative(s, root))
        libraries[name] = Library(name, kind, folder, split_list(links), inside, files, OBJECTS.findall(sources))
    for lib in list(libraries.values()):
        for other in list(lib.same):
            if other in libraries:
                libraries[other].same.add(lib.name)
    return libraries


def project_links(lib, libraries):
    return sorted({l for l in lib.links if l in libraries})


def closure(name, libraries):
    """The libraries a library reaches through its links (one built of another's objects
    counting as that other)."""
    seen, todo = set(libraries[name].same), [name, *libraries[name].same]
    while todo:
        for l in project_links(libraries[todo.pop()], libraries):
            for m in (l, *libraries[l].same):
                if m not in seen:
                    seen.add(m)
                    todo.append(m)
    return seen


class Tree:
    """The repository's files, for reading sources and finding headers."""

    def __init__(self, root=REPO, files=None):
        self.root = root
        self.files = files

    def exists(self, path):
        if self.files is not None:
            return path in self.files
        return os.path.isfile(os.path.join(self.root, path))

    def read(self, path):
        if self.files is not None:
            return self.files.get(path, "")
        try:
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def headers_under(self, folder):
        if self.files is not None:
            return [p for p in self.files if p.startswith(folder + "/")]
        found = []
        for base, _, names in os.walk(os.path.join(self.root, folder)):
            for n in names:
                if n.endswith(SOURCE_SUFFIXES):
                    found.append(relative(os.path.join(base, n), self.root))
        return found


def include_owners(libraries):
    """{include folder: library}; and the findings of folders two libraries share."""
    owners, findings = {}, []
    for lib in sorted(libraries.values(), key=lambda l: l.name):
        for d in lib.includes:
            if d in owners and owners[d] != lib.name and owners[d] not in lib.same:
                findings.append(f"{lib.name} and {owners[d]} share the include folder {d}")
            owners.setdefault(d, lib.name)
    return owners, findings


def header_index(tree, owners):
    """{include text: owning library} of every header under the libraries' include folders."""
    index = {}
    for d, owner in sorted(owners.items()):
        for path in tree.headers_under(d):
            index.setdefault(path[len(d) + 1:], owner)
    return index


def includes_of(lib, tree, owners, index):
    """[(file, include text, owning library)] of the project headers a library's files name:
    its sources and the headers of its include folders. Fixtures in a testing/ folder that the
    library does not build are left to the tests that include them."""
    files = set(lib.sources)
    for d in lib.includes:
        if owners.get(d) == lib.name:
            files.update(h for h in tree.headers_under(d)
                         if h.endswith(HEADER_SUFFIXES) and "testing" not in h[len(d) + 1:].split("/")[:-1]
                         and not (os.path.basename(d) == "testing" and h not in lib.sources))
    out = []
    for f in sorted(files):
        if not f.endswith(SOURCE_SUFFIXES):
            continue
        for name in INCLUDE.findall(tree.read(f)):
            beside = os.path.normpath(os.path.join(os.path.dirname(f), name)).replace(os.sep, "/")
            if tree.exists(beside) or name not in index:
                continue
            out.append((f, name, index[name]))
    return out


NAMED_TREES = ("service/", "platform/", "proto/", "kext/", "cmd/", "acl_helper/", "gui/", "tools/", "vpn_daemon/")
COMMON_PREFIXES = ("", "Tivor", "hx")


def named(lib):
    """Whether a library's headers are reached by a path that names it (fixtures are not)."""
    def fixture(folder):
        parts = folder.split("/")
        return "testing" in parts or "tests" in parts
    return (lib.folder.startswith(NAMED_TREES) and not fixture(lib.folder)
            and not any(fixture(d) for d in lib.includes))


def prefix_findings(index, libraries):
    """Header folders (as include paths give them) that two libraries share."""
    by_prefix = collections.defaultdict(set)
    for name, owner in index.items():
        if named(libraries[owner]):
            by_prefix[os.path.dirname(name)].add(owner)
    findings = []
    for prefix, owners in sorted(by_prefix.items()):
        if not prefix:
            continue  # headers beside a program's sources, which only it includes
        names = sorted(owners)
        if len(names) > 1 and not all(libraries[n].same & owners for n in names):
            findings.append(f"{', '.join(names)} share the include path {prefix}/")
    return findings


ACCESSOR_DECLARATION = re.compile(r"\bstatic\s+[\w:<>,\s]*?[&*]\s*instance\s*\(\s*\)")
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\b[^;{]*\{")
ACCESSOR_CALL = re.compile(r"\b(\w+)\s*::\s*instance\s*\(\s*\)")
LINE_COMMENT = re.compile(r"//[^\n]*")
BELOW_THE_ROOF = ("platform", "core", "features")
# (library, class) pairs whose accessor call below the roof is part of the design: the
# configuration manager's own accessor makes the process's manager on its first call, and
# that manager cannot be made without the process's secret store, which holds its cipher key.
ALLOWED_ACCESSOR_CALLS = {("hx_config", "SecretStore")}


def accessor_owners(owners, tree):
    """{class name: {library}} of the classes whose headers declare a static instance()."""
    found = collections.defaultdict(set)
    for d, owner in sorted(owners.items()):
        for path in tree.headers_under(d):
            if not path.endswith(HEADER_SUFFIXES):
                continue
            text = LINE_COMMENT.sub("", tree.read(path))
            for declaration in ACCESSOR_DECLARATION.finditer(text):
                name = enclosing_class(text, declaration.start())
                if name:
                    found[name].add(owner)
    return found


def enclosing_class(text, at):
    """The innermost class or struct whose braces hold position at, or None."""
    heads = {m.end() - 1: m.group(1) for m in CLASS_HEAD.finditer(text, 0, at)}
    stack = []
    for i, c in enumerate(text[:at]):
        if c == "{":
            stack.append(heads.get(i))
        elif c == "}" and stack:
            stack.pop()
    named = [n for n in stack if n]
    return named[-1] if named else None


def accessor_findings(libraries, tree, owners):
    """Calls of another library's instance() from the code of a library below the roof."""
    index = accessor_owners(owners, tree)
    findings = []
    for lib in sorted(libraries.values(), key=lambda l: l.name):
        if lib.floor not in BELOW_THE_ROOF:
            continue
        own = {lib.name} | lib.same
        reached = closure(lib.name, libraries) | own
        for f in sorted(set(lib.sources)):
            parts = f.split("/")
            # Fixtures wire what their tests need, as the roof does for the service.
            if not f.endswith(SOURCE_SUFFIXES) or "testing" in parts or "tests" in parts:
                continue
            text = LINE_COMMENT.sub("", tree.read(f))
            for call in ACCESSOR_CALL.finditer(text):
                # A class name that several libraries use is the one this library can reach.
                candidates = index.get(call.group(1), set()) & reached
                if not candidates or candidates & own or (lib.name, call.group(1)) in ALLOWED_ACCESSOR_CALLS:
                    continue
                findings.append(f"{lib.name}: {f} calls {call.group(1)}::instance() of "
                                f"{', '.join(sorted(candidates))}; the roof hands it in")
    return findings


def check(libraries, tree):
    """The findings of every check, as texts; none when the floors hold."""
    findings = []
    owners, shared = include_owners(libraries)
    findings.extend(shared)
    index = header_index(tree, owners)
    findings.extend(prefix_findings(index, libraries))
    rank = {f: i for i, f in enumerate(FLOORS)}
    units = collections.defaultdict(set)  # feature folder -> feature folders it reaches

    def reach(lib, other, how):
        if rank[other.floor] > rank[lib.floor]:
            findings.append(f"{lib.name} ({lib.folder}, {lib.floor}) {how} {other.name} ({other.folder}, "
                            f"{other.floor}): a floor above")
        a, b = unit_of(lib.folder), unit_of(other.folder)
        if lib.floor == other.floor == "features" and a != b:
            units[a].add(b)

    for lib in sorted(libraries.values(), key=lambda l: l.name):
        for name in project_links(lib, libraries):
            reach(lib, libraries[name], "links")
        allowed = closure(lib.name, libraries) | {lib.name}
        for f, name, owner in includes_of(lib, tree, owners, index):
            if owner not in allowed:
                findings.append(f"{lib.name}: {f} includes \"{name}\" of {owner}, which it does not link")
            elif owner != lib.name and owner not in lib.same:
                reach(lib, libraries[owner], "includes")
                if named(libraries[owner]) and os.path.dirname(name) in COMMON_PREFIXES:
                    findings.append(f"{lib.name}: {f} includes \"{name}\" of {owner} by a name that does not "
                                    "name its library")
    for cycle in cycles(units):
        findings.append("feature folders in a cycle: " + " -> ".join(cycle + [cycle[0]]))
    findings.extend(accessor_findings(libraries, tree, owners))
    return findings


def cycles(edges):
    """One cycle (as a list of nodes) per strongly connected group of more than one node."""
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(group)

    for v in sorted(edges):
        if v not in index:
            visit(v)
    out = []
    for group in groups:
        members = set(group)
        start = min(group)
        path, seen = [start], {start}
        while True:
            nxt = next((w for w in sorted(edges[path[-1]]) if w in members), None)
            if nxt is None or nxt in seen:
                break
            path.append(nxt)
            seen.add(nxt)
        out.append(path)
    return out


def table(libraries):
    """The map's table in Markdown: folder, library, floor, the project libraries it links."""
    rows = ["| folder | library | floor | links |", "|---|---|---|---|"]
    order = {f: i for i, f in enumerate(FLOORS)}
    for lib in sorted(libraries.values(), key=lambda l: (order[l.floor], l.folder, l.name)):
        links = ", ".join(f"`{l}`" for l in sorted(project_links(lib, libraries))) or "—"
        rows.append(f"| `{lib.folder}` | `{lib.name}` | {lib.floor} | {links} |")
    return "\n".join(rows) + "\n"


def committed_table(doc_text):
    if TABLE_BEGIN not in doc_text or TABLE_END not in doc_text:
        return None
    return doc_text.split(TABLE_BEGIN, 1)[1].split(TABLE_END, 1)[0].strip("\n") + "\n"


def load(build):
    path = os.path.join(build, "architecture", "targets.txt")
    try:
        with open(path) as f:
            return read_graph(f.read())
    except OSError as e:
        print(f"{path}: {e.strerror}; configure the build first", file=sys.stderr)
        sys.exit(2)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("check", "table", "update"):
        print(__doc__, file=sys.stderr)
        return 2
    libraries = load(argv[2])
    generated = table(libraries)
    doc_path = os.path.join(REPO, DOC)
    with open(doc_path) as f:
        doc = f.read()
    if argv[1] == "table":
        sys.stdout.write(generated)
        return 0
    if argv[1] == "update":
        before, rest = doc.split(TABLE_BEGIN, 1)
        after = rest.split(TABLE_END, 1)[1]
        with open(doc_path, "w") as f:
            f.write(before + TABLE_BEGIN + "\n" + generated + TABLE_END + after)
        return 0
    findings = check(libraries, Tree())
    if committed_table(doc) != generated:
        findings.append(f"{DOC}: the table differs from the build's graph; run scripts/architecture.py update BUILD")
    for f in findings:
        print(f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
