"""Frame-format and ATM records, described from their layout tables. Wire words
big-endian, API words little-endian; the IPv4 word of these records is held as
the host-order integer (its fourth byte is the first part of the text)."""

import struct

from flkbase.addr import ipv4_word_to_text, ipv4_text_to_word, ipv6_to_text, ipv6_from_text


class BadLength(Exception):
    pass


class Refused(Exception):
    pass


def _be(b, o, n):
    return int.from_bytes(b[o:o + n], 'big')


def _le(b, o, n):
    return int.from_bytes(b[o:o + n], 'little')


class Map:
    """One record as a list of steps: ('u32', wire, api[, count]), ('u16', w, a),
    ('pass', w, a, n), ('v4', w, a), ('pair', w, a), ('flags', w, a, n),
    ('getbyte', w, a) (wire to API only), ('x12', w, a) (1 and 2 exchanged)."""

    def __init__(self, steps):
        self.steps = steps

    def run(self, w, a, dec, dw=0, da=0):
        for s in self.steps:
            kind, x, y = s[0], s[1] + dw, s[2] + da
            if kind in ('u32', 'u16'):
                n = 4 if kind == 'u32' else 2
                for k in range(s[3] if len(s) > 3 else 1):
                    if dec:
                        a[y + n * k:y + n * k + n] = _be(w, x + n * k, n).to_bytes(n, 'little')
                    else:
                        w[x + n * k:x + n * k + n] = _le(a, y + n * k, n).to_bytes(n, 'big')
            elif kind == 'pass':
                if dec:
                    a[y:y + s[3]] = w[x:x + s[3]]
                else:
                    w[x:x + s[3]] = a[y:y + s[3]]
            elif kind == 'getbyte':
                if dec:
                    a[y] = w[x]
            elif kind == 'x12':
                v = (w if dec else a)[x if dec else y]
                v = {1: 2, 2: 1}.get(v, v)
                if dec:
                    a[y] = v
                else:
                    w[x] = v
            elif kind == 'v4':
                if dec:
                    a[y:y + 16] = ipv4_word_to_text(w[x:x + 4])
                else:
                    w[x:x + 4] = ipv4_text_to_word(a[y:y + 16])
            elif kind == 'pair':
                if dec:
                    a[y:y + 16] = ipv4_word_to_text(w[x:x + 4])
                    a[y + 16:y + 144] = ipv6_to_text(w[x + 4:x + 20])
                else:
                    w[x:x + 4] = ipv4_text_to_word(a[y:y + 16])
                    w[x + 4:x + 20] = ipv6_from_text(a[y + 16:y + 144])
            elif kind == 'flags':
                for i in range(s[3]):
                    if dec:
                        a[y + i] = (w[x + i // 8] >> (i % 8)) & 1
                    elif a[y + i]:
                        w[x + i // 8] |= 1 << (i % 8)
            elif kind == 'block':
                s[3].run(w, a, dec, x, y)
            else:
                raise AssertionError(kind)


FRAME = Map([('v4', 8, 4), ('u32', 12, 20), ('u32', 4, 24), ('u32', 16, 28), ('u32', 20, 32),
             ('pass', 24, 36, 12), ('u32', 36, 48, 6), ('pass', 60, 72, 120)])

FRAME_V30 = Map([('pair', 4, 4), ('u32', 28, 148, 4), ('pass', 44, 164, 12), ('u32', 56, 176, 6),
                 ('pass', 80, 200, 120), ('u16', 200, 320), ('u16', 202, 322)])

HEAD = Map([('pass', 0, 0, 1), ('u32', 4, 4), ('pass', 8, 8, 12), ('pass', 20, 20, 3)])
DETAIL = Map([('pass', 0, 0, 1), ('u32', 4, 4, 3), ('pass', 16, 16, 1), ('pass', 20, 20, 12),
              ('u32', 32, 32), ('u32', 36, 36)])
FIELD = Map([('pass', 0, 0, 1), ('u32', 4, 4), ('u32', 8, 8)])
FRAME_BLOCK = Map([('block', 0, 0, HEAD), ('block', 32, 32, DETAIL), ('block', 80, 80, FIELD),
                   ('pass', 100, 100, 12)])
FIELD_BLOCK = Map([('block', 0, 0, HEAD), ('block', 32, 32, FIELD), ('pass', 52, 52, 12), ('pass', 64, 64, 12),
                   ('pass', 76, 76, 1)])
TEXT_A = Map([('pass', 0, 0, 4), ('u32', 24, 24), ('u32', 28, 28), ('getbyte', 32, 32)])
TEXT_B = Map([('pass', 0, 0, 1), ('pass', 24, 24, 1), ('u32', 28, 28), ('u32', 32, 32), ('pass', 36, 36, 1),
              ('pass', 40, 40, 1)])
FRAME_A = Map([('block', 0, 0, HEAD), ('block', 32, 32, TEXT_A), ('block', 92, 92, FIELD)])
FRAME_B = Map([('block', 0, 0, HEAD), ('block', 32, 32, TEXT_B), ('block', 92, 92, FIELD)])
FLAG_BLOCK = Map([('flags', 0, 0, 64), ('u32', 8, 64), ('pass', 12, 68, 1)])

ATM = Map([('pass', 4, 4, 1), ('x12', 5, 5), ('pass', 8, 8, 32), ('pair', 40, 40), ('u16', 64, 184),
           ('u32', 68, 188),
           ('pass', 72, 192, 2), ('pass', 76, 196, 12), ('pass', 88, 208, 12),   # address block
           ('pass', 112, 232, 3), ('pass', 116, 236, 16),                       # rule block
           ('block', 144, 264, FRAME_BLOCK)]
          + [('block', 264 + 84 * i, 384 + 84 * i, FIELD_BLOCK) for i in range(12)]
          + [('block', 1272, 1392, FRAME_BLOCK), ('block', 1392, 1512, FRAME_BLOCK),
             ('block', 1512, 1632, FLAG_BLOCK), ('block', 1536, 1712, FRAME_A), ('block', 1656, 1832, FRAME_B)])


def frame_decode(w):
    if _be(w, 0, 4) != 180:
        raise BadLength()
    a = bytearray(192)
    a[0:4] = struct.pack('<I', 192)
    FRAME.run(w, a, True)
    return a


def frame_encode(a):
    if _le(a, 0, 4) != 192:
        raise Refused()
    w = bytearray(180)
    w[0:4] = struct.pack('>I', 180)
    FRAME.run(w, a, False)
    return w


def frame_v30_decode(w):
    if _be(w, 0, 4) != 228:
        raise BadLength()
    a = bytearray(348)
    a[0:4] = struct.pack('<I', 348)
    FRAME_V30.run(w, a, True)
    return a


def frame_v30_encode(a):
    if _le(a, 0, 4) != 348:
        raise Refused()
    w = bytearray(228)
    w[0:4] = struct.pack('>I', 228)
    FRAME_V30.run(w, a, False)
    return w


def lift(a192):
    """192 -> 348: the text, 52 bytes into 148, 120 into 200, 0xFFFF at 320, 322."""
    b = bytearray(348)
    b[0:4] = struct.pack('<I', 348)
    b[4:20] = a192[4:20]
    b[148:200] = a192[20:72]
    b[200:320] = a192[72:192]
    b[320:324] = b'\xff\xff\xff\xff'
    return b


def lower(a348):
    b = bytearray(192)
    b[0:4] = struct.pack('<I', 192)
    b[4:20] = a348[4:20]
    b[20:72] = a348[148:200]
    b[72:192] = a348[200:320]
    return b


def atm_decode(w):
    a = bytearray(2084)
    a[0:4] = struct.pack('<I', 2084)
    ATM.run(w, a, True)
    return a


def atm_encode(a):
    w = bytearray(1908)
    w[0:4] = struct.pack('>I', 1908)
    ATM.run(w, a, False)
    return w


def _entry(src, so, dst, do, dec):
    n = _be(src, so, 4) if dec else _le(src, so, 4)
    dst[do:do + 4] = n.to_bytes(4, 'little' if dec else 'big')
    dst[do + 4:do + 36] = src[so + 4:so + 36]


def protocol_decode(w):
    """Wire entries 0-1023 into four tables of 256 behind their counts, entry 1024
    at 36884; the wire's four counts at 36904 go before their tables."""
    a = bytearray(36920)
    a[0:4] = struct.pack('<I', 36920)
    for t in range(4):
        base = 4 + t * 9220
        a[base:base + 4] = _be(w, 36904 + 4 * t, 4).to_bytes(4, 'little')
        for i in range(256):
            _entry(w, 4 + 36 * (256 * t + i), a, base + 4 + 36 * i, True)
    _entry(w, 4 + 36 * 1024, a, 36884, True)
    return a


def protocol_encode(a):
    w = bytearray(36920)
    w[0:4] = struct.pack('>I', 36920)
    for t in range(4):
        base = 4 + t * 9220
        w[36904 + 4 * t:36908 + 4 * t] = _le(a, base, 4).to_bytes(4, 'big')
        for i in range(256):
            _entry(a, base + 4 + 36 * i, w, 4 + 36 * (256 * t + i), False)
    _entry(a, 36884, w, 4 + 36 * 1024, False)
    return w


def _w(b, o):
    return struct.unpack_from('<I', b, o)[0]


def _pw(b, o, v):
    struct.pack_into('<I', b, o, v & 0xFFFFFFFF)


def _textlen(b, o):
    n = 0
    while o + n < 192 and b[o + n] != 0:
        n += 1
    return n


def atm_lift(a):
    """The 192-byte record into a cleared 2084-byte one."""
    b = bytearray(2084)
    _pw(b, 0, 2084)
    b[4] = 1
    b[40:56] = a[4:20]
    b[5] = a[24]
    _pw(b, 188, _w(a, 20))
    b[232] = 1
    b[234] = a[28]
    for k in range(3):
        _pw(b, 236 + 4 * k, _w(a, 36 + 4 * k))
    b[264] = 1
    _pw(b, 268, _w(a, 56))
    b[296] = 2 if _w(a, 52) else 1
    _pw(b, 300, _w(a, 60))
    _pw(b, 328, _w(a, 48))
    _pw(b, 332, _w(a, 52))
    for i in range(12):
        b[384 + 84 * i] = 1
        _pw(b, 388 + 84 * i, _w(a, 64))
    for i in range(5):
        b[856 + 84 * i:868 + 84 * i] = a[72 + 12 * i:84 + 12 * i]
    for o in (192, 1424, 1544, 1700):
        b[o] = 255
    return b


def atm_lower(b, a):
    """The 2084-byte record into the caller's 192-byte one, not cleared first."""
    a = bytearray(a)
    _pw(a, 0, 192)
    a[4:20] = b[40:56]
    _pw(a, 24, b[5])
    if _w(b, 188) != 1025:
        _pw(a, 20, _w(b, 188))
    for k in range(3):
        _pw(a, 36 + 4 * k, _w(b, 236 + 4 * k))
    _pw(a, 28, b[234])
    _pw(a, 32, _textlen(a, 36))
    _pw(a, 56, _w(b, 268))
    _pw(a, 52, _w(b, 332))
    _pw(a, 48, _w(b, 328))
    _pw(a, 60, _w(b, 300))
    _pw(a, 64, _w(b, 388))
    for i in range(5):
        a[72 + 12 * i:84 + 12 * i] = b[856 + 84 * i:868 + 84 * i]
    _pw(a, 68, _textlen(a, 72))
    return a
