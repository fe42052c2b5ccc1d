#!/usr/bin/env python3
"""Checks produced ability documents with xml.etree.

check_docs.py <folder>: reads <folder>/expect.txt, one document a line:
file|root|attribute=value;...|child,child,... (children in order, '-' for
no check). Prints every mismatch and exits 1 when there is one.
"""
import os
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]
bad = 0
for line in open(os.path.join(folder, "expect.txt")):
    line = line.rstrip("\n")
    if not line:
        continue
    name, root, attrs, children = line.split("|")
    try:
        doc = ET.parse(os.path.join(folder, name)).getroot()
    except ET.ParseError as e:
        print(name, "does not parse:", e)
        bad += 1
        continue
    if doc.tag != root:
        print(name, "root", doc.tag, "expected", root)
        bad += 1
    for pair in filter(None, attrs.split(";")):
        k, v = pair.split("=", 1)
        if doc.get(k) != v:
            print(name, "attribute", k, "=", doc.get(k), "expected", v)
            bad += 1
    if children != "-":
        got = [c.tag for c in doc]
        want = children.split(",") if children else []
        if got != want:
            print(name, "children", got, "expected", want)
            bad += 1
sys.exit(1 if bad else 0)
