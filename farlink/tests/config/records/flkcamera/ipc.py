"""The camera unit's records: each converter as (kind, wire size, API size,
fields). decode(name, wire) and encode(name, api) give (error, image); error 0
is success. Wire integers are big-endian, API integers little-endian."""

import struct

from flkrecords.fields import be16, be32, le32, put_be16, put_be32, put_le32, milli_to_float, float_to_net_short
from flkbase.addr import ipv4_word_to_text, ipv4_text_to_word

# Field forms: ('u8', w, a) one byte; ('raw', w, a, n) bytes as they are; ('u16', w, a);
# ('u32', w, a) byte order turned; ('point', w, a) two u16 thousandths <-> two floats;
# ('time8', w, a) u16 year then six bytes; ('ip4h', w, a) a host-order word <-> dotted text;
# ('text', w, a, n) at most n bytes, up to the first NUL; ('poly', w, a) a count and ten points.


def _move(f, src, dst, get):
    kind, w, a = f[0], f[1], f[2]
    so, do = (w, a) if get else (a, w)
    if kind == 'u8':
        dst[do] = src[so]
    elif kind == 'raw':
        dst[do:do + f[3]] = src[so:so + f[3]]
    elif kind == 'text':
        n = f[3]
        chunk = bytes(src[so:so + n]).split(b'\0', 1)[0]
        dst[do:do + len(chunk)] = chunk
    elif kind == 'u16':
        v = struct.unpack_from('>H' if get else '<H', src, so)[0]
        struct.pack_into('<H' if get else '>H', dst, do, v)
    elif kind == 'u32':
        v = struct.unpack_from('>I' if get else '<I', src, so)[0]
        struct.pack_into('<I' if get else '>I', dst, do, v)
    elif kind == 'time8':
        v = struct.unpack_from('>H' if get else '<H', src, so)[0]
        struct.pack_into('<H' if get else '>H', dst, do, v)
        dst[do + 2:do + 8] = src[so + 2:so + 8]
    elif kind == 'point':
        for i in range(2):
            if get:
                struct.pack_into('<f', dst, do + 4 * i, milli_to_float(be16(src, so + 2 * i)))
            else:
                put_be16(dst, do + 2 * i, float_to_net_short(struct.unpack_from('<f', src, so + 4 * i)[0]))
    elif kind == 'ip4h':
        if get:
            dst[do:do + 16] = ipv4_word_to_text(src[so:so + 4])
        else:
            dst[do:do + 4] = ipv4_text_to_word(src[so:so + 16])
    elif kind == 'poly':
        _move(('u32', w, a), src, dst, get)
        for i in range(10):
            _move(('point', w + 4 + 4 * i, a + 4 + 8 * i), src, dst, get)
    else:
        raise ValueError(kind)


def _fields(fs, src, dst, get):
    for f in fs:
        _move(f, src, dst, get)


U8 = lambda o: ('u8', o, o)  # noqa: E731
U16 = lambda o: ('u16', o, o)  # noqa: E731
U32 = lambda o: ('u32', o, o)  # noqa: E731

