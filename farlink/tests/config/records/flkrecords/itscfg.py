"""The traffic-camera (ITS) configurations, described from their layout table.
Each record: a 32-bit head (network order on the wire, the API size in host
order), then its fields; bytes not named stay zero."""

import struct

from flkbase.addr import text_field, cstr, ipv4_word_to_text, ipv6_to_text
from .vcablocks import ip_block


class BadLength(Exception):
    pass


def _sw(src, so, dst, do, n, dec):
    v = int.from_bytes(src[so:so + n], 'big' if dec else 'little')
    dst[do:do + n] = v.to_bytes(n, 'little' if dec else 'big')


def _copy(src, so, dst, do, n):
    dst[do:do + n] = src[so:so + n]


def _v4net(w, x, a, y, dec):
    """Network form: the first octet in the first byte."""
    if dec:
        a[y:y + 16] = text_field('%d.%d.%d.%d' % tuple(w[x:x + 4]), 16)
        return
    try:
        parts = [int(p) for p in cstr(a[y:y + 16]).split('.')]
    except ValueError:
        parts = []
    w[x:x + 4] = bytes(parts) if len(parts) == 4 and all(0 <= p < 256 for p in parts) else bytes(4)


def addr_block(w, x, a, y, dec):
    _v4net(w, x, a, y, dec)
    src, so, dst, do = (w, x, a, y) if dec else (a, y, w, x)
    for wo, ao, n in ((24, 144, 2), (28, 148, 4), (34, 154, 2), (36, 156, 4)):
        if dec:
            _sw(w, x + wo, a, y + ao, n, True)
        else:
            _sw(a, y + ao, w, x + wo, n, False)
    for wo, ao in ((32, 152), (33, 153)):
        if dec:
            a[y + ao] = w[x + wo]
        else:
            w[x + wo] = a[y + ao]


def _r20576(w, a, dec):
    for k in range(6):
        _copy(w, 4 + 32 * k, a, 4 + 32 * k, 32) if dec else _copy(a, 4 + 32 * k, w, 4 + 32 * k, 32)


def _r20578(w, a, dec):
    src, dst = (w, a) if dec else (a, w)
    _copy(src, 4, dst, 4, 2)
    for k in range(6):
        _sw(src, 8 + 4 * k, dst, 8 + 4 * k, 4, dec)
    _sw(src, 32, dst, 32, 2, dec)


def _r20579(w, a, dec):
    addr_block(w, 4, a, 4, dec)
    addr_block(w, 68, a, 188, dec)


def _r20581(w, a, dec):
    """Reading only: two address blocks, words and triples, 64 entries of six
    address pairs (IPv4 with its last part first, IPv6), the tail runs and eight
    flags from the low bits of a word."""
    _copy(w, 4, a, 4, 32)
    _sw(w, 36, a, 36, 4, True)
    ip_block(w, 40, a, 40, True)
    ip_block(w, 104, a, 224, True)
    for k in range(4):
        _sw(w, 168 + 4 * k, a, 408 + 4 * k, 4, True)
    for k in range(99):
        _sw(w, 184 + 4 * k, a, 424 + 4 * k, 4, True)
    for e in range(64):
        x, y = 580 + 172 * e, 820 + 892 * e
        _copy(w, x, a, y, 3)
        _sw(w, x + 4, a, y + 4, 4, True)
        _sw(w, x + 8, a, y + 8, 4, True)
        for p in range(6):
            px, py = x + 16 + 24 * p, y + 12 + 144 * p
            a[py:py + 16] = ipv4_word_to_text(w[px:px + 4])
            a[py + 16:py + 144] = ipv6_to_text(w[px + 4:px + 20])
        _sw(w, x + 156, a, y + 876, 4, True)
        a[y + 880] = w[x + 160]
    _copy(w, 11588, a, 57908, 160)
    _copy(w, 11748, a, 58068, 96)
    _sw(w, 11844, a, 58164, 4, True)
    low = w[11851]
    for i in range(8):
        a[58168 + i] = (low >> i) & 1


def _r20582(w, a, dec):
    src, dst = (w, a) if dec else (a, w)
    for o, n in ((4, 1), (8, 48), (56, 48), (104, 1), (105, 48)):
        _copy(src, o, dst, o, n)


def _r20585(w, a, dec):
    _sw(w, 4, a, 4, 4, True)
    a[8] = w[8]
    _sw(w, 12, a, 12, 4, True)
    _copy(w, 16, a, 16, 48)
    _copy(w, 64, a, 64, 48)
    for i in range(32):
        b = 112 + 112 * i
        for o in (0, 4, 8, 12):
            _sw(w, b + o, a, b + o, 4, True)
        _copy(w, b + 16, a, b + 16, 32)
        _copy(w, b + 48, a, b + 48, 48)
        _sw(w, b + 96, a, b + 96, 2, True)
        _copy(w, b + 98, a, b + 98, 5)
        _sw(w, b + 104, a, b + 104, 2, True)


def _r20601(w, a, dec):
    src, dst = (w, a) if dec else (a, w)
    _sw(src, 4, dst, 4, 2, dec)
    dst[6] = src[6]
    _sw(src, 8, dst, 8, 4, dec)


# id: (wire size, API size, fields, writes)
RECORDS = {
    20576: (448, 448, _r20576, False),
    20578: (64, 64, _r20578, True),
    20579: (132, 372, _r20579, True),
    20581: (11884, 58212, _r20581, False),
    20582: (168, 168, _r20582, True),
    20585: (3712, 3712, _r20585, False),
    20601: (140, 140, _r20601, True),
}


def decode(cid, w):
    wn, an, fn, _ = RECORDS[cid]
    if struct.unpack_from('>I', w, 0)[0] != wn:
        raise BadLength()
    a = bytearray(an)
    struct.pack_into('<I', a, 0, an)
    fn(w, a, True)
    return a


def encode(cid, a):
    wn, an, fn, _ = RECORDS[cid]
    w = bytearray(wn)
    struct.pack_into('>I', w, 0, wn)
    fn(w, a, False)
    return w
