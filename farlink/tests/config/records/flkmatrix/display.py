"""Display mode codes, the display configuration forms and the scene parts."""

import struct

from . import fields as F

# (code, index list for index -> code); the indexes 0..38 not listed take 0x0501683C.
INDEX_TO_CODE = {0: 0, 1: 0x03212C3C, 2: 0x03212C4B, 4: 0x0401804B, 9: 0x0642581E}
for _c, _ix in ((0x0401803C, (3, 10, 22)), (0x0502003C, (5, 11, 23)), (0x17821C3C, (7, 15, 27, 38)),
                (0x07821C1E, (8, 18, 30)), (0x0501E03C, (12, 24, 34)), (0x05016832, (14, 26)),
                (0x17821C32, (16, 28)), (0x07821C19, (17, 29)), (0x07821C32, (19, 31)), (0x07821C3C, (20, 32)),
                (0x0642583C, (21, 33)), (0x07821C18, (35, 36))):
    for _i in _ix:
        INDEX_TO_CODE[_i] = _c

# code -> (kind 1, kind 2, kind 3, kind 4), None where the column has a dash
CODE_TO_INDEX = {
    0: (0, None, None, None),
    0x03212C3C: (1, None, None, None),
    0x03212C4B: (2, None, None, None),
    0x0401803C: (3, 10, 22, None),
    0x0401804B: (4, None, None, None),
    0x0502003C: (5, 11, 23, None),
    0x0501683C: (6, 13, 25, 37),
    0x17821C3C: (7, 15, 27, 38),
    0x07821C1E: (8, 18, 30, None),
    0x0642581E: (9, None, None, None),
    0x0501E03C: (34, 12, 24, None),
    0x05016832: (None, 14, 26, None),
    0x17821C32: (None, 16, 28, None),
    0x07821C19: (None, 17, 29, None),
    0x07821C32: (None, 19, 31, None),
    0x07821C3C: (None, 20, 32, None),
    0x0642583C: (None, 21, 33, None),
    0x07821C18: (None, 35, 36, None),
}


def index_to_code(i):
    if i >= 39:
        return None
    return INDEX_TO_CODE.get(i, 0x0501683C)


def code_to_index(code, kind):
    """The index, 'keep' for a kind that converts nothing, or None (failure)."""
    if kind < 1 or kind > 4:
        return 'keep'
    col = CODE_TO_INDEX.get(code)
    return None if col is None else col[kind - 1]


# ---- display forms ----

def d48_decode(w):
    a = bytearray(48)
    struct.pack_into('<I', a, 0, 48)
    for o in (4, 5, 6, 7, 28, 29):
        a[o] = w[o]
    a[47], a[46] = w[46], w[47]
    struct.pack_into('<I', a, 8, struct.unpack_from('>I', w, 8)[0])
    a[12:28] = w[12:28]
    if w[47] in (0, 1):
        a[30:46] = w[30:46]
    return bytes(a)


def d48_encode(a):
    if struct.unpack_from('<I', a, 0)[0] != 48:
        return None
    w = bytearray(48)
    struct.pack_into('>I', w, 0, 48)
    for o in (4, 5, 6, 7, 28, 29):
        w[o] = a[o]
    w[46], w[47] = a[47], a[46]
    struct.pack_into('>I', w, 8, struct.unpack_from('<I', a, 8)[0])
    w[12:28] = a[12:28]
    if a[46] in (0, 1):
        w[30:46] = a[30:46]
    return bytes(w)


def v40_from_inter(i):
    v = bytearray(312)
    struct.pack_into('<I', v, 0, 312)
    v[4:8] = i[4:8]
    v[8:12] = i[8:12]
    v[12:28] = i[12:28]
    v[28:30] = i[28:30]
    v[30], v[31] = i[47], i[46]
    if i[46] == 0:
        v[32:48] = i[30:46]
    return bytes(v)


