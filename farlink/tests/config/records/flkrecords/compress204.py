"""The 36-byte record of 204/205 (configuration 4123), described from its layout
line alone: a size word at 0, then two 16-byte halves at 4 and 20, each a 1/3
flag, three bytes, two 32-bit words, a 16-bit word and two bytes. Wire integers
are big-endian, API integers little-endian (the host's order).

decode(wire) -> (error, API image); encode(api) -> (error, wire image)."""

import struct

SIZE = 36
HALVES = (4, 20)


def _flag_in(v):
    # A device's 1 means off; anything else means on.
    return 0 if v == 1 else 1


def _flag_out(v):
    return 1 if v == 0 else 3


def _half(src, dst, at, to_api):
    sw, dw = ('>', '<') if to_api else ('<', '>')
    dst[at] = _flag_in(src[at]) if to_api else _flag_out(src[at])
    dst[at + 1:at + 4] = src[at + 1:at + 4]
    for off, fmt in ((4, 'I'), (8, 'I'), (12, 'H')):
        struct.pack_into(dw + fmt, dst, at + off, struct.unpack_from(sw + fmt, src, at + off)[0])
    dst[at + 14:at + 16] = src[at + 14:at + 16]


def decode(wire):
    if len(wire) < SIZE or struct.unpack_from('>I', wire, 0)[0] != SIZE:
        return 6, None
    api = bytearray(SIZE)
    struct.pack_into('<I', api, 0, SIZE)
    for at in HALVES:
        _half(wire, api, at, True)
    return 0, bytes(api)


def encode(api):
    if len(api) < SIZE or struct.unpack_from('<I', api, 0)[0] != SIZE:
        return 17, None
    wire = bytearray(SIZE)
    struct.pack_into('>I', wire, 0, SIZE)
    for at in HALVES:
        _half(api, wire, at, False)
    return 0, bytes(wire)


def random_wire(rng):
    w = bytearray(rng.randrange(256) for _ in range(SIZE))
    struct.pack_into('>I', w, 0, SIZE)
    for at in HALVES:
        w[at] = rng.choice((0, 1, 2, 3, 0x81, 0xFF))
    return w


def random_api(rng):
    a = bytearray(rng.randrange(256) for _ in range(SIZE))
    struct.pack_into('<I', a, 0, SIZE)
    for at in HALVES:
        a[at] = rng.choice((0, 1, 3, 0x80, 0xFF))
    return a
