"""Further device parameter records (channel, picture, schedule, exception,
serial, port and service settings) and the adapters that serve their newer
commands to older devices, written from the record tables.

A record: wire size, API size, head ('L32', 'none' or 'headed'), fields.
A field is (kind, wire offset, API offset, n):
  raw n bytes as they are      u16 / u32 network <-> host order
  bits n flags from ceil(n/8) bytes, least significant bit first
  w32f n flags from the bits of one big-endian word
  sched one record-type byte, wire 9 <-> API 6
  pair  IPv4 word (host-order integer) + IPv6, 24 wire bytes <-> 144 API bytes
  v4    IPv4 word (host-order integer) <-> 16-byte text
  setraw n bytes written on a set only
"""

import struct

from . import addr


def rep(kind, w, a, n, count, ws, as_):
    return [(kind, w + i * ws, a + i * as_, n) for i in range(count)]


def entry10(base):
    # u8, u8, u16, u16, u16, u8, u8
    return [('raw', base, base, 2), ('u16', base + 2, base + 2, 0), ('u16', base + 4, base + 4, 0),
            ('u16', base + 6, base + 6, 0), ('raw', base + 8, base + 8, 2)]


def _r4103():
    return [('raw', 4, 4, 32), ('raw', 36, 36, 3), ('u32', 40, 40, 0), ('w32f', 44, 44, 4), ('raw', 48, 48, 112),
            ('bits', 160, 160, 16), ('raw', 176, 176, 96)]


def _r4107():
    return entry10(4) + entry10(14) + [('u16', 24, 24, 0), ('u16', 26, 26, 0), ('u32', 28, 28, 0),
                                       ('u16', 32, 32, 0), ('u16', 34, 34, 0)]


def _r4109():
    f = []
    for i in range(16):
        f += [('u32', 4 + 8 * i, 4 + 8 * i, 0), ('w32f', 8 + 8 * i, 8 + 8 * i, 4)]
    return f


def _r4110():
    return ([('u32', 4, 4, 0), ('raw', 8, 8, 12), ('u32', 20, 20, 0), ('raw', 24, 24, 1), ('raw', 25, 25, 2),
             ('raw', 27, 27, 1)] + rep('u32', 28, 28, 0, 9, 4, 4) + [('u32', 64, 64, 0)])


def _r4176():
    f = [('u32', 4, 4, 0)]
    for d in range(7):
        f += [('u16', 8 + 4 * d, 8 + 4 * d, 0), ('sched', 10 + 4 * d, 10 + 4 * d, 0)]
    for s in range(56):
        f += [('raw', 36 + 8 * s, 36 + 8 * s, 4), ('sched', 40 + 8 * s, 40 + 8 * s, 0)]
    f += [('u32', 484, 484, 0), ('u32', 488, 488, 0), ('u32', 492, 492, 0), ('raw', 496, 496, 4),
          ('raw', 502, 502, 1), ('u16', 500, 500, 0), ('raw', 503, 503, 1), ('raw', 504, 504, 1)]
    return f


def _r4202():
    f = [('u32', 4, 4, 0)]
    for d in range(7):
        f += [('raw', 8 + 64 * d, 8 + 64 * d, 1), ('sched', 9 + 64 * d, 9 + 64 * d, 0)]
    for s in range(56):
        f += [('raw', 456 + 36 * s, 456 + 36 * s, 4), ('sched', 460 + 36 * s, 460 + 36 * s, 0)]
    f += [('u32', 2472, 2472, 0), ('u32', 2476, 2476, 0), ('u32', 2480, 2480, 0), ('raw', 2484, 2484, 4),
          ('raw', 2490, 2490, 1), ('raw', 2491, 2491, 1), ('u16', 2488, 2488, 0), ('setraw', 2492, 2492, 1)]
    return f


def _r4186():
    f = [('raw', 4, 4, 32), ('raw', 36, 36, 1), ('raw', 37, 37, 1), ('raw', 38, 38, 1), ('u32', 40, 40, 0),
         ('bits', 44, 44, 96), ('raw', 60, 140, 224), ('bits', 284, 364, 64)]
    for w, a in ((300, 428), (364, 492), (428, 556), (620, 748), (684, 812), (748, 876), (812, 940)):
        f.append(('raw', w, a, 64))
    f += rep('u16', 492, 620, 0, 64, 2, 2)
    return f


