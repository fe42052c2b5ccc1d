#!/usr/bin/python3
"""Reads a DASH manifest and its segments as a player would, apart from the
server's code: the manifest's structure, attribute order and values through
ElementTree, and the initialization and media segments' boxes.

check_dash.py mpd URL EXPECTED.json      the manifest against the expected values
check_dash.py boxes URL SOURCE.h264       init + first listed segment of the manifest at URL
check_dash.py timeline URL                two manifests a cut apart: each number keeps its
                                          place, and each listed segment spans its own entry
"""
import json
import struct
import sys
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

NS = "{urn:mpeg:dash:schema:mpd:2011}"


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return r.read()


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def local(name):
    return name.split("}")[-1]


def attrs(e):
    # ElementTree keeps the document's attribute order; namespace
    # declarations do not show as attributes.
    return [(local(k) if not k.startswith("{http://www.w3.org/2001/XMLSchema-instance}") else "xsi:" + local(k), v)
            for k, v in e.attrib.items()]


def check_mpd(url, expected_path):
    want = json.load(open(expected_path))
    text = fetch(url)
    if not text.startswith(b'<?xml version="1.0" encoding="UTF-8" ?>\r\n'):
        fail("declaration: %r" % text[:60])
    root = ET.fromstring(text)
    if root.tag != NS + "MPD":
        fail("root " + root.tag)
    names = [k for k, _ in attrs(root)]
    if names != want["mpd_attrs"]:
        fail("MPD attributes %s" % names)
    a = dict(attrs(root))
    for k, v in want["mpd_values"].items():
        if a.get(k) != v:
            fail("MPD %s=%r, want %r" % (k, a.get(k), v))
    period = root.findall(NS + "Period")
    if len(period) != 1 or dict(attrs(period[0])) != {"start": "PT0.0S"}:
        fail("Period")
    sets = period[0].findall(NS + "AdaptationSet")
    if len(sets) != 1:
        fail("AdaptationSet count")
    aset = sets[0]
    if [k for k, _ in attrs(aset)] != want["set_attrs"]:
        fail("AdaptationSet attributes %s" % [k for k, _ in attrs(aset)])
    for k, v in want["set_values"].items():
        if dict(attrs(aset)).get(k) != v:
            fail("AdaptationSet %s=%r" % (k, dict(attrs(aset)).get(k)))
    kids = [local(c.tag) for c in aset]
    if kids != ["SegmentTemplate", "Representation"]:
        fail("AdaptationSet children %s" % kids)
    tmpl, rep = aset[0], aset[1]
    if [k for k, _ in attrs(tmpl)] != want["template_attrs"]:
        fail("SegmentTemplate attributes %s" % [k for k, _ in attrs(tmpl)])
    t = dict(attrs(tmpl))
    for k, v in want["template_values"].items():
        if t.get(k) != v:
            fail("SegmentTemplate %s=%r" % (k, t.get(k)))
    int(t["startNumber"])
    tl = tmpl.findall(NS + "SegmentTimeline")
    if len(tl) != 1:
        fail("SegmentTimeline")
    s = tl[0].findall(NS + "S")
    if len(s) != 3:
        fail("S count %d" % len(s))
    if [k for k, _ in attrs(s[0])] != ["t", "d"] or any([k for k, _ in attrs(x)] != ["d"] for x in s[1:]):
        fail("S attributes")
    ds = [int(x.get("d")) for x in s]
    if ds != want["d"]:
        fail("S durations %s, want %s" % (ds, want["d"]))
    if [k for k, _ in attrs(rep)] != want["rep_attrs"]:
        fail("Representation attributes %s" % [k for k, _ in attrs(rep)])
    for k, v in want["rep_values"].items():
        if dict(attrs(rep)).get(k) != v:
            fail("Representation %s=%r" % (k, dict(attrs(rep)).get(k)))
    print("OK", t["startNumber"], s[0].get("t"))


def boxes(data, off=0, end=None):
    end = len(data) if end is None else end
    out = []
    while off + 8 <= end:
        size, typ = struct.unpack(">I4s", data[off:off + 8])
        hdr = 8
        if size == 1:
            size = struct.unpack(">Q", data[off + 8:off + 16])[0]
            hdr = 16
        if size < hdr or off + size > end:
            fail("box %r at %d runs past its parent" % (typ, off))
        out.append((typ.decode("latin-1"), off + hdr, off + size))
        off += size
    if off != end:
        fail("trailing bytes after boxes")
    return out


def child(data, parent, typ):
    for t, b, e in boxes(data, parent[1], parent[2]):
        if t == typ:
            return (t, b, e)
    fail("no %s" % typ)


