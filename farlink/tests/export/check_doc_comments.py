#!/usr/bin/env python3
"""Every exported function of the given headers has a doc comment of its own.

    check_doc_comments.py HEADER...

An exported function is a declaration that starts with FLK_API. Its doc comment
is a /** ... */ block that ends on the line directly above it. A plain /* */
comment there is a heading or a note, not the function's documentation.
"""
import pathlib
import re
import sys

DECLARATION = re.compile(r"^FLK_API\b.*?\b(\w+)\s*\(")


def doc_above(lines, index):
    """True when a /** */ block ends on the line above lines[index]."""
    i = index - 1
    if i < 0 or not lines[i].rstrip().endswith("*/"):
        return False
    while i >= 0:
        stripped = lines[i].lstrip()
        if stripped.startswith("/*"):
            return stripped.startswith("/**") and not stripped.startswith("/**/")
        if i < index - 1 and "*/" in lines[i]:
            return False  # the end of an earlier comment: no opening in between
        i -= 1
    return False


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    missing = []
    functions = 0
    for name in argv:
        lines = pathlib.Path(name).read_text().splitlines()
        for index, line in enumerate(lines):
            m = DECLARATION.match(line)
            if not m:
                continue
            functions += 1
            if not doc_above(lines, index):
                missing.append(f"{name}:{index + 1}: {m.group(1)} has no doc comment directly above it")
    for line in missing:
        print(line)
    print(f"{functions} exported functions in {len(argv)} headers, {len(missing)} without a doc comment")
    return 1 if missing or functions == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
