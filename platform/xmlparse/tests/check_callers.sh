#!/usr/bin/env bash
# Fails when a product source calls TinyXML's Parse or LoadFile anywhere but
# in the guarded entry (platform/xmlparse/XmlParsePadded.h). Tests are not product.
set -uo pipefail
root=${1:?source root}
cd "$root" || exit 2
entry=platform/xmlparse/XmlParsePadded.h
[ -f "$entry" ] || { echo "no $entry" >&2; exit 2; }
found=$(git ls-files -co --exclude-standard -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hpp' 2>/dev/null ||
        find . -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.h' -o -name '*.hpp')
bad=0
while IFS= read -r f; do
  f=${f#./}
  case $f in
    build*/*|*/tests/*|tests/*|$entry) continue ;;
  esac
  [ -f "$f" ] || continue
  # Only sources that can see TinyXML's classes.
  grep -qE 'TiXml|tinyxml' "$f" || continue
  if grep -nE '(\.|->)[[:space:]]*(Parse|LoadFile)[[:space:]]*\(|TiXmlDocument::(Parse|LoadFile)' "$f"; then
    echo "  ^ $f parses XML past $entry" >&2
    bad=1
  fi
done <<<"$found"
# The entry itself must still be where the parse happens.
grep -q 'doc.Parse(copy.c_str()' "$entry" || { echo "$entry no longer parses" >&2; bad=1; }
exit $bad