def nal_units(stream):
    out, i, start = [], 0, None
    while i + 3 <= len(stream):
        if stream[i:i + 3] == b"\0\0\1":
            if start is not None:
                out.append(stream[start:i].rstrip(b"\0"))
            i += 3
            start = i
        else:
            i += 1
    if start is not None:
        out.append(stream[start:])
    return out


def check_boxes(url, source):
    base = url.rsplit("/", 1)[0] + "/"
    # The window moves on with every cut: a segment that left it between the
    # manifest and its request is asked for again from a fresh manifest.
    for attempt in range(5):
        root = ET.fromstring(fetch(url))
        tmpl = root.find(NS + "Period").find(NS + "AdaptationSet").find(NS + "SegmentTemplate")
        first_t = int(tmpl.find(NS + "SegmentTimeline").findall(NS + "S")[0].get("t"))
        number = int(tmpl.get("startNumber"))
        init = fetch(base + tmpl.get("initialization"))
        try:
            media = fetch(base + tmpl.get("media").replace("$Number$", str(number)))
            break
        except urllib.error.HTTPError as e:
            if e.code != 404 or attempt == 4:
                raise

    top = boxes(init)
    if [t for t, _, _ in top] != ["ftyp", "moov"]:
        fail("init boxes %s" % [t for t, _, _ in top])
    moov = top[1]
    trak = child(init, moov, "trak")
    child(init, moov, "mvex")
    mdia = child(init, trak, "mdia")
    mdhd = child(init, mdia, "mdhd")
    if struct.unpack(">I", init[mdhd[1] + 12:mdhd[1] + 16])[0] != 90000:
        fail("media timescale")
    hdlr = child(init, mdia, "hdlr")
    if init[hdlr[1] + 8:hdlr[1] + 12] != b"vide":
        fail("handler")
    stbl = child(init, child(init, mdia, "minf"), "stbl")
    stsd = child(init, stbl, "stsd")
    avc1_at = stsd[1] + 8
    size, typ = struct.unpack(">I4s", init[avc1_at:avc1_at + 8])
    if typ != b"avc1":
        fail("sample entry %r" % typ)
    avcc = child(init, ("avc1", avc1_at + 8 + 78, avc1_at + size), "avcC")
    c = init[avcc[1]:avcc[2]]
    n_sps = c[5] & 0x1F
    if c[0] != 1 or (c[4] & 3) != 3 or n_sps != 1:
        fail("avcC head")
    sps_len = struct.unpack(">H", c[6:8])[0]
    sps = c[8:8 + sps_len]
    p = 8 + sps_len
    if c[p] != 1:
        fail("avcC PPS count")
    pps_len = struct.unpack(">H", c[p + 1:p + 3])[0]
    pps = c[p + 3:p + 3 + pps_len]
    nals = nal_units(open(source, "rb").read())
    src_sps = [n for n in nals if n and n[0] & 0x1F == 7]
    src_pps = [n for n in nals if n and n[0] & 0x1F == 8]
    if sps != src_sps[0] or pps != src_pps[0]:
        fail("avcC parameter sets differ from the stream's")
    if c[1:4] != sps[1:4]:
        fail("avcC profile and level")

    top = boxes(media)
    kinds = [t for t, _, _ in top]
    if not kinds or len(kinds) % 2 or kinds != ["moof", "mdat"] * (len(kinds) // 2):
        fail("media boxes %s" % kinds[:8])
    decode = None
    for k in range(0, len(top), 2):
        moof, mdat = top[k], top[k + 1]
        traf = child(media, moof, "traf")
        tfdt = child(media, traf, "tfdt")
        ver = media[tfdt[1]]
        t = struct.unpack(">Q" if ver == 1 else ">I", media[tfdt[1] + 4:tfdt[2]])[0]
        if k == 0 and t != first_t:
            fail("first tfdt %d, timeline t %d" % (t, first_t))
        if decode is not None and t != decode:
            fail("fragment %d at %d, the one before ends at %d" % (k // 2, t, decode))
        trun = child(media, traf, "trun")
        flags = struct.unpack(">I", media[trun[1]:trun[1] + 4])[0] & 0xFFFFFF
        count = struct.unpack(">I", media[trun[1] + 4:trun[1] + 8])[0]
        q = trun[1] + 8
        offset = None
        if flags & 1:
            offset = struct.unpack(">i", media[q:q + 4])[0]
            q += 4
        if flags & 4:
            q += 4
        sizes, durs = [], []
        for _ in range(count):
            if flags & 0x100:
                durs.append(struct.unpack(">I", media[q:q + 4])[0]); q += 4
            if flags & 0x200:
                sizes.append(struct.unpack(">I", media[q:q + 4])[0]); q += 4
            if flags & 0x400:
                q += 4
            if flags & 0x800:
                q += 4
        if sum(sizes) != mdat[2] - mdat[1]:
            fail("trun sizes %d, mdat %d" % (sum(sizes), mdat[2] - mdat[1]))
        if offset is not None and moof[1] - 8 + offset != mdat[1]:
            fail("data offset")
        # Length-prefixed NAL units filling the mdat.
        q = mdat[1]
        while q < mdat[2]:
            q += 4 + struct.unpack(">I", media[q:q + 4])[0]
        if q != mdat[2]:
            fail("NAL lengths")
        decode = t + sum(durs)
    print("OK", number, first_t, len(top) // 2)


def listed(root):
    """(number, start, duration) of each S, as a player computes them."""
    tmpl = root.find(NS + "Period").find(NS + "AdaptationSet").find(NS + "SegmentTemplate")
    number = int(tmpl.get("startNumber"))
    t = None
    out = []
    for s in tmpl.find(NS + "SegmentTimeline").findall(NS + "S"):
        if s.get("t") is not None:
            t = int(s.get("t"))
        if t is None:
            fail("no t on the first S")
        d = int(s.get("d"))
        out.append((number, t, d))
        t += d
        number += 1
    return tmpl, out


def span(media):
    """The first decode time of a media segment and the end of its last sample."""
    top = boxes(media)
    first = end = None
    for k in range(0, len(top), 2):
        traf = child(media, top[k], "traf")
        tfdt = child(media, traf, "tfdt")
        ver = media[tfdt[1]]
        t = struct.unpack(">Q" if ver == 1 else ">I", media[tfdt[1] + 4:tfdt[2]])[0]
        trun = child(media, traf, "trun")
        flags = struct.unpack(">I", media[trun[1]:trun[1] + 4])[0] & 0xFFFFFF
        count = struct.unpack(">I", media[trun[1] + 4:trun[1] + 8])[0]
        if not flags & 0x100:
            fail("trun without sample durations")
        q = trun[1] + 8 + (4 if flags & 1 else 0) + (4 if flags & 4 else 0)
        step = 4 * sum(1 for f in (0x100, 0x200, 0x400, 0x800) if flags & f)
        durs = 0
        for _ in range(count):
            durs += struct.unpack(">I", media[q:q + 4])[0]
            q += step
        if first is None:
            first = t
        end = t + durs
    return first, end


def check_timeline(url):
    base = url.rsplit("/", 1)[0] + "/"
    tmpl, a = listed(ET.fromstring(fetch(url)))
    b = a
    for _ in range(200):
        time.sleep(0.05)
        tmpl, b = listed(ET.fromstring(fetch(url)))
        if b[0][0] != a[0][0]:
            break
    else:
        fail("the manifest did not move on: %s" % a)
    if b[0][0] < a[0][0]:
        fail("start number went back: %s then %s" % (a, b))
    # A refreshing player keeps its place by number: a segment listed in
    # both manifests starts at the same time with the same duration, and
    # the first new one starts where the last old one ended.
    old = {n: (t, d) for n, t, d in a}
    for n, t, d in b:
        if n in old and old[n] != (t, d):
            fail("segment %d at %s, before at %s" % (n, (t, d), old[n]))
        if n == a[-1][0] + 1 and t != a[-1][1] + a[-1][2]:
            fail("segment %d starts at %d, the one before ended at %d" % (n, t, a[-1][1] + a[-1][2]))
    # Each listed segment's own decode times are its entry's. The oldest
    # may leave while this runs.
    checked = 0
    for n, t, d in b:
        try:
            media = fetch(base + tmpl.get("media").replace("$Number$", str(n)))
        except urllib.error.HTTPError as e:
            # Gone only if a fresh manifest no longer lists it (a slow
            # machine may see more than the oldest leave).
            if e.code == 404 and n not in [m for m, _, _ in listed(ET.fromstring(fetch(url)))[1]]:
                continue
            raise
        first, end = span(media)
        if first != t or end - first != d:
            fail("segment %d spans %d+%d, its entry %d+%d" % (n, first, end - first, t, d))
        checked += 1
    if checked == 0:
        fail("no listed segment could be read: %s" % b)
    print("OK", a[0][0], b[0][0], checked)


if __name__ == "__main__":
    if sys.argv[1] == "mpd":
        check_mpd(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "timeline":
        check_timeline(sys.argv[2])
    else:
        check_boxes(sys.argv[2], sys.argv[3])
