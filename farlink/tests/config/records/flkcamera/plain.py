"""The base unit's small fixed records of the pair-based families, from their
table: heads, sizes, fields and error numbers; 3007 with its angles offset by 360."""

import struct

from flkrecords.fields import be16, be32, le16, le32, put_be16, put_be32, put_le16, put_le32, f32, \
    float_to_net_long, F32_MILLI
from flkcamera.misc import _move


def u8s(*offs):
    return [('u8', o, o) for o in offs]


def u32s(*offs):
    return [('u32', o, o) for o in offs]


# name: (head, size, get error, set error, cleared, fields)
# heads: 32 (u32 both sides), 16 (wire u16 equal or version byte set), any (wire u16 not 0),
# v0 (u16 equal, version 0), atleast (u16 from the size up), both (u16 heads both sides,
# API byte 2 copied), free (the same, nothing checked)
RECORDS = {
    'ConvertCfg155649': ('32', 68, 6, 17, True, u8s(4)),
    'ConvertCfg2034': ('32', 68, 6, 17, True, u8s(4)),
    'ConvertCfg3019': ('32', 260, 6, 6, True, u8s(4) + u32s(8)),
    'ConvertCfg6140': ('32', 36, 6, 6, True, u8s(4)),
    'ConvertCfg3303': ('32', 72, 6, 6, True, u8s(4, 5)),
    'ConvertCfg3305': ('32', 76, 6, 6, True, u8s(4, 5) + [('u16', 6, 6)] + u8s(8, 9, 10, 11)),
    'ConvertCfg3307': ('32', 72, 6, 6, True, u8s(4, 5, 6, 7, 8)),
    'ConvertCfg3309': ('32', 92, 6, 6, True, u32s(4, 8, 12, 16) + [('raw', 20, 20, 7)]),
    'ConvertCfg6405': ('32', 40, 6, 17, False, u32s(4) + u8s(8, 9)),
    'ConvertCfg6136': ('free', 36, 0, 0, True, u8s(4)),
    'ConvertCfg6152': ('both', 136, 6, 17, True, u32s(4)),
    'ConvertCfg9120': ('16', 76, 6, 17, True, u8s(4, 5) + u32s(8)),
    'ConvertCfg9122': ('16', 72, 6, 17, True, u32s(4)),
    'ConvertCfg9124': ('32', 96, 6, 17, True, u8s(4) + u32s(12, 16, 20, 24)),
    'ConvertCfg9127': ('16', 68, 6, 17, True, [('raw', 4, 4, 32)] + u8s(36)),
    'ConvertCfg12333': ('any', 260, 6, 17, True, u8s(4, 5, 6, 7, 8)),
    'ConvertCfg12334': ('any', 752, 6, 17, True, u8s(4, 5) + [('u16', 6, 6), ('raw', 8, 8, 320), ('u16', 328, 328),
                                                          ('raw', 332, 332, 160)] + u32s(492) + u8s(496, 497, 498, 499) +
                        u32s(500)),
    'ConvertCfg20592': ('v0', 144, 6, 17, True, u8s(4, 5) + u32s(8) + [('u16', 12, 12), ('u16', 14, 14)]),
    'ConvertCfg3263': ('atleast', 268, 6, 17, True, u8s(4) + u32s(8)),
    'ConvertCfg3007': ('32', 68, 6, 17, True, [('u16', 4, 4)] + u8s(6, 7) + u32s(8) +
                       [('deg', 12), ('deg', 16), ('deg', 20), ('u16', 24, 24)] + u8s(26, 27) + u32s(28) + u8s(32) +
                       [('milli', 36), ('milli', 40)]),
}


