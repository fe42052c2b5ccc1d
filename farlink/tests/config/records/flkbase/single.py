"""The single-record converters of the second family, written from their table.
A record: (API size, wire size, wire head, wire check, API error, only, fields).
wire head: 's32' (u32 size word), 's16' (u16 length), None (no wire size word).
Fields as in devparam plus ('text', wire, api, width): a bounded string copy."""

import struct

from . import addr, devparam


def _1114():
    f = [('raw', 4, 4, 3), ('u16', 10, 10, 0), ('raw', 12, 12, 32), ('raw', 44, 44, 32), ('raw', 76, 76, 64),
         ('u16', 140, 140, 0), ('raw', 176, 176, 3), ('raw', 248, 248, 3)]
    f += [('text', o, o, n) for o, n in ((144, 32), (184, 16), (200, 16), (216, 32), (256, 16), (272, 16), (288, 32))]
    return f


RECORDS = {
    1114: (320, 320, 's32', True, 0, None, _1114()),
    3226: (20, 20, 's32', True, 17, None, [('u32', 4, 4, 0), ('u32', 8, 8, 0)]),
    3227: (20, 20, 's32', True, 17, None, [('u32', 4, 4, 0), ('u32', 8, 8, 0)]),
    6001: (40, 36, None, False, 0, None, [('raw', 0, 4, 1)]),
    6005: (12, 8, None, False, 0, None, [('raw', 0, 4, 1)]),
    6008: (68, 64, None, False, 0, 'set', [('text', 0, 4, 16), ('text', 16, 20, 16)]),
    6009: (52, 48, None, False, 0, 'get', [('u32', 4 * i, 4 + 4 * i, 0) for i in range(4)]),
    6012: (276, 152, None, False, 0, 'set', [('pairnet', 0, 4, 0), ('u16', 24, 148, 0)]),
    6013: (1028, 1028, 's32', False, 0, None,
           sum(([('raw', 4 + 16 * i, 4 + 16 * i, 1), ('raw', 5 + 16 * i, 5 + 16 * i, 1),
                 ('u16', 6 + 16 * i, 6 + 16 * i, 0), ('u32', 8 + 16 * i, 8 + 16 * i, 0),
                 ('raw', 12 + 16 * i, 12 + 16 * i, 1)] for i in range(64)), [])),
    6100: (84, 84, 's32', False, 0, None, [('u32', 4 + 4 * i, 4 + 4 * i, 0) for i in range(4)]),
    6101: (2564, 2564, 's32', True, 17, None, [('raw', 4, 4, 2560)]),
    6102: (1284, 1284, 's32', True, 17, None, [('raw', 4, 4, 1280)]),
    6118: (36, 36, 's32', True, 0, None, [('raw', 4, 4, 1)]),
    6120: (148, 148, 's32', True, 0, None, [('raw', 4, 4, 16), ('raw', 20, 20, 96)]),
    6124: (132, 132, 's32', True, 17, None, [('raw', 4, 4, 1)]),
    6126: (580, 580, 's32', True, 17, None, [('raw', 68, 68, 64), ('raw', 324, 324, 192)]),
    6127: (200, 200, 's32', True, 6, None, [('raw', 4, 4, 1), ('text', 8, 8, 63)]),
    6130: (392, 392, 's32', True, 0, None, [('u16', 6, 6, 0), ('text', 8, 8, 63), ('text', 72, 72, 63),
                                            ('text', 136, 136, 31), ('text', 168, 168, 95)]),
    6132: (136, 136, 's32', True, 6, None, [('raw', 4, 4, 6)]),
    6134: (132, 132, 's32', True, 6, None, [('u16', 4, 4, 0), ('raw', 6, 6, 1)]),
    6201: (68, 68, 's32', True, 17, None, [('text', 4, 4, 32), ('raw', 36, 36, 1)]),
    6301: (40, 40, 's16', True, 0, None, [('raw', 2, 2, 1), ('u32', 4, 4, 0)]),
}


def _bounded(src, n):
    return bytes(src[:n]).split(b'\0', 1)[0]


def decode(cmd, wire):
    asz, wsz, head, check, _, only, fields = RECORDS[cmd]
    if only == 'set':
        return 17, None
    if len(wire) < wsz:
        return 6, None
    if check and (struct.unpack_from('>I' if head == 's32' else '>H', wire, 0)[0] != wsz):
        return 6, None
    api = bytearray(asz)
    struct.pack_into('<H' if head == 's16' else '<I', api, 0, asz)
    for k, w, a, n in fields:
        if k == 'text':
            t = _bounded(wire[w:], n)
            api[a:a + len(t)] = t
        elif k == 'pairnet':
            raise ValueError('set only')
        else:
            devparam._get_field(k, w, a, n, wire, api)
    return 0, bytes(api)


def encode(cmd, api):
    asz, wsz, head, check, api_error, only, fields = RECORDS[cmd]
    if only == 'get':
        return 17, None
    if api_error and struct.unpack_from('<H' if head == 's16' else '<I', api, 0)[0] != asz:
        return api_error, None
    wire = bytearray(wsz)
    if head == 's32':
        struct.pack_into('>I', wire, 0, wsz)
    elif head == 's16':
        struct.pack_into('>H', wire, 0, wsz)
    for k, w, a, n in fields:
        if k == 'text':
            t = _bounded(api[a:], n)
            wire[w:w + len(t)] = t
        elif k == 'pairnet':
            wire[w:w + 4] = bytes(reversed(addr.ipv4_text_to_word(api[a:a + 16])))
            wire[w + 4:w + 20] = addr.ipv6_from_text(api[a + 16:a + 144])
        else:
            devparam._set_field(k, w, a, n, api, wire)
    return 0, bytes(wire)


def random_texts(rec, rng, b, side):
    for k, w, a, n in RECORDS[rec][6]:
        if k == 'text':
            at = w if side == 'wire' else a
            ln = rng.choice((0, 5, n - 1, n, n + 1 if rng.random() < 0.5 else n))
            ln = min(ln, len(b) - at)   # never past the record
            b[at:at + ln] = bytes(rng.randrange(33, 127) for _ in range(ln))
            if ln < n and at + ln < len(b):
                b[at + ln] = 0
        elif k == 'pairnet':
            b[a:a + 16] = addr.text_field('.'.join(str(rng.randrange(256)) for _ in range(4)), 16)
            b[a + 16:a + 144] = addr.ipv6_to_text(devparam._random_v6(rng))
