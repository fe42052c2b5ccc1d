"""The classic device parameter records of ids 4096 to 4215, written from their
tables. Field kinds as in devparam, and:
  flag13  wire 1 -> API 0, else 1; API 0 -> wire 1, else 3 (n = 1: bit 7 carried)
  low8    a big-endian wire word whose low byte is the API byte
  lim     u16, limited to n on a set (written back into the API record)
  rect    four u16 (x, y, w, h) clamped to 704 x 576 on a set, written back
  port123 u16 whose 0 from the device reads as 123
"""

import struct

from . import devparam
from .devparam import rep


def _r4096():
    f = [('raw', 4, 4, 32), ('u32', 36, 36, 0), ('u32', 40, 40, 0), ('raw', 44, 44, 48)]
    f += [('u32', o, o, 0) for o in (92, 96, 100, 104, 108, 112)]
    return f + [('raw', 116, 116, 16)]


def _r4097():
    f = []
    for k in range(2):
        w, a = 4 + 24 * k, 4 + 44 * k
        f += [('v4', w, a, 0), ('v4', w + 4, a + 16, 0), ('u32', w + 8, a + 32, 0), ('u16', w + 12, a + 36, 0),
              ('raw', w + 16, a + 38, 6)]
    f += [('v4', 52, 92, 0), ('u16', 56, 108, 0), ('u16', 58, 372, 0)]
    f += [('v4', w, a, 0) for w, a in ((60, 110), (64, 126), (68, 142), (72, 158))]
    f += [('raw', 76, 174, 128), ('u32', 204, 304, 0), ('raw', 208, 308, 32), ('raw', 240, 340, 16),
          ('v4', 260, 356, 0)]
    return f


def _r4099():
    return [('flag13', 4, 4, 1), ('raw', 5, 5, 3), ('u32', 8, 8, 0), ('u32', 12, 12, 0), ('flag13', 16, 16, 0),
            ('raw', 17, 17, 3), ('u32', 20, 20, 0), ('u32', 24, 24, 0)]


def _r4100():
    f = [('u32', 4, 4, 0)]
    for d in range(7):
        f += [('u16', 8 + 4 * d, 8 + 4 * d, 0), ('sched', 10 + 4 * d, 10 + 4 * d, 0)]
        for s in range(4):
            b = 36 + 32 * d + 8 * s
            f += [('raw', b, b, 4), ('sched', b + 4, b + 4, 0), ('raw', b + 5, b + 5, 1)]
    return f + [('u32', 260, 260, 0), ('u32', 264, 264, 0)]


def _r4101(bits):
    f = [('u32', 4, 4, 0), ('raw', 8, 8, 4), ('u16', 12, 12, 0), ('u16', 14, 14, 0)]
    f.append(('bits', 16, 16, 128) if bits else ('raw', 16, 16, 16))
    for w, a in ((32, 144), (36, 148), (40, 152), (44, 156), (48, 272), (52, 276), (56, 280), (60, 284)):
        f.append(('raw', w, a, 4))
    return f


def _r4102():
    return [('u32', 4, 4, 0), ('raw', 8, 8, 4), ('u32', 12, 12, 0), ('v4', 16, 16, 0), ('v4', 20, 32, 0),
            ('v4', 24, 48, 0), ('raw', 28, 64, 32), ('raw', 60, 96, 16), ('raw', 76, 112, 4), ('u32', 80, 116, 0),
            ('raw', 84, 120, 32)]


def _entries52(n):
    f = []
    for k in range(n):
        b = 4 + 52 * k
        f += [('u16', b + 2 * j, b + 2 * j, 0) for j in range(4)] + [('raw', b + 8, b + 8, 44)]
    return f


def _names(nwords, names_at):
    return ([('u32', 4, 4, 0), ('u32', 8, 8, 0)] + [('u32', 12 + 4 * i, 12 + 4 * i, 0) for i in range(nwords)] +
            [('raw', names_at + 16 * i, names_at + 16 * i, 16) for i in range(nwords)])


