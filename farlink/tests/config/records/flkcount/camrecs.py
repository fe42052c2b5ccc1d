"""Three remote-control records of the camera unit's table: 3316 (a point of
thousandths), 3247 and 3386 (16-bit length heads). get(name, wire) and
set_(name, api) -> (result, error, image or None)."""

import struct

from flkrecords.fields import float_to_net_short, milli_to_float

SIZES = {'3316': (76, 80), '3247': (68, 68), '3386': (24, 24)}   # wire, API


def get(name, wire):
    wsz, asz = SIZES[name]
    a = bytearray(asz)
    if name == '3386':
        return -1, None, None   # caller to device only
    if name == '3316':
        if struct.unpack_from('>I', wire, 0)[0] != wsz:
            return -1, 6, None
        struct.pack_into('<II', a, 0, asz, struct.unpack_from('>I', wire, 4)[0])
        x, y = struct.unpack_from('>HH', wire, 8)
        struct.pack_into('<ff', a, 8, milli_to_float(x), milli_to_float(y))
        a[16] = wire[12]
        return 0, None, bytes(a)
    length = struct.unpack_from('>H', wire, 0)[0] + wire[3] * 0xFFFF
    if length < wsz:
        return -1, 6, None
    struct.pack_into('<I', a, 0, asz)
    a[4] = wire[4]
    return 0, None, bytes(a)


def set_(name, api):
    wsz, asz = SIZES[name]
    if struct.unpack_from('<I', api, 0)[0] != asz:
        return -1, 17, None
    w = bytearray(wsz)
    if name == '3316':
        struct.pack_into('>II', w, 0, wsz, struct.unpack_from('<I', api, 4)[0])
        x, y = struct.unpack_from('<ff', api, 8)
        struct.pack_into('>HH', w, 8, float_to_net_short(x), float_to_net_short(y))
        w[12] = api[16]
        return 0, None, bytes(w)
    struct.pack_into('>H', w, 0, wsz)
    if name == '3247':
        w[4] = api[4]
    else:
        struct.pack_into('>I', w, 4, struct.unpack_from('<I', api, 4)[0])
    return 0, None, bytes(w)
