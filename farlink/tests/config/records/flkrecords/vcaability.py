"""The small analysis records the exports read or write directly: the library
version (12 of a 20-byte reply, both ways), the draw mode (12, read only), the
track mode (wire 20 / API 24 with a block by mode), the channel ability (20)
and its short form (10 bytes, size word 4), both ways.

Each dec(wire) / enc(api) returns the destination image (zeroed first where
the record says so)."""

import struct

from flkrecords.fields import float_to_net_short, milli_to_float


def _be(b, o, n):
    return int.from_bytes(b[o:o + n], 'big')


def _le(b, o, n):
    return int.from_bytes(b[o:o + n], 'little')


def _put(b, o, n, v, order):
    b[o:o + n] = (v & ((1 << (8 * n)) - 1)).to_bytes(n, order)


def version_dec(w):
    a = bytearray(12)
    for o in (0, 2, 4, 6, 8):
        _put(a, o, 2, _be(w, o, 2), 'little')
    a[10:12] = w[10:12]
    return bytes(a)


def version_enc(a):
    w = bytearray(12)
    for o in (0, 2, 4, 6, 8):
        _put(w, o, 2, _le(a, o, 2), 'big')
    w[10:12] = a[10:12]
    return bytes(w)


def draw_mode_dec(w):
    a = bytearray(12)
    _put(a, 0, 4, 12, 'little')
    a[4:8] = w[4:8]
    return bytes(a)


def track_dec(w):
    a = bytearray(24)
    _put(a, 0, 4, 24, 'little')
    a[4:6] = w[4:6]
    mode = a[4]
    if mode in (0, 1):
        for k in range(2):
            struct.pack_into('<f', a, 8 + 4 * k, milli_to_float(_be(w, 8 + 2 * k, 2)))
        a[16:24] = w[12:20]
    elif mode == 2:
        _put(a, 8, 4, _be(w, 8, 4), 'little')
        a[12:20] = w[12:20]
    return bytes(a)


def track_enc(a):
    w = bytearray(20)
    _put(w, 0, 4, 20, 'big')
    w[4:6] = a[4:6]
    mode = a[4]
    if mode in (0, 1):
        for k in range(2):
            x = struct.unpack_from('<f', a, 8 + 4 * k)[0]
            _put(w, 8 + 2 * k, 2, float_to_net_short(x), 'big')
        w[12:20] = a[16:24]
    elif mode == 2:
        _put(w, 8, 4, _le(a, 8, 4), 'big')
        w[12:20] = a[12:20]
    return bytes(w)


def chan_ability(src, size, size_word, nbytes, dec):
    d = bytearray(size)
    order_in, order_out = ('big', 'little') if dec else ('little', 'big')
    _put(d, 0, 4, size_word, order_out)
    _put(d, 4, 4, int.from_bytes(src[4:8], order_in), order_out)
    d[8:8 + nbytes] = src[8:8 + nbytes]
    return bytes(d)
