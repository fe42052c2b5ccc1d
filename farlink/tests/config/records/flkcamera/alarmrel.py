"""3403/3404: API items of 2312 bytes (u32 size, u32 at 4, a list of 512 signed
words filled with -1), wire items of a 140-byte fixed part (versioned head of
140, u32 at 4, the entry count at 8) followed by the entries."""

import struct


def get(count, wire, status_offset):
    """(error, API items, status offset after)."""
    api = bytearray(2312 * count)
    at = 0
    for i in range(count):
        if at + 140 > len(wire):
            return 6, bytes(api), status_offset
        w = wire[at:]
        if struct.unpack_from('>H', w, 0)[0] + w[3] * 65535 < 140:
            return 6, bytes(api), status_offset
        n = struct.unpack_from('>I', w, 8)[0]
        if n > 512 or at + 140 + 4 * n > len(wire):
            return 6, bytes(api), status_offset
        o = 2312 * i
        struct.pack_into('<II', api, o, 2312, struct.unpack_from('>I', w, 4)[0])
        lst = [-1] * 512
        for k in range(n):
            lst[k] = struct.unpack_from('>i', w, 140 + 4 * k)[0]
        struct.pack_into('<512i', api, o + 8, *lst)
        at += 140 + 4 * n
    if status_offset + at > len(wire):
        return 6, bytes(api), status_offset
    return 0, bytes(api), status_offset + at


def set_(count, api, wire_len):
    wire = bytearray(wire_len)
    at = 0
    for i in range(count):
        o = 2312 * i
        if struct.unpack_from('<I', api, o)[0] != 2312:
            return 17, bytes(wire)
        lst = struct.unpack_from('<512i', api, o + 8)
        n = lst.index(-1) if -1 in lst else 512
        if at + 140 + 4 * n > wire_len:
            return 17, bytes(wire)
        struct.pack_into('>HBB', wire, at, 140, 0, 0)
        struct.pack_into('>II', wire, at + 4, struct.unpack_from('<I', api, o + 4)[0], n)
        for k in range(n):
            struct.pack_into('>i', wire, at + 140 + 4 * k, lst[k])
        at += 140 + 4 * n
    return 0, bytes(wire)


# ---- fixed item records of the same family ----

def _total(w):
    return struct.unpack_from('>H', w, 0)[0] + w[3] * 65535


def cfg3126(count, src, get):
    """(error, destination) over count items of 232 bytes; the first failure ends it."""
    out = bytearray(232 * count)
    for i in range(count):
        s = src[232 * i:232 * (i + 1)]
        d = bytearray(232)
        if get:
            if _total(s) < 232:
                return 6, bytes(out)
            struct.pack_into('<I', d, 0, 232)
        else:
            if struct.unpack_from('<I', s, 0)[0] != 232:
                return 17, bytes(out)
            struct.pack_into('>H', d, 0, 232)
        inf, outf = ('>', '<') if get else ('<', '>')
        d[4], d[5] = s[4], s[5]
        for o in (8, 12):
            struct.pack_into(outf + 'I', d, o, struct.unpack_from(inf + 'I', s, o)[0])
        for k in range(12):
            d[16 + 4 * k] = s[16 + 4 * k]
        d[64:72] = s[64:72]
        for k in range(8):
            o = 72 + 12 * k
            d[o] = s[o]
            struct.pack_into(outf + 'H', d, o + 2, struct.unpack_from(inf + 'H', s, o + 2)[0])
        out[232 * i:232 * (i + 1)] = d
    return 0, bytes(out)


def cfg1018(count, wire):
    out = bytearray(1604 * count)
    for i in range(count):
        w = wire[1604 * i:1604 * (i + 1)]
        t = _total(w)
        if t < 1604:
            return 6, bytes(out)
        d = bytearray(1604)
        struct.pack_into('<I', d, 0, t)
        for k in range(128):
            o = 4 + 12 * k
            struct.pack_into('<HH', d, o, *struct.unpack_from('>HH', w, o))
            d[o + 4], d[o + 5] = w[o + 4], w[o + 5]
        out[1604 * i:1604 * (i + 1)] = d
    return 0, bytes(out)


# ---- 6190/6191: 48 index lists behind a 2084-byte fixed part ----

def _lists():
    """(wire offset of the count word, API offset of the list) of the 32 groups, then the 16."""
    return [(40 + 40 * k, 36 + 2084 * k) for k in range(32)] + [(1320 + 40 * k, 66724 + 2084 * k) for k in range(16)]