# kind 'plain': a 32-bit size word on both sides; 'ver': the versioned head on the
# wire (its total must reach the size on a get), the size word in the API record.
RECORDS = {
    'ConvertIPCCfg308': ('plain', 8, 8, [U32(4)]),
    'ConvertIPCCfg3211': ('plain', 68, 68, [U8(4), U8(5), U8(6)]),
    'ConvertIPCCfg3218': ('plain', 36, 36, [U8(4)]),
    'ConvertIPCCfg3221': ('plain', 44, 44, [('raw', 4, 4, 4), ('raw', 8, 8, 4)]),
    'ConvertIPCCfg3232': ('plain', 1048, 1048, [U8(4), U8(5), ('raw', 24, 24, 1024)]),
    'ConvertIPCCfg3234': ('plain', 36, 36, [U8(4), U32(8), U32(12), U16(16), U16(18)]),
    'ConvertIPCCfg3281': ('ver', 136, 136, [U8(4), U32(8)]),
    'ConvertIPCCfg3291': ('ver', 132, 132, [U8(4)]),
    'ConvertIPCCfg3293': ('ver', 136, 136, [U8(4), U32(8)]),
    'ConvertIPCCtrl3205': ('plain', 40, 40, [U32(4), U16(8)]),
    'ConvertIPCCtrl3207': ('plain', 24, 24, [U32(4)]),
    'ConvertIPCCtrl3208': ('plain', 24, 24, [U32(4), U8(8)]),
    'ConvertIPCCtrl3213': ('plain', 56, 60, [U32(4), U32(8), ('point', 12, 12), ('u32', 16, 20), ('u32', 20, 24)]),
    'ConvertIPCCtrl3214': ('plain', 52, 56, [U32(4), U32(8), ('point', 12, 12), ('u32', 16, 20), ('u16', 20, 24)]),
    'ConvertIPCCtrl3215': ('plain', 56, 60, [U32(4), U32(8), ('point', 12, 12), ('u16', 16, 20), ('u16', 18, 22),
                                             ('u16', 20, 24), ('u16', 22, 26)]),
    'ConvertIPCCtrl3220': ('plain', 80, 80, [U8(4), ('raw', 8, 8, 4), ('raw', 12, 12, 4), ('raw', 16, 16, 32)]),
    'ConvertPTZClearCfg': ('ver', 140, 140, [U32(4)] + [U8(o) for o in range(8, 15)]),
    'ConvertIPCCtrl3283': ('ver', 136, 136, [U32(4), U8(8)]),
    'ConvertZoomRatioCfg': ('ver', 136, 136, [U32(4)]),
    'ConvertHeatMapCond': ('ver', 152, 152, [U32(4), ('time8', 8, 8), ('time8', 16, 16), U8(24)]),
    'ConvertPdcResultCond': ('ver', 152, 152, [U32(4), ('time8', 8, 8), ('time8', 16, 16), U8(24)]),
    'ConvertPtzLockCond': ('ver', 72, 72, [U32(4)]),
    'ConvertPdcResultInfo': ('ver', 284, 284, [('time8', 4, 4), ('time8', 12, 12), U32(20), U32(24)]),
    'ConvertPtzLockInfo': ('ver', 136, 136, [U32(4)]),
    # In memory the heat-map result holds a pointer at 24 (8 bytes), so the value
    # word moves to 32 and the record is 160 bytes.
    'ConvertHeatMapInfo': ('ver', 156, 156, [('time8', 4, 4), ('time8', 12, 12), U32(20), ('u32', 24, 32)]),
    'ConvertPtzLimitItem': ('ver', 128, 128, [U8(4), U8(5)]),
    'ConvertPrivacyMaskItem': ('ver', 212, 252, [U8(4), U8(5), U8(6), U8(7), ('raw', 8, 8, 32), ('poly', 40, 40),
                                                 ('u8', 84, 124)]),
    'PtzLimitCondItem': ('ver', 72, 72, [U32(4), U8(8)]),
    'PrivacyMaskCondItem': ('ver', 72, 72, [U32(4), U8(8), U8(9)]),
}
SET_ERROR = {'ConvertIPCCtrl3213': 6}
GET_ONLY = {'ConvertHeatMapInfo', 'ConvertPdcResultInfo', 'ConvertPtzLockInfo'}
SET_ONLY = {'ConvertHeatMapCond', 'ConvertPdcResultCond', 'ConvertPtzLockCond'}
# Sent only: a get answers -1 and sets no error.
SENT_ONLY = {'ConvertPTZClearCfg', 'ConvertIPCCtrl3283', 'ConvertZoomRatioCfg'}


def versioned_total(wire):
    return be16(wire, 0) + wire[3] * 65535


def decode(name, wire):
    kind, wn, an, fs = RECORDS[name]
    if len(wire) < wn:
        return 6, None
    if kind == 'plain' and be32(wire, 0) != wn:
        return 6, None
    if kind == 'ver' and versioned_total(wire) < wn:
        return 6, None
    api = bytearray(an)
    put_le32(api, 0, an)
    _fields(fs, wire, api, True)
    return 0, bytes(api)


