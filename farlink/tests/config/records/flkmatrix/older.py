"""The older matrix records of the matrix unit (config ids 405 to 9033)."""

import struct

from . import fields as F


def _flags(w, a):
    return ('flags96', w, a)


def _runf(fields, wire, api, get):
    """fields plus 'flags96' (96 bits: flag i = bit i mod 8 of byte i / 8 <-> 96 bytes)."""
    plain = []
    for f in fields:
        if f[0] == 'flags96':
            w, a = f[1], f[2]
            for i in range(96):
                if get:
                    api[a + i] = (wire[w + i // 8] >> (i % 8)) & 1
                else:
                    wire[w + i // 8] |= (api[a + i] & 1) << (i % 8)
        else:
            plain.append(f)
    F.run(plain, wire, api, get)


F406 = [('u8', 4, 4), ('raw', 5, 5, 3), ('u32', 8, 8), ('u32', 12, 12), ('u32', 16, 16), _flags(20, 20),
        ('raw', 36, 116, 224), ('raw', 260, 340, 32), ('u8', 292, 372), ('raw', 293, 373, 3), ('u32', 296, 376),
        _flags(300, 380), ('raw', 316, 476, 224), ('raw', 540, 700, 32)] + \
    sum([[('u32', 572 + 20 * k, 732 + 100 * k), _flags(576 + 20 * k, 736 + 100 * k)] for k in range(16)], []) + \
    [('raw', 892, 2332, 32)]

# id: (wire, API, fields, get error, set error)
PLAIN = {
    406: (924, 2364, F406, 6, 17),
    418: (28, 28, [('raw', 4, 4, 24)], 6, 17),
    501: (40, 40, [('raw', 4, 4, 4)] + [('u16', 8 + 2 * k, 8 + 2 * k) for k in range(6)] + [('raw', 20, 20, 20)],
          6, 17),
    550: (36, 36, [('u16', 4, 4), ('u16', 6, 6), ('u8', 8, 8), ('raw', 9, 9, 3), ('u16', 12, 12), ('u16', 14, 14),
                   ('u8', 16, 16), ('raw', 17, 17, 3), ('raw', 20, 20, 16)], 6, 17),
    552: (36, 36, [('u8', 4, 4), ('raw', 5, 5, 28), ('r16', 33, 33), ('u8', 35, 35)], 6, 17),
    553: (44, 44, [('r32', 4, 4), ('r32', 8, 8), ('raw', 12, 12, 32)], 6, 17),
    554: (56, 176, [('u8', 4, 4), ('u32', 8, 8), ('u32', 12, 12), ('ip0', 16, 16), ('u16', 40, 160)], 17, 17),
    1714: (72, 72, [('u32', 4, 4)], 6, 6),
    1713: (332, 332, [('u32', 4, 4), ('u16', 8, 8), ('u8', 10, 10), ('raw', 12, 12, 256)], 6, 6),
    212: (212, 212, [('u32', 4 + 4 * k, 4 + 4 * k) for k in range(36)], 6, 6),
    1716: (80, 80, [('u32', 4, 4), ('u32', 8, 8), ('u32', 12, 12)], 6, 6),
}


def decode(cid, wire):
    ws, as_, fl, ge, se = PLAIN[cid]
    if struct.unpack_from('>I', wire, 0)[0] != ws:
        return ge, None
    api = bytearray(as_)
    struct.pack_into('<I', api, 0, as_)
    _runf(fl, bytearray(wire), api, True)
    return 0, bytes(api)


def encode(cid, api):
    ws, as_, fl, ge, se = PLAIN[cid]
    if struct.unpack_from('<I', api, 0)[0] != as_:
        return se, None
    wire = bytearray(ws)
    struct.pack_into('>I', wire, 0, ws)
    _runf(fl, wire, bytearray(api), False)
    return 0, bytes(wire)


def list_decode(cid, count, wire):
    """(error, API image) of count entries; the first bad entry stops the list."""
    ws = PLAIN[cid][0]
    out = bytearray()
    for i in range(count):
        e, a = decode(cid, wire[ws * i:ws * (i + 1)])
        if e:
            return e, None
        out += a
    return 0, bytes(out)


def list_encode(cid, count, api):
    as_ = PLAIN[cid][1]
    out = bytearray()
    for i in range(count):
        e, w = encode(cid, api[as_ * i:as_ * (i + 1)])
        if e:
            return e, None
        out += w
    return 0, bytes(out)


def cfg502(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 1308:
        return 6, None
    a = bytearray(1308)
    struct.pack_into('<I', a, 0, 1308)
    for i in range(32):
        at = 4 + 40 * i
        e, r = decode(501, wire[at:at + 40])
        if not e:
            a[at:at + 40] = r
    a[1284:1308] = wire[1284:1308]
    return 0, bytes(a)


NET_IF = [('v4t', 0, 0), ('v6', 4, 16), ('v4t', 24, 144), ('v6', 28, 160), ('u32', 48, 288), ('u16', 52, 292),
          ('u16', 54, 294), ('raw', 56, 296, 6)]
NET = F.repeat(NET_IF, 2, 64, 304, 4, 4) + \
    [('ip1', 132, 612), ('ip1', 156, 756), ('ip1', 180, 900), ('u16', 204, 1044), ('u16', 206, 1046),
     ('u16', 208, 1048), ('u8', 210, 1050), ('u8', 211, 1051), ('ip1', 220, 1052), ('ip1', 244, 1196),
     ('raw', 268, 1340, 64), ('u16', 334, 1406), ('ip1', 340, 1408), ('ip1', 364, 1552), ('u32', 388, 1696),
     ('raw', 392, 1700, 32), ('raw', 424, 1732, 16), ('ip1', 444, 1748)]
# 405's fields with both network records in place (each 492 / 1956 with its own head).
F405 = F.shift(NET, 4, 4) + F.shift(NET, 496, 1960) + [('u8', 988, 3916), ('raw', 989, 3917, 63)]


def cfg405_decode(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 1052:
        return 6, None
    for at in (4, 496):
        if struct.unpack_from('>I', wire, at)[0] != 492:
            return 6, None
    a = bytearray(3980)
    struct.pack_into('<I', a, 0, 3980)
    struct.pack_into('<I', a, 4, 1956)
    struct.pack_into('<I', a, 1960, 1956)
    F.run(F405, bytearray(wire), a, True)
    return 0, bytes(a)


def cfg405_encode(api):
    if struct.unpack_from('<I', api, 0)[0] != 3980:
        return 17, None
    w = bytearray(1052)
    struct.pack_into('>I', w, 0, 1052)
    struct.pack_into('>I', w, 4, 492)
    struct.pack_into('>I', w, 496, 492)
    F.run(F405, w, bytearray(api), False)
    return 0, bytes(w)


F1151 = [('u8', 4, 4), ('ip0', 8, 8), ('u16', 32, 152), ('u16', 34, 154), ('raw', 36, 156, 32),
         ('raw', 68, 188, 32)]


def cfg1151(src, target, get):
    """The target after the call: only the fields and the cleared runs change."""
    if struct.unpack_from('>I' if get else '<I', src, 0)[0] != (132 if get else 252):
        return 6, None
    t = bytearray(target)
    if get:
        struct.pack_into('<I', t, 0, 252)
        F.run(F1151, bytearray(src), t, True)
        t[5:8] = bytes(3)
        t[220:252] = bytes(32)
    else:
        struct.pack_into('>I', t, 0, 132)
        F.run(F1151, t, bytearray(src), False)
        t[5:8] = bytes(3)
        t[100:132] = bytes(32)
    return 0, bytes(t)


# Versioned records (16-bit length variant): id: (size, fields)
VERSIONED = {
    9025: (76, [('u8', 4, 4), ('u32', 8, 8), ('raw', 12, 12, 32)]),
    9027: (56, [('u32', 4, 4), ('u8', 8, 8), ('u32', 12, 12), ('u32', 16, 16), ('u8', 20, 20), ('u8', 21, 21)]),
    9033: (60, [('u8', 4, 4)] + [('u32', 8 + 4 * k, 8 + 4 * k) for k in range(5)]),
}


def versioned_decode(cid, wire, rv):
    """(error, API image or None when nothing is written)."""
    size, fl = VERSIONED[cid]
    ln, ver = struct.unpack_from('>H', wire, 0)[0], wire[2]
    if ver != 0 and rv != 0:
        return 0, None
    total = ln + wire[3] * 65535
    ok = total == size if ver == 0 else ln >= size
    if not ok:
        return 6, None
    a = bytearray(size)
    struct.pack_into('<I', a, 0, size)
    F.run(fl, bytearray(wire), a, True)
    return 0, bytes(a)


def versioned_encode(cid, api, rv):
    """(error, wire image); with rv not 0 only the version byte is written (None: a zeroed wire with it)."""
    size, fl = VERSIONED[cid]
    w = bytearray(size)
    if rv != 0:
        w[2] = rv
        return 0, bytes(w)
    if struct.unpack_from('<I', api, 0)[0] != size:
        return 17, None
    if cid == 9025:
        w[:] = api[:76]
        w[0:4] = struct.pack('>HBB', 76, 0, 0)
        struct.pack_into('>I', w, 8, struct.unpack_from('<I', api, 8)[0])
        return 0, bytes(w)
    w[0:4] = struct.pack('>HBB', size, 0, 0)
    F.run(fl, w, bytearray(api), False)
    return 0, bytes(w)