def _r4189():
    f = []
    for k in range(4):
        f += entry10(4 + 10 * k)
    for k in range(4):
        b = 44 + 8 * k
        f += [('u16', b, b, 0), ('u16', b + 2, b + 2, 0), ('u32', b + 4, b + 4, 0)]
    for k in range(16):
        b = 76 + 80 * k
        f += rep('u16', b, b, 0, 32, 2, 2)
        f += [('u16', b + 64, b + 64, 0), ('raw', b + 66, b + 66, 12), ('raw', b + 78, b + 78, 2)]
    return f


def _r4191():
    f = []
    for k in range(8):
        b = 4 + 52 * k
        f += [('u16', b, b, 0), ('u16', b + 2, b + 2, 0), ('u16', b + 4, b + 4, 0), ('u16', b + 6, b + 6, 0),
              ('raw', b + 8, b + 8, 44)]
    return f


def _r4193():
    f = []
    for k in range(32):
        f += [('u32', 4 + 20 * k, 4 + 100 * k, 0), ('bits', 8 + 20 * k, 8 + 100 * k, 96)]
    return f


def _r4197():
    f = []
    for k in range(8):
        b = 4 + 12 * k
        f += [('u32', b, b, 0), ('raw', b + 4, b + 4, 4), ('u32', b + 8, b + 8, 0)]
    f += [('pair', 100, 100, 0), ('pair', 124, 244, 0), ('v4', 148, 388, 0), ('raw', 152, 404, 32),
          ('raw', 184, 436, 16), ('raw', 200, 452, 4), ('u32', 204, 456, 0), ('raw', 208, 460, 32)]
    return f


def _r4211():
    f = [('u32', 4, 4, 0)]
    for k in range(33):
        b = 8 + 144 * k
        f += [('u32', b + o, b + o, 0) for o in (0, 4, 8, 12, 20, 28, 32, 36)]
        f += [('raw', b + 16, b + 16, 3), ('raw', b + 24, b + 24, 4)]
    return f


def _r4212():
    f = [('u32', 4, 4, 0)]
    for k in range(16):
        w, a = 8 + 20 * k, 8 + 76 * k
        f += [('u32', w, a, 0), ('bits', w + 4, a + 4, 64), ('raw', w + 12, a + 68, 8)]
    return f


RECORDS = {
    4103: (272, 272, 'L32', _r4103()),
    4104: (152, 152, 'L32', [('raw', 4, 4, 32), ('u32', 36, 36, 0), ('raw', 40, 40, 112)]),
    4106: (24, 24, 'L32', [('raw', 4, 4, 1), ('raw', 5, 5, 1), ('u16', 6, 6, 0), ('raw', 8, 8, 16)]),
    4107: (36, 36, 'L32', _r4107()),
    4109: (132, 132, 'L32', _r4109()),
    4110: (68, 68, 'L32', _r4110()),
    4214: (12, 12, 'none', rep('u16', 0, 0, 0, 6, 2, 2)),
    4176: (508, 508, 'L32', _r4176()),
    4202: (2620, 2620, 'headed', _r4202()),
    4178: (288, 288, 'L32', [('raw', 4, 4, 1), ('raw', 5, 5, 1), ('u16', 6, 6, 0), ('raw', 8, 8, 256)]),
    4186: (876, 1020, 'L32', _r4186()),
    4187: (280, 280, 'L32', [('raw', 4, 4, 32), ('u32', 36, 36, 0), ('raw', 40, 40, 224)]),
    4189: (1372, 1372, 'L32', _r4189()),
    4191: (420, 420, 'L32', _r4191()),
    4193: (644, 3204, 'L32', _r4193()),
    4197: (240, 492, 'L32', _r4197()),
    4209: (2564, 2564, 'L32', [('raw', 4, 4, 2560)]),
    4210: (1284, 1284, 'L32', [('raw', 4, 4, 1280)]),
    4211: (4760, 4760, 'L32', _r4211()),
    4212: (328, 1224, 'L32', _r4212()),
}


