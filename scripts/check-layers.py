#!/usr/bin/env python3
"""Checks the source against the order of layers in src/README.md.

The table of layers in src/README.md is the one place the order is written; this script reads it
and fails, naming file and line, when
  - a file under src/ includes a header of a higher layer, or anything under tests/;
  - a test includes a header of a layer above its own (tests/<folder> sits on the layer of
    src/<folder>, tests/support on the lowest, tests/e2e on the highest);
  - a target's CMakeLists.txt links a target of a higher layer;
  - a layer without windows links Qt6::Widgets or includes a Qt Widgets header (<QtWidgets/...>
    always; the plain forms such as <QWidget> when Qt Widgets' include folder is given);
  - two top-level folders of src/ include each other (each folder is one layer, so a folder
    above another never needs it to reach back);
  - a row of the table names a sub-folder or a folder twice (a folder's sub-folders share its
    layer), or a folder under src/ holds code but belongs to no layer.
Usage: check-layers.py [repository root] [--qt-widgets <Qt's QtWidgets include folder>]
"""

import os
import re
import sys


def parse_arguments(argv):
    root, widgets = None, None
    rest = list(argv)
    while rest:
        arg = rest.pop(0)
        if arg == "--qt-widgets" and rest:
            widgets = rest.pop(0)
        elif root is None:
            root = arg
        else:
            sys.exit("usage: check-layers.py [repository root] [--qt-widgets <folder>]")
    return root or os.path.join(os.path.dirname(__file__), ".."), widgets


ROOT_ARG, QT_WIDGETS_DIR = parse_arguments(sys.argv[1:])
ROOT = os.path.abspath(ROOT_ARG)
SRC = os.path.join(ROOT, "src")
TESTS = os.path.join(ROOT, "tests")

# Tests that deliberately reach one layer up: each pair is (test file, header) with the reason.
ALLOWED_TEST_INCLUDES = {
    # The player's tag panel is checked through the tag object the program installs, which the
    # music library owns; the engine only declares what it needs of it (Mp3TagReader).
    ("tests/engine/PlayerPictureTest.cpp", "src/library/PlayerTagReader.h"),
    ("tests/engine/PlayerTagsTest.cpp", "src/library/PlayerTagReader.h"),
}

