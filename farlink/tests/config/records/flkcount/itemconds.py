"""Item conditions of the PTZ preset and cruise lists (3224, 3225), of the
test batches' channel items (0x0FFFFFFB to 0x10000002) and of the recorder's
search, access-channel and preview-switch calls (6164 to 6167).

Each fn(count, api) -> (result, error or None, wire bytes as written into a
zeroed block). API words are little-endian, wire words big-endian."""

import struct

from flkalarmhost import direct


def _u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def _put(w, o, v, fmt='>I'):
    struct.pack_into(fmt, w, o, v)


# ---- 3224 / 3225: one 20-byte entry whatever the count ----

def ptz_list_cond(count, api):
    w = bytearray(20)
    if _u32(api, 0) != 20:
        return -1, 6, bytes(w)
    _put(w, 0, 20)
    _put(w, 4, _u32(api, 4))
    _put(w, 8, _u32(api, 8))
    return 0, None, bytes(w)


# ---- test batches: 40-byte items, head 40 / version 0, u32 at 4, byte 8 ----

def channel_index_cond(count, api):
    w = bytearray(40 * count)
    for i in range(count):
        a = api[40 * i:40 * i + 40]
        if _u32(a, 0) != 40:
            return -1, 17, bytes(w)
        o = 40 * i
        _put(w, o, 40, '>H')
        _put(w, o + 4, _u32(a, 4))
        w[o + 8] = a[8]
    return 0, None, bytes(w)


# ---- recorder: one condition each, 16-bit head and version 0 ----

def _text(src, n):
    return bytes(src[:n]).split(b'\0', 1)[0]


def mrd_search_cond(count, api):
    w = bytearray(112)
    if _u32(api, 0) != 112:
        return -1, 17, bytes(w)
    _put(w, 0, 112, '>H')
    # the stream identifier at 4: its size 72, the 32-byte identifier, the channel
    _put(w, 4, 72)
    w[8:40] = api[8:40]
    _put(w, 40, _u32(api, 40))
    _put(w, 76, struct.unpack_from('<H', api, 76)[0], '>H')
    w[78] = api[78]
    w[79] = api[79]
    return 0, None, bytes(w)


def access_device_channel_cond(count, api):
    w = bytearray(180)
    if _u32(api, 0) != 300:
        return -1, 17, bytes(w)
    _put(w, 0, 180, '>H')
    w[4:7] = api[4:7]
    for o, n in ((8, 31), (40, 15), (56, 63)):
        t = _text(api[o:], n)
        w[o:o + len(t)] = t
    w[120:140] = direct.ip_to_wire(api[120:264])[0:20]
    _put(w, 144, struct.unpack_from('<H', api, 264)[0], '>H')
    return 0, None, bytes(w)


def preview_switch_cond(count, api):
    w = bytearray(8)
    if _u32(api, 0) != 8:
        return -1, 17, bytes(w)
    _put(w, 0, 8, '>H')
    w[4] = api[4]
    w[5] = api[5]
    return 0, None, bytes(w)