def inter_from_v40(v):
    i = bytearray(48)
    struct.pack_into('<I', i, 0, 48)
    i[4:8] = v[4:8]
    i[8:12] = v[8:12]
    i[12:28] = v[12:28]
    i[28:30] = v[28:30]
    i[47], i[46] = v[30], v[31]
    if v[31] == 0:
        i[30:46] = v[32:48]
    return bytes(i)


def v40ex_decode(w):
    if struct.unpack_from('>I', w, 0)[0] != 212:
        return None
    v = bytearray(312)
    struct.pack_into('<I', v, 0, 312)
    for o in (4, 5, 6, 7, 28, 29, 30, 31):
        v[o] = w[o]
    v[12:28] = w[12:28]
    struct.pack_into('<I', v, 8, struct.unpack_from('>I', w, 8)[0])
    if w[31] == 0:
        v[32:48] = w[32:48]
        v[48:52] = w[48:52]
    return bytes(v)


def v40ex_encode(v):
    w = bytearray(212)
    struct.pack_into('>I', w, 0, 212)
    for o in (4, 5, 6, 7, 28, 29, 30, 31):
        w[o] = v[o]
    w[12:28] = v[12:28]
    struct.pack_into('>I', w, 8, struct.unpack_from('<I', v, 8)[0])
    if v[31] == 0:
        w[32:48] = v[32:48]
        w[48:52] = v[48:52]
    return bytes(w)


def v41_from_v40(v):
    """The V41 record, or None when the mode index has no code."""
    o = bytearray(296)
    struct.pack_into('<I', o, 0, 296)
    o[4], o[5], o[7] = v[4], v[5], v[7]
    o[52:56] = v[28:32]
    count = struct.unpack_from('<I', v, 8)[0]
    struct.pack_into('<I', o, 12, count)
    for k in range(4):
        o[16 + 4 * k:20 + 4 * k] = v[12 + 4 * k:16 + 4 * k]
    if v[31] == 0:
        o[56:72] = v[32:48]
        n = min(count, 36)
        o[92:92 + n] = bytes([v[48]]) * n
    code = index_to_code(v[6])
    if code is None:
        return None
    struct.pack_into('<I', o, 8, code)
    return bytes(o)


def v40_from_v41(s, kind):
    o = bytearray(312)
    struct.pack_into('<I', o, 0, 312)
    o[4], o[5], o[7] = s[4], s[5], s[7]
    for k in range(5):
        o[8 + 4 * k:12 + 4 * k] = s[12 + 4 * k:16 + 4 * k]
    o[28:32] = s[52:56]
    if s[55] == 0:
        o[32:48] = s[56:72]
        o[48:52] = s[92:96]
    ix = code_to_index(struct.unpack_from('<I', s, 8)[0], kind)
    if ix is None:
        return None
    if ix != 'keep':
        o[6] = ix
    return bytes(o)


def v41item(src, get):
    """Wire -> API (get) or API -> wire; None for a wrong wire length."""
    if get and struct.unpack_from('>I', src, 0)[0] != 296:
        return None
    o = bytearray(296)
    struct.pack_into('<I' if get else '>I', o, 0, 296)
    o[4], o[5], o[7] = src[4], src[5], src[7]
    o[16:56] = src[16:56]
    o[56:216] = src[56:216]
    o[220:296] = src[220:296]
    for off in (8, 12, 216):
        v = struct.unpack_from('>I' if get else '<I', src, off)[0]
        struct.pack_into('<I' if get else '>I', o, off, v)
    if src[55] == 0:
        for k in range(4):
            v = struct.unpack_from('>H' if get else '<H', src, 128 + 2 * k)[0]
            struct.pack_into('<H' if get else '>H', o, 128 + 2 * k, v)
    return bytes(o)


# ---- scene parts ----

HEAD = [('raw', 4, 4, 32), ('u8', 36, 36), ('r16', 37, 37), ('u8', 39, 39), ('u16', 40, 40), ('u16', 42, 42),
        ('r32', 44, 44), ('r32', 48, 48), ('r32', 52, 52)]

