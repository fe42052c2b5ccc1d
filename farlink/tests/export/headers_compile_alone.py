#!/usr/bin/env python3
"""Compiles every public header of a folder alone, as C99, C11 and C++17.

    headers_compile_alone.py CC CXX INCLUDE_DIR

Each header is the only line of a translation unit, built with warnings as
errors and -Wpedantic, so a header that leans on another being included first,
on C++ (or C11) features outside their guards, or on a missing guard fails.
C11 also runs the layout checks that C99 cannot state.
"""
import pathlib
import subprocess
import sys
import tempfile

FLAGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror", "-fsyntax-only"]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cc, cxx, folder = argv[0], argv[1], pathlib.Path(argv[2])
    headers = sorted(folder.glob("*.h"))
    if not headers:
        print(f"no headers in {folder}", file=sys.stderr)
        return 2
    modes = (
        ("C99", [cc, "-std=c99", "-x", "c"]),
        ("C11", [cc, "-std=c11", "-x", "c"]),
        ("C++17", [cxx, "-std=c++17", "-x", "c++"]),
    )
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for header in headers:
            # Included twice: the second must be a no-op behind the guard.
            unit = pathlib.Path(tmp) / "unit.h.in"
            unit.write_text(f'#include "{header.name}"\n#include "{header.name}"\n')
            for name, command in modes:
                run = subprocess.run(command + FLAGS + ["-I", str(folder), str(unit)],
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    failed += 1
                    print(f"FAIL {header.name} as {name}:\n{run.stderr}")
    print(f"{len(headers)} headers, {failed} failures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