def encode(name, api):
    kind, wn, an, fs = RECORDS[name]
    if le32(api, 0) != an:
        return SET_ERROR.get(name, 17), None
    wire = bytearray(wn)
    if kind == 'plain':
        put_be32(wire, 0, wn)
    else:
        put_be16(wire, 0, wn)
    _fields(fs, api, wire, False)
    return 0, bytes(wire)


# ---- 0x3000: a count and up to 20 entries of 32 bytes and five words ----

def decode_305(wire):
    if len(wire) < 1048 or be32(wire, 0) != 1048:
        return 6, None
    n = be32(wire, 4)
    if n > 20:
        return 6, None
    api = bytearray(1048)
    put_le32(api, 0, 1048)
    put_le32(api, 4, n)
    for i in range(n):
        o = 8 + 52 * i
        api[o:o + 32] = wire[o:o + 32]
        for k in range(5):
            put_le32(api, o + 32 + 4 * k, be32(wire, o + 32 + 4 * k))
    return 0, bytes(api)


# ---- 12289: five addresses, values, a text and the mode block ----

F306 = [('ip4h', 4, 4), ('ip4h', 8, 20), ('raw', 12, 36, 6), ('u32', 20, 44), ('u32', 24, 48), ('ip4h', 28, 52),
        ('ip4h', 32, 68), ('ip4h', 36, 84), ('text', 48, 108, 32), ('u32', 80, 140), ('u32', 84, 144)]


def _mode_306(src, dst, get, mode, sub):
    def mv(f):
        _move(f, src, dst, get)
    if mode == 1:
        for w, a in ((100, 160), (88, 148), (92, 152), (96, 156)):
            mv(('u32', w, a))
        for i in range(4):
            mv(('text', 104 + 33 * i, 164 + 33 * i, 33))
    elif mode in (2, 4):
        mv(('u32', 88, 148))
        mv(('text', 92, 152, 63))
        mv(('u8', 155, 215))
    elif mode in (3, 5):
        mv(('u8', 88, 148))
        mv(('u8', 89, 149))
        if sub in (0, 1):
            mv(('raw', 92, 152, 2 if sub == 0 else 4))
            for i in range(3):
                mv(('raw', 96 + 32 * i, 156 + 32 * i, 32))
        elif sub == 2:
            mv(('u8', 92, 152))
            mv(('raw', 96, 156, 32))
            mv(('raw', 128, 188, 32))


def decode_306(wire):
    if len(wire) < 236 or be32(wire, 0) != 236:
        return 6, None
    api = bytearray(296)
    put_le32(api, 0, 296)
    _fields(F306, wire, api, True)
    _mode_306(wire, api, True, be32(wire, 84), wire[89])
    return 0, bytes(api)


def encode_306(api):
    if le32(api, 0) != 296:
        return 17, None
    wire = bytearray(236)
    put_be32(wire, 0, 236)
    _fields(F306, api, wire, False)
    _mode_306(api, wire, False, le32(api, 144), api[149])
    return 0, bytes(wire)


# ---- 12332: get only, accepted by its version byte or its 16-bit length ----

def decode_310(wire):
    if len(wire) < 256 or (wire[2] == 0 and be16(wire, 0) != 256):
        return 6, None
    api = bytearray(256)
    put_le32(api, 0, 256)
    api[4] = wire[4]
    put_le32(api, 8, be32(wire, 8))
    return 0, bytes(api)


# ---- batches ----

def batch_cond(item, count, api):
    """(error, wire) of count condition items; the walk ends at the first item
    whose size word is wrong, and a short walk is error 17."""
    kind, wn, an, fs = RECORDS[item]
    wire = bytearray(wn * count)
    for i in range(count):
        e, w = encode(item, api[an * i:an * (i + 1)])
        if e:
            return 17, bytes(wire)
        wire[wn * i:wn * (i + 1)] = w
    return 0, bytes(wire)


def batch_cfg(item, count, src, get):
    """(error, image) of count items; the first failure ends the batch with its error."""
    kind, wn, an, fs = RECORDS[item]
    sn, dn = (wn, an) if get else (an, wn)
    out = bytearray(dn * count)
    for i in range(count):
        e, img = (decode if get else encode)(item, src[sn * i:sn * (i + 1)])
        if e:
            return e, bytes(out)
        out[dn * i:dn * (i + 1)] = img
    return 0, bytes(out)
