"""The later device parameter records (ids 4219 to 4261) and the older form of
4219, written from their tables. Kinds as in devparam and classic, and:
  pairnet  address pair whose IPv4 word is in network order (first part first)
  v6       16 bytes <-> 128-byte IPv6 text
  date     the 4242 item's date field, by the item's date mode (byte 1)
Heads: L32 (wire length and API size checked), L32w (only the wire length),
none.
"""

import struct

from . import addr, classic, devparam


def _v4net_text(b4):
    return addr.text_field('%d.%d.%d.%d' % tuple(b4[:4]), 16)


def _v4net_word(t16):
    w = addr.ipv4_text_to_word(t16)   # host form: parts last first
    return bytes(reversed(w))


def _r4219():
    f = [('raw', 4, 4, 32), ('u32', 36, 36, 0), ('u32', 40, 40, 0), ('raw', 44, 44, 48)]
    f += [('u32', o, o, 0) for o in (92, 96, 100, 104, 108, 112)]
    return f + [('raw', 116, 116, 22), ('u16', 138, 138, 0), ('raw', 140, 140, 40)]


def _r4242():
    f = []
    for i in range(32):
        b = 4 + 68 * i
        f += [('raw', b, b, 2), ('date', b, b, 0), ('raw', b + 16, b + 16, 32)]
    return f


def _r4245():
    f = [('raw', 4, 4, 2)]
    for i in range(2):
        w, a = 8 + 116 * i, 8 + 476 * i
        f += [('raw', w, a, 8), ('pairnet', w + 8, a + 8, 0), ('pairnet', w + 32, a + 152, 0),
              ('u32', w + 56, a + 296, 0), ('u16', w + 60, a + 300, 0), ('u16', w + 62, a + 302, 0),
              ('raw', w + 64, a + 304, 4), ('raw', w + 68, a + 308, 2), ('pairnet', w + 72, a + 312, 0)]
    return f


def _r4247():
    f = []
    for b in (4, 52):
        f += [('raw', b, b, 1), ('u16', b + 6, b + 6, 0)] + [('u32', b + 8 + 4 * j, b + 8 + 4 * j, 0)
                                                               for j in range(4)] + [('raw', b + 24, b + 24, 1)]
    return f


def _r4249():
    f = [('raw', 4, 4, 1), ('u32', 552, 552, 0)]
    f += [('raw', 8 + 4 * d, 8 + 4 * d, 2) for d in range(7)]
    f += [('raw', 36 + 8 * s, 36 + 8 * s, 5) for s in range(56)]
    f += [('raw', 484, 484, 2)] + [('raw', 488 + 8 * s, 488 + 8 * s, 5) for s in range(8)]
    return f


RECORDS = {
    4219: (180, 180, 'L32', _r4219()),
    4220: (244, 244, 'L32w', [('raw', 4, 4, 1), ('u16', 8, 8, 0), ('u16', 10, 10, 0), ('raw', 12, 12, 64),
                              ('raw', 76, 76, 64), ('u16', 140, 140, 0), ('raw', 142, 142, 32)]),
    4241: (164, 284, 'L32w', [('u16', 4, 4, 0), ('raw', 6, 6, 1), ('pairnet', 76, 76, 0), ('raw', 100, 220, 64)]),
    4242: (2340, 2340, 'L32w', _r4242()),
    4243: (136, 276, 'L32w', [('raw', 4, 4, 32)]),
    4244: (92, 92, 'L32', [('u16', 4, 4, 0), ('raw', 6, 6, 1)] + [('raw', 8 + 8 * i, 8 + 8 * i, 6) for i in range(8)]),
    4245: (280, 1000, 'L32w', _r4245()),
    4246: (7720, 23080, 'L32w', [('u16', 4, 4, 0)] + sum(([('pairnet', 8 + 60 * i, 8 + 180 * i, 0),
                                                           ('u32', 32 + 60 * i, 152 + 180 * i, 0)]
                                                          for i in range(128)), [])),
    4247: (160, 160, 'L32w', _r4247()),
    4248: (880, 1840, 'L32w', [('u16', 4, 4, 0), ('u16', 6, 6, 0), ('u32', 8, 8, 0), ('u16', 24, 24, 0),
                               ('u16', 26, 26, 0), ('u32', 28, 28, 0)] +
           [('raw', 32 + 16 * i, 32 + 36 * i, 16) for i in range(32)] +
           [('raw', 544 + 16 * i, 1184 + 36 * i, 16) for i in range(16)] + [('raw', 800, 1760, 1)]),
    4249: (596, 596, 'L32w', _r4249()),
    4250: (248, 248, 'L32', [('u16', 4, 4, 0)] + [('u32', 152 + 4 * i, 152 + 4 * i, 0) for i in range(6)]),
    4256: (68, 68, 'L32', [('raw', 4, 4, 3)]),
    4257: (240, 360, 'L32', [('u16', 4, 4, 0), ('u16', 6, 6, 0), ('v4', 8, 8, 0), ('v6', 12, 24, 0)] +
           sum(([('u16', 32 + 16 * i, 152 + 16 * i, 0), ('u16', 34 + 16 * i, 154 + 16 * i, 0)]
                for i in range(3)), []) +
           [('raw', 80, 200, 64), ('raw', 144, 264, 4), ('u16', 148, 268, 0), ('u16', 150, 270, 0)]),
    4258: (80, 80, 'none', [('raw', 0, 0, 16)]),
    4260: (152, 272, 'none', [('v4', 0, 0, 0), ('v6', 4, 16, 0)]),
    4261: (812, 812, 'L32', [('u32', 4, 4, 0), ('raw', 8, 8, 16), ('u32', 88, 88, 0), ('raw', 92, 92, 2),
                             ('u16', 94, 94, 0), ('raw', 96, 96, 256), ('raw', 352, 352, 2), ('u16', 354, 354, 0),
                             ('raw', 356, 356, 256)]),
}


