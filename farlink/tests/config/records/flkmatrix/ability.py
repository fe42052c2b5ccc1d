"""The decoder, matrix and video platform ability records (device to host)."""

import struct

from . import display as P


def _be16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def _put16(b, o, v):
    struct.pack_into('<H', b, o, v)


def decoder512(r):
    a = bytearray(276)
    struct.pack_into('<I', a, 0, 276)
    a[4:8] = r[4:8]
    a[8:104] = r[8:104]
    a[104:108] = r[104:108]
    a[108:111] = r[108:111]
    a[111:124] = r[111:124]
    lo, hi = struct.unpack_from('>I', r, 124)[0], struct.unpack_from('>I', r, 128)[0]
    bits = lo | hi << 32
    for i in range(64):
        a[124 + i] = (bits >> i) & 1
    a[188:220] = r[132:164]
    a[220:252] = r[164:196]
    return bytes(a)


def decoder544(r):
    a = bytearray(1032)
    struct.pack_into('<I', a, 0, 1032)
    a[4], a[5] = r[4], r[5]
    a[6:8] = r[6:8]
    a[968:1032] = r[488:552]
    for e in range(6):
        s, d = 8 + 80 * e, 8 + 160 * e
        a[d:d + 5] = r[s:s + 5]
        for k in range(80):
            a[d + 5 + k] = (r[s + 5 + k // 8] >> (k % 8)) & 1
        for k in range(8):
            a[d + 85 + k] = (r[s + 15] >> k) & 1
        a[d + 93:d + 157] = r[s + 16:s + 80]
    return bytes(a)


def decoder624(src):
    """The 4032-byte record from the 1032-byte one, or None (a list overflows or an index has no code)."""
    o = bytearray(4032)
    struct.pack_into('<I', o, 0, 4032)
    o[4], o[5] = src[4], src[5]
    for e in range(6):
        s, d = 8 + 160 * e, 8 + 660 * e
        o[d:d + 5] = src[s:s + 5]
        lists = []
        for lo, hi, flag, extra in ((0, 8, 38, 0x0501E03C), (9, 20, 39, 0x07821C18), (21, 32, 40, 0x07821C18)):
            codes = []
            for k in range(lo, hi + 1):
                if src[s + 5 + k] == 1:
                    c = P.index_to_code(k + 1)
                    if c is None:
                        return None
                    codes.append(c)
            if src[s + flag] == 1:
                codes.append(extra)
            lists.append(codes)
        l4 = []
        if src[s + 41] == 1:
            l4.append(0x0501683C)
        if src[s + 42] == 1:
            l4.append(0x17821C3C)
        lists.append(l4)
        for at, codes in zip((8, 136, 264, 392), lists):
            if len(codes) > 32:
                return None
            for j, c in enumerate(codes):
                struct.pack_into('<I', o, d + at + 4 * j, c)
        o[d + 520:d + 524] = src[s + 85:s + 89]
        o[d + 524:d + 528] = src[s + 89:s + 93]
        for k in range(8):
            o[d + 528 + 12 * k:d + 536 + 12 * k] = src[s + 93 + 8 * k:s + 101 + 8 * k]
    return bytes(o)


def decoder608(r):
    """(error, record): error 6 when the first word is not 1184."""
    if struct.unpack_from('>I', r, 0)[0] != 1184:
        return 6, None
    a = bytearray(1184)
    struct.pack_into('<I', a, 0, 1184)
    a[4:7] = r[4:7]
    a[7:11] = r[7:11]
    a[11:15] = r[11:15]
    for g in (12, 144, 276, 408):
        a[g:g + 3] = r[g:g + 3]
        for k in range(32):
            struct.pack_into('<I', a, g + 4 + 4 * k, struct.unpack_from('>I', r, g + 4 + 4 * k)[0])
    a[540:1052] = r[540:1052]
    a[1052:1056] = r[1052:1056]
    a[1056:1064] = r[1056:1064]
    a[1064] = r[1064]
    a[1065:1181] = r[1065:1181]
    a[1181:1183] = r[1181:1183]
    a[1183] = r[1183]
    return 0, bytes(a)


def decoder608_old(s):
    """The 1184-byte record from the 276-byte one, or None."""
    a = bytearray(1184)
    struct.pack_into('<I', a, 0, 1184)
    a[4], a[5], a[6] = s[108], s[4], s[5]
    a[12:15] = bytes([s[6], 1, 0])
    a[144:147] = bytes([s[7], 9, 0])
    a[276:279] = bytes([s[109], 25, 0])
    a[408:411] = bytes([s[110], 29, 0])
    for at, lo, hi in ((16, 0, 9), (280, 10, 21), (412, 22, 63)):
        codes = [P.index_to_code(k) for k in range(lo, hi + 1) if s[124 + k] == 1]
        if None in codes or len(codes) > 32:
            return None
        for j, c in enumerate(codes):
            struct.pack_into('<I', a, at + 4 * j, c)
    names = []
    for kind, count_at, name_at, stride in ((0, 7, 104, 0), (1, 6, 8, 12), (2, 109, 188, 8), (3, 110, 220, 8)):
        n = s[count_at]
        for i in range(n):
            at = name_at + stride * i
            if stride and at + stride > 276:
                break   # only names that lie inside the 276-byte record
            raw = bytes(s[at:min(at + 12, 276)]).split(b'\0', 1)[0]
            names.append((kind, i + 1, raw))
    for j, (kind, num, raw) in enumerate(names[:32]):
        e = 540 + 16 * j
        a[e], a[e + 1] = kind, num
        a[e + 4:e + 4 + len(raw)] = raw
    return bytes(a)


def matrix529(r):
    a = bytearray(144)
    struct.pack_into('<I', a, 0, 144)
    for o in (4, 8, 12):
        struct.pack_into('<I', a, o, struct.unpack_from('>I', r, o)[0])
    a[16:19] = r[16:19]
    a[20:44] = r[20:44]
    a[44:46] = r[44:46]
    return bytes(a)


def _sub(e, form):
    kind = e[0]
    if kind == 1 and form == 'v41':
        e[15] = 1 if e[15] == 0 else 0
    elif kind in (3, 4):
        _put16(e, 8, _be16(e, 8))
    elif kind == 6:
        _put16(e, 8, _be16(e, 8))
        _put16(e, 10, _be16(e, 10))
    elif kind == 9 and form != 'matrix':
        for k in range(16):
            _put16(e, 12 + 2 * k, _be16(e, 12 + 2 * k))


def matrix528(r):
    a = bytearray(r[:17304])
    struct.pack_into('<I', a, 0, 17304)
    for i in range(80):
        e = bytearray(a[24 + 208 * i:232 + 208 * i])
        _sub(e, 'matrix')
        a[24 + 208 * i:232 + 208 * i] = e
    return bytes(a)


def matrix576(r):
    if struct.unpack_from('>I', r, 0)[0] != 868:
        return 6, None
    a = bytearray(868)
    struct.pack_into('<I', a, 0, 868)
    for o in (4, 8, 28, 432):
        struct.pack_into('<I', a, o, struct.unpack_from('>I', r, o)[0])
    for o in range(12, 24, 2):
        _put16(a, o, _be16(r, o))
    a[24:28] = r[24:28]
    for base in (32, 436):
        for k in range(20):
            e = base + 20 * k
            _put16(a, e, _be16(r, e))
            _put16(a, e + 2, _be16(r, e + 2))
            a[e + 4:e + 20] = r[e + 4:e + 20]
    return 0, bytes(a)


def platform_v41(r):
    a = bytearray(25624)
    a[:25144] = r[:25144]
    for i in range(120):
        e = bytearray(a[24 + 208 * i:232 + 208 * i])
        _sub(e, 'v41')
        a[24 + 208 * i:232 + 208 * i] = e
    _put16(a, 24990, _be16(a, 24990))
    _put16(a, 24992, _be16(a, 24992))
    _put16(a, 25622, _be16(r, 25142))
    struct.pack_into('<I', a, 0, 25624)
    return bytes(a)


def platform_old(r):
    a = bytearray(25624)
    a[:16664] = r[:16664]
    a[24984:24987] = r[16664:16667]
    for i in range(80):
        e = bytearray(a[24 + 208 * i:232 + 208 * i])
        _sub(e, 'platform')
        e[3] = i if e[0] != 0 else 255
        a[24 + 208 * i:232 + 208 * i] = e
    struct.pack_into('<I', a, 0, 25624)
    return bytes(a)
