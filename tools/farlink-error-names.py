#!/usr/bin/env python3
"""Writes Farlink's error numbers by their names at the places that set them.

    tools/farlink-error-names.py [--check] [ROOT]

Rewrites, in the C++ sources under ROOT/farlink/src (ROOT: this checkout),
a literal number that stands as the error argument of one of the helpers
below, e.g. SetLastErrorNumber(17) -> SetLastErrorNumber(FLK_ERR_PARAMETER).
The names and numbers come from farlink/src/export/include/FlkErrors.h.
Running it again changes nothing. A number the header does not name is left
as it stands and reported, and the exit status is then 1. --check rewrites
nothing: it lists what would change and exits 1 if anything would.
"""
import pathlib
import re
import sys

# Each takes an error number of Farlink as its first argument. Other helpers of
# the same names whose first argument is not a number never match: a literal
# number cannot be their first argument.
HELPERS = (
    "SetLastErrorNumber",  # base/globalcontrol/LastError.h
    "Fail",  # export/source/ExportFrame.h; local ones in module/config, base/protocol
    "Refuse",  # module/config/ConfigBaseFun.h; module/config/vcs/VCSCmdTable.cpp
    "Drop",  # module/alarm/AlarmMessages.cpp, AlarmSnap.cpp
    "EndByFirstPacket",  # module/matrix/PassiveTransSession.cpp
    "Fail6147",  # module/config/remote/ConvertUnitRecords.cpp
)

# These take it as their second argument, after a name or a text.
SECOND_ARG_HELPERS = (
    "ConvFail",  # module/config/engine/RecordPolicy.h
)

FIRST_ARG = r"(?:" + "|".join(HELPERS) + r")\(\s*"
SECOND_ARG = (r"(?:" + "|".join(SECOND_ARG_HELPERS) + r")\(\s*"
              r"(?:\"[^\"\\\n]*\"|[A-Za-z_]\w*(?:(?:\.|->)[A-Za-z_]\w*)*)\s*,\s*")
CALL = re.compile(r"(?<![\w.>])(" + FIRST_ARG + "|" + SECOND_ARG + r")(\d+)(?=\s*[,)])")
LIST_ENTRY = re.compile(r"^\s*X\((\d+), (FLK_ERR_\w+), ")
ENUM_ENTRY = re.compile(r"^\s*(FLK_ERR_\w+) = (\d+)\b")


def names(header):
    found = {}
    for line in header.read_text().splitlines():
        m = LIST_ENTRY.match(line)
        if m:
            found[int(m.group(1))] = m.group(2)
            continue
        m = ENUM_ENTRY.match(line)
        if m:
            found[int(m.group(2))] = m.group(1)
    return found


def rewrite(text, by_number, unknown, where):
    def one(m):
        number = int(m.group(2))
        if number not in by_number:
            line = text.count("\n", 0, m.start()) + 1
            unknown.append(f"{where}:{line}: {m.group(0)} has no name")
            return m.group(0)
        return m.group(1) + by_number[number]

    return CALL.subn(one, text)


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    flags = [a for a in argv if a.startswith("--")]
    if any(f != "--check" for f in flags) or len(args) > 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    check = "--check" in argv
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "farlink" / "src"
    header = src / "export" / "include" / "FlkErrors.h"
    if not header.is_file():
        print(f"farlink-error-names: {header} not found (ROOT is the checkout)", file=sys.stderr)
        return 2
    by_number = names(header)
    if not by_number:
        print("farlink-error-names: no names in FlkErrors.h", file=sys.stderr)
        return 2
    unknown = []
    counts = {}
    files = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        text = path.read_text()
        new, n = rewrite(text, by_number, unknown, path.relative_to(root))
        if n == 0 or new == text:
            continue
        for m in CALL.finditer(text):
            if int(m.group(2)) in by_number:
                helper = re.match(r"\w+", m.group(1)).group(0)
                counts[helper] = counts.get(helper, 0) + 1
        files += 1
        if check:
            print(f"{path.relative_to(root)}: would rewrite")
        else:
            path.write_text(new)
    total = sum(counts.values())
    detail = ", ".join(f"{k} {v}" for k, v in sorted(counts.items()))
    print(f"farlink-error-names: {total} calls in {files} files" + (f" ({detail})" if detail else ""))
    for line in unknown:
        print(line, file=sys.stderr)
    return 1 if unknown or (check and total) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