def _r4131():
    return [('v4', 4, 4, 0), ('raw', 8, 20, 64), ('u16', 72, 84, 0), ('raw', 74, 86, 4), ('port123', 78, 90, 0),
            ('raw', 80, 92, 8), ('raw', 88, 100, 128), ('raw', 216, 228, 464)]


def _r4180():
    f = [('raw', 4, 4, 32), ('raw', 36, 36, 32), ('raw', 68, 68, 32), ('raw', 100, 100, 48), ('raw', 164, 148, 48),
         ('raw', 228, 196, 48)]
    for k in range(3):
        f += [('raw', 292 + 96 * k, 244 + 80 * k, 32), ('raw', 324 + 96 * k, 276 + 80 * k, 48)]
    return f + [('raw', 580, 484, 4), ('u16', 584, 488, 0), ('raw', 586, 490, 1)]


def _r4208():
    f = [('raw', 0, 0, 1), ('raw', 1, 1, 1)]
    for e in range(10):
        b = 4 + 188 * e
        f += [('raw', b, b, 32), ('raw', b + 32, b + 32, 16), ('raw', b + 48, b + 48, 64),
              ('raw', b + 112, b + 112, 64), ('u16', b + 176, b + 176, 0), ('raw', b + 178, b + 178, 8),
              ('raw', b + 186, b + 186, 2)]
    return f


def _head(grid_at):
    return [('raw', 4, 4, 32), ('u32', 36, 36, 0), ('raw', 40, 40, 4), ('u32', 44, 44, 0), ('lim', 48, 48, 704),
            ('lim', 50, 50, 576), ('low8', 52, 52, 0), ('u32', 56, 56, 0), ('w32f', 60, 60, 4)] + \
        [('w32f', grid_at + 4 * i, 176 + 22 * i, 22) for i in range(18)]


def _r4111():
    return _head(176) + [
        ('raw', 64, 64, 112), ('raw', 248, 572, 3), ('u32', 252, 576, 0), ('w32f', 256, 580, 4),
        ('raw', 260, 584, 112), ('w32f', 372, 696, 16), ('u32', 376, 712, 0), ('rect', 380, 716, 0),
        ('u32', 388, 724, 0), ('w32f', 392, 728, 4), ('raw', 396, 732, 112), ('u32', 508, 844, 0)] + \
        [('rect', 512 + 8 * i, 848 + 8 * i, 0) for i in range(4)] + [
        ('u32', 544, 880, 0), ('lim', 548, 884, 704), ('lim', 550, 886, 576), ('raw', 552, 888, 4)]


def _r4098(long_form):
    # (532-byte form offset, 196-byte form offset, kind, API offset, n); None: not in that form
    rows = [(64, None, 'raw', 64, 112), (248, 136, 'raw', 572, 2), (252, 140, 'u32', 576, 0),
            (256, 144, 'w32f', 580, 4), (260, None, 'raw', 584, 112), (372, 148, 'w32f', 696, 16),
            (376, 152, 'u32', 712, 0), (380, 156, 'rect', 716, 0), (388, 164, 'u32', 724, 0),
            (392, 168, 'w32f', 728, 4), (396, None, 'raw', 732, 112), (508, 172, 'u32', 844, 0),
            (512, 176, 'rect', 848, 0), (520, 184, 'u32', 856, 0), (524, 188, 'lim', 860, 704),
            (526, 190, 'lim', 862, 576), (528, 192, 'raw', 864, 3)]
    f = _head(176 if long_form else 64)
    for lw, sw, k, a, n in rows:
        w = lw if long_form else sw
        if w is not None:
            f.append((k, w, a, n))
    return f


def _r4198():
    f = []
    for i in range(16):
        w, a = 4 + 224 * i, 4 + 344 * i
        f += [('raw', w, a, 4), ('pair', w + 4, a + 4, 0), ('raw', w + 28, a + 148, 128), ('u16', w + 156, a + 276, 0),
              ('raw', w + 158, a + 278, 1), ('item4198', w, a, 0)]
    return f


