"""The snapshot-camera unit's own records, from their layout tables. Records
carry a 32-bit head (a wire length, the API size word) unless named otherwise;
the destination is cleared first. decode/encode give (error, image after)."""

from flkrecords.fields import be16, be32, le32, put_be16, put_be32, put_le32, RectF, RefusedField
from flkcamera.misc import _move as _misc_move
from flkcamera.ipc import _move as _ipc_move


def _move(f, src, dst, get):
    if f[0] == 'rect':
        r = RectF(f[1], f[2])
        r.decode(src, dst) if get else r.encode(src, dst)
    elif f[0] == 'ip4h':
        _ipc_move(f, src, dst, get)
    elif f[0] == 'ip20':
        # a 20-byte address pair (host-order IPv4 word) in a 24-byte slot
        _misc_move(('ip', f[1], f[2], True), src, dst, get)
    elif f[0] == 'nest':
        # ('nest', w, a, fields, count, wire stride, API stride)
        for k in range(f[4]):
            for g in f[3]:
                sub = (g[0], f[1] + k * f[5] + g[1], f[2] + k * f[6] + g[2]) + tuple(g[3:])
                _move(sub, src, dst, get)
    else:
        _misc_move(f, src, dst, get)


def B(o, n=1):
    return ('u8', o, o) if n == 1 else ('raw', o, o, n)


def U16(o, n=1, a=None):
    a = o if a is None else a
    return [('u16', o + 2 * i, a + 2 * i) for i in range(n)]


def U32(o, n=1, a=None):
    a = o if a is None else a
    return [('u32', o + 4 * i, a + 4 * i) for i in range(n)]


def RAW32(o, n=1):
    return [('raw', o + 4 * i, o + 4 * i, 4) for i in range(n)]


def bytes_at(*offs):
    return [B(o) for o in offs]


def rng_(a, b):
    return [B(o) for o in range(a, b + 1)]


# id: (head, wire size, API size, set error, fields)
R = {}
R[4118] = ('32', 96, 108, 17, U32(4) + [('ip4h', 8, 8)] + U32(12, a=24) + [('raw', 16, 28, 32), ('raw', 48, 60, 16)] +
           U32(64, a=76) + U16(68, a=80) + U16(70, a=82) + [('u8', 72, 84)])
R[12291] = ('32', 152, 152, 17,
            [B(4, 4)] + RAW32(8) + bytes_at(12, 13) + U32(16) + RAW32(20, 2) + bytes_at(28, 29) + U32(32, 3) +
            RAW32(44, 2) + [B(52, 20)] + RAW32(72, 3) + bytes_at(84, 85) + U32(88, 4) + RAW32(108, 2) +
            rng_(116, 131) + RAW32(132) + U32(136, 2) + RAW32(144) + rng_(148, 151))
R[12304] = ('32', 8, 8, 17, [B(4)])
R[12305] = ('32', 20, 20, 17, bytes_at(4, 5) + U16(6) + U32(8) + U32(12) + bytes_at(16, 17))
R[12306] = ('32', 16, 16, 17, bytes_at(4, 5) + [B(6, 8)])
R[12307] = ('32', 64, 64, 17, rng_(4, 9) + rng_(28, 31) + U16(12, 8))
R[12308] = ('32', 64, 64, 17, rng_(4, 7) + rng_(12, 15) + U32(8) + U16(16, 8))
R[12309] = ('32', 152, 152, 17, rng_(4, 20) + [B(24, 32), B(56, 44)])
R[12310] = ('32', 40, 40, 17, bytes_at(4, 5) + U16(6) + U16(8, 4))
R[12311] = ('32', 204, 204, 6,
            bytes_at(4, 5, 7) + rng_(60, 65) + U32(8) + U16(12) + U16(14) + U16(16) + U16(18) + U16(20, 20) +
            U16(66) + U32(68, 9) + U16(104) + U16(106) + U32(108, 6) + rng_(132, 141))
R[12312] = ('32', 76, 76, 17, bytes_at(4, 7) + U16(8) + U16(10) + rng_(12, 17) + U16(18))
R[12313] = ('32', 132, 172, 17,
            [('raw', 4, 4, 2)] + rng_(6, 9) + U16(10) + [B(12)] + U16(14) +
            [('rect', 16 + 8 * i, 16 + 16 * i) for i in range(5)] + U32(56, a=96) +
            [('u8', 60 + i, 100 + i) for i in range(4)])
R[12320] = ('32', 32, 32, 17, rng_(4, 9) + U16(10) + [B(12)])
R[12321] = ('32', 584, 2504, 17,
            U16(4) + U16(6) + [('ip20', 8 + 24 * i, 8 + 144 * i) for i in range(6)] +
            [('ip20', 152 + 24 * i, 8 + 144 * (6 + i)) for i in range(10)] + U32(392, a=2312) +
            [('raw', 396, 2316, 4)] + U32(400, a=2320) + U32(404, a=2324) + [('raw', 408, 2328, 48)] +
            [('raw', 456, 2376, 2), ('raw', 458, 2378, 10)])
