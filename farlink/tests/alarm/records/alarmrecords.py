"""Alarm records of the alarm channel and the listeners, described from their
layout tables (device record on the left, application record on the right),
apart from the library's C++ tables.

Each record makes a random device record that a device could send and the
application record the SDK must hand on for it: API integers little-endian,
floats single precision, pointer fields left zero (their offsets are listed,
and the parts they name follow the record in the expected block)."""

import ipaddress
import os
import random
import struct
import sys
import time

# The event types and the event parameter union are those of the analysis
# records' description.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'config', 'records'))
from flkrecords import facedb, vca  # noqa: E402

F32_MILLI = struct.unpack('<f', struct.pack('<f', 0.001))[0]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def be16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def put_le(b, o, v, n):
    b[o:o + n] = (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'little')


def put_be(b, o, v, n):
    b[o:o + n] = (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'big')


def put_f32(b, o, x):
    struct.pack_into('<f', b, o, x)


def milli(v):
    return f32(v * F32_MILLI)


def text(s, n):
    raw = s.encode('ascii')[:n]
    return raw + bytes(n - len(raw))


# ---- field rules: (rule, wire offset, api offset, width or count) ----

def apply(fields, w, a):
    for f in fields:
        rule, wo, ao = f[0], f[1], f[2]
        n = f[3] if len(f) > 3 else None
        if rule == 'pass':
            a[ao:ao + n] = w[wo:wo + n]
        elif rule == 'u16':
            put_le(a, ao, be16(w, wo), 2)
        elif rule == 'u32':
            put_le(a, ao, be32(w, wo), 4)
        elif rule == 'flags':      # bit i of byte i / 8
            for i in range(n):
                a[ao + i] = (w[wo + i // 8] >> (i % 8)) & 1
        elif rule == 'flags32':    # bit i of a big-endian word
            v = be32(w, wo)
            for i in range(n):
                a[ao + i] = (v >> i) & 1
        elif rule == 'rect':       # four 16-bit thousandths
            for i in range(4):
                put_f32(a, ao + 4 * i, milli(be16(w, wo + 2 * i)))
        elif rule == 'point':
            for i in range(2):
                put_f32(a, ao + 4 * i, milli(be16(w, wo + 2 * i)))
        elif rule == 'milli32':
            put_f32(a, ao, milli(be32(w, wo)))
        elif rule == 'time8':      # 16-bit year, then six bytes
            put_le(a, ao, be16(w, wo), 2)
            a[ao + 2:ao + 8] = w[wo + 2:wo + 8]
        elif rule == 'time24':     # six 32-bit words
            for i in range(6):
                put_le(a, ao + 4 * i, be32(w, wo + 4 * i), 4)
        elif rule == 'ipv4host':   # the word read unswapped, most significant byte first
            a[ao:ao + 16] = text('%d.%d.%d.%d' % (w[wo + 3], w[wo + 2], w[wo + 1], w[wo]), 16)
        elif rule == 'ipv6':
            a[ao:ao + 128] = text(str(ipaddress.IPv6Address(bytes(w[wo:wo + 16]))), 128)
        elif rule == 'ippair':     # host-order IPv4 word, then IPv6
            apply([('ipv4host', wo, ao), ('ipv6', wo + 4, ao + 16)], w, a)
        elif rule == 'devaddr':    # 28 device bytes into 148
            apply([('ippair', wo, ao), ('u16', wo + 24, ao + 144), ('pass', wo + 26, ao + 146, 2)], w, a)
        elif rule == 'local':      # 32-bit seconds into six words of local time; 0 leaves them
            v = be32(w, wo)
            if v:
                t = time.localtime(v)
                for i, x in enumerate((t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)):
                    put_le(a, ao + 4 * i, x, 4)
        elif rule == 'size':       # the application's size word, not from the wire
            put_le(a, ao, n, 4)
        else:
            raise ValueError(rule)


def fill_ipv6(w, o, rng):
    # Global unicast with a zero run, which every text form writes the same way.
    addr = bytearray(16)
    addr[0], addr[1] = 0x20, 0x01
    for i in (2, 3, 10, 11, 14, 15):
        addr[i] = rng.randrange(256)
    w[o:o + 16] = addr


def fill_devaddr(w, o, rng):
    w[o:o + 4] = bytes(rng.randrange(256) for _ in range(4))
    fill_ipv6(w, o + 4, rng)


def rand_bytes(rng, n):
    return bytearray(rng.randrange(256) for _ in range(n))


class Case:
    """pointers: (slot, length) of each part, whose slot must name its copy in the block;
    loose: slots whose value is not the parts' copy (it names the message)."""
    def __init__(self, name, wire, api, pointers=(), parts=b'', loose=()):
        self.name = name
        self.wire = bytes(wire)
        self.api = bytes(api)
        self.pointers = list(pointers)
        self.parts = bytes(parts)
        self.loose = list(loose)


# ---- the records ----

def v30(rng, headed=False):
    base = 4 if headed else 0
    head = 108 if headed else 100
    w = rand_bytes(rng, head)
    api = bytearray(304 if headed else 268)
    # A sparse input field so the lowest set bit moves about.
    w[base + 4:base + 24] = bytes(20)
    for bit in (rng.randrange(-1, 160), rng.randrange(-1, 160)):
        if bit >= 0:
            w[base + 4 + bit // 8] |= 1 << (bit % 8)
    text_len = rng.randrange(33) if headed else 0
    if headed:
        put_be(w, 0, head + text_len, 2)
        w[2] = rng.choice((0, 1))
        w[107] = text_len
        w += rand_bytes(rng, text_len)
    apply([('u32', base, 0), ('flags', base + 36, 8, 96), ('flags', base + 52, 104, 64),
           ('flags', base + 68, 168, 64), ('flags', base + 84, 232, 33)], w, api)
    first = 0
    for i in range(160):
        if (w[base + 4 + i // 8] >> (i % 8)) & 1:
            first = i
            break
    put_le(api, 4, first, 4)
    if headed:
        api[265:265 + text_len] = w[108:108 + text_len]
    return w, api


def alarm_info_text(rng, host):
    text_len = rng.randrange(33)
    w = bytearray(32) + rand_bytes(rng, text_len)
    put_be(w, 0, 32 + text_len, 2)
    w[2] = rng.choice((0, 1))
    w[31] = text_len
    words = [rng.choice((3, 9, 1)), 1 << rng.randrange(32), rng.randrange(1 << 32), rng.randrange(1 << 32),
             rng.randrange(1 << 32), rng.randrange(1 << 32)]
    for i, v in enumerate(words):
        (put_le if host else put_be)(w, 4 + 4 * i, v, 4)
    a = bytearray(252)
    put_le(a, 0, words[0], 4)
    number = words[1] if words[0] == 9 else (words[1] & -words[1]).bit_length() - 1
    put_le(a, 4, number, 4)
    for i in range(4):
        put_le(a, 8 + 4 * i, (words[2] >> i) & 1, 4)
    for i in range(16):
        put_le(a, 24 + 4 * i, (words[3] >> i) & 1, 4)
        put_le(a, 88 + 4 * i, (words[4] >> i) & 1, 4)
        put_le(a, 152 + 4 * i, (words[5] >> i) & 1, 4)
    a[216:216 + text_len] = w[32:]
    return w, a


def kind130(rng):
    w = rand_bytes(rng, 132)
    a = bytearray(676)
    apply([('u32', 0, 0), ('flags', 4, 4, 512)], w, a)
    return w, a


def kind110(rng):
    w = rand_bytes(rng, 128)
    if rng.random() < 0.5:
        w[5] = 0
    a = bytearray(156)
    apply([('size', 0, 0, 156), ('pass', 4, 4, 1), ('pass', 5, 5, 1), ('pass', 6, 6, 2), ('pass', 8, 8, 8),
           ('u32', 16, 16), ('pass', 20, 20, 4), ('flags32', 24, 24, 32), ('pass', 28, 56, 16),
           ('pass', 44, 72, 16), ('pass', 60, 88, 68)], w, a)
    if a[5] == 0:
        a[5] = 255
    return w, a


def kind138(rng):
    w = rand_bytes(rng, 96)
    put_be(w, 0, 96, 4)
    w[4] = rng.choice((0, 1, 2, 3, 4, 5, 9))
    a = bytearray(96)   # the size word stays 0
    a[4] = w[4]
    if 1 <= w[4] <= 4:
        apply([('pass', 8, 8, 3), ('u32', 12, 12)], w, a)
    return w, a


def kind139(rng):
    w = rand_bytes(rng, 80)
    put_be(w, 0, 80, 2)
    w[2] = 0
    w[4] = 1
    a = bytearray(80)
    apply([('size', 0, 0, 80), ('pass', 4, 4, 1), ('pass', 8, 8, 2)] +
          [('u32', 12 + 4 * i, 12 + 4 * i) for i in range(5)], w, a)
    return w, a


def gps(rng):
    text_len = rng.randrange(33)
    w = rand_bytes(rng, 48) + rand_bytes(rng, text_len)
    put_be(w, 0, 48 + text_len, 2)
    w[2] = rng.choice((0, 1))
    w[47] = text_len
    a = bytearray(76)
    a[0:text_len] = w[48:]
    apply([('u16', 4, 32), ('pass', 6, 34, 2), ('pass', 8, 36, 4)] +
          [('u32', 12 + 4 * i, 40 + 4 * i) for i in range(4)] +
          [('u16', 28, 56), ('u16', 30, 58), ('u32', 32, 60), ('u32', 36, 64), ('u16', 40, 68),
           ('pass', 42, 70, 2), ('pass', 44, 72, 1)], w, a)
    return w, a


def kind145(rng):
    w = rand_bytes(rng, 284)
    a = bytearray(376)
    for off in (0, 32, 64, 124, 156, 188, 220, 252):
        raw = bytes(w[off:off + 32])
        if rng.random() < 0.5:
            cut = rng.randrange(32)
            raw = raw[:cut] + b'\0' + raw[cut + 1:]
            w[off:off + 32] = raw
        n = 0
        while n < 31 and raw[n] != 0:
            n += 1
        a[off:off + n] = raw[:n]
    apply([('time24', 96, 96), ('pass', 120, 120, 2)], w, a)
    return w, a


def kind146(rng, listen=False):
    w = rand_bytes(rng, 288)
    put_be(w, 0, 288 if not listen else rng.randrange(1 << 32), 4)
    fill_ipv6(w, 12, rng)
    a = bytearray(408)
    apply([('size', 0, 0, 408), ('u32', 4, 4), ('ippair', 8, 8)], w, a)
    return w, a


def kind154(rng):
    w = rand_bytes(rng, 160)
    put_be(w, 0, 160, 2)
    fill_devaddr(w, 4, rng)
    a = bytearray(280)
    apply([('size', 0, 0, 280), ('devaddr', 4, 4)], w, a)
    return w, a


def cross_line(rng):
    w = rand_bytes(rng, 296)
    put_be(w, 0, 296, 2)
    w[2] = 0
    fill_devaddr(w, 4, rng)
    a = bytearray(416)
    apply([('size', 0, 0, 416), ('devaddr', 4, 4), ('time8', 32, 152), ('pass', 40, 160, 32),
           ('pass', 72, 192, 32)], w, a)
    return w, a


def kind173(rng):
    w = rand_bytes(rng, 380)
    put_be(w, 0, 380, 4)
    a = bytearray(388)
    apply([('size', 0, 0, 388), ('u32', 4, 4), ('pass', 8, 8, 1), ('pass', 12, 12, 32), ('pass', 44, 44, 5),
           ('pass', 84, 84, 8), ('pass', 92, 100, 32)], w, a)
    return w, a


def kind174(rng):
    w = rand_bytes(rng, 3712)
    put_be(w, 0, 3712, 4)
    a = bytearray(3712)
    fields = [('size', 0, 0, 3712), ('u32', 4, 4), ('pass', 8, 8, 1), ('u32', 12, 12), ('pass', 16, 16, 96)]
    for e in range(32):
        o = 112 + 112 * e
        fields += [('u32', o + 4 * i, o + 4 * i) for i in range(4)]
        fields += [('pass', o + 16, o + 16, 80), ('u16', o + 96, o + 96), ('pass', o + 98, o + 98, 5),
                   ('u16', o + 104, o + 104)]
    apply(fields, w, a)
    return w, a


def headed(rng, size, floor, strict, fields):
    w = rand_bytes(rng, size)
    low = rng.randrange(floor + (1 if strict else 0), 65535)
    put_be(w, 0, low, 2)
    w[2] = rng.randrange(3)
    w[3] = rng.randrange(2)
    a = bytearray(size)
    apply([('size', 0, 0, size)] + fields, w, a)
    return w, a


def kind175(rng):
    return headed(rng, 72, 71, True, [('u32', 4, 4), ('pass', 8, 8, 32)])


def kind176(rng):
    return headed(rng, 148, 147, True, [('pass', 4, 4, 3), ('pass', 8, 8, 64), ('u16', 72, 72),
                                        ('pass', 74, 74, 6), ('u16', 80, 80), ('pass', 82, 82, 2)])


def kind177(rng):
    return headed(rng, 144, 144, False, [('u16', 4, 4), ('pass', 6, 6, 6), ('u16', 12, 12), ('pass', 14, 14, 2)])


def picture_lengths(rng, n, empty):
    return [0 if rng.random() < empty else rng.randrange(1, 40) for _ in range(n)]


def kind201(rng):
    w = rand_bytes(rng, 180)
    put_be(w, 0, rng.randrange(180, 65536), 2)
    fill_devaddr(w, 12, rng)
    put_be(w, 44, rng.randrange(1 << 29), 4)
    pic = picture_lengths(rng, 1, 0.3)[0]
    put_be(w, 48, pic, 4)
    w += rand_bytes(rng, pic)
    a = bytearray(304)
    apply([('size', 0, 0, 304), ('u32', 4, 4), ('u32', 8, 8), ('devaddr', 12, 12), ('u32', 40, 160),
           ('milli32', 44, 164), ('u32', 48, 168)], w, a)
    # Delivered as it is: the pointer names the picture in the message.
    return Case('', w, a, loose=[176] if pic else [])


def vca1110(rng):
    w = rand_bytes(rng, 176)
    put_be(w, 0, 176, 4)
    fill_devaddr(w, 12, rng)
    pic = picture_lengths(rng, 1, 0.3)[0]
    put_be(w, 128, pic, 4)
    parts = rand_bytes(rng, pic)
    a = bytearray(304)
    apply([('size', 0, 0, 304), ('u32', 4, 4), ('u32', 8, 8), ('devaddr', 12, 12),
           # the rule in brief: id, name, word, two points, two bytes
           ('pass', 40, 160, 1), ('pass', 44, 164, 32), ('u32', 76, 196), ('point', 80, 200), ('point', 84, 208),
           ('pass', 88, 216, 2), ('u32', 128, 256)], w, a)
    return Case('', w + parts, a, [(264, pic)] if pic else [], parts)


def kind123(rng):
    w = rand_bytes(rng, 152)
    put_be(w, 0, 152, 4)
    fill_devaddr(w, 60, rng)
    first, second = picture_lengths(rng, 2, 0.3)
    put_be(w, 88, first, 4)
    put_be(w, 96, second, 4)
    p1, p2 = rand_bytes(rng, first), rand_bytes(rng, second)
    a = bytearray(296)
    apply([('size', 0, 0, 296), ('u32', 4, 4), ('u32', 8, 8), ('pass', 12, 12, 32), ('u32', 44, 44),
           ('rect', 48, 48), ('devaddr', 60, 68), ('u32', 88, 216), ('pass', 92, 220, 3), ('u32', 96, 224),
           ('u32', 100, 228)], w, a)
    # The block holds the first picture, then the second.
    pointers = ([(288, first)] if first else []) + ([(280, second)] if second else [])
    return Case('', w + p1 + p2, a, pointers, p1 + p2)


def snap_alarm(rng, some=False):
    w = rand_bytes(rng, 756)
    put_be(w, 0, 756, 4)
    lengths = picture_lengths(rng, 6, 0.4)
    if some and not any(lengths):
        lengths[rng.randrange(6)] = rng.randrange(1, 40)
    for i, n in enumerate(lengths):
        put_be(w, 300 + 76 * i, n, 4)
    parts = b''.join(rand_bytes(rng, n) for n in lengths)
    a = bytearray(840)
    fields = [('size', 0, 0, 840), ('u32', 4, 4), ('pass', 8, 8, 6), ('u16', 16, 16), ('pass', 18, 18, 10),
              ('u16', 28, 28), ('pass', 32, 32, 5), ('rect', 72, 72), ('pass', 80, 88, 32), ('u32', 112, 120),
              ('pass', 116, 124, 3), ('u16', 120, 128), ('u16', 122, 130), ('pass', 124, 132, 2),
              ('pass', 128, 136, 16), ('pass', 160, 168, 96), ('pass', 256, 264, 2), ('pass', 278, 286, 2),
              ('u16', 280, 288), ('pass', 282, 290, 5), ('u16', 288, 296), ('u32', 292, 300), ('u32', 296, 304)]
    pointers = []
    for i, n in enumerate(lengths):
        wo, ao = 300 + 76 * i, 312 + 88 * i
        fields += [('u32', wo, ao), ('pass', wo + 4, ao + 4, 2), ('u32', wo + 8, ao + 8), ('pass', wo + 12, ao + 12, 32),
                   ('rect', wo + 44, ao + 44), ('rect', wo + 52, ao + 60)]
        if n:
            pointers.append((ao + 80, n))
    apply(fields, w, a)
    return Case('', w + parts, a, pointers, parts)


def signal_lamp(rng):
    w = rand_bytes(rng, 196)
    put_be(w, 0, 196, 2)
    fill_ipv6(w, 40, rng)
    first, second = picture_lengths(rng, 2, 0.3)
    put_be(w, 60, first, 4)
    put_be(w, 64, second, 4)
    parts = rand_bytes(rng, first + second)
    a = bytearray(328)
    apply([('size', 0, 0, 328), ('pass', 4, 4, 32), ('ipv4host', 36, 36), ('ipv6', 40, 52), ('u32', 60, 180),
           ('u32', 64, 184)], w, a)
    pointers = ([(192, first)] if first else []) + ([(200, second)] if second else [])
    return Case('', w + parts, a, pointers, parts)


def heat_map(rng):
    w = rand_bytes(rng, 192)
    put_be(w, 0, rng.randrange(192, 65535), 2)
    w[3] = rng.randrange(2)
    fill_devaddr(w, 4, rng)
    width, height = rng.choice((0, 1, 5)), rng.choice((0, 3, 7))
    put_be(w, 60, width, 2)
    put_be(w, 62, height, 2)
    matrix = rand_bytes(rng, width * height)
    a = bytearray(320)
    apply([('size', 0, 0, 320), ('devaddr', 4, 4), ('time8', 32, 152), ('time8', 40, 160), ('u32', 48, 168),
           ('u32', 52, 172), ('u32', 56, 176), ('u16', 60, 180), ('u16', 62, 182)], w, a)
    return Case('', w + matrix, a, [(184, width * height)] if width * height else [], matrix)


def listen2900(rng):
    text_len = rng.randrange(33)
    w = rand_bytes(rng, 76) + rand_bytes(rng, text_len)
    w[75] = text_len
    data_len = rng.randrange(0, 40)
    put_be(w, 40, data_len, 4)
    data = rand_bytes(rng, data_len)
    a = bytearray(120)
    apply([('size', 0, 0, 120), ('pass', 4, 4, 4), ('pass', 8, 40, 32), ('u32', 40, 72), ('pass', 44, 76, 31)], w, a)
    a[8:8 + text_len] = w[76:]
    # With no data the pointer still names the place after the text.
    return Case('', w + data, a, [(112, data_len)] if data_len else [], data, [] if data_len else [112])


def listen2810(rng):
    w = rand_bytes(rng, 88)
    kind = rng.choice((0, 1, 2, 3, 4, rng.randrange(1 << 32)))
    put_le(w, 0, kind, 4)
    a = bytearray(88)
    a[0:52] = w[0:52]
    if 1 <= kind <= 3:
        apply([('flags', 4, 4, 8)], w, a)
    return w, a


def fixed(fn):
    def make(rng):
        w, a = fn(rng)
        return Case('', w, a)
    return make


def brief(wo, ao):
    # The rule in brief: id, name, a word, two points, two bytes (56 device bytes).
    return [('pass', wo, ao, 1), ('pass', wo + 4, ao + 4, 32), ('u32', wo + 36, ao + 36), ('point', wo + 40, ao + 40),
            ('point', wo + 44, ao + 48), ('pass', wo + 48, ao + 56, 2)]


def name_block(wo, ao):
    return [('u32', wo, ao), ('pass', wo + 4, ao + 4, 32), ('pass', wo + 36, ao + 36, 1)] + \
        [('u16', wo + 40 + 2 * i, ao + 40 + 2 * i) for i in range(4)]


def vca1103(rng):
    w = rand_bytes(rng, 184)
    put_be(w, 0, 184, 4)
    w[4] = rng.choice((0, 1, 1, 2))
    fill_devaddr(w, 8, rng)
    for o in (36, 40):
        put_be(w, o, rng.choice((0, rng.randrange(1500000000, 2000000000))), 4)
    a = bytearray(344)
    fields = [('size', 0, 0, 344), ('pass', 4, 4, 3), ('devaddr', 8, 8), ('u32', 136, 296), ('u32', 140, 300)]
    if w[4] == 1:
        fields += [('local', 36, 156), ('local', 40, 180)]
    elif w[4] == 0:
        fields += [('u32', 36, 156), ('u32', 40, 160)]
    apply(fields, w, a)
    return w, a


def face_snap(rng):
    w = rand_bytes(rng, 140)
    put_be(w, 0, 140, 4)
    if rng.random() < 0.3:
        put_be(w, 20, 0, 4)
    if rng.random() < 0.3:
        w[80] = 1
    fill_devaddr(w, 44, rng)
    put_be(w, 100, rng.randrange(1 << 29), 4)
    face, back = picture_lengths(rng, 2, 0.3)
    put_be(w, 72, face, 4)
    put_be(w, 76, back, 4)
    parts = rand_bytes(rng, face + back)
    a = bytearray(296)
    apply([('size', 0, 0, 296)] + [('u32', 4 + 4 * i, 4 + 4 * i) for i in range(4)] +
          [('u32', 20, 20), ('rect', 24, 24), ('rect', 36, 44), ('devaddr', 44, 60), ('u32', 72, 208),
           ('u32', 76, 212), ('pass', 84, 220, 3), ('milli32', 100, 236)], w, a)
    a[216] = 1 if w[80] == 1 or be32(w, 20) == 0 else 0
    pointers = ([(280, face)] if face else []) + ([(288, back)] if back else [])
    return Case('', w + parts, a, pointers, parts)


def vca1115(rng):
    w = rand_bytes(rng, 376)
    put_be(w, 0, 376, 4)
    fill_devaddr(w, 12, rng)
    pic = picture_lengths(rng, 1, 0.3)[0]
    put_be(w, 240, pic, 4)
    parts = rand_bytes(rng, pic)
    a = bytearray(504)
    apply([('size', 0, 0, 504), ('u32', 4, 4), ('u32', 8, 8), ('devaddr', 12, 12)] + brief(40, 160) +
          name_block(128, 256) +
          [('u32', 240, 368), ('pass', 244, 384, 2), ('u16', 246, 386), ('pass', 248, 388, 48),
           ('pass', 296, 436, 48)], w, a)
    return Case('', w + parts, a, [(376, pic)] if pic else [], parts)


def vca1113(rng):
    w = rand_bytes(rng, 1228)
    put_be(w, 0, 1228, 4)
    fill_devaddr(w, 116, rng)
    lengths = picture_lengths(rng, 8, 0.5)
    for i, n in enumerate(lengths):
        put_be(w, 492 + 76 * i, n, 4)
    parts = b''.join(rand_bytes(rng, n) for n in lengths)
    a = bytearray(1464)
    fields = [('size', 0, 0, 1464)] + [('u32', 4 + 4 * i, 4 + 4 * i) for i in range(4)] + \
        [('pass', 20, 20, 96), ('devaddr', 116, 116)] + name_block(144, 264) + \
        [('time8', 256, 376), ('time8', 264, 384)] + brief(272, 392) + \
        [('pass', 360, 488, 5), ('rect', 400, 528)] + [('u32', 408 + 4 * i, 544 + 4 * i) for i in range(4)] + \
        [('pass', 424, 560, 16),
         ('u32', 440, 576), ('pass', 444, 580, 3), ('u16', 448, 584), ('u16', 450, 586), ('pass', 452, 588, 1),
         ('pass', 456, 592, 16), ('u32', 488, 624), ('pass', 1100, 1336, 2)]
    pointers = []
    for i, n in enumerate(lengths):
        wo, ao = 492 + 76 * i, 632 + 88 * i
        fields += [('u32', wo, ao), ('pass', wo + 4, ao + 4, 2), ('u32', wo + 8, ao + 8), ('pass', wo + 12, ao + 12, 32),
                   ('rect', wo + 44, ao + 44), ('rect', wo + 52, ao + 60)]
        if n:
            pointers.append((ao + 80, n))
    apply(fields, w, a)
    return Case('', w + parts, a, pointers, parts)


def listen468(rng):
    w = rand_bytes(rng, 468)
    put_be(w, 0, 468, 4)
    a = bytearray(468)
    apply([('size', 0, 0, 468), ('pass', 4, 4, 96)] + [('u32', 100 + 4 * i, 100 + 4 * i) for i in range(9)] +
          [('pass', 136, 136, 9), ('pass', 148, 148, 256)], w, a)
    return w, a


def name_text(w, wo, a, ao):
    # A name copied as text of at most 32 characters: nothing after its end.
    raw = bytes(w[wo:wo + 32]).split(b'\0', 1)[0]
    a[ao:ao + len(raw)] = raw


def line_block(wo, ao):
    return [('point', wo, ao), ('point', wo + 4, ao + 8), ('u32', wo + 8, ao + 16)]


def rule_entries(rng, ex):
    size = 160 if ex else 104
    head = 1484 if ex else 908
    w = rand_bytes(rng, head)
    put_be(w, 0, head, 4)
    fill_devaddr(w, 12, rng)
    a = bytearray(1700 if ex else 1124)
    fields = [('size', 0, 0, len(a)), ('u32', 4, 4), ('u32', 8, 8), ('devaddr', 12, 12), ('u32', 40, 160)]
    for e in range(8):
        wo, ao = 44 + size * e, 164 + (172 if ex else 116) * e
        if rng.random() < 0.5:
            w[wo + rng.randrange(32)] = 0
        name_text(w, wo, a, ao)
        if ex:
            for o in (60, 64):
                put_be(w, wo + o, rng.randrange(1 << 29), 4)
            fields += [('pass', wo + 32, ao + 32, 4)] + [('u32', wo + 36 + 4 * i, ao + 36 + 4 * i) for i in range(6)]
            fields += [('milli32', wo + 60, ao + 60), ('milli32', wo + 64, ao + 64)]
            fields += [('u32', wo + 68 + 4 * i, ao + 68 + 4 * i) for i in range(3)]
            fields += line_block(wo + 80, ao + 80) + [('point', wo + 92, ao + 100), ('u32', wo + 96, ao + 108)]
        else:
            put_be(w, wo + 52, rng.randrange(1 << 29), 4)
            fields += [('pass', wo + 32, ao + 32, 3)] + [('u32', wo + 36 + 4 * i, ao + 36 + 4 * i) for i in range(4)]
            fields += [('milli32', wo + 52, ao + 52)] + line_block(wo + 56, ao + 56) + [('point', wo + 68, ao + 76)]
    if ex:
        fields += [('pass', 1356, 1572, 96), ('u32', 1452, 1668), ('u32', 1456, 1672)]
    apply(fields, w, a)
    return w, a


def rule_events(rng):
    w = rand_bytes(rng, 564)
    put_be(w, 0, 564, 4)
    fill_devaddr(w, 12, rng)
    a = bytearray(684)
    fields = [('size', 0, 0, 684), ('u32', 4, 4), ('u32', 8, 8), ('devaddr', 12, 12), ('pass', 40, 160, 1)]
    for i in range(8):
        wo, ao = 44 + 60 * i, 164 + 60 * i
        mask = rng.choice((0x100, 0x10000000, 0x4, rng.randrange(1 << 32)))
        put_be(w, wo + 36, mask, 4)
        put_be(w, wo + 56, rng.randrange(1 << 29), 4)
        fields += [('pass', wo, ao, 1), ('pass', wo + 4, ao + 4, 32), ('u32', wo + 36, ao + 36)]
        if mask == 0x100:
            fields.append(('milli32', wo + 56, ao + 56))
        elif mask == 0x10000000:
            fields.append(('u32', wo + 52, ao + 52))
    apply(fields, w, a)
    return w, a


def versioned(rng, size, fields, signed_at):
    # Version 0 says its size exactly; a newer version says more.
    w = rand_bytes(rng, size)
    version = rng.choice((0, 0, 1, 2))
    total = size if version == 0 else rng.randrange(size + 1, size + 70000)
    put_be(w, 0, total % 65535, 2)
    w[2] = version
    w[3] = total // 65535
    put_be(w, signed_at, rng.randrange(-(1 << 29), 1 << 29), 4)
    a = bytearray(size)
    apply([('size', 0, 0, size)] + fields, w, a)
    put_f32(a, signed_at, f32(struct.unpack_from('>i', w, signed_at)[0] * F32_MILLI))
    return w, a


def cos_item(rng):
    return versioned(rng, 416, [('u32', 4, 4), ('pass', 8, 8, 104), ('pass', 116, 116, 33), ('u32', 152, 152),
                                ('u32', 156, 156)], 112)


def hand_over(rng):
    return versioned(rng, 196, [('pass', 4, 4, 120), ('u32', 128, 128)], 124)


def ip_alarm(rng):
    w = rand_bytes(rng, 8580)
    a = bytearray(12448)
    fields = []
    for e in range(32):
        wo, ao = 112 * e, 232 * e
        fill_ipv6(w, wo + 56, rng)
        fields += [('u32', wo, ao), ('pass', wo + 4, ao + 4, 48), ('ipv6', wo + 56, ao + 68), ('u16', wo + 76, ao + 196),
                   ('pass', wo + 78, ao + 198, 34)]
        # The IPv4 word in network form: first octet first.
        a[ao + 52:ao + 68] = text('%d.%d.%d.%d' % tuple(w[wo + 52:wo + 56]), 16)
    fields += [('flags32', 3584, 7424, 32), ('pass', 3588, 7456, 1152), ('pass', 4740, 8608, 2560),
               ('pass', 7300, 11168, 1280)]
    apply(fields, w, a)
    return w, a


def gate_face(rng):
    w = rand_bytes(rng, 508)
    put_be(w, 0, 508, 4)
    fill_devaddr(w, 156, rng)
    first, second = picture_lengths(rng, 2, 0.3)
    put_be(w, 184, first, 4)
    put_be(w, 188, second, 4)
    parts = rand_bytes(rng, first + second)
    # The size word is that of the application's record, pointers and all.
    a = bytearray(656)
    apply([('size', 0, 0, 656), ('pass', 4, 4, 3), ('u16', 8, 8), ('pass', 10, 10, 2), ('u32', 12, 12),
           ('pass', 16, 16, 96)] + [('u32', 112 + 4 * i, 112 + 4 * i) for i in range(5)] +
          [('u32', 132, 132), ('rect', 136, 136), ('rect', 148, 156), ('devaddr', 156, 172), ('u32', 184, 320),
           ('u32', 188, 324)], w, a)
    pointers = ([(392, first)] if first else []) + ([(400, second)] if second else [])
    return Case('', w + parts, a, pointers, parts)


def vca_rule(rng):
    w = rand_bytes(rng, 176)
    put_be(w, 0, 176, 4)
    # Rule type 0 (taken from the mask) or a number; masks and numbers of the table and others.
    rule_type = rng.choice((0, 0, 1, 4, 9, 21, 29, 40))
    mask = rng.choice([b for b, _ in vca.EVENT_ROWS if b] + [0x20000, 0])
    put_be(w, 14, rule_type, 2)
    put_be(w, 48, mask, 4)
    if rng.random() < 0.3:
        put_be(w, 8, 0, 4)
    if rng.random() < 0.3:
        w[162] = 1
    fill_devaddr(w, 128, rng)
    pic = picture_lengths(rng, 1, 0.3)[0]
    put_be(w, 156, pic, 4)
    parts = rand_bytes(rng, pic)
    a = bytearray(344)
    apply([('size', 0, 0, 344), ('u32', 4, 4), ('u32', 8, 8), ('pass', 12, 12, 1), ('pass', 16, 16, 32),
           ('u32', 112, 144), ('rect', 116, 148), ('devaddr', 128, 168), ('u32', 156, 316), ('pass', 160, 320, 2),
           ('u32', 164, 324)], w, a)
    if rule_type == 0:
        rule_type = vca.number_of(mask, 0)
    else:
        mask = vca.bit_of(rule_type, mask)
    put_le(a, 14, rule_type, 2)
    put_le(a, 48, mask, 4)
    vca.union_dec(vca.member_by_number(rule_type), w, 52, a, 52)
    a[322] = 1 if w[162] == 1 or (pic == 0 and be32(w, 8) == 0) else 0
    return Case('', w + parts, a, [(336, pic)] if pic else [], parts)


def ip_alarm_v31(rng):
    w = rand_bytes(rng, 10628)
    a = bytearray(14496)
    fields = []
    for e in range(32):
        wo, ao = 176 * e, 296 * e
        fill_ipv6(w, wo + 120, rng)
        fields += [('pass', wo, ao, 3), ('pass', wo + 4, ao + 4, 112), ('ippair', wo + 116, ao + 116),
                   ('u16', wo + 140, ao + 260), ('pass', wo + 142, ao + 262, 34)]
    fields.append(('flags', 5632, 9472, 32))
    for c in range(32):
        # Byte 3 of a channel needs a user's channel count; an alarm names none.
        wo, ao = 5636 + 36 * c, 9504 + 36 * c
        fields += [('pass', wo, ao, 3), ('pass', wo + 4, ao + 4, 32)]
    fields += [('pass', 6788 + 20 * i, 10656 + 20 * i, 2) for i in range(128)]
    fields += [('pass', 9348 + 20 * i, 13216 + 20 * i, 2) for i in range(64)]
    apply(fields, w, a)
    return w, a


def aux_result(rng):
    w = rand_bytes(rng, 340)
    put_be(w, 0, 340, 4)
    w[8] = rng.randrange(1, 4)
    a = bytearray(340)
    unit = {
        1: [('pass', 12, 12, 33), ('u32', 48, 48), ('flags', 52, 52, 96), ('flags', 68, 148, 64)],
        2: [('pass', 12, 12, 34), ('u32', 48, 48), ('flags', 52, 52, 96), ('flags', 68, 148, 64)],
        3: [('pass', 12, 12, 1), ('u32', 16, 16), ('flags', 20, 20, 96), ('flags', 36, 116, 64)],
    }[w[8]]
    apply([('size', 0, 0, 340), ('u32', 4, 4), ('pass', 8, 8, 1), ('pass', 276, 276, 32)] + unit, w, a)
    return w, a


def gate_upload(rng):
    w, a = headed(rng, 212, 211, True, [('pass', 4, 4, 1), ('u16', 8, 8), ('pass', 10, 10, 6), ('u16', 16, 16),
                                         ('pass', 18, 18, 2)])
    w[4] = rng.choice((1, 1, 2, 0))
    a[4] = w[4]
    if w[4] == 1:
        apply([('pass', 20, 20, 17)], w, a)
    return w, a


def kind180(rng):
    w = rand_bytes(rng, 112)
    put_be(w, 0, 112, 2)
    a = bytearray(112)
    apply([('size', 0, 0, 112), ('u32', 4, 4), ('pass', 8, 8, 2), ('u32', 12, 12)] +
          [('u32', 24 + 4 * i, 24 + 4 * i) for i in range(6)], w, a)
    return w, a


def face_match(rng):
    w = rand_bytes(rng, 332)
    put_be(w, 0, 332, 4)
    fill_devaddr(w, 24, rng)
    first, second = picture_lengths(rng, 2, 0.3)
    put_be(w, 20, first, 4)
    put_be(w, 248, second, 4)
    parts = rand_bytes(rng, first + second)
    a = bytearray(456)
    apply([('size', 0, 0, 456), ('u32', 8, 8), ('u32', 12, 12), ('u32', 16, 16), ('u32', 20, 20),
           ('devaddr', 24, 24), ('u32', 248, 376)], w, a)
    put_f32(a, 4, milli(be16(w, 4)))
    facedb.black_list_info(w, 72, a, 200, True)
    pointers = ([(192, first)] if first else []) + ([(384, second)] if second else [])
    return Case('', w + parts, a, pointers, parts)


# Alarm kind -> (message command, maker).
CHANNEL = {
    104: (0x4000, fixed(lambda r: v30(r))),
    110: (0x1104, fixed(kind110)),
    130: (0x1105, fixed(kind130)),
    138: (0x1128, fixed(kind138)),
    139: (0x1129, fixed(kind139)),
    140: (0x1202, fixed(gps)),
    142: (0x1200, fixed(lambda r: alarm_info_text(r, False))),
    143: (0x1201, fixed(lambda r: v30(r, True))),
    145: (0x4005, fixed(kind145)),
    146: (0x4006, fixed(kind146)),
    154: (0x1130, fixed(kind154)),
    173: (0x3057, fixed(kind173)),
    174: (0x4500, fixed(kind174)),
    175: (0x3058, fixed(kind175)),
    176: (0x3059, fixed(kind176)),
    177: (0x3060, fixed(kind177)),
    181: (0x1131, fixed(cross_line)),
    201: (0x1116, kind201),
    120: (0x1110, vca1110),
    123: (0x1106, kind123),
    178: (0x3080, signal_lamp),
    63: (0x4008, heat_map),
    170: (0x3050, lambda r: snap_alarm(r, True)),
    103: (0x1103, fixed(vca1103)),
    125: (0x1112, face_snap),
    126: (0x1115, vca1115),
    128: (0x1113, vca1113),
    121: (0x1111, fixed(lambda r: rule_entries(r, False))),
    129: (0x1114, fixed(lambda r: rule_entries(r, True))),
    124: (0x1107, fixed(rule_events)),
    105: (0x4001, fixed(ip_alarm)),
    102: (0x1102, vca_rule),
    106: (0x4002, fixed(ip_alarm_v31)),
    108: (0x2820, fixed(aux_result)),
    179: (0x3061, fixed(gate_upload)),
    180: (0x4520, fixed(kind180)),
    127: (0x2902, face_match),
}

# Listener type -> (message command, maker, device record size when records repeat).
LISTEN = {
    18: (0x4000, fixed(lambda r: v30(r)), 100),
    128: (0x1104, fixed(kind110), None),
    129: (0x1105, fixed(kind130), 132),
    130: (0x1129, fixed(kind139), 80),
    138: (0x1128, fixed(kind138), None),
    140: (0x1202, fixed(gps), None),
    145: (0x4005, fixed(kind145), None),
    146: (0x4006, fixed(lambda r: kind146(r, True)), 288),
    154: (0x1130, fixed(kind154), None),
    155: (0x1131, fixed(cross_line), None),
    175: (0x3058, fixed(kind175), None),
    176: (0x3059, fixed(kind176), None),
    177: (0x3060, fixed(kind177), None),
    60: (0x1116, kind201, None),
    50: (0x1110, vca1110, None),
    49: (0x1106, kind123, None),
    178: (0x3080, signal_lamp, None),
    63: (0x4008, heat_map, None),
    38: (0x3050, snap_alarm, None),
    141: (0x2900, listen2900, None),
    25: (0x1103, fixed(vca1103), None),
    40: (0x3057, fixed(kind173), None),
    41: (0x4500, fixed(kind174), None),
    52: (0x1112, face_snap, None),
    57: (0x1113, vca1113, None),
    59: (0x1115, vca1115, None),
    64: (0x5100, fixed(listen468), None),
    51: (0x1111, fixed(lambda r: rule_entries(r, False)), None),
    58: (0x1114, fixed(lambda r: rule_entries(r, True)), None),
    48: (0x1107, fixed(rule_events), None),
    61: (0x3055, fixed(hand_over), None),
    62: (0x3054, fixed(cos_item), None),
    26: (0x4001, fixed(ip_alarm), None),
    55: (0x3053, gate_face, None),
    24: (0x1102, vca_rule, None),
    27: (0x4002, fixed(ip_alarm_v31), None),
    31: (0x2820, fixed(aux_result), 340),
    30: (0x2810, fixed(listen2810), 88),
    179: (0x3061, fixed(gate_upload), 212),
    80: (0x4520, fixed(kind180), None),
    53: (0x2902, face_match, None),
}

# Listener types whose records carry their own 16-bit length, one after another.
OWN_LENGTH = {
    142: (0x1200, lambda r: alarm_info_text(r, True)),
    143: (0x1201, lambda r: v30(r, True)),
}


# ---- the small fixed records without a place in the tables above ----

def alarm_info(rng, host=False):
    """The older alarm: six words (big-endian, or host order on the listen road)."""
    words = [rng.choice((9, 1, 3, 7))] + [rng.getrandbits(32) if rng.random() < 0.8 else 0 for _ in range(5)]
    if rng.random() < 0.3:
        words[1] = 1 << rng.randrange(32)
    w = bytearray(struct.pack('<6I' if host else '>6I', *words))
    a = bytearray(216)
    put_le(a, 0, words[0], 4)
    low = next((i for i in range(32) if (words[1] >> i) & 1), 0)
    put_le(a, 4, words[1] if words[0] == 9 else low, 4)
    for i in range(4):
        put_le(a, 8 + 4 * i, (words[2] >> i) & 1, 4)
    for k, base in ((3, 24), (4, 88), (5, 152)):
        for i in range(16):
            put_le(a, base + 4 * i, (words[k] >> i) & 1, 4)
    return w, a


def sensor(rng):
    w = rand_bytes(rng, 80)
    put_be(w, 0, 80, 4)
    # Within 2^29, where the product with the single-precision constant is exact in a double.
    put_be(w, 44, rng.randrange(-(1 << 29), 1 << 29), 4)
    a = bytearray(80)
    apply([('size', 0, 0, 80), ('u32', 4, 4), ('pass', 8, 8, 32), ('pass', 40, 40, 4)], w, a)
    put_f32(a, 44, f32(struct.unpack_from('>i', w, 44)[0] * F32_MILLI))
    return w, a


def small(size, wsize, head, fields):
    def make(rng):
        w = rand_bytes(rng, wsize)
        if head == 32:
            put_be(w, 0, wsize, 4)
        elif head == 16:
            put_be(w, 0, wsize, 2)
            w[2] = 0
        a = bytearray(size)
        apply([('size', 0, 0, size)] + fields, w, a)
        return w, a
    return make


def devaddr_record(wsize, size, head, fields, at):
    def make(rng):
        w = rand_bytes(rng, wsize)
        if head == 32:
            put_be(w, 0, wsize, 4)
        else:
            put_be(w, 0, wsize, 2)
        fill_devaddr(w, at, rng)
        a = bytearray(size)
        apply([('size', 0, 0, size)] + fields + [('devaddr', at, at)], w, a)
        return w, a
    return make


kind133 = small(80, 80, 32, [('pass', 4, 4, 32), ('u16', 36, 36), ('pass', 38, 38, 1)])
kind134 = small(44, 104, 32, [('u32', 4, 4)])
kind135 = small(76, 76, 32, [('pass', 4, 4, 9)])
kind136 = small(76, 76, 32, [('pass', 4, 4, 32), ('pass', 36, 36, 1), ('u16', 38, 38), ('pass', 40, 40, 1)])
kind150 = small(28, 28, None, [('pass', 4, 4, 4), ('u16', 8, 8), ('u16', 10, 10), ('pass', 12, 12, 16)])
kind151 = small(104, 104, 32, [('pass', 4, 4, 4), ('u32', 8, 8), ('u16', 12, 12), ('u16', 14, 14),
                               ('u16', 16, 16)])
vqd = small(64, 64, 16, [('u32', 4, 4), ('u32', 8, 8)] + [('u32', 12 + 4 * i, 12 + 4 * i) for i in range(6)] +
            [('pass', 36, 36, 1)])
kind65 = devaddr_record(100, 220, 32, [('pass', 4, 4, 1), ('u16', 6, 6)], 8)
kind66 = devaddr_record(96, 216, 32, [], 4)
kind67 = devaddr_record(96, 216, 16, [], 4)

# Alarm kind -> (message command, maker), and listener type -> (command, maker,
# device record size when records repeat): made with a generator of their own.
MORE_CHANNEL = {
    20: (0x1100, fixed(alarm_info)),
    131: (0x1120, fixed(sensor)),
    132: (0x1121, fixed(sensor)),
    133: (0x1122, fixed(kind133)),
    134: (0x1123, fixed(kind134)),
    135: (0x1125, fixed(kind135)),
    136: (0x1126, fixed(kind136)),
    150: (0x5000, fixed(kind150)),
    151: (0x5001, fixed(kind151)),
    172: (0x6000, fixed(vqd)),
    65: (0x1150, fixed(kind65)),
    66: (0x1151, fixed(kind66)),
    67: (0x1152, fixed(kind67)),
}
MORE_LISTEN = {
    3: (0x1100, fixed(lambda r: alarm_info(r, True)), 24),
    32: (0x1120, fixed(sensor), 80),
    33: (0x1121, fixed(sensor), 80),
    34: (0x1122, fixed(kind133), 80),
    35: (0x1123, fixed(kind134), 104),
    36: (0x1125, fixed(kind135), None),
    37: (0x1126, fixed(kind136), None),
    65: (0x1150, fixed(kind65), 100),
    66: (0x1151, fixed(kind66), 96),
    172: (0x6000, fixed(vqd), 64),
}


# ---- the snapshot result, the defend-device alarm, the V40 alarm, 137 and 171 ----

# The snapshot result's five picture pointers in natural layout: D, E and F
# right after F's length (every later field eight bytes on), A and B at the end.
SNAP_PICTURES = (('A', 44, 240), ('B', 48, 248), ('D', 60, 72), ('E', 64, 80), ('F', 68, 88))


# Forms and record-alone totals in a fixed turn, so that each comes up.
SNAP_FORMS = ('apart', 'head', 'combined', 'apart')
SNAP_ALONE = (0, 0xA00000, 0xFFFFFFFF, 0xA00001)


def snap_plate(rng, form=None, turn=[0]):
    """Kind 23. form: 'apart' pictures A, B, D, E, F without gaps; 'combined' one
    picture of the combined length; 'head' the record alone, its lengths kept."""
    if form is None:
        form = SNAP_FORMS[turn[0] % len(SNAP_FORMS)]
        alone = SNAP_ALONE[(turn[0] // len(SNAP_FORMS)) % len(SNAP_ALONE)]
        turn[0] += 1
    w = rand_bytes(rng, 220)
    put_be(w, 0, 220, 4)
    w[4] = rng.choice((0, 1, 3, rng.randrange(3, 256)))  # kind 2 skips the pictures
    lengths = {k: 0 for k in 'ABCDEF'}
    if form == 'apart':
        for k in 'ABDEF':
            lengths[k] = 0 if rng.random() < 0.4 else rng.randrange(1, 40)
    elif form == 'combined':
        lengths['C'] = rng.randrange(3, 60)
    else:
        # None, or at or above the assembly limit: delivered at once, nothing behind it.
        lengths['C'] = alone
    for k, o in zip('ABCDEF', (44, 48, 52, 60, 64, 68)):
        put_be(w, o, lengths[k], 4)
    a = bytearray(256)
    apply([('size', 0, 0, 256), ('pass', 4, 4, 2), ('u16', 6, 6), ('u32', 8, 8), ('pass', 12, 12, 32),
           ('u32', 44, 44), ('u32', 48, 48), ('u32', 52, 52), ('pass', 56, 56, 4), ('u32', 60, 60), ('u32', 64, 64),
           ('u32', 68, 68), ('pass', 92, 104, 5), ('rect', 132, 144), ('pass', 140, 160, 16), ('pass', 156, 176, 16),
           ('u32', 172, 192), ('pass', 176, 196, 3), ('u16', 180, 200), ('u16', 182, 202), ('pass', 184, 204, 1),
           ('pass', 188, 208, 16)], w, a)
    if form == 'apart':
        pointers = [(ao, lengths[k]) for k, _, ao in SNAP_PICTURES if lengths[k]]
    elif form == 'combined':
        pointers = [(240, lengths['C'])]
    else:
        pointers = []
    parts = rand_bytes(rng, sum(n for _, n in pointers))
    return Case('', w + parts, a, pointers, parts)


def snap_fragmented(rng):
    """A combined snapshot sent as its record, then its picture in pieces; and the
    record the end delivers when a piece went missing: length word all ones, alone."""
    c = snap_plate(rng, 'combined')
    c.wire = c.wire[:220]  # the picture comes in the pieces
    short = bytearray(c.api)
    put_le(short, 52, 0xFFFFFFFF, 4)
    return c, bytes(short)


def defend_items(w, at, count):
    return b''.join(struct.pack('<H', be16(w, at + 2 * i)) for i in range(count))


def defend_dev(rng, count=None):
    """Kind 144 of the older alarm channel: 72 bytes, the list outside the block."""
    if count is None:
        count = rng.choice((0, 1, rng.randrange(2, 20)))
    w = rand_bytes(rng, 32 + 2 * count)
    put_be(w, 28, 2 * count + rng.randrange(2), 4)  # the count is the word halved
    a = bytearray(72)
    apply([('u32', 4 * i, 4 * i) for i in range(7)], w, a)
    put_le(a, 60, count, 4)
    return w, a, (64, defend_items(w, 32, count))


V40_UNIONS = {
    8: [('time8', 0, 28), ('time8', 8, 36), ('ippair_net', 16, 44), ('u32', 40, 188), ('u32', 44, 192),
        ('pass', 48, 196, 32), ('time8', 80, 228), ('time8', 88, 236), ('u32', 96, 244)],
    9: [('ippair_net', 0, 28), ('u32', 24, 172), ('u32', 28, 176), ('pass', 32, 180, 32), ('pass', 64, 212, 1)],
    10: [('pass', 0, 28, 1)],
    12: [('pass', 0, 28, 1), ('pass', 4, 32, 32), ('u32', 36, 64)],
}


def defend_dev_v40(rng):
    """Listener type 144: 792 bytes; the union after the list is read only whole."""
    kind = rng.choice(sorted(V40_UNIONS))
    count = rng.choice((0, 1, rng.randrange(2, 20)))
    whole = rng.random() < 0.8
    w = rand_bytes(rng, 32 + 2 * count + (376 if whole else rng.randrange(376)))
    put_be(w, 0, kind, 4)
    put_be(w, 28, 2 * count, 4)
    u = 32 + 2 * count
    if whole and kind in (8, 9):
        fill_ipv6(w, u + (20 if kind == 8 else 4), rng)
    a = bytearray(792)
    apply([('u32', 4 * i, 4 * i) for i in range(7)], w, a)
    put_le(a, 776, count, 4)
    # A union that did not arrive whole is read as zeros, and converted as such.
    union = bytearray(w[u:u + 376]) if whole else bytearray(376)
    for f in V40_UNIONS[kind]:
        if f[0] == 'ippair_net':
            # The IPv4 word put in host order, most significant byte first.
            a[f[2]:f[2] + 16] = text('%d.%d.%d.%d' % tuple(union[f[1]:f[1] + 4]), 16)
            apply([('ipv6', f[1] + 4, f[2] + 16)], union, a)
        else:
            apply([f], union, a)
    return w, a, (784, defend_items(w, 32, count))


def with_list(fn):
    def make(rng):
        w, a, (slot, items) = fn(rng)
        c = Case('', w, a, loose=[slot])
        c.list = (slot, items)
        return c
    return make


# Types in a fixed turn, so that every list form (and 8, the header alone) comes up.
V40_TYPES = [8, 0, 1, 13, 7, 2, 3, 11, 4, 5, 12, 6, 9, 10, 0, 20, 0xFFFFFFFF]
V40_ONE_LIST = (1, 2, 3, 4, 5, 6, 9, 10, 13)


def alarm_info_v40(rng, turn=[0]):
    """Kind 147: a 144-byte header, then its lists, in network order on the wire."""
    kind = V40_TYPES[turn[0] % len(V40_TYPES)]
    turn[0] += 1
    w = rand_bytes(rng, 400)
    put_be(w, 0, kind, 4)
    a = bytearray(144)
    apply([('u32', 0, 0), ('time8', 4, 4)], w, a)
    counts = []
    if kind == 0:
        counts = [rng.randrange(6), rng.randrange(6)]
        put_be(w, 16, counts[0], 4)
        put_be(w, 20, counts[1], 4)
        apply([('u32', 12, 12), ('u32', 16, 16), ('u32', 20, 20)], w, a)
    elif kind in V40_ONE_LIST:
        counts = [rng.randrange(6)]
        put_be(w, 12, counts[0], 4)
        apply([('u32', 12, 12)], w, a)
    values = [rng.randrange(1 << 32) for _ in range(sum(counts))]
    lists = b''.join(struct.pack('>I', v) for v in values)
    parts = b''.join(struct.pack('<I', v) for v in values)
    # The lists follow the header in the block without a pointer naming them.
    return Case('', w + lists, a, parts=parts)


def kind137(rng, listen=False):
    w = rand_bytes(rng, 172)
    put_be(w, 0, 172, 4)
    if listen:
        w[112] = rng.choice((0, 1, 1, 2))
    a = bytearray(168)
    apply([('size', 0, 0, 168), ('pass', 8, 4, 4), ('pass', 12, 8, 32), ('pass', 44, 40, 16), ('u16', 44, 40),
           ('u16', 52, 48), ('pass', 60, 56, 6), ('pass', 66, 62, 2), ('pass', 68, 64, 32), ('u16', 100, 96),
           ('pass', 102, 98, 2), ('u16', 104, 100), ('pass', 106, 102, 2), ('u16', 108, 104)], w, a)
    c = Case('', w, a)
    second = bytes(w[4:8])
    # The device's second word comes back as it was received.
    c.confirm = bytes(struct.pack('>I', 20) + bytes(4) + struct.pack('<I', 1) + bytes(4)) + second
    # On a push-mode link: a 32-byte push head of the message command, then the word.
    push = bytearray(32)
    push[4:8] = bytes((3, 32, 1, 0))
    put_be(push, 8, 0x1127, 4)
    put_be(push, 16, 1, 4)
    put_be(push, 28, 4, 4)
    c.confirm_push = bytes(push) + second
    if listen and w[112] == 1:
        head = bytearray(32)
        head[0:4] = bytes((0xD7, 0xC9, 0xCE, 0xC4))
        head[4:8] = bytes((3, 32, 1, 2))
        put_be(head, 16, 1, 4)
        put_be(head, 28, 4, 4)
        c.confirm = bytes(head) + second
    return c


def tenths(v):
    return f32(v * f32(0.1))


def kind171(rng):
    w = rand_bytes(rng, 368)
    put_be(w, 0, 368, 4)
    a = bytearray(368)
    fields = [('size', 0, 0, 368), ('pass', 4, 4, 48), ('pass', 52, 52, 48), ('pass', 100, 100, 3),
              ('u32', 104, 104), ('u32', 124, 124)] + [('u16', 108 + 2 * i, 108 + 2 * i) for i in range(7)]
    for k in range(6):
        e = 128 + 36 * k
        fields += [('pass', e, e, 1), ('u16', e + 4, e + 4), ('u16', e + 6, e + 6), ('u16', e + 8, e + 8),
                   ('u16', e + 16, e + 16), ('u16', e + 18, e + 18)]
    apply(fields, w, a)
    for k in range(6):
        e = 128 + 36 * k
        put_f32(a, e + 12, tenths(be16(w, e + 14)))
    return w, a


# Alarm kind -> (message command, maker), listener type -> (command, maker, size
# when records repeat): a generator of their own, so the others' vectors stay.
LAST_CHANNEL = {
    23: (0x2800, snap_plate),
    137: (0x1127, kind137),
    144: (0x4004, with_list(defend_dev)),
    147: (0x4007, alarm_info_v40),
    171: (0x3051, fixed(kind171)),
}
LAST_LISTEN = {
    137: (0x1127, lambda r: kind137(r, True), None),
    144: (0x4009, with_list(defend_dev_v40), None),
    39: (0x3051, fixed(kind171), None),
    # The converter takes network order whatever the road says, as for types 18 and 129; the
    # lists are swapped in either direction of the integer-list helper.
    147: (0x4007, alarm_info_v40, None),
}
