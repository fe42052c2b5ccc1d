"""Records and item conditions of the snapshot, analysis and video batches:
6105, 5057, 5081, 20000 and 3248, with the conditions of 5072/5073,
5058/5059, 6105, 5081 and 5057.

Records: rec(count, src, get) -> (error, dst). error 0 is success; None is a
failure without an error number; the destination starts zeroed. API words are
little-endian, wire words big-endian; the versioned head is a 16-bit length,
a version byte and a high byte.

Conditions: fn(count, api) -> (result, error or None, wire items), the wire
items as written into a zeroed block (cond.py's EXTERNAL form)."""

import struct

from flkrecords import vcablocks


def _le(b, o):
    return struct.unpack_from('<I', b, o)[0]


def _swap32(src, so, dst, do, dec):
    v = struct.unpack_from('>I' if dec else '<I', src, so)[0]
    struct.pack_into('<I' if dec else '>I', dst, do, v)


def _total(w, o):
    # low 16 bits, plus the high byte times 65535
    return struct.unpack_from('>H', w, o)[0] + w[o + 3] * 65535


# ---- 6105: 36 bytes both ways, six words swapped, no size word; count 0 is one ----

def cfg6105(count, src, get):
    n = max(count, 1)
    if len(src) < 36 * n:
        return (6 if get else 17), bytes(36 * n)
    dst = bytearray(36 * n)
    for i in range(n):
        for k in range(6):
            _swap32(src, 36 * i + 4 * k, dst, 36 * i + 4 * k, get)
    return 0, bytes(dst)


# ---- 5057: device to caller, wire 292 (head, total at least 292), API 292 ----

def cfg5057(count, wire):
    api = bytearray(292 * count)
    if len(wire) < 292 * count:
        return 6, bytes(api)
    for i in range(count):
        w, a = 292 * i, 292 * i
        if _total(wire, w) < 292:
            return 6, bytes(api)
        struct.pack_into('<I', api, a, 292)
        api[a + 4:a + 36] = wire[w + 4:w + 36]
        api[a + 36:a + 39] = wire[w + 36:w + 39]
    return 0, bytes(api)


# ---- 5081: device to caller, wire size word 1096, API 1336 ----

def cfg5081(count, wire):
    api = bytearray(1336 * count)
    if len(wire) < 1096 * count:
        return 6, bytes(api)
    for i in range(count):
        w, a = 1096 * i, 1336 * i
        if struct.unpack_from('>I', wire, w)[0] != 1096:
            return 6, bytes(api)
        struct.pack_into('<I', api, a, 1336)
        api[a + 4:a + 36] = wire[w + 4:w + 36]
        _swap32(wire, w + 36, api, a + 36, True)
        vcablocks.ip_block(wire, w + 40, api, a + 40, True)
        vcablocks.ip_block(wire, w + 104, api, a + 224, True)
        for k in range(4):
            _swap32(wire, w + 168 + 4 * k, api, a + 408 + 4 * k, True)
        for k in range(99):
            _swap32(wire, w + 184 + 4 * k, api, a + 424 + 4 * k, True)
        api[a + 820:a + 980] = wire[w + 580:w + 740]
        api[a + 980:a + 1076] = wire[w + 740:w + 836]
        _swap32(wire, w + 836, api, a + 1076, True)
        api[a + 1080:a + 1336] = wire[w + 840:w + 1096]
    return 0, bytes(api)


# ---- 20000: device to caller, wire head 32, API 32 ----

def cfg20000(count, wire):
    api = bytearray(32 * count)
    if len(wire) < 32 * count:
        return 6, bytes(api)
    for i in range(count):
        o = 32 * i
        if struct.unpack_from('>H', wire, o)[0] != 32:
            return 17, bytes(api)
        struct.pack_into('<I', api, o, 32)
        _swap32(wire, o + 4, api, o + 4, True)
        api[o + 8] = wire[o + 8]
    return 0, bytes(api)


# ---- 3248: 68 bytes, wire head (a get takes any total from 68), API size 68 ----

def cfg3248(count, src, get):
    dst = bytearray(68 * count)
    if len(src) < 68 * count:
        return (6 if get else 17), bytes(dst)
    for i in range(count):
        o = 68 * i
        if get:
            if _total(src, o) < 68:
                return 6, bytes(dst)
            struct.pack_into('<I', dst, o, 68)
        else:
            if _le(src, o) != 68:
                return 17, bytes(dst)
            struct.pack_into('>HBB', dst, o, 68, 0, 0)
        dst[o + 4] = src[o + 4]
    return 0, bytes(dst)


# ---- conditions ----

def _cond(count, api, size, zero_one, error, body):
    n = max(count, 1) if zero_one else count
    w = bytearray(size * n)
    for i in range(n):
        o = size * i
        if size != 264 and _le(api, o) != size:
            return -1, error, bytes(w)
        body(w, o, api)
    return 0, None, bytes(w)


def _overlap(w, o, a):
    struct.pack_into('>I', w, o, 28)
    _swap32(a, o + 4, w, o + 4, False)
    _swap32(a, o + 8, w, o + 8, False)
    w[o + 12] = a[o + 12]


def its_overlap_cond(count, api):
    return _cond(count, api, 28, True, 6, _overlap)


def _cloud(w, o, a):
    struct.pack_into('>HBB', w, o, 72, 0, 0)
    _swap32(a, o + 4, w, o + 4, False)


def its_cloud_storage_cond(count, api):
    return _cond(count, api, 72, False, 6, _cloud)


def _video(w, o, a):
    struct.pack_into('>I', w, o, 44)
    _swap32(a, o + 4, w, o + 4, False)
    _swap32(a, o + 8, w, o + 8, False)


def default_video_cond(count, api):
    return _cond(count, api, 44, True, 6, _video)


def _c5081(w, o, a):
    _swap32(a, o, w, o, False)
    _swap32(a, o + 4, w, o + 4, False)
    w[o + 8:o + 264] = a[o + 8:o + 264]


def cond5081(count, api):
    return _cond(count, api, 264, False, None, _c5081)


def _c5057(w, o, a):
    struct.pack_into('>HBB', w, o, 24, 0, 0)
    _swap32(a, o + 4, w, o + 4, False)
    w[o + 8] = a[o + 8]


def cond5057(count, api):
    return _cond(count, api, 24, False, 17, _c5057)


def _vca_ctrl(w, o, a):
    # size 140, then a stream identifier: size 72, the 32-byte ID, the channel
    struct.pack_into('>II', w, o, 140, 72)
    w[o + 8:o + 40] = a[o + 8:o + 40]
    _swap32(a, o + 40, w, o + 40, False)


def vca_ctrl_info_cond(count, api):
    return _cond(count, api, 140, True, 6, _vca_ctrl)


def _vca60(w, o, a):
    # The 60-byte body: its head, the two words; the rest stays zero.
    struct.pack_into('>I', w, o, 60)
    _swap32(a, o + 4, w, o + 4, False)
    _swap32(a, o + 8, w, o + 8, False)


def cond5203(count, api):
    """5203 to 5214: entries of 60 bytes whose API size word is the body's head."""
    return _cond(count, api, 60, True, 6, _vca60)