# id: (wire size, API size, head, fields)
RECORDS = {
    4096: (132, 132, 'L32', _r4096()),
    4097: (264, 376, 'L32', _r4097()),
    4099: (28, 28, 'L32', _r4099()),
    4100: (268, 268, 'L32', _r4100()),
    '4101new': (64, 400, 'L32', _r4101(True)),
    '4101old': (64, 400, 'L32', _r4101(False)),
    4102: (116, 152, 'L32', _r4102()),
    4117: (212, 212, 'L32', _entries52(4)),
    4153: (420, 420, 'L32', _entries52(8)),
    4122: (92, 92, 'L32', _names(4, 28)),
    4192: (356, 356, 'L32', _names(16, 76)),
    4131: (680, 692, 'none', _r4131()),
    4132: (80, 80, 'none', [('raw', 0, 0, 64), ('u16', 64, 64, 0), ('raw', 66, 66, 3), ('port123', 70, 70, 0)]),
    4133: (128, 128, 'none', [('raw', 0, 0, 112), ('raw', 112, 112, 1)]),
    4134: (464, 464, 'none', [('raw', 0, 0, 448)]),
    4136: (1060, 1156, 'L32', sum(([('v4', 4 + 132 * i, 4 + 144 * i, 0), ('raw', 8 + 132 * i, 20 + 144 * i, 128)]
                                   for i in range(8)), [])),
    4138: (44, 68, 'L32', [('v4', 4, 4, 0), ('v4', 8, 20, 0), ('raw', 12, 36, 32)]),
    4140: (196, 196, 'none', [('raw', 0, 0, 2), ('u16', 2, 2, 0), ('raw', 4, 4, 192)]),
    4162: (344, 344, 'L32', [('raw', 4, 4, 340)]),
    4180: (660, 564, 'L32', _r4180()),
    4184: (196, 148, 'L32', [('raw', 4, 4, 32), ('raw', 36, 36, 32)] + rep('u16', 68, 68, 0, 32, 2, 2) +
           [('raw', 132, 132, 1)]),
    4198: (3588, 5508, 'L32', _r4198()),
    4200: (112, 784, 'L32', [('u32', 4, 4, 0), ('raw', 8, 8, 4), ('u16', 12, 12, 0), ('u16', 14, 14, 0),
                             ('bits', 16, 16, 256), ('bits', 48, 272, 256), ('bits', 80, 528, 256)]),
    4208: (1900, 1900, 'none', _r4208()),
    4215: (8, 8, 'none', [('raw', 0, 0, 1)]),
    12325: (8, 8, 'none', [('raw', 0, 0, 3)]),
    12330: (12, 12, 'L32', [('raw', 4, 4, 2)]),
    4111: (556, 892, 'L32', _r4111()),
    '4098long': (532, 868, 'L32', _r4098(True)),
    '4098short': (196, 868, 'L32', _r4098(False)),
}


def _get(k, w, a, n, wire, api):
    if k == 'flag13':
        keep = wire[w] & 0x80 if n else 0
        v = wire[w] & ~keep & 0xFF
        api[a] = (0 if v == 1 else 1) | keep
    elif k == 'low8':
        api[a] = struct.unpack_from('>I', wire, w)[0] & 0xFF
    elif k == 'lim':
        struct.pack_into('<H', api, a, struct.unpack_from('>H', wire, w)[0])
    elif k == 'rect':
        struct.pack_into('<4H', api, a, *struct.unpack_from('>4H', wire, w))
    elif k == 'port123':
        v = struct.unpack_from('>H', wire, w)[0]
        struct.pack_into('<H', api, a, 123 if v == 0 else v)
    elif k == 'item4198':
        if wire[w] == 0:
            api[a + 280] = wire[w + 160]
            if wire[w + 160] == 2:
                api[a + 284:a + 332] = wire[w + 164:w + 212]
    else:
        devparam._get_field(k, w, a, n, wire, api)