REC40 = [('raw', 4, 4, 4)] + [('u16', 8 + 2 * k, 8 + 2 * k) for k in range(6)] + [('raw', 20, 20, 20)]


def rec40(src, get):
    if struct.unpack_from('>I' if get else '<I', src, 0)[0] != 40:
        return bytes(40)
    o = bytearray(40)
    struct.pack_into('<I' if get else '>I', o, 0, 40)
    w, a = (bytearray(src), o) if get else (o, bytearray(src))
    F.run(REC40, w, a, get)
    return bytes(o)


def rec1232(src, get):
    if struct.unpack_from('>I' if get else '<I', src, 0)[0] != 1232:
        return bytes(1232)
    o = bytearray(src)
    struct.pack_into('<I' if get else '>I', o, 0, 1232)
    fmt_in, fmt_out = ('>', '<') if get else ('<', '>')
    struct.pack_into(fmt_out + 'I', o, 12, struct.unpack_from(fmt_in + 'I', src, 12)[0])
    for off in (1216, 1218):
        struct.pack_into(fmt_out + 'H', o, off, struct.unpack_from(fmt_in + 'H', src, off)[0])
    return bytes(o)


def wall(src, get):
    o = bytearray(2516)
    o[0:4] = src[0:4]
    for i in range(32):
        at = 4 + 40 * i
        o[at:at + 40] = rec40(src[at:at + 40], get)
    o[1284:2516] = rec1232(src[1284:2516], get)
    return bytes(o)


WIN_ONE = [('u8', 8, 8), ('r16', 9, 9), ('u8', 11, 11), ('ip1', 12, 12), ('u16', 36, 156), ('u8', 38, 158),
           ('raw', 39, 159, 4), ('u8', 43, 163), ('ip1', 44, 164), ('u16', 68, 308)] + \
    [('u8', 70 + k, 310 + k) for k in range(5)] + \
    [('raw', 75, 315, 4), ('u8', 79, 319), ('raw', 80, 320, 32), ('raw', 112, 352, 16)]
WIN_ENTRY = [('u8', 0, 0), ('u8', 1, 1), ('u8', 3, 3), ('u8', 4, 4), ('u8', 5, 5), ('u8', 7, 7), ('ip1', 8, 8),
             ('u16', 32, 152), ('u8', 34, 154), ('raw', 35, 155, 4), ('u8', 39, 159), ('ip1', 40, 160),
             ('u16', 64, 304)] + [('u8', 66 + k, 306 + k) for k in range(5)] + \
    [('raw', 71, 311, 4), ('u8', 75, 315), ('raw', 76, 316, 32), ('raw', 108, 348, 16)]
WIN_LIST = [('u16', 8, 8), ('r16', 10, 10)] + F.repeat(WIN_ENTRY, 16, 124, 364, 12, 12) + [('r32', 1996, 5836)]
WIN_ARMS = {1: WIN_ONE, 2: WIN_LIST}

TAIL = [('u8', 0, 0), ('u8', 1, 1), ('raw', 4, 4, 8), ('raw', 124, 124, 2), ('r16', 2, 2), ('raw', 16, 16, 36),
        ('raw', 52, 52, 36), ('raw', 88, 88, 36), ('raw', 126, 126, 5), ('u32', 12, 12)] + \
    [('u16', 132 + 2 * k, 132 + 2 * k) for k in range(4)]


def win(src, get):
    w = bytearray(src) if get else bytearray(2000)
    a = bytearray(5840) if get else bytearray(src)
    F.run([('raw', 0, 0, 6)], w, a, get)
    arm = WIN_ARMS.get(src[0])
    if arm:
        F.run(arm, w, a, get)
    return bytes(a if get else w)


def tail(src, get):
    w = bytearray(src) if get else bytearray(140)
    a = bytearray(140) if get else bytearray(src)
    F.run(TAIL, w, a, get)
    return bytes(a if get else w)