def _date(get, mode, w, a, wire, api):
    src, dst, so, do = (wire, api, w, a) if get else (api, wire, a, w)
    if mode == 0:
        dst[do + 4:do + 8] = src[so + 4:so + 8]
    elif mode == 1:
        dst[do + 4:do + 10] = src[so + 4:so + 10]
    elif mode == 2:
        for at in (4, 8):
            if get:
                struct.pack_into('<H', api, a + at, struct.unpack_from('>H', wire, w + at)[0])
            else:
                struct.pack_into('>H', wire, w + at, struct.unpack_from('<H', api, a + at)[0])
            dst[do + at + 2:do + at + 4] = src[so + at + 2:so + at + 4]
    # any other mode: logged, the field left as it is


def _get(k, w, a, n, wire, api):
    if k == 'pairnet':
        api[a:a + 16] = _v4net_text(wire[w:w + 4])
        api[a + 16:a + 144] = addr.ipv6_to_text(wire[w + 4:w + 20])
    elif k == 'v6':
        api[a:a + 128] = addr.ipv6_to_text(wire[w:w + 16])
    elif k == 'date':
        _date(True, wire[w + 1], w, a, wire, api)
    else:
        classic._get(k, w, a, n, wire, api)


def _set(k, w, a, n, api, wire):
    if k == 'pairnet':
        wire[w:w + 4] = _v4net_word(api[a:a + 16])
        wire[w + 4:w + 20] = addr.ipv6_from_text(api[a + 16:a + 144])
    elif k == 'v6':
        wire[w:w + 16] = addr.ipv6_from_text(api[a:a + 128])
    elif k == 'date':
        _date(False, api[a + 1], w, a, wire, api)
    else:
        classic._set(k, w, a, n, api, wire)


NAME_FROM_TABLE = object()


def decode(cfg, wire, support_a=0, support_b=0):
    """(error, API image, whether the 4219 name comes from the device-type table)."""
    wsz, asz, head, fields = RECORDS[cfg]
    if len(wire) < wsz or (head != 'none' and struct.unpack_from('>I', wire, 0)[0] != wsz):
        return 6, None, False
    api = bytearray(asz)
    if head != 'none':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        _get(k, w, a, n, wire, api)
    from_table = False
    if cfg == 4219:
        api[133], api[137] = support_a, support_b
        if wire[123] != 0:
            struct.pack_into('<H', api, 138, wire[123])
            from_table = api[140] == 0
    return 0, bytes(api), from_table


def encode(cfg, api):
    wsz, asz, head, fields = RECORDS[cfg]
    if head == 'L32' and struct.unpack_from('<I', api, 0)[0] != asz:
        return 17, None
    wire = bytearray(wsz)
    if head != 'none':
        struct.pack_into('>I', wire, 0, wsz)
    for k, w, a, n in fields:
        _set(k, w, a, n, api, wire)
    return 0, bytes(wire)


def random_wire(cfg, rng):
    wsz, asz, head, fields = RECORDS[cfg]
    wire = bytearray(rng.randrange(256) for _ in range(wsz))
    if head != 'none':
        struct.pack_into('>I', wire, 0, wsz)
    for k, w, a, n in fields:
        if k == 'pairnet':
            wire[w + 4:w + 20] = devparam._random_v6(rng)
        elif k == 'v6':
            wire[w:w + 16] = devparam._random_v6(rng)
        elif k == 'date':
            wire[w + 1] = rng.choice((0, 1, 2, 2, 5))
    return bytes(wire)


def random_api(cfg, rng):
    wsz, asz, head, fields = RECORDS[cfg]
    api = bytearray(rng.randrange(256) for _ in range(asz))
    if head != 'none':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        if k in ('pairnet', 'v4'):
            c = rng.random()
            t = ('300.1.2.3' if c < 0.1 else '' if c < 0.2 else
                 '.'.join(str(rng.randrange(256)) for _ in range(4)))
            api[a:a + 16] = addr.text_field(t, 16)
        if k == 'pairnet':
            api[a + 16:a + 144] = addr.ipv6_to_text(devparam._random_v6(rng))
        elif k == 'v6':
            api[a:a + 128] = addr.ipv6_to_text(devparam._random_v6(rng))
        elif k == 'date':
            api[a + 1] = rng.choice((0, 1, 2, 2, 5))
    return bytes(api)


def legacy_up(older):
    """The 132-byte record of command 100 -> the 180-byte record of 1100."""
    if struct.unpack_from('<I', older, 0)[0] != 132:
        return 17, None
    newer = bytearray(180)
    newer[0:132] = older[0:132]
    struct.pack_into('<I', newer, 0, 180)
    newer[134] = newer[135] = 255
    struct.pack_into('<H', newer, 138, older[123])
    return 0, bytes(newer)   # the name at 140 comes from the device-type table


def legacy_down(newer):
    if struct.unpack_from('<I', newer, 0)[0] != 180:
        return 17, None
    older = bytearray(newer[0:132])
    struct.pack_into('<I', older, 0, 132)
    return 0, bytes(older)
