"""Two records other units' tables call: 1722 (decoder) and 2013 (alarm host
and video control). u32 size at 0 (network order on the wire), the fields at
the same offsets; the destination is cleared first.
get(name, wire) / set(name, api) -> (result, error, image)."""

import struct

# name: (size, fields as (kind, offset, length)), get error, set error
RECORDS = {
    '1722': (48, [('u8', 4), ('u32', 8), ('u32', 12), ('u32', 16), ('u16', 20), ('u16', 22), ('u8', 24), ('u32', 28)],
             6, 17),
    '2013': (76, [('raw32', 4), ('u16', 36), ('u8', 38), ('u32', 40)], 6, 6),
}


def _move(kind, o, src, dst, get):
    if kind == 'u8':
        dst[o] = src[o]
    elif kind == 'raw32':
        dst[o:o + 32] = src[o:o + 32]
    else:
        f = 'H' if kind == 'u16' else 'I'
        v = struct.unpack_from(('>' if get else '<') + f, src, o)[0]
        struct.pack_into(('<' if get else '>') + f, dst, o, v)


def get(name, wire):
    size, fields, ge, _ = RECORDS[name]
    a = bytearray(size)
    if struct.unpack_from('>I', wire, 0)[0] != size:
        return -1, ge, None
    struct.pack_into('<I', a, 0, size)
    for k, o in fields:
        _move(k, o, wire, a, True)
    return 0, None, bytes(a)


def set_(name, api):
    size, fields, _, se = RECORDS[name]
    w = bytearray(size)
    if struct.unpack_from('<I', api, 0)[0] != size:
        return -1, se, None
    struct.pack_into('>I', w, 0, size)
    for k, o in fields:
        _move(k, o, api, w, False)
    return 0, None, bytes(w)


# ---- 6147 / 6138: 1296 bytes both sides, no size check ----

_TEXTS6147 = ([(52, 32), (84, 4)] + [(88 + 64 * k, 64) for k in range(6)] + [(600, 4)] +
              [(604 + 64 * k, 64) for k in range(6)] + [(1132, 32)])


def cfg6147(src, get):
    """Both ways: size 1296 and the constant 44 written; texts keep width - 1
    characters; the two times have a 16-bit year."""
    d = bytearray(1296)
    struct.pack_into('<II' if get else '>II', d, 0, 1296, 44)
    for o, f in ((8, 'H'), (10, 'H'), (48, 'I')):
        v = struct.unpack_from(('>' if get else '<') + f, src, o)[0]
        struct.pack_into(('<' if get else '>') + f, d, o, v)
    d[12] = src[12]
    for o, n in _TEXTS6147:
        t = bytes(src[o:o + n - 1]).split(b'\0', 1)[0]
        d[o:o + len(t)] = t
    for o in (1116, 1124):
        y = struct.unpack_from('>H' if get else '<H', src, o)[0]
        struct.pack_into('<H' if get else '>H', d, o, y)
        d[o + 2:o + 8] = src[o + 2:o + 8]
    d[1164:1168] = src[1164:1168]
    return 0, None, bytes(d)