def _get_field(k, w, a, n, wire, api):
    if k == 'raw':
        api[a:a + n] = wire[w:w + n]
    elif k == 'u16':
        struct.pack_into('<H', api, a, struct.unpack_from('>H', wire, w)[0])
    elif k == 'u32':
        struct.pack_into('<I', api, a, struct.unpack_from('>I', wire, w)[0])
    elif k == 'bits':
        for i in range(n):
            api[a + i] = (wire[w + i // 8] >> (i % 8)) & 1
    elif k == 'w32f':
        v = struct.unpack_from('>I', wire, w)[0]
        for i in range(n):
            api[a + i] = (v >> i) & 1
    elif k == 'sched':
        api[a] = 6 if wire[w] == 9 else wire[w]
    elif k == 'pair':
        api[a:a + 16] = addr.ipv4_word_to_text(wire[w:w + 4])
        api[a + 16:a + 144] = addr.ipv6_to_text(wire[w + 4:w + 20])
    elif k == 'v4':
        api[a:a + 16] = addr.ipv4_word_to_text(wire[w:w + 4])
    elif k == 'setraw':
        pass
    else:
        raise ValueError(k)


def _set_field(k, w, a, n, api, wire):
    if k in ('raw', 'setraw'):
        wire[w:w + n] = api[a:a + n]
    elif k == 'u16':
        struct.pack_into('>H', wire, w, struct.unpack_from('<H', api, a)[0])
    elif k == 'u32':
        struct.pack_into('>I', wire, w, struct.unpack_from('<I', api, a)[0])
    elif k == 'bits':
        for i in range(n):
            wire[w + i // 8] |= (api[a + i] & 1) << (i % 8)
    elif k == 'w32f':
        v = 0
        for i in range(n):
            v |= (api[a + i] & 1) << i
        struct.pack_into('>I', wire, w, v)
    elif k == 'sched':
        wire[w] = 9 if api[a] == 6 else api[a]
    elif k == 'pair':
        wire[w:w + 4] = addr.ipv4_text_to_word(api[a:a + 16])
        wire[w + 4:w + 20] = addr.ipv6_from_text(api[a + 16:a + 144])
    elif k == 'v4':
        wire[w:w + 4] = addr.ipv4_text_to_word(api[a:a + 16])
    else:
        raise ValueError(k)


def head_ok(cfg, wire):
    wsz, asz, head, _ = RECORDS[cfg]
    if len(wire) < wsz:
        return False
    if head == 'L32':
        return struct.unpack_from('>I', wire, 0)[0] == wsz
    if head == 'headed':
        total = struct.unpack_from('>H', wire, 0)[0] + wire[3] * 65535
        return total >= wsz
    return True


def decode(cfg, wire):
    """(error, API image): error 6 and None on a head that does not fit."""
    wsz, asz, head, fields = RECORDS[cfg]
    if not head_ok(cfg, wire):
        return 6, None
    api = bytearray(asz)
    if head != 'none':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        _get_field(k, w, a, n, wire, api)
    return 0, bytes(api)


def encode(cfg, api):
    """(error, wire image): error 17 and None on a wrong API size word."""
    wsz, asz, head, fields = RECORDS[cfg]
    if head != 'none' and struct.unpack_from('<I', api, 0)[0] != asz:
        return 17, None
    wire = bytearray(wsz)
    if head == 'L32':
        struct.pack_into('>I', wire, 0, wsz)
    elif head == 'headed':
        struct.pack_into('>H', wire, 0, wsz)   # version byte 0, high byte 0
    for k, w, a, n in fields:
        _set_field(k, w, a, n, api, wire)
    return 0, bytes(wire)


def random_wire(cfg, rng):
    wsz, asz, head, fields = RECORDS[cfg]
    wire = bytearray(rng.randrange(256) for _ in range(wsz))
    if head == 'L32':
        struct.pack_into('>I', wire, 0, wsz)
    elif head == 'headed':
        struct.pack_into('>H', wire, 0, wsz)
        wire[3] = 0
    for k, w, a, n in fields:
        if k == 'pair':
            wire[w + 4:w + 20] = _random_v6(rng)
        elif k == 'sched' and rng.random() < 0.3:
            wire[w] = rng.choice((6, 7, 9))
    return bytes(wire)


def random_api(cfg, rng):
    wsz, asz, head, fields = RECORDS[cfg]
    api = bytearray(rng.randrange(256) for _ in range(asz))
    if head != 'none':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        if k in ('pair', 'v4'):
            c = rng.random()
            t = ('300.1.2.3' if c < 0.1 else '' if c < 0.2 else
                 '.'.join(str(rng.randrange(256)) for _ in range(4)))
            api[a:a + 16] = addr.text_field(t, 16)
        if k == 'pair':
            api[a + 16:a + 144] = addr.ipv6_to_text(_random_v6(rng))
        elif k == 'sched' and rng.random() < 0.3:
            api[a] = rng.choice((6, 7, 9))
    return bytes(api)


def _random_v6(rng):
    b = bytearray(rng.randrange(256) for _ in range(16))
    b[0] = rng.randrange(0x20, 0xfe)
    return bytes(b)


# ---- adapters: older API record <-> newer API record ----
# (older size, newer size, error of a wrong older size word on the get road, moves)
# a move is (older offset, newer offset, length).

def _m4186():
    m = [(4, 4, 32), (36, 36, 1), (37, 37, 1), (38, 38, 1), (40, 40, 4), (44, 44, 4)]
    m += [(48 + 16 * d, 140 + 32 * d, 16) for d in range(7)]
    for o, n in ((160, 364), (176, 428), (192, 492), (208, 748), (224, 812), (240, 876), (256, 940)):
        m.append((o, n, 16))
    return m


def _m4111():
    m = [(4, 4, 32), (36, 36, 4), (40, 40, 4), (44, 44, 4), (48, 48, 2), (50, 50, 2),
         (52, 52, 124), (176, 176, 536), (712, 712, 132), (844, 844, 4)]
    m += [(o, o, 2) for o in (848, 850, 852, 854)]
    m += [(856, 880, 4), (860, 884, 2), (862, 886, 2), (864, 888, 1), (865, 889, 1), (866, 890, 1)]
    return m


ADAPTERS = {
    4186: (272, 1020, 6, _m4186()),
    4187: (152, 280, 17, [(4, 4, 32), (36, 36, 4)] + [(40 + 16 * d, 40 + 32 * d, 16) for d in range(7)]),
    4189: (36, 1372, 17, [(4, 4, 4), (8, 8, 4), (12, 12, 2), (14, 14, 4), (18, 18, 4), (22, 22, 2),
                          (24, 44, 2), (26, 46, 2), (28, 48, 4)]),
    4191: (212, 420, 17, [(4 + 52 * k, 4 + 52 * k, 52) for k in range(4)]),
    4178: (24, 288, 17, [(4, 4, 1), (5, 5, 1), (6, 6, 2), (8, 8, 16)]),
    4180: (344, 564, 17, [(4, 4, 144), (308, 148, 32), (148, 244, 32), (212, 276, 48), (180, 324, 32),
                          (260, 356, 48), (341, 485, 1), (342, 484, 1), (343, 486, 1)]),
    4111: (868, 892, 17, _m4111()),
    4200: (400, 784, 17, [(4, 4, 4), (8, 8, 4), (12, 12, 2), (14, 14, 2), (16, 16, 16), (144, 272, 16),
                          (272, 528, 16)]),
    4192: (92, 356, 17, [(4, 4, 4), (8, 8, 4)] + [(12 + 4 * i, 12 + 4 * i, 4) for i in range(4)] +
           [(28 + 16 * i, 76 + 16 * i, 16) for i in range(4)]),
    4197: (152, 492, 17, [(4, 4, 4), (8, 8, 4), (12, 12, 4), (16, 100, 16), (32, 244, 16), (48, 388, 16),
                          (64, 404, 32), (96, 436, 16), (112, 452, 4), (116, 456, 4), (120, 460, 32)]),
    4193: (132, 3204, 17, sum(([(4 + 8 * i, 4 + 100 * i, 4), (8 + 8 * i, 8 + 100 * i, 4)] for i in range(16)), [])),
    4176: (268, 508, 17, [(4, 4, 4)] + [(8 + 4 * d, 8 + 4 * d, 4) for d in range(7)] +
           [(36 + 32 * d + 8 * s, 36 + 64 * d + 8 * s, 8) for d in range(7) for s in range(4)] +
           [(260, 484, 4), (264, 488, 4)]),
}


def _size(b):
    return struct.unpack_from('<I', b, 0)[0]


def adapt_up(cfg, older):
    osz, nsz, err, moves = ADAPTERS[cfg]
    if _size(older) != osz:
        return err, None
    newer = bytearray(nsz)
    struct.pack_into('<I', newer, 0, nsz)
    for o, n, ln in moves:
        newer[n:n + ln] = older[o:o + ln]
    if cfg == 4176:
        newer[496], newer[497] = 0, 1
        struct.pack_into('<i', newer, 492, -1)
    return 0, bytes(newer)


def adapt_down(cfg, newer):
    osz, nsz, err, moves = ADAPTERS[cfg]
    if _size(newer) != nsz:
        return 17, None
    older = bytearray(osz)
    struct.pack_into('<I', older, 0, osz)
    for o, n, ln in moves:
        older[o:o + ln] = newer[n:n + ln]
    return 0, bytes(older)


def sched4202_up(older):
    """The 1008 road's adapter, 508 -> 2620."""
    if _size(older) != 508:
        return 17, None
    newer = bytearray(2620)
    struct.pack_into('<I', newer, 0, 2620)
    newer[4:8] = older[4:8]
    for d in range(7):
        newer[8 + 64 * d] = struct.unpack_from('<H', older, 8 + 4 * d)[0] & 0xFF
        newer[9 + 64 * d] = older[10 + 4 * d]
        for s in range(8):
            o, n = 36 + 64 * d + 8 * s, 456 + 288 * d + 36 * s
            newer[n:n + 4] = older[o:o + 4]
            newer[n + 4] = older[o + 4]
    newer[2472:2484] = older[484:496]
    newer[2484:2488] = older[496:500]
    newer[2488:2490] = older[500:502]
    newer[2490], newer[2491] = older[502], older[503]
    return 0, bytes(newer)


def sched4202_down(newer):
    if _size(newer) != 2620:
        return 17, None
    older = bytearray(508)
    struct.pack_into('<I', older, 0, 508)
    older[4:8] = newer[4:8]
    for d in range(7):
        struct.pack_into('<H', older, 8 + 4 * d, newer[8 + 64 * d])
        older[10 + 4 * d] = newer[9 + 64 * d]
        for s in range(8):
            o, n = 36 + 64 * d + 8 * s, 456 + 288 * d + 36 * s
            older[o:o + 4] = newer[n:n + 4]
            older[o + 4] = newer[n + 4]
    older[484:496] = newer[2472:2484]
    older[496:500] = newer[2484:2488]
    older[500:502] = newer[2488:2490]
    older[502], older[503] = newer[2490], newer[2491]
    return 0, bytes(older)


def _bounded(src, n):
    s = bytes(src[:n]).split(b'\0', 1)[0]
    return s + bytes(n - len(s))


def road1114_up(older):
    """244-byte record of 1112 -> 320-byte record of 1114."""
    if _size(older) != 244:
        return 17, None
    newer = bytearray(320)
    struct.pack_into('<I', newer, 0, 320)
    mode = struct.unpack_from('<H', older, 8)[0]
    if older[4] != 0 and mode in (1, 2, 3):
        newer[3 + mode] = 1
    newer[10:12] = older[10:12]
    newer[140:142] = older[140:142]
    for o, n in ((12, 32), (44, 32), (76, 64)):
        newer[o:o + n] = _bounded(older[o:], n)
    return 0, bytes(newer)


def road1114_down(newer):
    if _size(newer) != 320:
        return 17, None
    older = bytearray(244)
    struct.pack_into('<I', older, 0, 244)
    f4, f5, f6 = newer[4] == 1, newer[5] == 1, newer[6] == 1
    older[4] = 1 if (f4 or f5 or f6) else 0
    mode = 2 if f5 else 1 if f4 else 3 if f6 else 2
    struct.pack_into('<H', older, 8, mode)
    older[10:12] = newer[10:12]
    older[140:142] = newer[140:142]
    for o, n in ((12, 32), (44, 32), (76, 64)):
        older[o:o + n] = _bounded(newer[o:], n)
    return 0, bytes(older)


def road4198_up(older1156):
    if _size(older1156) != 1156:
        return 17, None
    newer = bytearray(5508)
    struct.pack_into('<I', newer, 0, 5508)
    for i in range(8):
        o, n = 4 + 144 * i, 4 + 344 * i
        newer[n + 4:n + 20] = older1156[o:o + 16]
        newer[n + 148:n + 276] = older1156[o + 16:o + 144]
    return 0, bytes(newer)


def road4198_down(newer):
    if _size(newer) != 5508:
        return 17, None
    older = bytearray(1156)
    struct.pack_into('<I', older, 0, 1156)
    for i in range(8):
        o, n = 4 + 144 * i, 4 + 344 * i
        if newer[n] != 0:
            return 17, None
        older[o:o + 16] = newer[n + 4:n + 20]
        older[o + 16:o + 144] = newer[n + 148:n + 276]
    return 0, bytes(older)


def step376_up(old376):
    """The fallback's step: 376-byte network record -> first entry of a zero 1156-byte record."""
    full = bytearray(1156)
    struct.pack_into('<I', full, 0, 1156)
    full[4:20] = old376[158:174]
    full[20:148] = old376[174:302]
    return bytes(full)


def step376_down(old376, full):
    out = bytearray(old376)
    out[158:174] = full[4:20]
    out[174:302] = full[20:148]
    return bytes(out)