F6190 = [('H', 4, 4), ('H', 6, 6), ('I', 8, 8), ('H', 24, 24), ('H', 26, 26), ('I', 28, 28), ('I', 32, 100064)] + \
    [('I', 36 + 40 * k, 32 + 2084 * k) for k in range(32)] + [('I', 1316 + 40 * k, 66720 + 2084 * k) for k in range(16)]


def get6190(wire, before, rv):
    api = bytearray(before)
    if len(wire) < 2084:
        return 6, bytes(api)
    counts = [struct.unpack_from('>I', wire, w)[0] for w, a in _lists()]
    if any(n > 512 for n in counts):
        return 6, bytes(api)
    ver, tot = wire[2], _total(wire)
    need = 2084 + 4 * sum(counts)
    if (ver == 0 and tot != need) or (ver != 0 and tot <= 2084):
        return 6, bytes(api)
    if ver != 0 and rv != 0:
        return 0, bytes(api)
    if need > len(wire):
        return 6, bytes(api)
    if rv == 0:
        api = bytearray(100148)
        struct.pack_into('<I', api, 0, 100148)
    for c, w, a in F6190:
        struct.pack_into('<' + c, api, a, struct.unpack_from('>' + c, wire, w)[0])
    api[100068] = wire[1956]
    at = 2084
    for (w, a), n in zip(_lists(), counts):
        vals = list(struct.unpack_from('>%di' % n, wire, at)) if n else []
        struct.pack_into('<512i', api, a, *(vals + [-1] * (512 - n)))
        at += 4 * n
    return 0, bytes(api)


def set6190(api, wire_len, rv):
    wire = bytearray(wire_len)
    wire[2] = rv
    if rv != 0:
        return 0, bytes(wire)
    if struct.unpack_from('<I', api, 0)[0] != 100148:
        return 17, bytes(wire)
    lists = []
    for w, a in _lists():
        vals = struct.unpack_from('<512i', api, a)
        lists.append(list(vals[:vals.index(-1)]) if -1 in vals else list(vals))
    tot = 2084 + 4 * sum(len(x) for x in lists)
    if tot > wire_len:
        return 17, bytes(wire)
    struct.pack_into('>HBB', wire, 0, tot % 65535, 0, tot // 65535)
    for c, w, a in F6190:
        struct.pack_into('>' + c, wire, w, struct.unpack_from('<' + c, api, a)[0])
    wire[1956] = api[100068]
    at = 2084
    for (w, a), vals in zip(_lists(), lists):
        struct.pack_into('>I', wire, w, len(vals))
        for v in vals:
            struct.pack_into('>i', wire, at, v)
            at += 4
    return 0, bytes(wire)


# ---- 6024/6025: the stream source by its type at 4 (absolute offsets) ----

def _b(o, n=1):
    return [('b', o, n)]


SRC_TYPES = {
    0: _b(8, 3) + _b(12, 32) + _b(44, 16) + _b(60, 64) + [('H', 124)] + _b(126, 2) + [('I', 128)] + _b(132, 2) +
    _b(136, 32),
    4: _b(8) + _b(9, 240) + _b(249) + [('H', 250)] + _b(252),
    6: _b(8) + [('H', 76)] + _b(78) + _b(80, 64) + _b(12, 64) + [('H', 144)] + _b(146, 4) + _b(152, 32) + _b(184, 16),
    7: _b(8, 2) + _b(12, 256) + [('I', 268)] + _b(272, 32) + _b(304, 16) + _b(320, 64) + [('H', 384)],
}
SRC_TYPES[8] = SRC_TYPES[7] + _b(10) + [('H', 386)] + _b(388, 32)


def stream_src(count, src, get):
    if count == 0xFFFFFFFF:
        return 0, b''
    out = bytearray(1020 * count)
    for i in range(count):
        s = src[1020 * i:1020 * (i + 1)]
        d = bytearray(1020)
        if get:
            if struct.unpack_from('>H', s, 0)[0] != 1020:
                return 6, bytes(out)
            struct.pack_into('<I', d, 0, 1020)
        else:
            if struct.unpack_from('<I', s, 0)[0] != 1020:
                return 17, bytes(out)
            struct.pack_into('>H', d, 0, 1020)
        d[4] = s[4]
        inf, outf = ('>', '<') if get else ('<', '>')
        for f in SRC_TYPES.get(s[4], []):
            if f[0] == 'b':
                d[f[1]:f[1] + f[2]] = s[f[1]:f[1] + f[2]]
            else:
                struct.pack_into(outf + f[0], d, f[1], struct.unpack_from(inf + f[0], s, f[1])[0])
        out[1020 * i:1020 * (i + 1)] = d
    return 0, bytes(out)
