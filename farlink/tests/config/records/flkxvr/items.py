"""The recorder's long-configuration results, device to caller."""

import struct


def stream_info_item(wire):
    if len(wire) < 6656:
        return 6, None
    a = bytearray(6656)
    for i in range(64):
        w, o = 104 * i, 104 * i
        struct.pack_into('<I', a, o, 72)
        a[o + 4:o + 36] = wire[w + 4:w + 36]
        struct.pack_into('<I', a, o + 36, struct.unpack_from('>I', wire, w + 36)[0])
        struct.pack_into('<H', a, o + 72, struct.unpack_from('>H', wire, w + 72)[0])
    return None, bytes(a)


def long_item2(wire):
    if len(wire) < 2304:
        return 6, None
    a = bytearray(2304)
    for i in range(64):
        for k in (0, 2):
            struct.pack_into('<H', a, 36 * i + k, struct.unpack_from('>H', wire, 36 * i + k)[0])
    return None, bytes(a)


def _text(b, n):
    out = bytearray()
    for c in b[:n]:
        if c == 0:
            break
        out.append(c)
    return bytes(out)


def ctrl6230_get(wire):
    if struct.unpack_from('>H', wire, 0)[0] != 84:
        return 6, None
    a = bytearray(84)
    struct.pack_into('<I', a, 0, 84)
    for o in (4, 8, 12, 16):
        struct.pack_into('<I', a, o, struct.unpack_from('>I', wire, o)[0])
    t = _text(wire[20:], 31)
    a[20:20 + len(t)] = t
    return None, bytes(a)


def ctrl6230_set(api):
    if struct.unpack_from('<I', api, 0)[0] != 84:
        return 17, None
    w = bytearray(84)
    struct.pack_into('>H', w, 0, 84)
    for o in (4, 8, 12, 16):
        struct.pack_into('>I', w, o, struct.unpack_from('<I', api, o)[0])
    t = _text(api[20:], 31)
    w[20:20 + len(t)] = t
    return None, bytes(w)


def gop_result(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 152:
        return 6, None
    a = bytearray(152)
    a[0:12] = wire[4:16]
    struct.pack_into('<H', a, 0, struct.unpack_from('>H', wire, 4)[0])
    struct.pack_into('<H', a, 8, struct.unpack_from('>H', wire, 12)[0])
    struct.pack_into('<I', a, 12, struct.unpack_from('>I', wire, 16)[0])
    struct.pack_into('<I', a, 16, struct.unpack_from('>I', wire, 20)[0])
    return None, bytes(a)