R[12322] = ('32', 164, 164, 17, U32(4, 7) + bytes_at(32, 33, 34) + U16(36) + U16(38))
R[12323] = ('32', 320, 320, 17,
            rng_(4, 11) + bytes_at(12, 13) + U32(16) + rng_(20, 22) + [B(28)] + U32(32) + U32(36) + bytes_at(44, 45) +
            rng_(52, 55) + rng_(72, 79) + bytes_at(84, 85) + U32(88, 4) + rng_(108, 111) + rng_(116, 120) +
            rng_(128, 132) + rng_(140, 142) + rng_(148, 150) + rng_(160, 163) + U32(164) + U32(168) +
            U32(176, 7) + RAW32(204) + RAW32(208) + bytes_at(220, 221) + rng_(228, 239))
R[12324] = ('32', 96, 144, 17, U32(4, 3) + [('rect', 16 + 8 * i, 16 + 16 * i) for i in range(6)])
R[12328] = ('32', 36, 36, 17, rng_(4, 7))
R[12329] = ('32', 32, 32, 17, rng_(4, 7) + rng_(14, 23) + U32(8) + U16(12))
R[12336] = ('32', 1216, 1216, 17,
            U16(4, 128) + U16(260) + U16(262) + RAW32(264, 4) + [B(280)] + U16(282) + bytes_at(296, 297) + U16(298) +
            U32(300) + U32(304) + bytes_at(308, 309) + U16(310) + U32(312) + U32(316) + U32(320, 64) + U32(576, 160))
R[12337] = ('16', 1540, 1540, 17,
            [('nest', 4, 4, [('raw', 0, 0, 48)] + [('u32', 0, 0), ('u16', 6, 6)], 32, 48, 48)])
KINDS_12335 = {1: [B(8, 8)], 2: [B(8, 8), B(16)], 3: [B(8, 128), B(136, 8)], 4: [B(8), B(9)]}
R[3131] = ('ver', 144, 144, 17, bytes_at(4, 5, 6, 8, 9, 10, 12, 13, 14))
R[24578] = ('ver', 24, 24, 17, U32(4) + U32(8))


def _fields(cid, src):
    """The fields of a record; 12335's by the kind byte of its source."""
    if cid == 12335:
        return [B(4)] + KINDS_12335.get(src[4], [])
    return R[cid][4]


def decode(cid, wire, before, rv=0):
    if cid == 12338:
        api = bytearray(before)
        if len(wire) < 32 or be16(wire, 0) + wire[3] * 65535 < 32:
            return 6, bytes(api)
        put_le32(api, 0, 32)
        put_le32(api, 4, be32(wire, 4))
        return 0, bytes(api)
    if cid == 24577:
        api = bytearray(before)
        ver, total = wire[2], be16(wire, 0) + wire[3] * 65535
        if (ver == 0 and total != 24) or (ver != 0 and total <= 24):
            return 6, bytes(api)
        if min(ver, rv) != 0:
            return 0, bytes(api)
        api = bytearray(24)
        if rv == 0:
            put_le32(api, 0, 24)
        for f in U32(4, 3):
            _move(f, wire, api, True)
        return 0, bytes(api)
    head, wn, an, se, fs = (('16', 164, 164, 17, None) if cid == 12335 else R[cid])
    api = bytearray(before)
    if head == '32' and be32(wire, 0) != wn:
        return 6, bytes(api)
    if head == '16' and be16(wire, 0) != wn:
        return 6, bytes(api)
    if head == 'ver' and be16(wire, 0) + wire[3] * 65535 < wn:
        return 6, bytes(api)
    api = bytearray(an) + api[an:]
    put_le32(api, 0, an)
    for f in _fields(cid, wire):
        _move(f, wire, api, True)
    return 0, bytes(api)


def encode(cid, api, before, rv=0):
    if cid == 24577:
        wire = bytearray(24) + bytearray(before[24:])
        wire[2] = rv
        if rv != 0:
            return 0, bytes(wire)
        put_be16(wire, 0, 24)
        for f in U32(4, 3):
            _move(f, api, wire, False)
        return 0, bytes(wire)
    head, wn, an, se, fs = (('16', 164, 164, 17, None) if cid == 12335 else R[cid])
    wire = bytearray(before)
    if le32(api, 0) != an:
        return se, bytes(wire)
    wire[:wn] = bytes(wn)
    if head == '32':
        put_be32(wire, 0, wn)
    else:
        put_be16(wire, 0, wn)
    try:
        for f in _fields(cid, api):
            _move(f, api, wire, False)
    except RefusedField:
        return 17, None
    return 0, bytes(wire)
