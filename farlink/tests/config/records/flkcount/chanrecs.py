"""The per-channel records of audio names' neighbours: cabinets, the time
sign, the time calibration, the date modes, the test spot and the small
records 3237, 3239, 3380, 5092, 5095, 5096, from their table. get(name, wire)
and set_(name, api) return (result, error, image); error None keeps it."""

import struct

# name: (size, head, fields); head '16' = versioned 16-bit head, '32' = u32 size word.
# fields: ('b', off, n) bytes copied, ('h', off) u16 swapped, ('w', off) u32 swapped.
def _cabinet():
    f = [('b', 4, 1)]
    for k in range(8):
        f += [('b', 8 + 60 * k, 32), ('b', 40 + 60 * k, 3)]
    return f


def _3380():
    f = [('b', 4, 1), ('w', 1408)]
    for k in range(70):
        o = 8 + 20 * k
        f += [('b', o, 4), ('h', o + 4), ('h', o + 6)]
    return f


RECORDS = {
    'cabinet': (572, '16', _cabinet()),
    'timesign': (132, '16', [('b', 4, 32)]),
    '3380': (1476, '16', _3380()),
    '5090': (328, '16', [('b', 4, 2)]),
    '5092': (164, '16', [('b', o, 1) for o in (4, 28, 52, 76)]),
    '5095': (56, '16', [('b', 4, 1), ('b', 8, 2), ('w', 12)]),
    '5096': (68, '16', [('b', 4, 1)]),
    '3237': (68, '16', [('b', 4, 1)]),
    '3239': (116, '16', [('b', 4, 48)]),
    'testspot': (20, '32', [('b', 4, 2)]),
}
VERSIONED_GET = ('3380',)   # a non-zero version byte is accepted whatever the length
GET_ONLY = ('3239',)


def _fields(fields, src, dst, get):
    for f in fields:
        if f[0] == 'b':
            dst[f[1]:f[1] + f[2]] = src[f[1]:f[1] + f[2]]
        else:
            fmt = 'H' if f[0] == 'h' else 'I'
            v = struct.unpack_from(('>' if get else '<') + fmt, src, f[1])[0]
            struct.pack_into(('<' if get else '>') + fmt, dst, f[1], v)


def _date_body(src, dst):
    mode = src[4]
    if mode == 1:
        for k in range(8):
            dst[8 + 24 * k:11 + 24 * k] = src[8 + 24 * k:11 + 24 * k]
    elif mode == 2:
        dst[8:264] = src[8:264]
    elif mode == 3:
        dst[8:296] = src[8:296]


def get(name, wire):
    size, head, fields = RECORDS[name]
    api = bytearray(size)
    if head == '32':
        if struct.unpack_from('>I', wire, 0)[0] != size:
            return -1, 6, None
        struct.pack_into('<I', api, 0, size)
    else:
        length = struct.unpack_from('>H', wire, 0)[0] + wire[3] * 0xFFFF
        if name == 'timesign':
            if wire[2] != 0 and length < size:
                return -1, 6, None
            struct.pack_into('<I', api, 0, struct.unpack_from('>H', wire, 0)[0])
        else:
            if length != size and not (name in VERSIONED_GET and wire[2] != 0):
                return -1, 6, None
            struct.pack_into('<I', api, 0, size)
    _fields(fields, wire, api, True)
    if name == '5090':
        _date_body(wire, api)
    return 0, None, bytes(api)


def set_(name, api):
    size, head, fields = RECORDS[name]
    if name in GET_ONLY:
        return -1, None, None
    if struct.unpack_from('<I', api, 0)[0] != size:
        return -1, 17, None
    wire = bytearray(size)
    if head == '32':
        struct.pack_into('>I', wire, 0, size)
    else:
        struct.pack_into('>H', wire, 0, size)
    _fields(fields, api, wire, False)
    if name == '5090':
        _date_body(api, wire)
    return 0, None, bytes(wire)


# ---- time calibration, wire 44 / API 44 ----

def calibrate_get(wire, cmd=1097):
    old = cmd == 1098 and wire[26] != 1
    api = bytearray(44)
    struct.pack_into('<I', api, 0, 44)
    if not old and struct.unpack_from('>H', wire, 24)[0] != 44:
        return -1, 6, None
    for k in range(6):
        struct.pack_into('<I', api, 4 + 4 * k, struct.unpack_from('>I', wire, 4 * k)[0])
    if not old:
        struct.pack_into('<H', api, 28, struct.unpack_from('>H', wire, 28)[0])
    return 0, None, bytes(api)


def calibrate_set(api):
    if struct.unpack_from('<I', api, 0)[0] != 44:
        return -1, 17, None
    wire = bytearray(44)
    for k in range(6):
        struct.pack_into('>I', wire, 4 * k, struct.unpack_from('<I', api, 4 + 4 * k)[0])
    struct.pack_into('>H', wire, 24, 20)
    wire[26] = 1
    struct.pack_into('>H', wire, 28, struct.unpack_from('<H', api, 28)[0])
    return 0, None, bytes(wire)