CODE_SUFFIXES = (".h", ".cpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TARGET_RE = re.compile(r"\b(?:orvalen_add_library|add_library)\(\s*(orvalen_\w+)")
LAYER_ROW_RE = re.compile(r"^\|\s*(\d+)\s*\|\s*(\w+)\s*\|\s*(yes|no)\s*\|(.*)\|")


def read_layers():
    """Rows of the table in src/README.md: | level | name | windows | `folder/`, ... | what |"""
    layers = {}  # top-level folder of src (no trailing slash) -> (level, name, windows)
    with open(os.path.join(SRC, "README.md"), encoding="utf-8") as f:
        for line in f:
            m = LAYER_ROW_RE.match(line)
            if not m:
                continue
            level, name, windows, rest = int(m.group(1)), m.group(2), m.group(3) == "yes", m.group(4)
            folders_cell = rest.split("|")[0]
            for folder in re.findall(r"`([\w/]+)/`", folders_cell):
                if "/" in folder:
                    sys.exit("check-layers: src/README.md names the sub-folder %s/; a folder's "
                             "sub-folders share its layer, so only top-level folders get a row" % folder)
                if folder in layers:
                    sys.exit("check-layers: src/README.md names %s/ twice" % folder)
                layers[folder] = (level, name, windows)
    if not layers:
        sys.exit("check-layers: no table of layers found in src/README.md")
    return layers


def widget_headers():
    """Names of Qt Widgets' own headers (<QWidget>, <qwidget.h>), leaving out the few that Qt
    Widgets only forwards to Qt Gui or Qt Core; empty without the folder."""
    if not QT_WIDGETS_DIR or not os.path.isdir(QT_WIDGETS_DIR):
        return set()
    names = set(os.listdir(QT_WIDGETS_DIR))
    for other in ("QtGui", "QtCore"):
        sibling = os.path.join(os.path.dirname(os.path.normpath(QT_WIDGETS_DIR)), other)
        if os.path.isdir(sibling):
            names -= set(os.listdir(sibling))
    return {n for n in names if os.path.isfile(os.path.join(QT_WIDGETS_DIR, n))}


LAYERS = read_layers()
WIDGET_HEADERS = widget_headers()
LOWEST = min(LAYERS.values())
HIGHEST = max(LAYERS.values())


def layer_of_src(rel):
    """Layer of a path relative to src/: the one of its top-level folder."""
    parts = rel.split("/")
    return LAYERS.get(parts[0]) if len(parts) > 1 else None


def layer_of(path):
    """Layer of a file anywhere in the repository (absolute path), or None."""
    rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
    if rel.startswith("src/"):
        return layer_of_src(rel[len("src/"):])
    if rel.startswith("tests/support/"):
        return LOWEST
    if rel.startswith("tests/e2e/"):
        return HIGHEST
    if rel.startswith("tests/"):
        return layer_of_src(rel[len("tests/"):])
    return None


def resolve(including, header):
    """Where a quoted include lands, searched as the compiler does: beside the file, in src/,
    then in tests/support/. None for generated files (moc output)."""
    for base in (os.path.dirname(including), SRC, os.path.join(TESTS, "support")):
        candidate = os.path.normpath(os.path.join(base, header))
        if os.path.isfile(candidate):
            return candidate
    return None


def code_files(top):
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith(CODE_SUFFIXES):
                yield os.path.join(folder, name)


def describe(layer):
    return "%s (%d)" % (layer[1], layer[0])


def is_widget_header(header):
    return header.startswith("QtWidgets/") or header in WIDGET_HEADERS


def check_includes(errors, folder_edges):
    for top in (SRC, TESTS):
        for path in code_files(top):
            rel = os.path.relpath(path, ROOT)
            own = layer_of(path)
            if own is None:
                errors.append("%s: its folder is in no layer; add the folder to the table in src/README.md" % rel)
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE_RE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    if kind == "<":
                        if is_widget_header(header) and top == SRC and not own[2]:
                            errors.append("%s:%d: includes <%s> in %s, a layer without windows"
                                          % (rel, number, header, describe(own)))
                        continue
                    target = resolve(path, header)
                    if target is None:
                        continue
                    target_rel = os.path.relpath(target, ROOT)
                    if top == SRC and target_rel.startswith("tests" + os.sep):
                        errors.append("%s:%d: includes the test file %s" % (rel, number, target_rel))
                        continue
                    if top == SRC and target_rel.startswith("src" + os.sep):
                        mine, other = top_folder(path), top_folder(target)
                        if mine != other:
                            folder_edges.setdefault((mine, other), "%s:%d" % (rel, number))
                    theirs = layer_of(target)
                    if theirs is None or theirs[0] <= own[0]:
                        continue
                    if (rel, target_rel) in ALLOWED_TEST_INCLUDES:
                        continue
                    errors.append("%s:%d: includes %s of %s from %s"
                                  % (rel, number, target_rel, describe(theirs), describe(own)))


def top_folder(path):
    return os.path.relpath(path, SRC).replace(os.sep, "/").split("/")[0]


def check_folder_cycles(errors, folder_edges):
    """Two top-level folders that include each other, named with one include each way."""
    for (mine, other), where in sorted(folder_edges.items()):
        back = folder_edges.get((other, mine))
        if back is not None and mine < other:
            errors.append("src/%s/ and src/%s/ include each other (%s; %s)" % (mine, other, where, back))


def check_links(errors):
    lists = []
    for folder, _, files in os.walk(SRC):
        if "CMakeLists.txt" in files and folder != SRC:
            lists.append(os.path.join(folder, "CMakeLists.txt"))
    texts, folder_of_target = {}, {}
    for path in lists:
        with open(path, encoding="utf-8") as f:
            text = "\n".join(line.split("#")[0] for line in f)
        texts[path] = text
        for target in TARGET_RE.findall(text):
            folder_of_target[target] = os.path.relpath(os.path.dirname(path), SRC).replace(os.sep, "/")
    for path, text in texts.items():
        rel = os.path.relpath(path, ROOT)
        own = layer_of_src(os.path.relpath(path, SRC).replace(os.sep, "/"))
        if own is None:
            continue  # reported by the include check for its code files
        if not own[2] and "Qt6::Widgets" in text:
            errors.append("%s: links Qt6::Widgets in %s, a layer without windows" % (rel, describe(own)))
        for target in sorted(set(re.findall(r"\borvalen_\w+", text))):
            if target not in folder_of_target:
                continue
            theirs = layer_of_src(folder_of_target[target] + "/CMakeLists.txt")
            if theirs is not None and theirs[0] > own[0]:
                errors.append("%s: links %s of %s from %s" % (rel, target, describe(theirs), describe(own)))


def main():
    errors = []
    folder_edges = {}  # (including top-level folder, included one) -> the first such include
    check_includes(errors, folder_edges)
    check_folder_cycles(errors, folder_edges)
    check_links(errors)
    for error in errors:
        print(error)
    if errors:
        print("check-layers: %d place(s) break the order of layers in src/README.md" % len(errors))
        return 1
    print("check-layers: every include and link follows the order of layers in src/README.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
