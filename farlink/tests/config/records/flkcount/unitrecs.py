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
