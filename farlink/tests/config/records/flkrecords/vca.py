"""The analysis (VCA) geometry blocks, event types, event parameter union and
rule records, described from their layout tables: wire integers big-endian,
API integers little-endian, coordinates as 16-bit thousandths <-> floats.

Every decode takes a wire image and returns the API image; every encode takes
an API image and returns the wire image and the caller's record after the call
(the V41 rule switches the caller's type form). A refused rectangle raises
Refused (error 17)."""

import struct

from .fields import f32, milli_to_float, float_to_net_short, float_to_net_long


class Refused(Exception):
    pass


def _be(b, o, n):
    return int.from_bytes(b[o:o + n], 'big')


def _le(b, o, n):
    return int.from_bytes(b[o:o + n], 'little')


def _put_be(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'big')


def _put_le(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'little')


def _getf(b, o):
    return struct.unpack_from('<f', b, o)[0]


def _putf(b, o, v):
    struct.pack_into('<f', b, o, v)


# ---- geometry blocks ----

def point_dec(w, wo, a, ao):
    for k in range(2):
        _putf(a, ao + 4 * k, milli_to_float(_be(w, wo + 2 * k, 2)))


def point_enc(a, ao, w, wo):
    for k in range(2):
        _put_be(w, wo + 2 * k, 2, float_to_net_short(_getf(a, ao + 4 * k)))


def line_dec(w, wo, a, ao):
    point_dec(w, wo, a, ao)
    point_dec(w, wo + 4, a, ao + 8)


def line_enc(a, ao, w, wo):
    point_enc(a, ao, w, wo)
    point_enc(a, ao + 8, w, wo + 4)


def polygon_dec(w, wo, a, ao):
    _put_le(a, ao, 4, _be(w, wo, 4))
    for i in range(10):          # whatever the count says
        point_dec(w, wo + 4 + 4 * i, a, ao + 4 + 8 * i)


def polygon_enc(a, ao, w, wo):
    _put_be(w, wo, 4, _le(a, ao, 4))
    for i in range(10):
        point_enc(a, ao + 4 + 8 * i, w, wo + 4 + 4 * i)


def calib_dec(w, wo, a, ao):
    a[ao] = w[wo]
    point_dec(w, wo + 4, a, ao + 4)
    point_dec(w, wo + 8, a, ao + 12)
    _putf(a, ao + 20, milli_to_float(_be(w, wo + 12, 4)))


def calib_enc(a, ao, w, wo):
    w[wo] = a[ao]
    point_enc(a, ao + 4, w, wo + 4)
    point_enc(a, ao + 12, w, wo + 8)
    _put_be(w, wo + 12, 4, float_to_net_long(_getf(a, ao + 20)))


def rect_dec(w, wo, a, ao):
    for k in range(4):
        _putf(a, ao + 4 * k, milli_to_float(_be(w, wo + 2 * k, 2)))


def rect_enc(a, ao, w, wo):
    vals = [_getf(a, ao + 4 * k) for k in range(4)]
    for v in vals[2:]:
        if not (0.0 <= v <= f32(65.535)):
            raise Refused('rectangle %r' % v)
    for k, v in enumerate(vals):
        _put_be(w, wo + 2 * k, 2, float_to_net_short(v))


def size_filter_dec(w, wo, a, ao):
    a[ao] = w[wo]
    a[ao + 1] = w[wo + 1]
    rect_dec(w, wo + 4, a, ao + 4)
    rect_dec(w, wo + 12, a, ao + 20)


def size_filter_enc(a, ao, w, wo):
    w[wo] = a[ao]
    w[wo + 1] = a[ao + 1]
    rect_enc(a, ao + 4, w, wo + 4)
    rect_enc(a, ao + 20, w, wo + 12)