def _field(f, src, dst, get):
    if f[0] == 'deg':
        o = f[1]
        if get:
            struct.pack_into('<f', dst, o, f32((be32(src, o) - 360000) / 1000.0))
        else:
            v = f32(struct.unpack_from('<f', src, o)[0] + f32(360.0))
            put_be32(dst, o, float_to_net_long(v))
    elif f[0] == 'milli':
        o = f[1]
        if get:
            struct.pack_into('<f', dst, o, f32(be32(src, o) * F32_MILLI))
        else:
            put_be32(dst, o, float_to_net_long(struct.unpack_from('<f', src, o)[0]))
    else:
        _move(f, src, dst, get)


def decode(name, wire, before):
    head, n, ge, se, clear, fs = RECORDS[name]
    api = bytearray(before)
    l16 = be16(wire, 0)
    ok = {'32': be32(wire, 0) == n, '16': l16 == n or wire[2] != 0, 'any': l16 != 0, 'v0': l16 == n and wire[2] == 0,
          'atleast': l16 >= n, 'both': l16 == n, 'free': True}[head]
    if not ok:
        return ge, bytes(api)
    if clear:
        api[:n] = bytes(n)
    if head in ('both', 'free'):
        put_le16(api, 0, n)
        api[2] = wire[2]
    else:
        put_le32(api, 0, n)
    for f in fs:
        _field(f, wire, api, True)
    return 0, bytes(api)


def encode(name, api, before):
    head, n, ge, se, clear, fs = RECORDS[name]
    wire = bytearray(before)
    size = le16(api, 0) if head in ('both', 'free') else le32(api, 0)
    if head != 'free' and size != n:
        return se, bytes(wire)
    if clear:
        wire[:n] = bytes(n)
    if head == '32':
        put_be32(wire, 0, n)
    else:
        put_be16(wire, 0, n)
        wire[2] = api[2] if head in ('both', 'free') else 0
        wire[3] = 0
    for f in fs:
        _field(f, api, wire, False)
    return 0, bytes(wire)


# ---- 6148/6149: four 684-byte blocks from 12 with a typed second part ----

B6148_COMMON = [('u8', 0, 0), ('raw', 4, 4, 32), ('u32', 36, 36), ('u32', 540, 540), ('u8', 544, 544)] + \
    [('u16', o, o) for o in (548, 550, 552, 554)]
B6148_TYPE1 = [('u32', 44, 44), ('raw', 48, 48, 32), ('u8', 80, 80), ('u8', 81, 81), ('raw', 112, 112, 32),
               ('u32', 144, 144), ('u8', 148, 148), ('raw', 180, 180, 32), ('u8', 212, 212)] + \
    [('raw', 244 + 64 * i, 244 + 63 * i, 32) for i in range(4)]


def _shift(fs, o):
    return [(f[0], f[1] + o, f[2] + o) + tuple(f[3:]) for f in fs]


def cfg6148(src, before, get):
    """(error, destination after the call)."""
    n = 2876
    dst = bytearray(before)
    if get:
        if be16(src, 0) != n:
            return 6, bytes(dst)
        dst[:n] = bytes(n)
        put_le16(dst, 0, n)
    else:
        if le16(src, 0) != n:
            return 17, bytes(dst)
        dst[:n] = bytes(n)
        put_be16(dst, 0, n)
    dst[2] = src[2]
    for f in (('u32', 4, 4), ('u32', 8, 8)):
        _move(f, src, dst, get)
    for b in range(4):
        o = 12 + 684 * b
        for f in _shift(B6148_COMMON, o):
            _move(f, src, dst, get)
        t = be32(src, o + 36) if get else le32(src, o + 36)
        if get:
            part = B6148_TYPE1 + ([('u32', 40, 40)] if t in (2, 3) else [('u8', 40, 40)])
        elif t == 1:
            part = B6148_TYPE1 + [('u8', 40, 40)]
        elif t in (2, 3):
            part = [('u32', 40, 40), ('u32', 44, 44)]
        else:
            part = []
        for f in _shift(part, o):
            _move(f, src, dst, get)
    return 0, bytes(dst)
