#!/usr/bin/env python3
"""Runs the two record descriptions (flkrecords and flkcross) on the same random
images and names every field on which they disagree.

usage: compare_descriptions.py [SEED] [ROUNDS]

Each disagreement is printed as: record, direction, the field of flkcross that
holds the differing bytes (or "outside any field"), the first offset, and the
two values. The exit status is 1 when there is any.
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from flkcross import compression as xc, extended as xe, picture as xp  # noqa: E402
from flkcross.kinds import RecordError  # noqa: E402
from flkrecords import compress204 as o36, extended as oe, picture as op  # noqa: E402
from flkrecords.fields import RefusedField  # noqa: E402

problems = []


def run(fn, *args):
    """Result bytes, or ("error", code)."""
    try:
        r = fn(*args)
    except RecordError as e:
        return ("error", e.code)
    except RefusedField:
        return ("error", 17)
    except ValueError as e:
        return ("error", e.args[0])
    return r


def is_error(r):
    return isinstance(r, tuple) and len(r) == 2 and r[0] == "error"


def owner(fields, off, api_side):
    for f in fields:
        lo, n = (f.aoff, f.alen) if api_side else (f.woff, f.wlen)
        if lo <= off < lo + n:
            return f.name
    return "outside any field"


def compare(record, direction, mine, theirs, fields=(), api_side=True):
    if is_error(mine) or is_error(theirs):
        if mine != theirs:
            problems.append((record, direction, "result", 0, mine if is_error(mine) else "converted",
                             theirs if is_error(theirs) else "converted"))
        return
    mine, theirs = bytes(mine), bytes(theirs)
    if len(mine) != len(theirs):
        problems.append((record, direction, "length", 0, len(mine), len(theirs)))
        return
    seen = set()
    for off in range(len(mine)):
        if mine[off] != theirs[off]:
            name = owner(fields, off, api_side)
            if (name, direction) in seen:
                continue
            seen.add((name, direction))
            problems.append((record, direction, name, off, mine[off], theirs[off]))


def picture(rng, rounds):
    P = xp.PICTURE
    for _ in range(rounds):
        for w in (P.random_wire(rng), bytes(op.pic_random_wire(rng))):
            compare("picture", "get", run(P.decode, w), run(op.pic_decode, bytearray(w)), P.fields)
        for a in (P.random_api(rng), bytes(op.pic_random_api(rng))):
            mine, theirs = run(P.encode, a), run(op.pic_encode, bytearray(a))
            if is_error(mine) or is_error(theirs):
                compare("picture", "set", mine, theirs)
                continue
            compare("picture", "set", mine[0], theirs[0], P.fields, api_side=False)
            compare("picture", "set written back", mine[1], theirs[1], P.fields)
        for size in (868, 892):
            old = bytearray(rng.randbytes(size))
            struct.pack_into("<I", old, 0, size)
            compare("picture %d" % size, "get road", run(xp.older_to_picture, bytes(old)),
                    run(op.old_pic_to_new, old))
            new = P.random_api(rng)
            compare("picture %d" % size, "set road", run(xp.picture_to_older, new, size),
                    run(op.new_pic_to_old, bytearray(new), size))


def compression(rng, rounds):
    C = xc.COMPRESSION_REC
    for _ in range(rounds):
        for w in (C.random_wire(rng), bytes(op.comp_random_wire(rng))):
            compare("compression", "get", run(C.decode, w), run(op.comp_decode, bytearray(w)), C.fields)
        for a in (C.random_api(rng), bytes(op.comp_random_api(rng))):
            mine, theirs = run(C.encode, a), run(op.comp_encode, bytearray(a))
            if is_error(mine) or is_error(theirs):
                compare("compression", "set", mine, theirs)
                continue
            compare("compression", "set", mine[0], theirs[0], C.fields, api_side=False)
        for size in (28, 36):
            first = bytearray(rng.randbytes(size))
            struct.pack_into("<I", first, 0, size)
            ev = bytearray(rng.randbytes(28))
            struct.pack_into("<I", ev, 0, 28)
            compare("compression from %d" % size, "get road", run(xc.older_to_compression, bytes(first), bytes(ev)),
                    run(op.comp_from_older, first, ev))
            compare("compression from %d" % size, "get road, no 132",
                    run(xc.older_to_compression, bytes(first), None), run(op.comp_from_older, first, bytearray(28)))
            new = C.random_api(rng)
            m, t = run(xc.compression_to_older, new, size), run(op.comp_to_older, bytearray(new), size)
            if is_error(m) or is_error(t):
                compare("compression to %d" % size, "set road", m, t)
                continue
            compare("compression to %d" % size, "set road", m[0], t[0])
            compare("compression to %d" % size, "set road, 132", m[1], t[1])
        old = bytearray(rng.randbytes(28))
        struct.pack_into("<I", old, 0, 28)
        compare("204 from 106", "get road", run(xc.widen_106_to_204, bytes(old)), run(op.widen_106_to_204, old))
        rec = bytearray(rng.randbytes(36))
        struct.pack_into("<I", rec, 0, 36)
        for off in (12, 28):
            struct.pack_into("<I", rec, off, rng.choice([rng.randrange(0, 14), 14, rng.getrandbits(32)]))
        compare("204 to 106", "set road", run(xc.narrow_204_to_106, bytes(rec)), run(op.narrow_204_to_106, rec))


def own(result):
    """A (error, image) result of the descriptions that return one, as run() gives it."""
    e, image = result
    return ("error", e) if e else image


def compression36(rng, rounds):
    """The 36-byte record of 204/205 (4123), both ways, and its refusals."""
    R = xc.COMPRESSION_36
    for _ in range(rounds * 4):
        for w in (R.random_wire(rng), bytes(o36.random_wire(rng))):
            compare("204/205", "get", run(R.decode, w), own(o36.decode(bytearray(w))), R.fields)
        for a in (R.random_api(rng), bytes(o36.random_api(rng))):
            mine, theirs = run(R.encode, a), own(o36.encode(bytearray(a)))
            compare("204/205", "set", mine if is_error(mine) else mine[0], theirs, R.fields, api_side=False)
    w = bytearray(o36.random_wire(rng))
    struct.pack_into(">I", w, 0, 35)
    compare("204/205", "get, head 35", run(R.decode, bytes(w)), own(o36.decode(w)))
    a = bytearray(o36.random_api(rng))
    struct.pack_into("<I", a, 0, 37)
    mine = run(R.encode, bytes(a))
    compare("204/205", "set, size 37", mine if is_error(mine) else mine[0], own(o36.encode(a)))


def extended(rng, rounds):
    F = xe.FIELDS
    shapes = [[0] * 5, [1, 2, 3, 4, 5]] + [[rng.randrange(0, 40) for _ in range(5)] for _ in range(rounds)]
    for counts in shapes:
        for w in (xe.random_wire(rng, counts), bytes(oe.random_wire(rng, counts))):
            compare("extended", "get", run(xe.decode, w), run(oe.decode, bytearray(w)), F)
        a = bytearray(xe.random_api(rng, counts))
        # A caller's list with a hole: counted without the -1, sent up to it.
        struct.pack_into("<i", a, 16988 + 4, -1)
        for a in (bytes(a), bytes(oe.random_api(rng, counts))):
            m, t = run(xe.encode, a), run(oe.encode, bytearray(a))
            compare("extended", "set", m, t, F, api_side=False)
        rec = bytearray(xp.PICTURE.random_api(rng))
        for off in (120, 448, 6920, 7240, 7320):
            for k in range(0, 64, 5):
                rec[off + k] = rng.choice([0, 1, 2])
        compare("extended from 7752", "expand", run(xe.expand, bytes(rec)), run(oe.expand, rec))
        ext = bytearray(xe.random_api(rng, [rng.randrange(0, 30) for _ in range(5)]))
        ext[xe.EXT_ONLY] = rng.choice([0, 0, 1])
        struct.pack_into("<i", ext, 176, 200)
        struct.pack_into("<i", ext, 58016, 0)
        compare("extended to 7752", "reduce", run(xe.reduce, bytes(ext)), run(oe.reduce, ext))


def errors(rng):
    """Refusals: both descriptions refuse the same images with the same error."""
    P, C = xp.PICTURE, xc.COMPRESSION_REC
    w = bytearray(P.random_wire(rng))
    struct.pack_into(">I", w, 0, 1960)
    compare("picture", "get, head 1960", run(P.decode, bytes(w)), run(op.pic_decode, w))
    a = bytearray(P.random_api(rng))
    struct.pack_into("<I", a, 0, 7751)
    compare("picture", "set, size 7751", run(P.encode, bytes(a)), run(op.pic_encode, a))
    w = bytearray(C.random_wire(rng))
    struct.pack_into(">I", w, 0, 115)
    compare("compression", "get, head 115", run(C.decode, bytes(w)), run(op.comp_decode, w))
    a = bytearray(C.random_api(rng))
    struct.pack_into("<I", a, 0, 0)
    compare("compression", "set, size 0", run(C.encode, bytes(a)), run(op.comp_encode, a))
    for size in (868, 892):
        old = bytearray(rng.randbytes(size))
        struct.pack_into("<I", old, 0, 7752)
        compare("picture %d" % size, "get road, wrong size word", run(xp.older_to_picture, bytes(old)),
                run(op.old_pic_to_new, old))
    a = bytearray(P.random_api(rng))
    struct.pack_into("<I", a, 0, 892)
    compare("picture 892", "set road, wrong size word", run(xp.picture_to_older, bytes(a), 892),
            run(op.new_pic_to_old, a, 892))
    a = bytearray(C.random_api(rng))
    struct.pack_into("<I", a, 0, 28)
    compare("compression to 36", "set road, wrong size word", run(xc.compression_to_older, bytes(a), 36),
            run(op.comp_to_older, a, 36))
    for size in (28, 36):
        first = bytearray(rng.randbytes(size))
        struct.pack_into("<I", first, 0, 116)
        compare("compression from %d" % size, "get road, wrong size word",
                run(xc.older_to_compression, bytes(first), None), run(op.comp_from_older, first, bytearray(28)))
    old = bytearray(rng.randbytes(28))
    struct.pack_into("<I", old, 0, 36)
    compare("204 from 106", "get road, wrong size word", run(xc.widen_106_to_204, bytes(old)),
            run(op.widen_106_to_204, old))
    good = xe.random_wire(rng, [2, 0, 1, 0, 3])
    bad = []
    w = bytearray(good)
    w[2] = 1
    bad.append(("version byte 1", w))
    w = bytearray(good) + b"\0\0\0\0"
    bad.append(("reply longer than its head", w))
    w = bytearray(good)
    struct.pack_into(">I", w, 176, 3)
    bad.append(("counts beyond the total", w))
    w = bytearray(xe.random_wire(rng, [0, 0, 0, 0, 0])) + bytearray(4 * 513)
    struct.pack_into(">H", w, 0, len(w))
    struct.pack_into(">I", w, 2924, 513)
    bad.append(("list 4 above its capacity", w))
    for what, w in bad:
        compare("extended", "get, " + what, run(xe.decode, bytes(w)), run(oe.decode, w))
    a = bytearray(xe.random_api(rng, [1, 1, 1, 1, 1]))
    struct.pack_into("<I", a, 0, 77139)
    compare("extended", "set, size 77139", run(xe.encode, bytes(a)), run(oe.encode, a))


def examples():
    """The worked examples of the records' descriptions, on the second description."""
    from flkcross.kinds import f32, float_to_net_short, put_le16
    for x, want in ((0.1236, 124), (1.0, 1000), (0.0004, 0), (0.1235, 123), (0.0005, 1), (0.00049, 0)):
        if float_to_net_short(f32(x)) != want:
            problems.append(("thousandths", "example", "FloatToNetShort", 0, float_to_net_short(f32(x)), want))
    P = xp.PICTURE
    a = bytearray(P.random_api(random.Random(1)))
    for off, rect in ((7308, (700, 10, 10, 5)), (7644, (800, 570, 30, 10))):
        for k, v in enumerate(rect):
            put_le16(a, off + 2 * k, v)
    w, after = P.encode(bytes(a))
    got = [struct.unpack_from("<4H", after, o) for o in (7308, 7644)]
    if got != [(700, 10, 4, 5), (704, 570, 0, 6)]:
        problems.append(("picture", "example", "rectangle bounds", 7308, got, "x 700 w 4; x 704 w 0 h 6"))
    C = xc.COMPRESSION_REC
    w = bytearray(C.random_wire(random.Random(2)))
    w[4], w[60] = 3, 0x81
    a = C.decode(bytes(w))
    back = C.encode(a)[0]
    if (a[4], back[4], a[60], back[60]) != (1, 3, 0x80, 0x81):
        problems.append(("compression", "example", "mode bytes", 4, (a[4], back[4], a[60], back[60]), (1, 3, 0x80, 0x81)))
    ext = xe.decode(xe.random_wire(random.Random(3), [0] * 5))
    if any(struct.unpack_from("<I", ext, off)[0] != 0xFFFFFFFF for _, off, _ in xe.LISTS):
        problems.append(("extended", "example", "empty lists", 0, "not -1", -1))
    big = xe.encode(xe.random_api(random.Random(4), [4000, 4000, 4000, 0, 4000]))
    if (len(big), struct.unpack_from(">H", big, 0)[0], big[3]) != (67432, 1897, 1):
        problems.append(("extended", "example", "total above 65535", 0, (len(big), big[0:4].hex()), (67432, 1897, 1)))
    rec = bytearray(P.random_api(random.Random(5)))
    rec[120:216] = bytes(96)
    for i in (0, 5, 95):
        rec[120 + i] = 1
    rec[7240:7304] = bytes(64)
    rec[7240] = 1
    e = xe.expand(bytes(rec))
    if struct.unpack_from("<4i", e, 176) != (0, 5, 95, -1) or struct.unpack_from("<2i", e, 58016) != (1, -1):
        problems.append(("extended", "example", "expanded lists", 176, struct.unpack_from("<4i", e, 176), (0, 5, 95, -1)))


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 87
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rng = random.Random(seed)
    picture(rng, rounds)
    compression(rng, rounds)
    compression36(rng, rounds)
    extended(rng, rounds)
    errors(rng)
    examples()
    for p in problems:
        print("%s, %s: %s at %s: flkcross %r, flkrecords %r" % p)
    print("%d disagreement(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
