#!/usr/bin/env python3
"""The library's dynamic symbols against the export list: every listed name that is
not marked as not built yet is a defined function, a name marked so is not exported,
and nothing else of the library's code leaves it.
Usage: check_exports.py LIBRARY EXPORTS PENDING [--also-pending NAME...]"""

import re
import subprocess
import sys


def names(path):
    out = []
    for line in open(path):
        line = line.strip()
        if line and not line.startswith("#"):
            out.append(line)
    return out


def main():
    args = sys.argv[1:]
    extra = []
    if "--also-pending" in args:
        i = args.index("--also-pending")
        extra = args[i + 1:]
        args = args[:i]
    library, exports_file, pending_file = args
    exports = names(exports_file)
    pending = set(names(pending_file)) | set(extra)
    problems = []
    if len(exports) != len(set(exports)):
        problems.append("the export list names a function twice")
    if len(exports) != 730:
        problems.append("the export list holds %d names, not 730" % len(exports))
    if sum(1 for n in exports if n.startswith("FLQ_")) != 2:
        problems.append("the export list should hold two FLQ_ names")
    for n in sorted(pending - set(exports) - set(extra)):
        problems.append("not-built name %s is not on the export list" % n)

    nm = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True)
    defined = {}
    for line in nm.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            defined[parts[2].split("@")[0]] = parts[1]
    built = [n for n in exports if n not in pending]
    for n in built:
        if n not in defined:
            problems.append("%s is listed and built but not exported" % n)
        elif defined[n] != "T":
            problems.append("%s is exported as %s, not as a function" % (n, defined[n]))
    for n in sorted(pending & set(defined)):
        problems.append("%s is exported but marked as not built" % n)
    allowed = set(built)
    for n in sorted(defined):
        if n in allowed:
            continue
        if re.match(r"^(FLK_|FLQ_|XRT_)", n):
            problems.append("%s is exported and not listed" % n)
        else:
            problems.append("%s leaves the library" % n)
    for p in problems:
        print(p)
    print("%d exported, %d not built yet, %d problems" % (len(built), len(pending), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
