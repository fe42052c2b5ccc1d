#!/usr/bin/env python3
"""Which test units stay out of the unity batches.

Input (argv[1]): one line per test program, tab-separated: its source folder, the unity
batch size, then its C++ sources in target order (absolute paths). Input sources that
the folder already keeps out (SKIP_UNITY_BUILD_INCLUSION) are marked with a leading '!'.
Output (argv[2]): one line per unit to keep out, "<folder>\t<source>".

A unity batch is one translation unit, so two units that each define the same name at
namespace scope (a helper in an anonymous namespace, a constant, a type), or where one
defines a macro whose name the other uses, cannot share a batch. The batches are filled
as CMake fills them (in target order, the kept-out units skipped), and a unit whose names
meet its batch's is kept out; a unit kept out of one program is kept out of every program
of its folder, so the batches are recomputed until nothing changes. The scan is a rough
reading of C++: it errs on the side of keeping a unit out, which costs only build time.
"""
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# Macros whose first argument names a thing they define.
NAMING_MACROS = {"MATCHER", "MATCHER_P", "MATCHER_P2", "MATCHER_P3", "MATCHER_P4", "ACTION",
                 "ACTION_P", "ACTION_P2", "ACTION_P3"}
KEYWORDS = {"const", "constexpr", "static", "inline", "volatile", "unsigned", "signed", "extern",
            "thread_local", "mutable", "virtual", "explicit", "struct", "class", "enum", "union",
            "typename", "auto", "void", "int", "char", "bool", "long", "short", "float", "double",
            "noexcept", "override", "final", "operator", "return", "using", "typedef", "template"}


def strip_code(text):
    """The text without comments, string and character literals; preprocessor lines come
    back apart, joined over their continuations."""
    out = []
    directives = []
    i = 0
    n = len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            buf = []
            while j < n:
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 2
                    continue
                if text[j] == "\n":
                    break
                buf.append(text[j])
                j += 1
            directives.append(re.sub(r"/\*.*?\*/|//.*", "", "".join(buf)))
            i = j
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    break
                j += 1
            i = j + 1
            out.append('""' if c == '"' else "0")
        else:
            out.append(c)
            i += 1
    return "".join(out), directives


def top_split(s, sep):
    parts, depth, cur = [], 0, []
    for ch in s:
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth = max(0, depth - 1)
        if ch == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    return parts


def strip_template(stmt):
    stmt = stmt.strip()
    while stmt.startswith("template"):
        m = re.match(r"template\s*<", stmt)
        if not m:
            break
        depth, k = 1, m.end()
        while k < len(stmt) and depth:
            depth += {"<": 1, ">": -1}.get(stmt[k], 0)
            k += 1
        stmt = stmt[k:].strip()
    return stmt


def names_of_statement(stmt, opens_body):
    """The names a namespace-scope statement defines."""
    stmt = strip_template(" ".join(stmt.split()))
    if not stmt or stmt.startswith(("using namespace", "static_assert", "friend")):
        return set()
    m = re.match(r"using\s+([A-Za-z_]\w*)\s*=", stmt)
    if m:
        return {m.group(1)}
    if stmt.startswith("using "):
        return set()
    if stmt.startswith("typedef"):
        ids = IDENT.findall(re.sub(r"\(.*\)", "", stmt))
        return {ids[-1]} if ids else set()
    # A macro call at namespace scope: the same call twice defines the same thing twice.
    m = re.match(r"([A-Z][A-Z0-9_]*)\s*\((.*)\)\s*$", stmt)
    if m:
        if m.group(1) in NAMING_MACROS:
            first = top_split(m.group(2), ",")[0].strip()
            return {first}
        return {m.group(1) + "(" + re.sub(r"\s+", "", m.group(2)) + ")"}
    names = set()
    m = re.search(r"\b(class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)", stmt)
    if m and "(" not in stmt[:m.start()] and "=" not in stmt[:m.start()]:
        names.add(m.group(2))
        if opens_body:
            return names
        rest = stmt[m.end():]
        if not rest.strip() or rest.strip().startswith(":"):
            return names
    for k, piece in enumerate(top_split(stmt, ",")):
        piece = piece.strip()
        if not piece:
            continue
        head = piece
        for stop in ("=", "[", "{"):
            pos = top_split(head, stop)[0]
            head = pos
        m = re.search(r"\boperator\s*([^\s(]+|\(\))\s*\(", head)
        if m:
            names.add("operator" + m.group(1))
            break
        if "(" in head:
            before = head[:head.index("(")]
            ids = re.findall(r"[A-Za-z_][\w:]*", before)
            if ids:
                names.add(ids[-1])
            if k == 0:
                break
            continue
        ids = [x for x in re.findall(r"[A-Za-z_][\w:]*", head) if x not in KEYWORDS]
        if ids:
            names.add(ids[-1])
    return names


def scan(path):
    """(names defined at namespace scope, macros defined, identifiers used)."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    code, directives = strip_code(text)
    macros = set()
    for d in directives:
        m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", d)
        if m:
            macros.add(m.group(1))
    used = set(IDENT.findall(code))
    for d in directives:
        if not re.match(r"#\s*(define|include)", d):
            used.update(IDENT.findall(d))
        elif re.match(r"#\s*define", d):
            used.update(IDENT.findall(d)[2:])
    names = set()
    # A stack of the open braces: True for a namespace (or extern "C") body.
    stack = []
    stmt = []
    for ch in code:
        at_scope = all(stack)
        if ch == "{":
            if at_scope:
                s = "".join(stmt).strip()
                if re.search(r"(^|[\s;])namespace(\s+[\w:]+)?\s*$", s) or re.search(r'extern\s*""\s*$', s):
                    stack.append(True)
                else:
                    names |= names_of_statement(s, True)
                    stack.append(False)
                stmt = []
            else:
                stack.append(False)
        elif ch == "}":
            if stack:
                stack.pop()
            if all(stack):
                stmt = []
        elif ch == ";":
            if at_scope:
                names |= names_of_statement("".join(stmt), False)
                stmt = []
        elif at_scope:
            stmt.append(ch)
    names.discard("")
    return names, macros, used


def clashes(a, b):
    return bool(a[0] & b[0]) or bool(a[1] & b[2]) or bool(b[1] & a[2])


def main():
    programs = []
    for line in open(sys.argv[1]):
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 3:
            continue
        programs.append((fields[0], int(fields[1]), fields[2:]))
    cache = {}
    kept_out = set()
    for folder, _, sources in programs:
        for s in sources:
            if s.startswith("!"):
                kept_out.add((folder, s[1:]))
    changed = True
    while changed:
        changed = False
        for folder, size, sources in programs:
            batch = []
            for s in sources:
                s = s.lstrip("!")
                if (folder, s) in kept_out:
                    continue
                if s not in cache:
                    cache[s] = scan(s)
                info = cache[s]
                if info is None or any(clashes(info, cache[b]) for b in batch):
                    kept_out.add((folder, s))
                    changed = True
                    break
                batch.append(s)
                if size > 0 and len(batch) >= size:
                    batch = []
            if changed:
                break
    explicit = {(f, s[1:]) for f, _, srcs in programs for s in srcs if s.startswith("!")}
    with open(sys.argv[2], "w") as out:
        for folder, s in sorted(kept_out - explicit):
            out.write(f"{folder}\t{s}\n")


if __name__ == "__main__":
    main()