def mask_dec(w, wo, a, ao):
    """The channel mask record: u32 count and 12 mask bytes <-> u32 count and 96 flags."""
    _put_le(a, ao, 4, _be(w, wo, 4))
    for i in range(96):
        a[ao + 4 + i] = (w[wo + 4 + i // 8] >> (i % 8)) & 1


def mask_enc(a, ao, w, wo):
    _put_be(w, wo, 4, _le(a, ao, 4))
    for i in range(96):
        w[wo + 4 + i // 8] |= (a[ao + 4 + i] & 1) << (i % 8)


def flags64_dec(w, wo, a, ao):
    for i in range(64):
        a[ao + i] = (w[wo + i // 8] >> (i % 8)) & 1


def flags64_enc(a, ao, w, wo):
    for i in range(64):
        w[wo + i // 8] |= (a[ao + i] & 1) << (i % 8)


def small_point_dec(w, wo, a, ao):
    _put_le(a, ao, 2, _be(w, wo, 2))
    _put_le(a, ao + 2, 2, _be(w, wo + 2, 2))


def small_point_enc(a, ao, w, wo):
    _put_be(w, wo, 2, _le(a, ao, 2))
    _put_be(w, wo + 2, 2, _le(a, ao + 2, 2))


# ---- event types ----

# {bit value, number}, searched first to last.
EVENT_ROWS = [
    (0x1, 1), (0x2, 2), (0x4, 3), (0x8, 4), (0x10, 5), (0x20, 6), (0x40, 7), (0x80, 8),
    (0x100, 9), (0x200, 10), (0x400, 11), (0x800, 12), (0x1000, 13), (0x2000, 14), (0x4000, 15),
    (0x8000, 16), (0x10000, 17), (0x80000, 20), (0, 0), (0, 0), (0x100000, 21), (0x200000, 22),
    (0x400000, 23), (0x800000, 24), (0x1000000, 25), (0x2000000, 26), (0x4000000, 27),
    (0x10000000, 29), (0x20000000, 30), (0, 0), (0x40000000, 31), (0x80000000, 32),
]


def number_of(bit, default):
    for b, n in EVENT_ROWS:
        if b == bit:
            return n
    return default


def bit_of(number, default):
    for b, n in EVENT_ROWS:
        if n == number:
            return b
    return default


# The union members as (kind, wire offset, API offset) lists; 'poly' is the
# polygon at 0, 'line' a line block, 'm16' 16-bit thousandths to a float.
_POLY = ('poly', 0, 0)
MEMBERS = {
    'line_rule': [('line', 0, 0), ('u32', 8, 16), ('u8', 12, 20), ('u8', 13, 21)],
    'poly_b': [_POLY, ('u8', 44, 84)],
    'region': [_POLY, ('u16', 44, 84), ('u8', 46, 86), ('u8', 47, 87)],
    'poly_sb': [_POLY, ('u16', 44, 84), ('u8', 46, 86)],
    'poly_m_bb': [_POLY, ('m16', 44, 84), ('u8', 46, 88), ('u8', 47, 89)],
    'poly_m_bs': [_POLY, ('m16', 44, 84), ('u8', 46, 88), ('u16', 48, 90)],
    'line_s': [('line', 0, 0), ('u16', 8, 16)],
    'poly_ssbb': [_POLY, ('u16', 44, 84), ('u16', 46, 86), ('u8', 48, 88), ('u8', 49, 89)],
    'poly_b46': [_POLY, ('u8', 46, 86)],
    'size': [('u16', 0, 0), ('u8', 2, 2), ('u8', 3, 3), ('u8', 4, 4), ('u8', 5, 5)],
    'poly_w': [_POLY, ('u32', 44, 84)],
    's_poly': [('u16', 44, 84), _POLY],
    'poly_wb': [_POLY, ('u32', 44, 84), ('u8', 48, 88)],
    'lecture': [_POLY, ('u16', 44, 84), ('u8', 46, 86), ('u8', 47, 87)],
    'answer': [_POLY, ('u8', 44, 84), ('u8', 45, 85)],
}

MEMBER_OF_NUMBER = {1: 'line_rule', 2: 'poly_b', 3: 'poly_b', 4: 'region', 10: 'region', 12: 'region',
                    17: 'region', 5: 'poly_sb', 6: 'poly_sb', 7: 'poly_sb', 13: 'poly_sb', 14: 'poly_sb',
                    20: 'poly_sb', 31: 'poly_sb', 32: 'poly_sb', 8: 'poly_m_bb', 9: 'poly_m_bs',
                    11: 'line_s', 15: 'poly_ssbb', 16: 'poly_b46', 21: 'size', 22: 'poly_w', 23: 's_poly',
                    24: 's_poly', 30: 's_poly', 25: 'poly_wb', 26: 'lecture', 27: 'answer'}
# 29 and every other number: nothing.


def _member_dec(name, w, wo, a, ao):
    for kind, x, y in MEMBERS.get(name, []):
        if kind == 'poly':
            polygon_dec(w, wo + x, a, ao + y)
        elif kind == 'line':
            line_dec(w, wo + x, a, ao + y)
        elif kind == 'm16':
            _putf(a, ao + y, milli_to_float(_be(w, wo + x, 2)))
        elif kind == 'u8':
            a[ao + y] = w[wo + x]
        else:
            n = 2 if kind == 'u16' else 4
            _put_le(a, ao + y, n, _be(w, wo + x, n))


def _member_enc(name, a, ao, w, wo):
    for kind, x, y in MEMBERS.get(name, []):
        if kind == 'poly':
            polygon_enc(a, ao + y, w, wo + x)
        elif kind == 'line':
            line_enc(a, ao + y, w, wo + x)
        elif kind == 'm16':
            _put_be(w, wo + x, 2, float_to_net_short(_getf(a, ao + y)))
        elif kind == 'u8':
            w[wo + x] = a[ao + y]
        else:
            n = 2 if kind == 'u16' else 4
            _put_be(w, wo + x, n, _le(a, ao + y, n))


def member_by_number(number):
    return MEMBER_OF_NUMBER.get(number)


def member_by_bit(bit):
    n = number_of(bit, None) if bit != 0 else None
    return MEMBER_OF_NUMBER.get(n) if n else None


def union_dec(member, w, wo, a, ao):
    _member_dec(member, w, wo, a, ao)


def union_enc(member, a, ao, w, wo):
    _member_enc(member, a, ao, w, wo)


# ---- rules ----

def rule_dec(w, wo, a, ao):
    """The 216-byte wire rule to the 392-byte API rule."""
    a[ao] = w[wo]
    a[ao + 8:ao + 40] = w[wo + 8:wo + 40]
    bit = _be(w, wo + 40, 4)
    _put_le(a, ao + 40, 4, bit)
    union_dec(member_by_bit(bit), w, wo + 44, a, ao + 44)
    size_filter_dec(w, wo + 104, a, ao + 136)
    a[ao + 172:ao + 228] = w[wo + 124:wo + 180]
    mask_dec(w, wo + 180, a, ao + 228)
    flags64_dec(w, wo + 200, a, ao + 328)


def rule_enc(a, ao, w, wo):
    w[wo] = a[ao]
    w[wo + 8:wo + 40] = a[ao + 8:ao + 40]
    bit = _le(a, ao + 40, 4)
    _put_be(w, wo + 40, 4, bit)
    union_enc(member_by_bit(bit), a, ao + 44, w, wo + 44)
    size_filter_enc(a, ao + 136, w, wo + 104)
    w[wo + 124:wo + 180] = a[ao + 172:ao + 228]
    mask_enc(a, ao + 228, w, wo + 180)
    flags64_enc(a, ao + 328, w, wo + 200)


def rule_v41_dec(w, wo, a, ao, support_f):
    """The 444-byte wire rule V41 to the 620-byte API rule; bit 0 of the device's
    capability byte says that it keeps the event as a number."""
    a[ao] = w[wo]
    a[ao + 8:ao + 40] = w[wo + 8:wo + 40]
    bit = _be(w, wo + 40, 4)
    num = _be(w, wo + 6, 2)
    a[ao + 5] = 0
    if support_f & 1:
        bit = bit_of(num, bit)
    else:
        num = number_of(bit, num)
    _put_le(a, ao + 40, 4, bit)
    _put_le(a, ao + 6, 2, num)
    a[ao + 172:ao + 396] = w[wo + 124:wo + 348]
    flags64_dec(w, wo + 368, a, ao + 496)
    union_dec(member_by_number(num), w, wo + 44, a, ao + 44)
    mask_dec(w, wo + 348, a, ao + 396)
    size_filter_dec(w, wo + 104, a, ao + 136)
    _put_le(a, ao + 560, 2, _be(w, wo + 384, 2))
    a[ao + 564] = w[wo + 388]
    a[ao + 576] = w[wo + 400]
    a[ao + 577] = w[wo + 401]
    _putf(a, ao + 580, milli_to_float(_be(w, wo + 404, 4)))


def rule_v41_enc(a, ao, w, wo, support_f):
    """Writes the wire rule; the caller's rule a is updated in place."""
    form = a[ao + 5]
    bit = _le(a, ao + 40, 4)
    num = _le(a, ao + 6, 2)
    if form == 0 and support_f & 1:
        num = number_of(bit, num)
        _put_le(a, ao + 6, 2, num)
        a[ao + 5] = form = 1
    elif form == 1 and not support_f & 1:
        bit = bit_of(num, bit)
        _put_le(a, ao + 40, 4, bit)
        a[ao + 5] = form = 0
    w[wo] = a[ao]
    w[wo + 8:wo + 40] = a[ao + 8:ao + 40]
    w[wo + 5] = form
    _put_be(w, wo + 40, 4, bit)
    _put_be(w, wo + 6, 2, num)
    _put_be(w, wo + 384, 2, _le(a, ao + 560, 2))
    w[wo + 124:wo + 348] = a[ao + 172:ao + 396]
    flags64_enc(a, ao + 496, w, wo + 368)
    member = member_by_number(num) if form == 1 else member_by_bit(bit)
    union_enc(member, a, ao + 44, w, wo + 44)
    mask_enc(a, ao + 396, w, wo + 348)
    size_filter_enc(a, ao + 136, w, wo + 104)
    w[wo + 388] = a[ao + 564]
    w[wo + 400] = a[ao + 576]
    w[wo + 401] = a[ao + 577]
    _put_be(w, wo + 404, 4, float_to_net_long(_getf(a, ao + 580)))


# ---- rule sets ----

RULE_CFG = (1740, 3148)
RULE_CFG_V41 = (3596, 5004)


def _set_head_dec(w, a, api_size):
    _put_le(a, 0, 4, api_size)
    a[4:7] = w[4:7]
    small_point_dec(w, 8, a, 8)


def _set_head_enc(a, w, wire_size):
    _put_be(w, 0, 4, wire_size)
    w[4:7] = a[4:7]
    small_point_enc(a, 8, w, 8)


def rule_cfg_dec(w):
    a = bytearray(RULE_CFG[1])
    _set_head_dec(w, a, RULE_CFG[1])
    for i in range(8):
        rule_dec(w, 12 + 216 * i, a, 12 + 392 * i)
    return a


def rule_cfg_enc(api):
    a = bytearray(api)
    w = bytearray(RULE_CFG[0])
    _set_head_enc(a, w, RULE_CFG[0])
    for i in range(8):
        rule_enc(a, 12 + 392 * i, w, 12 + 216 * i)
    return w, a


def rule_cfg_v41_dec(w, support_f):
    a = bytearray(RULE_CFG_V41[1])
    _set_head_dec(w, a, RULE_CFG_V41[1])
    for i in range(8):
        rule_v41_dec(w, 12 + 444 * i, a, 12 + 620 * i, support_f)
    for k in range(3):
        _put_le(a, 4972 + 2 * k, 2, _be(w, 3564 + 2 * k, 2))
    return a


def rule_cfg_v41_enc(api, support_f):
    a = bytearray(api)
    w = bytearray(RULE_CFG_V41[0])
    _set_head_enc(a, w, RULE_CFG_V41[0])
    for i in range(8):
        rule_v41_enc(a, 12 + 620 * i, w, 12 + 444 * i, support_f)
    for k in range(3):
        _put_be(w, 3564 + 2 * k, 2, _le(a, 4972 + 2 * k, 2))
    return w, a


# ---- random images ----

EVENT_BITS = [b for b, _ in EVENT_ROWS if b] + [0x20000, 0x40000, 0x8000000, 0]
EVENT_NUMBERS = list(range(0, 34))


def random_float(rng):
    # a coordinate a caller could send: thousandths with a fraction behind them
    return f32(rng.randrange(0, 65500) / 1000.0 + rng.choice([0, 0.0004, 0.0005, 0.00049]))


def _fill_floats(rng, a, offs):
    for o in offs:
        _putf(a, o, random_float(rng))


def random_rule_wire(rng, v41=False):
    n = 444 if v41 else 216
    w = bytearray(rng.getrandbits(8) for _ in range(n))
    bits = rng.choice(EVENT_BITS)
    _put_be(w, 40, 4, bits)
    if v41:
        _put_be(w, 6, 2, rng.choice(EVENT_NUMBERS))
    return w


def random_rule_api(rng, v41=False):
    n = 620 if v41 else 392
    a = bytearray(rng.getrandbits(8) for _ in range(n))
    _put_le(a, 40, 4, rng.choice(EVENT_BITS))
    # the union and the geometry hold floats where a member has them
    _fill_floats(rng, a, list(range(44, 136, 4)) + [136 + 4 + 4 * k for k in range(8)])
    if v41:
        a[5] = rng.choice([0, 1])
        _put_le(a, 6, 2, rng.choice(EVENT_NUMBERS))
        _putf(a, 580, f32(rng.randrange(0, 10 ** 6) / 1000.0))
    return a


def random_rule_cfg_wire(rng, v41=False):
    size = RULE_CFG_V41 if v41 else RULE_CFG
    step = 444 if v41 else 216
    w = bytearray(rng.getrandbits(8) for _ in range(size[0]))
    _put_be(w, 0, 4, size[0])
    for i in range(8):
        w[12 + step * i:12 + step * (i + 1)] = random_rule_wire(rng, v41)
    return w


def random_rule_cfg_api(rng, v41=False):
    size = RULE_CFG_V41 if v41 else RULE_CFG
    step = 620 if v41 else 392
    a = bytearray(rng.getrandbits(8) for _ in range(size[1]))
    _put_le(a, 0, 4, size[1])
    for i in range(8):
        a[12 + step * i:12 + step * (i + 1)] = random_rule_api(rng, v41)
    return a


# ---- analysis, region and single rule records (length-checked on reading) ----

class BadLength(Exception):
    pass


# Each part: (kind, wire offset, API offset[, n]); kinds as in the layout text.
ANALYSIS_RULE = [('u8', 0, 0), ('raw', 4, 4, 32), ('u32', 36, 36), ('sf', 40, 40), ('poly', 60, 76)] + \
    [('u16', 104 + 2 * k, 160 + 2 * k) for k in range(10)] + \
    [('u8', 124, 180), ('raw', 148, 204, 56), ('mask', 204, 260), ('flags', 224, 360)]
ANALYSIS_RULE_V41 = [('u8', 0, 0), ('u8', 1, 1), ('raw', 4, 4, 32), ('u32', 36, 36), ('sf', 40, 40),
                     ('poly', 60, 76)] + \
    [('u16', 104 + 2 * k, 160 + 2 * k) for k in range(10)] + \
    [('u8', 124, 180), ('raw', 148, 204, 224), ('mask', 372, 428), ('raw', 392, 528, 128)]
REGION_RULE = [('u8', 0, 0), ('u8', 1, 1), ('u32', 4, 4), ('sf', 8, 8), ('poly', 28, 44),
               ('raw', 72, 128, 56), ('mask', 128, 184)]
REGION_RULE_V41 = [('u8', 0, 0), ('u8', 1, 1), ('u32', 4, 4), ('sf', 8, 8), ('poly', 28, 44),
                   ('raw', 72, 128, 224), ('mask', 296, 352)]
_SINGLE_HEAD = [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6), ('u8', 7, 7), ('raw', 8, 8, 32), ('poly', 40, 40),
                ('u8', 84, 124), ('u8', 85, 125), ('u16', 86, 126), ('spoint', 88, 128), ('sf', 92, 132)]
SINGLE_RULE = _SINGLE_HEAD + [('raw', 112, 168, 56), ('mask', 168, 224), ('flags', 188, 324), ('u8', 204, 388)]
SINGLE_RULE_V41 = _SINGLE_HEAD + [('raw', 112, 168, 224), ('mask', 336, 392), ('flags', 356, 492),
                                  ('u8', 372, 556), ('u16', 374, 558), ('u8', 376, 560), ('u8', 377, 561),
                                  ('u8', 378, 562), ('u8', 379, 563),
                                  ('u16', 384, 568), ('u16', 386, 570), ('u16', 388, 572)]

# config id: (wire size, API size, head parts, (rule layout, count, wire from, API from, wire step, API step))
RULE_RECORDS = {
    8225: (2508, 3596, [('u8', 4, 4), ('spoint', 8, 8)], (ANALYSIS_RULE, 8, 12, 12, 308, 444)),
    8245: (4780, 5868, [('u8', 4, 4), ('spoint', 8, 8)], (ANALYSIS_RULE_V41, 8, 12, 12, 580, 716)),
    8226: (1388, 2476, [], (REGION_RULE, 8, 4, 4, 168, 304)),
    8246: (3140, 4228, [], (REGION_RULE_V41, 8, 4, 4, 376, 512)),
    8228: (244, 428, SINGLE_RULE, None),
    8241: (412, 596, SINGLE_RULE_V41, None),
    # The region and line (185 reads, 184 writes).
    8209: (80, 128, [('u8', 4, 4), ('poly', 28, 28), ('line', 72, 112)], None),
    # Eight polygons.
    8224: (380, 700, [('u8', 4, 4)], ([('poly', 0, 0)], 8, 8, 8, 44, 84)),
    # 33 entries of 24 bytes.
    8232: (836, 836, [], ([('u8', 0, 0), ('u8', 1, 1), ('u8', 2, 2), ('u32', 8, 8), ('u32', 12, 12)],
                          33, 4, 4, 24, 24)),
    8243: (68, 68, [('u16', 4, 4)], None),
    # Seven times.
    8244: (128, 128, [('u8', 4, 4)] + [('time', 8 + 8 * k, 8 + 8 * k) for k in range(7)], None),
    # Eight targets behind a small point; a value and a byte after them.
    8229: (660, 1108, [('raw', 4, 4, 8), ('spoint', 12, 12), ('u16', 560, 1008), ('u8', 562, 1010)],
           ([('u8', 0, 0), ('u8', 1, 1), ('sf', 4, 4), ('poly', 24, 40)], 8, 16, 16, 68, 124)),
    # An address record (network-form IPv4) and what follows it.
    8233: (140, 260, [('ipn', 4, 4), ('u16', 28, 148), ('u8', 30, 150), ('raw', 32, 152, 32),
                      ('raw', 64, 184, 16)], None),
    # Eight named regions; a name is a string of at most 32 bytes.
    8227: (812, 1196, [], ([('raw', 0, 0, 4), ('str', 12, 12, 32), ('line', 44, 44), ('poly', 52, 60)],
                           8, 4, 4, 96, 144)),
    # The region and line with times of 5019/5020.
    8242: (420, 468, [('u8', 4, 4), ('poly', 28, 28), ('line', 72, 112), ('raw', 80, 128, 224),
                      ('time', 304, 352), ('time', 312, 360)], None),
}


def _parts_dec(parts, w, wo, a, ao):
    for p in parts:
        kind, x, y = p[0], wo + p[1], ao + p[2]
        if kind == 'u8':
            a[y] = w[x]
        elif kind == 'raw':
            a[y:y + p[3]] = w[x:x + p[3]]
        elif kind in ('u16', 'u32'):
            n = 2 if kind == 'u16' else 4
            _put_le(a, y, n, _be(w, x, n))
        elif kind == 'sf':
            size_filter_dec(w, x, a, y)
        elif kind == 'poly':
            polygon_dec(w, x, a, y)
        elif kind == 'mask':
            mask_dec(w, x, a, y)
        elif kind == 'flags':
            flags64_dec(w, x, a, y)
        elif kind == 'spoint':
            small_point_dec(w, x, a, y)
        elif kind == 'line':
            line_dec(w, x, a, y)
        elif kind == 'point':
            point_dec(w, x, a, y)
        elif kind == 'ipn':
            from flkbase import ipchan
            a[y:y + 144] = ipchan._pair_decode(w[x:x + 20], False)
        elif kind == 'str':
            t = bytes(w[x:x + p[3]]).split(b'\0')[0]
            a[y:y + p[3]] = t + bytes(p[3] - len(t))
        elif kind == 'time':
            _put_le(a, y, 2, _be(w, x, 2))
            a[y + 2:y + 8] = w[x + 2:x + 8]


def _parts_enc(parts, a, ao, w, wo):
    for p in parts:
        kind, x, y = p[0], wo + p[1], ao + p[2]
        if kind == 'u8':
            w[x] = a[y]
        elif kind == 'raw':
            w[x:x + p[3]] = a[y:y + p[3]]
        elif kind in ('u16', 'u32'):
            n = 2 if kind == 'u16' else 4
            _put_be(w, x, n, _le(a, y, n))
        elif kind == 'sf':
            size_filter_enc(a, y, w, x)
        elif kind == 'poly':
            polygon_enc(a, y, w, x)
        elif kind == 'mask':
            mask_enc(a, y, w, x)
        elif kind == 'flags':
            flags64_enc(a, y, w, x)
        elif kind == 'spoint':
            small_point_enc(a, y, w, x)
        elif kind == 'line':
            line_enc(a, y, w, x)
        elif kind == 'point':
            point_enc(a, y, w, x)
        elif kind == 'ipn':
            from flkbase import ipchan
            w[x:x + 20] = ipchan._pair_encode(a[y:y + 144], False)
        elif kind == 'str':
            t = bytes(a[y:y + p[3]]).split(b'\0')[0]
            w[x:x + p[3]] = t + bytes(p[3] - len(t))
        elif kind == 'time':
            _put_be(w, x, 2, _le(a, y, 2))
            w[x + 2:x + 8] = a[y + 2:y + 8]


def rule_record_dec(cid, w):
    wn, an, head, rules = RULE_RECORDS[cid]
    if len(w) < wn or _be(w, 0, 4) != wn:
        raise BadLength(cid)
    a = bytearray(an)
    _put_le(a, 0, 4, an)
    _parts_dec(head, w, 0, a, 0)
    if rules:
        layout, count, wf, af, ws, as_ = rules
        for i in range(count):
            _parts_dec(layout, w, wf + ws * i, a, af + as_ * i)
    return a


def rule_record_enc(cid, a):
    wn, an, head, rules = RULE_RECORDS[cid]
    if _le(a, 0, 4) != an:
        raise Refused('size word')
    w = bytearray(wn)
    _put_be(w, 0, 4, wn)
    _parts_enc(head, a, 0, w, 0)
    if rules:
        layout, count, wf, af, ws, as_ = rules
        for i in range(count):
            _parts_enc(layout, a, af + as_ * i, w, wf + ws * i)
    return w


def _float_slots(parts, base):
    out = []
    for p in parts:
        if p[0] == 'sf':
            out += [base + p[2] + 4 + 4 * k for k in range(8)]
        elif p[0] == 'poly':
            out += [base + p[2] + 4 + 4 * k for k in range(20)]
        elif p[0] == 'line':
            out += [base + p[2] + 4 * k for k in range(4)]
        elif p[0] == 'point':
            out += [base + p[2], base + p[2] + 4]
    return out


def random_rule_record_wire(rng, cid):
    wn = RULE_RECORDS[cid][0]
    w = bytearray(rng.getrandbits(8) for _ in range(wn))
    _put_be(w, 0, 4, wn)
    return w


def random_rule_record_api(rng, cid):
    wn, an, head, rules = RULE_RECORDS[cid]
    a = bytearray(rng.getrandbits(8) for _ in range(an))
    _put_le(a, 0, 4, an)
    slots = _float_slots(head, 0)
    if rules:
        layout, count, wf, af, ws, as_ = rules
        for i in range(count):
            slots += _float_slots(layout, af + as_ * i)
    _fill_floats(rng, a, slots)
    for p in head:
        if p[0] == 'ipn':
            from flkbase import ipchan
            ipchan._texts([('pairn', p[1], p[2])], a, 0, rng)
    return a


# ---- scene rule sets (8206): 28 groups of 8 scene rules, 140 -> 240 bytes ----

SCENE_CFG = (31372, 53772)


def scene_cfg_dec(w):
    a = bytearray(SCENE_CFG[1])
    _put_le(a, 0, 4, SCENE_CFG[1])
    a[4] = w[4]
    small_point_dec(w, 8, a, 8)
    for i in range(28 * 8):
        wo, ao = 12 + 140 * i, 12 + 240 * i
        a[ao] = w[wo]
        a[ao + 8:ao + 40] = w[wo + 8:wo + 40]
        bit = _be(w, wo + 40, 4)
        _put_le(a, ao + 40, 4, bit)
        union_dec(member_by_bit(bit), w, wo + 44, a, ao + 44)
        size_filter_dec(w, wo + 104, a, ao + 136)
    return a


def scene_cfg_enc(a):
    w = bytearray(SCENE_CFG[0])
    _put_be(w, 0, 4, SCENE_CFG[0])
    w[4] = a[4]
    small_point_enc(a, 8, w, 8)
    for i in range(28 * 8):
        wo, ao = 12 + 140 * i, 12 + 240 * i
        w[wo] = a[ao]
        w[wo + 8:wo + 40] = a[ao + 8:ao + 40]
        bit = _le(a, ao + 40, 4)
        _put_be(w, wo + 40, 4, bit)
        union_enc(member_by_bit(bit), a, ao + 44, w, wo + 44)
        size_filter_enc(a, ao + 136, w, wo + 104)
    return w


def random_scene_cfg_wire(rng):
    w = bytearray(rng.getrandbits(8) for _ in range(SCENE_CFG[0]))
    for i in range(28 * 8):
        _put_be(w, 12 + 140 * i + 40, 4, rng.choice(EVENT_BITS))
    return w


def random_scene_cfg_api(rng):
    a = bytearray(rng.getrandbits(8) for _ in range(SCENE_CFG[1]))
    _put_le(a, 0, 4, SCENE_CFG[1])
    for i in range(28 * 8):
        ao = 12 + 240 * i
        _put_le(a, ao + 40, 4, rng.choice(EVENT_BITS))
        _fill_floats(rng, a, [ao + o for o in range(44, 136, 4)] + [ao + 140 + 4 * k for k in range(8)])
    return a


# ---- older records widened and newer ones narrowed (plain copies) ----

def _spread_groups(new, nb, old, ob, widen):
    """Seven 8-byte groups of the older rule <-> the first 8 bytes of seven 32-byte groups."""
    for g in range(7):
        if widen:
            new[nb + 32 * g:nb + 32 * g + 8] = old[ob + 8 * g:ob + 8 * g + 8]
        else:
            old[ob + 8 * g:ob + 8 * g + 8] = new[nb + 32 * g:nb + 32 * g + 8]


def _same(new, nb, old, ob, n, widen):
    if widen:
        new[nb:nb + n] = old[ob:ob + n]
    else:
        old[ob:ob + n] = new[nb:nb + n]


def _rule_153(new, nb, old, ob, widen):
    _same(new, nb, old, ob, 1, widen)           # byte 0
    _same(new, nb + 8, old, ob + 8, 32, widen)  # name
    _same(new, nb + 40, old, ob + 40, 4, widen)  # type
    _same(new, nb + 44, old, ob + 44, 92, widen)  # union
    _same(new, nb + 136, old, ob + 136, 36, widen)  # size filter
    _spread_groups(new, nb + 172, old, ob + 172, widen)
    _same(new, nb + 396, old, ob + 228, 100, widen)  # channel list
    _same(new, nb + 496, old, ob + 328, 64, widen)   # flag set


def _rule_405(new, nb, old, ob, widen):
    _same(new, nb, old, ob, 1, widen)
    _same(new, nb + 4, old, ob + 4, 32, widen)
    _same(new, nb + 36, old, ob + 36, 4, widen)
    _same(new, nb + 40, old, ob + 40, 36, widen)
    _same(new, nb + 76, old, ob + 76, 84, widen)
    _same(new, nb + 160, old, ob + 160, 21, widen)
    _spread_groups(new, nb + 204, old, ob + 204, widen)
    _same(new, nb + 428, old, ob + 260, 100, widen)


def _rule_407(new, nb, old, ob, widen):
    _same(new, nb, old, ob, 2, widen)
    _same(new, nb + 4, old, ob + 4, 4, widen)
    _same(new, nb + 8, old, ob + 8, 36, widen)
    _same(new, nb + 44, old, ob + 44, 84, widen)
    _spread_groups(new, nb + 128, old, ob + 128, widen)
    _same(new, nb + 352, old, ob + 184, 100, widen)


def _rec_421(new, old, widen):
    for o, n in ((4, 4), (8, 32), (40, 84), (124, 1), (125, 1), (126, 2), (128, 4), (132, 36)):
        _same(new, o, old, o, n, widen)
    _spread_groups(new, 168, old, 168, widen)
    _same(new, 392, old, 224, 100, widen)
    _same(new, 492, old, 324, 64, widen)
    _same(new, 556, old, 388, 1, widen)


def _rec_185(new, old, widen):
    _same(new, 4, old, 4, 1, widen)
    _same(new, 28, old, 28, 84, widen)
    _same(new, 112, old, 112, 16, widen)


# old command: (new size, old size, head copies, rule fn, first rule new/old, rule sizes, size words new/old)
WIDENINGS = {
    153: (5004, 3148, [(4, 3), (8, 4)], _rule_153, 12, 620, 392, True, True),
    405: (5868, 3596, [(4, 1), (8, 4)], _rule_405, 12, 716, 444, True, True),
    407: (4228, 2476, [], _rule_407, 4, 512, 304, True, True),
    421: (596, 428, None, _rec_421, 0, 0, 0, True, False),
    185: (468, 128, None, _rec_185, 0, 0, 0, True, False),
}


def widen(cmd, old):
    ns, os_, head, fn, first, nr, orr, nsw, _ = WIDENINGS[cmd]
    new = bytearray(ns)
    old = bytearray(old)
    if head is None:
        fn(new, old, True)
    else:
        for o, n in head:
            _same(new, o, old, o, n, True)
        for i in range(8):
            fn(new, first + nr * i, old, first + orr * i, True)
    if nsw:
        _put_le(new, 0, 4, ns)
    return new


def narrow(cmd, new):
    ns, os_, head, fn, first, nr, orr, _, osw = WIDENINGS[cmd]
    new = bytearray(new)
    old = bytearray(os_)
    if head is None:
        fn(new, old, False)
    else:
        for o, n in head:
            _same(new, o, old, o, n, False)
        for i in range(8):
            fn(new, first + nr * i, old, first + orr * i, False)
            if cmd == 153 and new[first + nr * i + 5] == 1:
                number = _le(new, first + nr * i + 6, 2)
                cur = _le(old, first + orr * i + 40, 4)
                _put_le(old, first + orr * i + 40, 4, bit_of(number, cur))
    if osw:
        _put_le(old, 0, 4, os_)
    return old
