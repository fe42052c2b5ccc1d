"""The decoder and wall records of their command table: sizes, clearing,
the fields and the device to caller only records, from their rules. get(name,
wire) and set_(name, api) -> (result, error, image or None); error None keeps
the last error; image None leaves the destination as it was."""

import struct

from flkbase import addr

# name: (size, head, get error, set error, cleared, fields)
# fields: ('b', off, n) bytes, ('h', off) u16, ('w', off) u32.
RECORDS = {
    '20593': (20, '32', 6, 17, False, [('b', 4, 3), ('b', 8, 1)]),
    '20594': (80, '32', 6, 17, False, [('b', 4, 2), ('w', 8), ('w', 12)]),
    '20595': (40, '32', 6, 17, True, [('b', 4, 4)]),
    'wall': (68, '32', 17, 17, True, [('b', 4, 1)]),
    '1720': (156, '32', 6, 17, True, [('b', 4, 120)]),
    '1722': (48, '32', 6, 17, True, [('b', 4, 1), ('w', 8), ('w', 12), ('w', 16), ('h', 20), ('h', 22),
                                     ('b', 24, 1), ('w', 28)]),
    '9009': (60, '32', 6, 17, True, [('b', 4, 12), ('w', 16), ('w', 20), ('h', 24), ('h', 26), ('b', 28, 1),
                                     ('b', 29, 31)]),
    '9010': (144, '32', 6, 6, True, [('b', 4, 64), ('h', 68), ('h', 70), ('b', 72, 32), ('b', 104, 16)]),
}


def _fields(fields, src, dst, get):
    for f in fields:
        if f[0] == 'b':
            dst[f[1]:f[1] + f[2]] = src[f[1]:f[1] + f[2]]
        else:
            fmt = 'H' if f[0] == 'h' else 'I'
            v = struct.unpack_from(('>' if get else '<') + fmt, src, f[1])[0]
            struct.pack_into(('<' if get else '>') + fmt, dst, f[1], v)


def get(name, wire, before):
    if name == '20597':
        length = struct.unpack_from('>H', wire, 0)[0] + wire[3] * 0xFFFF
        if length != 40:
            return -1, 6, None
        api = bytearray(wire[:40])
        struct.pack_into('<I', api, 0, 40)
        return 0, None, bytes(api)
    if name == '6501':
        if struct.unpack_from('>H', wire, 0)[0] + wire[3] * 0xFFFF == 0:
            return -1, 6, None
        api = bytearray(64)
        struct.pack_into('<I', api, 0, 64)
        api[4:36] = wire[4:36]
        return 0, None, bytes(api)
    if name == '9013':
        if struct.unpack_from('>I', wire, 0)[0] != 1316:
            return -1, 17, None
        api = bytearray(1316)
        struct.pack_into('<I', api, 0, 1316)
        for k in range(8):
            o = 4 + 160 * k
            _fields([('w', o), ('b', o + 4, 64), ('h', o + 68), ('b', o + 76, 32), ('b', o + 108, 16)], wire, api,
                    True)
        return 0, None, bytes(api)
    if name == '1724':
        if struct.unpack_from('>I', wire, 0)[0] != 120:
            return -1, 6, None
        api = bytearray(240)
        struct.pack_into('<I', api, 0, 240)
        struct.pack_into('<I', api, 4, struct.unpack_from('>I', wire, 4)[0])
        api[8:24] = addr.text_field('%d.%d.%d.%d' % tuple(wire[8:12]), 16)
        api[24:152] = addr.ipv6_to_text(wire[12:28])
        struct.pack_into('<H', api, 152, struct.unpack_from('>H', wire, 32)[0])
        struct.pack_into('<I', api, 156, struct.unpack_from('>I', wire, 36)[0])
        api[160:192] = addr.scramble(wire[40:72])
        api[192:208] = addr.scramble(wire[72:88])
        return 0, None, bytes(api)
    size, head, gerr, _, cleared, fields = RECORDS[name]
    if struct.unpack_from('>I', wire, 0)[0] != size:
        return -1, gerr, None
    api = bytearray(size) if cleared else bytearray(before)
    struct.pack_into('<I', api, 0, size)
    _fields(fields, wire, api, True)
    if name == '9009' and wire[28] == 0:
        api[28] = 255
    return 0, None, bytes(api)


def set_(name, api, before):
    if name in ('6501',):
        return -1, None, None
    if name == '9013':
        return 0, None, None
    if name == '20597':
        if struct.unpack_from('<I', api, 0)[0] != 40:
            return -1, 17, None
        w = bytearray(api[:40])
        struct.pack_into('>HBB', w, 0, 40, 0, 0)
        return 0, None, bytes(w)
    if name == '1724':
        if struct.unpack_from('<I', api, 0)[0] != 240:
            return -1, 17, None
        w = bytearray(120)
        struct.pack_into('>I', w, 0, 120)
        struct.pack_into('>I', w, 4, struct.unpack_from('<I', api, 4)[0])
        v4 = addr.ipv4_text_to_word(api[8:24])
        w[8:12] = bytes(reversed(v4))
        w[12:28] = addr.ipv6_from_text(api[24:152])
        struct.pack_into('>H', w, 32, struct.unpack_from('<H', api, 152)[0])
        struct.pack_into('>I', w, 36, struct.unpack_from('<I', api, 156)[0])
        w[40:72] = addr.scramble(api[160:192])
        w[72:88] = addr.scramble(api[192:208])
        return 0, None, bytes(w)
    size, head, _, serr, cleared, fields = RECORDS[name]
    if struct.unpack_from('<I', api, 0)[0] != size:
        return -1, serr, None
    w = bytearray(size) if cleared else bytearray(before)
    struct.pack_into('>I', w, 0, size)
    _fields(fields, api, w, False)
    return 0, None, bytes(w)
