"""Fixed records at the end of the first converter family: 20615, 20616, 9118,
6303, 3392 (sixteen IP camera channel items) and 8017, written from their tables.

The versioned head: u16 length low part (network order) at 0, version byte v at
2, length high part at 3; total T = low + high x 65535. r is the caller's record
version. Each get returns (error, API image after the call), each set (error,
wire image after the call); the images the call leaves alone come in as before."""

import struct


def _head(w):
    low, v, high = struct.unpack_from('>HBB', w, 0)
    return low, v, low + high * 65535


def _copy(src, dst, spans):
    for at, n in spans:
        dst[at:at + n] = src[at:at + n]


def _sized(n):
    r = bytearray(n)
    struct.pack_into('<I', r, 0, n)
    return r


def _put_head(w, total, v):
    struct.pack_into('>HBB', w, 0, total % 65535, v, total // 65535)


# ---- 20615 / 20616: versioned, full-length variant, 40 bytes ----

BYTES = {20615: ((4, 3),), 20616: ((4, 2),)}


def get_full(cfg, wire, r):
    api = bytearray(40)           # cleared before the head is looked at
    if len(wire) < 40:
        return 6, api
    _, v, total = _head(wire)
    if not (total == 40 if v == 0 else total > 40):
        return 6, api
    if r and v:
        return 0, api
    if r == 0:
        struct.pack_into('<I', api, 0, 40)
    _copy(wire, api, BYTES[cfg])
    return 0, api


def set_full(cfg, api, r):
    w = bytearray(40)
    w[2] = r
    if r:
        return 0, w
    if struct.unpack_from('<I', api, 0)[0] != 40:
        return 17, None
    _put_head(w, 40, 0)
    _copy(api, w, BYTES[cfg])
    return 0, w


# ---- 9118: versioned, 16-bit length variant; the API record only sized ----

def get9118(wire, before, r):
    if len(wire) < 40:
        return 6, None
    low, v, _ = _head(wire)
    if not (low == 40 if v == 0 else low > 40):
        return 6, None
    api = bytearray(before)
    if r and v:
        return 0, api
    if r == 0:
        struct.pack_into('<I', api, 0, 40)
    struct.pack_into('<I', api, 4, struct.unpack_from('>I', wire, 4)[0])
    api[8] = wire[8]
    return 0, api


def set9118(api, r):
    w = bytearray(40)
    w[2] = r
    if r:
        return 0, w
    if struct.unpack_from('<I', api, 0)[0] != 40:
        return 17, None
    _put_head(w, 40, 0)
    struct.pack_into('>I', w, 4, struct.unpack_from('<I', api, 4)[0])
    w[8] = api[8]
    return 0, w


# ---- 8017: wire 404, API 532, 16-bit length variant; a set leaves the wire ----

def _bits_to_bytes(w, wat, api, aat, n):
    for i in range(n):
        api[aat + i] = (w[wat + i // 8] >> (i % 8)) & 1


def _bytes_to_bits(api, aat, w, wat, n):
    w[wat:wat + (n + 7) // 8] = bytes((n + 7) // 8)
    for i in range(n):
        if api[aat + i] & 1:
            w[wat + i // 8] |= 1 << (i % 8)


def get8017(wire, before, r):
    if len(wire) < 404:
        return 6, None
    low, v, _ = _head(wire)
    if not (low == 404 if v == 0 else low > 404):
        return 6, None
    if r and v:
        return 0, bytearray(before)
    api = _sized(532)
    api[4] = wire[4]
    api[8:40] = wire[8:40]
    for at in (40, 42):
        struct.pack_into('<H', api, at, struct.unpack_from('>H', wire, at)[0])
    struct.pack_into('<I', api, 44, struct.unpack_from('>I', wire, 44)[0])
    _bits_to_bytes(wire, 48, api, 48, 96)
    api[144:368] = wire[64:288]
    _bits_to_bytes(wire, 288, api, 368, 64)
    return 0, api


def set8017(api, r, before):
    w = bytearray(before)
    w[2] = r
    if r:
        return 0, w
    if struct.unpack_from('<I', api, 0)[0] != 532:
        return 17, None
    struct.pack_into('>H', w, 0, 404)
    w[3] = 0
    w[4] = api[4]
    w[8:40] = api[8:40]
    for at in (40, 42):
        struct.pack_into('>H', w, at, struct.unpack_from('<H', api, at)[0])
    struct.pack_into('>I', w, 44, struct.unpack_from('<I', api, 44)[0])
    _bytes_to_bits(api, 48, w, 48, 96)
    w[64:288] = api[144:368]
    _bytes_to_bits(api, 368, w, 288, 64)
    return 0, w


# ---- 6303 and 3392: versioned head, a total of at least the record ----

def ipc_item(src, so, dst, do, to_api):
    dst[do:do + 336] = bytes(336)
    dst[do] = src[so]
    dst[do + 4:do + 196] = src[so + 4:so + 196]
    fin, fout = ('>H', '<H') if to_api else ('<H', '>H')
    struct.pack_into(fout, dst, do + 196, struct.unpack_from(fin, src, so + 196)[0])
    if src[so] == 0:
        dst[do + 200] = src[so + 200]
        if src[so + 200] == 2:
            dst[do + 204:do + 252] = src[so + 204:so + 252]


SIZE = {6303: 516, 3392: 5380}


def get_at_least(cfg, wire):
    n = SIZE[cfg]
    if len(wire) < n:
        return 6, None
    _, _, total = _head(wire)
    if total < n:
        return 6, None
    api = _sized(n)
    if cfg == 6303:
        api[4] = wire[4]
    else:
        for i in range(16):
            ipc_item(wire, 4 + 336 * i, api, 4 + 336 * i, True)
    return 0, api


def set_at_least(cfg, api, r):
    n = SIZE[cfg]
    if struct.unpack_from('<I', api, 0)[0] != n:
        return 17, None
    w = bytearray(n)
    _put_head(w, n, r)
    if cfg == 6303:
        w[4] = api[4]
    else:
        for i in range(16):
            ipc_item(api, 4 + 336 * i, w, 4 + 336 * i, False)
    return 0, w
