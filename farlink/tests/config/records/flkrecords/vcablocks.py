"""The nested blocks shared by alarm records and the long configuration session,
and the long-configuration VCA item, described from their layout table. API
words little-endian, wire words big-endian."""

import struct

from flkbase.addr import ipv4_word_to_text, ipv4_text_to_word
from . import vca


def _sw(src, so, dst, do, n, dec):
    v = int.from_bytes(src[so:so + n], 'big' if dec else 'little')
    dst[do:do + n] = v.to_bytes(n, 'little' if dec else 'big')


def sub_block(w, x, a, y, dec):
    """wire 80 / API 88: five bytes; rectangle 40 (four thousandths <-> four floats);
    four u32 48 -> 56; 16 bytes 64 -> 72."""
    if dec:
        a[y:y + 5] = w[x:x + 5]
        for k in range(4):
            vca._putf(a, y + 40 + 4 * k, vca.milli_to_float(vca._be(w, x + 40 + 2 * k, 2)))
        for k in range(4):
            _sw(w, x + 48 + 4 * k, a, y + 56 + 4 * k, 4, True)
        a[y + 72:y + 88] = w[x + 64:x + 80]
    else:
        w[x:x + 5] = a[y:y + 5]
        for k in range(4):
            vca._put_be(w, x + 40 + 2 * k, 2, vca.float_to_net_short(vca._getf(a, y + 40 + 4 * k)))
        for k in range(4):
            _sw(a, y + 56 + 4 * k, w, x + 48 + 4 * k, 4, False)
        w[x + 64:x + 80] = a[y + 72:y + 88]


def short_block(w, x, a, y, dec):
    src, so, dst, do = (w, x, a, y) if dec else (a, y, w, x)
    _sw(src, so, dst, do, 2, dec)
    dst[do + 2:do + 8] = src[so + 2:so + 8]
    _sw(src, so + 8, dst, do + 8, 2, dec)
    dst[do + 10:do + 12] = src[so + 10:so + 12]


def ip_block(w, x, a, y, dec):
    src, so, dst, do = (w, x, a, y) if dec else (a, y, w, x)
    _sw(src, so, dst, do, 4, dec)
    _sw(src, so + 4, dst, do + 4, 4, dec)
    for run in (8, 24):
        for k in range(7):
            _sw(src, so + run + 2 * k, dst, do + run + 2 * k, 2, dec)
    if dec:
        a[y + 40:y + 56] = ipv4_word_to_text(w[x + 40:x + 44])
    else:
        w[x + 40:x + 44] = ipv4_text_to_word(a[y + 40:y + 56])


def long_item_encode(a):
    if struct.unpack_from('<I', a, 0)[0] != 436:
        raise vca.Refused('size word')
    w = bytearray(428)
    struct.pack_into('>H', w, 0, 428)      # version byte 2 stays 0
    _sw(a, 4, w, 4, 4, False)
    sub_block(w, 8, a, 8, False)
    _sw(a, 96, w, 88, 2, False)
    w[92:220] = a[100:228]
    short_block(w, 220, a, 228, False)
    w[232] = a[240]
    w[236:300] = a[244:308]
    return w


def random_long_item(rng):
    a = bytearray(rng.getrandbits(8) for _ in range(436))
    struct.pack_into('<I', a, 0, 436)
    for k in range(4):
        vca._putf(a, 8 + 40 + 4 * k, vca.random_float(rng))
    return a


def sub_block2(w, x, a, y, dec):
    """32 bytes: u32 0; bytes 4-6; u16 8, 10; byte 12; 16 bytes 16."""
    src, so, dst, do = (w, x, a, y) if dec else (a, y, w, x)
    _sw(src, so, dst, do, 4, dec)
    dst[do + 4:do + 7] = src[so + 4:so + 7]
    _sw(src, so + 8, dst, do + 8, 2, dec)
    _sw(src, so + 10, dst, do + 10, 2, dec)
    dst[do + 12] = src[so + 12]
    dst[do + 16:do + 32] = src[so + 16:so + 32]


def name_block(w, x, a, y, dec):
    """48 bytes: u32 0; 32 bytes 4; byte 36; four u16 from 40."""
    src, so, dst, do = (w, x, a, y) if dec else (a, y, w, x)
    _sw(src, so, dst, do, 4, dec)
    dst[do + 4:do + 36] = src[so + 4:so + 36]
    dst[do + 36] = src[so + 36]
    for k in range(4):
        _sw(src, so + 40 + 2 * k, dst, do + 40 + 2 * k, 2, dec)
