"""The extended channel picture record of 6179/6180: a 3432-byte fixed part with
a versioned head, five lists of 32-bit numbers behind it; the API record of
77140 bytes holds the lists in place (-1 marks an empty entry)."""

import struct

from .fields import (Bytes, U16, U32, RectF, Nested, RefusedField, decode_fields, encode_fields, be32,
                     le32, put_be32, put_le32, versioned_total, put_versioned)

FIXED = 3432
API = 77140

TRIGGER = [Bytes(0, 0, 3), U16(4, 4)]
AREA = [Bytes(0, 0, 1), RectF(4, 4), Bytes(12, 20, 1), Bytes(13, 21, 1), Bytes(20, 28, 1), Bytes(21, 29, 1),
        Bytes(28, 36, 1), Bytes(29, 37, 1)]
LIST_BLOCK = [U32(0, 0), U32(4, 4), U32(8, 8, set=False), Bytes(16, 16524, 224)]
LIST_BLOCK3 = [U32(0, 0), U16(4, 4), U16(6, 6), U16(8, 8), U16(10, 10), U32(12, 12), U32(16, 16, set=False),
               Bytes(24, 16532, 224)]


class Cells:
    """64 rows of 96 cells: one bit per cell on the wire, one byte per cell in the API."""
    get = True
    set = True

    def decode(self, wire, api):
        for r in range(64):
            for j in range(96):
                api[96 * r + j] = (wire[12 * r + j // 8] >> (j % 8)) & 1

    def encode(self, api, wire):
        for r in range(64):
            for j in range(96):
                if api[96 * r + j] & 1:
                    wire[12 * r + j // 8] |= 1 << (j % 8)


GRID = [Cells(), Bytes(768, 6144, 1), Bytes(772, 6148, 1), Nested(776, 6152, TRIGGER, 2, 8, 8),
        Nested(792, 6168, AREA, 24, 44, 52), Bytes(1908, 7476, 1), Bytes(1909, 7477, 1), Bytes(1910, 7478, 1),
        U32(1912, 7480), U32(1916, 7484, set=False), Bytes(1924, 24000, 224), U32(2148, 24224, set=False)]

FIXED_FIELDS = [Bytes(4, 4, 32), U32(36, 36), U32(104, 104), U16(108, 108), U16(110, 110), U32(112, 112)] + \
    [U16(116 + 2 * i, 116 + 2 * i) for i in range(16)] + \
    [U32(148, 148), U16(152, 152), U16(154, 154), Bytes(156, 156, 6),
     Nested(164, 164, LIST_BLOCK), Nested(468, 16976, LIST_BLOCK), Nested(772, 33788, GRID),
     Nested(2992, 60192, LIST_BLOCK3), Bytes(3304, 77012, 3)]

# (wire count offset, API list offset, capacity)
LISTS = [(176, 176, 4128), (480, 16988, 4128), (2692, 41276, 4128), (2924, 58016, 512), (3012, 60212, 4128)]
EXTENDED_ONLY = 41266


def empty_api():
    api = bytearray(API)
    put_le32(api, 0, API)
    for (_, a, cap) in LISTS:
        api[a:a + 4 * cap] = b'\xff' * (4 * cap)
    return api


def decode(wire):
    total = versioned_total(wire)
    if wire[2] != 0:
        raise ValueError(6)
    counts = [be32(wire, w) for (w, _, _) in LISTS]
    if any(c > cap for c, (_, _, cap) in zip(counts, LISTS)):
        raise ValueError(6)
    if total != FIXED + 4 * sum(counts) or total != len(wire):
        raise ValueError(6)
    api = empty_api()
    decode_fields(FIXED_FIELDS, wire, api)
    pos = FIXED
    for c, (_, a, _) in zip(counts, LISTS):
        for k in range(c):
            struct.pack_into('<i', api, a + 4 * k, struct.unpack_from('>i', wire, pos + 4 * k)[0])
        pos += 4 * c
    return api


def listed(api, i):
    _, a, cap = LISTS[i]
    return [v for v in struct.unpack_from('<%di' % cap, api, a) if v != -1]


def leading(api, i):
    """The entries before a list's first -1."""
    out = []
    for v in struct.unpack_from('<%di' % LISTS[i][2], api, LISTS[i][1]):
        if v == -1:
            break
        out.append(v)
    return out


def encode(api):
    """Each count is the number of entries that are not -1; the entries before
    the first -1 are written, and the next list starts after count entries."""
    if le32(api, 0) != API:
        raise ValueError(17)
    lists = [listed(api, i) for i in range(5)]
    total = FIXED + 4 * sum(len(l) for l in lists)
    wire = bytearray(total)
    put_versioned(wire, total, 0)
    encode_fields(FIXED_FIELDS, api, wire)
    pos = FIXED
    for i, (l, (w, _, _)) in enumerate(zip(lists, LISTS)):
        put_be32(wire, w, len(l))
        for k, v in enumerate(leading(api, i)):
            struct.pack_into('>i', wire, pos + 4 * k, v)
        pos += 4 * len(l)
    return wire


def random_wire(rng, counts):
    wire = bytearray(rng.randbytes(FIXED + 4 * sum(counts)))
    put_versioned(wire, len(wire), 0)
    for c, (w, _, _) in zip(counts, LISTS):
        put_be32(wire, w, c)
    # Area rectangles a caller could send back: width and height within 65.535.
    for k in range(24):
        for i in (2, 3):
            struct.pack_into('>H', wire, 772 + 792 + 44 * k + 4 + 2 * i, rng.randrange(0, 65536))
    return wire


def random_api(rng, counts):
    """A packed caller's record: each list's numbers first, -1 after them."""
    api = decode(random_wire(rng, counts))
    for k in range(24):
        base = 33788 + 6168 + 52 * k + 4
        for i in range(4):
            v = rng.randrange(0, 65536) / 1000.0 if i >= 2 else rng.uniform(0, 100)
            struct.pack_into('<f', api, base + 4 * i, v)
    # Cells are 0 or 1 already (decoded); capacities are not sent.
    return api


# ---- the moves to and from the 7752-byte record ----

# (7752 offset, extended offset, length)
HEAD_MOVES = [(4, 4, 32), (36, 36, 4), (40, 40, 64), (104, 104, 4), (108, 108, 2), (110, 110, 2),
              (7640, 112, 4), (7644, 116, 32), (7676, 148, 4), (7680, 152, 2), (7682, 154, 2), (7684, 156, 6),
              (7692, 77012, 3),
              (116, 168, 4), (216, 16688, 224),
              (444, 16980, 4), (544, 33500, 224)]
TAIL_MOVES = [(768, 33788, 6144), (6912, 39932, 1), (6913, 41264, 1), (6914, 41265, 1), (6916, 41268, 4),
              (7016, 57788, 224), (7304, 60192, 4), (7308, 60196, 2), (7310, 60198, 2), (7312, 60200, 2),
              (7314, 60202, 2), (7316, 60204, 4),
              # The schedule of list block 3 sits at its block offset 16532.
              (7416, 60192 + 16532, 224)]
# (flag array in the 7752 record, flags, list, number of flag 0)
FLAG_LISTS = [(120, 96, 0, 0), (448, 96, 1, 0), (6920, 96, 2, 0), (7240, 64, 3, 1), (7320, 96, 4, 0)]
CAPACITY_WORDS = [(172, 96), (16984, 96), (41272, 96), (58012, 64), (60208, 96)]


def expand(rec):
    ext = empty_api()
    for (o, n, ln) in HEAD_MOVES + TAIL_MOVES:
        ext[n:n + ln] = rec[o:o + ln]
    put_le32(ext, 164, rec[112])
    put_le32(ext, 16976, rec[440])
    for off, v in CAPACITY_WORDS:
        put_le32(ext, off, v)
    for (flags, n, li, base) in FLAG_LISTS:
        _, a, _ = LISTS[li]
        nums = [i + base for i in range(n) if (rec[flags + i] == 1 if li == 0 else rec[flags + i] != 0)]
        for k, v in enumerate(nums):
            struct.pack_into('<i', ext, a + 4 * k, v)
    return ext


def reduce(ext):
    """Returns the 7752-byte record, or raises ValueError(17) for an
    extended-only record."""
    if ext[EXTENDED_ONLY] != 0:
        raise ValueError(17)
    rec = bytearray(7752)
    put_le32(rec, 0, 7752)
    for (o, n, ln) in HEAD_MOVES + TAIL_MOVES:
        rec[o:o + ln] = ext[n:n + ln]
    rec[112] = le32(ext, 164) & 0xFF
    rec[440] = le32(ext, 16976) & 0xFF
    for (flags, n, li, base) in FLAG_LISTS:
        _, a, cap = LISTS[li]
        for v in struct.unpack_from('<%di' % cap, ext, a):
            if v == -1:
                break
            if 0 <= v - base < n:
                rec[flags + v - base] = 1
    return rec
