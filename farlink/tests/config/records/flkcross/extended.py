"""The extended channel picture record: a 3432-byte wire fixed part with a
versioned head and five lists of 32-bit numbers behind it, and the 77140-byte
API record; plus the two API-to-API moves to and from the 7752-byte record."""

import struct

from .kinds import (ApiOnly, Copy, Field, Flags, GetOnly, RecordError, RectF, Swap16, Swap32,
                    WireZero, be16, le32, put_be16, put_le32, rand_bytes)
from .picture import PICTURE_API

EXT_API = 77140
FIXED = 3432
EMPTY = 0xFFFFFFFF

# (wire count offset, API list offset, capacity), in wire order.
LISTS = ((176, 176, 4128), (480, 16988, 4128), (2692, 41276, 4128), (2924, 58016, 512),
         (3012, 60212, 4128))
EXT_ONLY = 41266


class ListCount(Field):
    """the wire count of a list: written on a set, read by the record on a get."""
    kind = "list-count"
    carried = False

    def __init__(self, name, woff):
        super().__init__(name, woff, 4, 0, 0)

    def get(self, w, a):
        pass

    def put(self, a, w):
        pass  # the record writes the counts

    def rand_wire(self, rng, w):
        pass

    def rand_api(self, rng, a):
        pass


def _list_block(tag, w, a):
    return [Swap32(tag + "_0", w, a, 2), GetOnly(tag + "_cap", w + 8, a + 8),
            ListCount(tag + "_count", w + 12), Copy(tag + "_sched", w + 16, a + 16524, 224),
            WireZero(tag + "_wtail", w + 240, 64), ApiOnly(tag + "_atail", a + 16748, 64)]


def _trigger(tag, w, a):
    return [Copy(tag + "_0", w, a, 3), Swap16(tag + "_4", w + 4, a + 4)]


def _area(i, w0, a0):
    w, a = w0 + 792 + 44 * i, a0 + 6168 + 52 * i
    return [Copy("area%d_0" % i, w, a, 1), RectF("area%d_rect" % i, w + 4, a + 4)] + \
        [Copy("area%d_%d" % (i, x), w + x, a + x + 8, 1) for x in (12, 13, 20, 21, 28, 29)]


def _grid(w, a):
    f = [Flags("grid", w, a, 64 * 96), Copy("grid_flag", w + 768, a + 6144, 1),
         Copy("grid_mode", w + 772, a + 6148, 1)]
    f += _trigger("trig1", w + 776, a + 6152) + _trigger("trig2", w + 784, a + 6160)
    for i in range(24):
        f += _area(i, w, a)
    f += [Copy("grid_7476", w + 1908, a + 7476, 3), Swap32("grid_7480", w + 1912, a + 7480),
          GetOnly("list3_cap", w + 1916, a + 7484), ListCount("list3_count", w + 1920),
          Copy("grid_sched", w + 1924, a + 24000, 224),
          GetOnly("list4_cap", w + 2148, a + 24224), ListCount("list4_count", w + 2152)]
    return f


def _block3(w, a):
    return [Swap32("b3_0", w, a), Swap16("b3_4", w + 4, a + 4, 4), Swap32("b3_12", w + 12, a + 12),
            GetOnly("list5_cap", w + 16, a + 16), ListCount("list5_count", w + 20),
            Copy("b3_sched", w + 24, a + 16532, 224)]


FIELDS = [
    Copy("name", 4, 4, 32), Swap32("v36", 36, 36), ApiOnly("b40", 40, 64),
    Swap32("v104", 104, 104), Swap16("v108", 108, 108, 2), Swap32("v112", 112, 112),
    Swap16("v116", 116, 116, 16), Swap32("v148", 148, 148), Swap16("v152", 152, 152, 2),
    Copy("b156", 156, 156, 6),
] + _list_block("block1", 164, 164) + _list_block("block2", 468, 16976) + _grid(772, 33788) + \
    _block3(2992, 60192) + [Copy("b77012", 3304, 77012, 3)]


def _counts(w):
    return [struct.unpack_from(">I", w, c)[0] for c, _, _ in LISTS]


def decode(wire, record_version=0):
    """device reply -> 77140-byte API record."""
    if len(wire) < FIXED:
        raise RecordError(6)
    total = be16(wire, 0) + wire[3] * 0xFFFF
    if wire[2] != 0 or total != len(wire):
        raise RecordError(6)
    counts = _counts(wire)
    for n, (_, _, cap) in zip(counts, LISTS):
        if n > cap:
            raise RecordError(6)
    if total - 4 * sum(counts) != FIXED:
        raise RecordError(6)
    a = bytearray(EXT_API)
    put_le32(a, 0, EXT_API)
    for _, off, cap in LISTS:
        a[off:off + 4 * cap] = b"\xff" * (4 * cap)
    for f in FIELDS:
        f.get(wire, a)
    pos = FIXED
    for n, (_, off, _) in zip(counts, LISTS):
        for i in range(n):
            a[off + 4 * i:off + 4 * i + 4] = wire[pos + 4 * i:pos + 4 * i + 4][::-1]
        pos += 4 * n
    return bytes(a)