def _set(k, w, a, n, api, wire):
    if k == 'flag13':
        keep = api[a] & 0x80 if n else 0
        v = api[a] & ~keep & 0xFF
        wire[w] = (1 if v == 0 else 3) | keep
    elif k == 'low8':
        struct.pack_into('>I', wire, w, api[a])
    elif k == 'lim':
        v = min(struct.unpack_from('<H', api, a)[0], n)
        struct.pack_into('<H', api, a, v)
        struct.pack_into('>H', wire, w, v)
    elif k == 'rect':
        x, y, wd, ht = struct.unpack_from('<4H', api, a)
        x, y = min(x, 704), min(y, 576)
        if x + wd >= 704:
            wd = 704 - x
        if y + ht >= 576:
            ht = 576 - y
        struct.pack_into('<4H', api, a, x, y, wd, ht)
        struct.pack_into('>4H', wire, w, x, y, wd, ht)
    elif k == 'port123':
        struct.pack_into('>H', wire, w, struct.unpack_from('<H', api, a)[0])
    elif k == 'item4198':
        if api[a] == 0:
            wire[w + 160] = api[a + 280]
            if api[a + 280] == 2:
                wire[w + 164:w + 212] = api[a + 284:a + 332]
    else:
        devparam._set_field(k, w, a, n, api, wire)


def decode(key, wire):
    wsz, asz, head, fields = RECORDS[key]
    if len(wire) < wsz or (head == 'L32' and struct.unpack_from('>I', wire, 0)[0] != wsz):
        return 6, None
    api = bytearray(asz)
    if head == 'L32':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        _get(k, w, a, n, wire, api)
    return 0, bytes(api)


def encode(key, api):
    """(error, wire, the API record after the set: clamped values written back)."""
    wsz, asz, head, fields = RECORDS[key]
    api = bytearray(api)
    if head == 'L32' and struct.unpack_from('<I', api, 0)[0] != asz:
        return 17, None, None
    wire = bytearray(wsz)
    if head == 'L32':
        struct.pack_into('>I', wire, 0, wsz)
    for k, w, a, n in fields:
        _set(k, w, a, n, api, wire)
    return 0, bytes(wire), bytes(api)


def random_wire(key, rng):
    wsz, asz, head, fields = RECORDS[key]
    wire = bytearray(rng.randrange(256) for _ in range(wsz))
    if head == 'L32':
        struct.pack_into('>I', wire, 0, wsz)
    for k, w, a, n in fields:
        if k == 'pair':
            wire[w + 4:w + 20] = devparam._random_v6(rng)
        elif k == 'sched' and rng.random() < 0.3:
            wire[w] = rng.choice((6, 7, 9))
        elif k == 'flag13' and rng.random() < 0.5:
            wire[w] = rng.choice((1, 3, 0x81, 0x83, 0))
        elif k == 'port123' and rng.random() < 0.5:
            struct.pack_into('>H', wire, w, 0)
        elif k == 'item4198' and rng.random() < 0.6:
            wire[w] = 0
            wire[w + 160] = rng.choice((2, 2, 1))
    return bytes(wire)


def random_api(key, rng):
    wsz, asz, head, fields = RECORDS[key]
    api = bytearray(rng.randrange(256) for _ in range(asz))
    if head == 'L32':
        struct.pack_into('<I', api, 0, asz)
    for k, w, a, n in fields:
        if k in ('pair', 'v4'):
            c = rng.random()
            t = ('300.1.2.3' if c < 0.1 else '' if c < 0.2 else
                 '.'.join(str(rng.randrange(256)) for _ in range(4)))
            api[a:a + 16] = devparam.addr.text_field(t, 16)
        if k == 'pair':
            api[a + 16:a + 144] = devparam.addr.ipv6_to_text(devparam._random_v6(rng))
        elif k == 'flag13' and rng.random() < 0.5:
            api[a] = rng.choice((0, 1, 0x80, 0x81))
        elif k == 'item4198' and rng.random() < 0.6:
            api[a] = 0
            api[a + 280] = rng.choice((2, 2, 1))
        elif k in ('lim', 'rect') and rng.random() < 0.5:
            for j in range(1 if k == 'lim' else 4):
                struct.pack_into('<H', api, a + 2 * j, rng.randrange(800))
    return bytes(api)