def encode(api, record_version=0):
    """77140-byte API record -> device body."""
    if le32(api, 0) != EXT_API:
        raise RecordError(17)
    lists = []
    for _, off, cap in LISTS:
        vals = [le32(api, off + 4 * i) for i in range(cap)]
        packed = []
        for v in vals:
            if v == EMPTY:
                break
            packed.append(v)
        lists.append((sum(1 for v in vals if v != EMPTY), packed))
    total = FIXED + 4 * sum(n for n, _ in lists)
    w = bytearray(total)
    w[2] = record_version
    for f in FIELDS:
        f.put(api, w)
    pos = FIXED
    for (n, packed), (coff, _, _) in zip(lists, LISTS):
        struct.pack_into(">I", w, coff, n)
        for i, v in enumerate(packed):
            struct.pack_into(">I", w, pos + 4 * i, v)
        pos += 4 * n
    put_be16(w, 0, total % 0xFFFF)
    w[3] = total // 0xFFFF
    return bytes(w)


def random_api(rng, counts):
    a = bytearray(rand_bytes(rng, EXT_API))
    for f in FIELDS:
        f.rand_api(rng, a)
    put_le32(a, 0, EXT_API)
    for n, (_, off, cap) in zip(counts, LISTS):
        for i in range(cap):
            v = rng.getrandbits(31) if i < n else EMPTY
            struct.pack_into("<I", a, off + 4 * i, v)
    return bytes(a)


def random_wire(rng, counts):
    total = FIXED + 4 * sum(counts)
    w = bytearray(rand_bytes(rng, total))
    for f in FIELDS:
        f.rand_wire(rng, w)
    w[2] = 0
    put_be16(w, 0, total % 0xFFFF)
    w[3] = total // 0xFFFF
    for n, (coff, _, _) in zip(counts, LISTS):
        struct.pack_into(">I", w, coff, n)
    return bytes(w)


# Moves between the 7752-byte record (left) and the extended record (right).
MOVES = [(4, 4, 32), (36, 36, 4), (40, 40, 64), (104, 104, 4), (108, 108, 2), (110, 110, 2),
         (7640, 112, 4), (7644, 116, 32), (7676, 148, 4), (7680, 152, 2), (7682, 154, 2),
         (7684, 156, 6), (7692, 77012, 3),
         (116, 168, 4), (216, 16688, 224),
         (444, 16980, 4), (544, 33500, 224),
         (768, 33788, 6144), (6912, 39932, 1), (6913, 41264, 1), (6914, 41265, 1),
         (6916, 41268, 4), (7016, 57788, 224),
         (7304, 60192, 4), (7308, 60196, 2), (7310, 60198, 2), (7312, 60200, 2),
         (7314, 60202, 2), (7316, 60204, 4),
         # The list block 3 schedule lies behind list 5, at block offset 16532.
         (7416, 60192 + 16532, 224)]
WIDENED = [(112, 164), (440, 16976)]
CAPACITIES = [(172, 96), (16984, 96), (41272, 96), (58012, 64), (60208, 96)]
# (7752 flag array, list offset, capacity, first number, flag count, test)
FLAG_LISTS = [(120, 176, 4128, 0, 96, "one"), (448, 16988, 4128, 0, 96, "nonzero"),
              (6920, 41276, 4128, 0, 96, "nonzero"), (7240, 58016, 512, 1, 64, "nonzero"),
              (7320, 60212, 4128, 0, 96, "nonzero")]


def expand(rec):
    if le32(rec, 0) != PICTURE_API:
        raise RecordError(17)
    e = bytearray(EXT_API)
    put_le32(e, 0, EXT_API)
    for l, r, n in MOVES:
        e[r:r + n] = rec[l:l + n]
    for l, r in WIDENED:
        put_le32(e, r, rec[l])
    for off, v in CAPACITIES:
        put_le32(e, off, v)
    for src, off, cap, base, nflags, test in FLAG_LISTS:
        e[off:off + 4 * cap] = b"\xff" * (4 * cap)
        k = 0
        for i in range(nflags):
            b = rec[src + i]
            if (b == 1) if test == "one" else (b != 0):
                put_le32(e, off + 4 * k, i + base)
                k += 1
    return bytes(e)


def reduce(ext):
    if le32(ext, 0) != EXT_API:
        raise RecordError(17)
    if ext[EXT_ONLY] != 0:
        raise RecordError(17)
    p = bytearray(PICTURE_API)
    put_le32(p, 0, PICTURE_API)
    for l, r, n in MOVES:
        p[l:l + n] = ext[r:r + n]
    for l, r in WIDENED:
        p[l] = ext[r]
    for dst, off, cap, base, nflags, _ in FLAG_LISTS:
        for i in range(cap):
            v = struct.unpack_from("<i", ext, off + 4 * i)[0]
            if v == -1:
                break
            if base <= v < base + nflags:
                p[dst + v - base] = 1
    return bytes(p)
