"""The traffic-camera overlay record (1560 both sides) and the cloud-storage
record (wire 388, API 508), described from their layout tables, and their
batches: records back to back on both sides."""

import struct

from flkbase.addr import ipv4_word_to_text, ipv4_text_to_word, ipv6_to_text, ipv6_from_text


class BadLength(Exception):
    pass


class Refused(Exception):
    pass


def _sw(src, so, dst, do, n, dec):
    v = int.from_bytes(src[so:so + n], 'big' if dec else 'little')
    dst[do:do + n] = v.to_bytes(n, 'little' if dec else 'big')


def _overlap(w, a, dec):
    src, dst = (w, a) if dec else (a, w)

    def copy(o, n=1):
        dst[o:o + n] = src[o:o + n]
    copy(4)
    for k in range(50):
        for o in (10, 11, 12, 15):
            copy(o + 20 * k)
        _sw(src, 16 + 20 * k, dst, 16 + 20 * k, 2, dec)
        _sw(src, 18 + 20 * k, dst, 18 + 20 * k, 2, dec)
    for o in (1008, 1012, 1028, 1032):
        _sw(src, o, dst, o, 4, dec)
    for k in range(5):
        _sw(src, 1016 + 2 * k, dst, 1016 + 2 * k, 2, dec)
    for o in (1036, 1037, 1038, 1044):
        copy(o)
    for o in (1040, 1042):
        _sw(src, o, dst, o, 2, dec)
    copy(1068, 1356 - 1068)
    copy(1388, 1464 - 1388)


def overlap_decode(w):
    if struct.unpack_from('>I', w, 0)[0] != 1560:
        raise BadLength()
    a = bytearray(1560)
    struct.pack_into('<I', a, 0, 1560)
    _overlap(w, a, True)
    return a


def overlap_encode(a):
    if struct.unpack_from('<I', a, 0)[0] != 1560:
        raise Refused()
    w = bytearray(1560)
    struct.pack_into('>I', w, 0, 1560)
    _overlap(w, a, False)
    return w


def cloud_total(w):
    low, ver, high = struct.unpack_from('>HBB', w, 0)
    return low + 65535 * high, ver


def cloud_decode(w):
    """Version 0: a total of exactly 388; a newer version: at least 388, and its
    version-0 fields are read."""
    total, ver = cloud_total(w)
    if (ver == 0 and total != 388) or (ver != 0 and total < 388):
        raise BadLength()
    a = bytearray(508)
    struct.pack_into('<I', a, 0, 508)
    a[4] = w[4]
    a[8:24] = ipv4_word_to_text(w[8:12])
    a[24:152] = ipv6_to_text(w[12:28])
    _sw(w, 32, a, 152, 2, True)
    a[156:204] = w[36:84]
    a[204:252] = w[84:132]
    for k in range(16):
        _sw(w, 132 + 8 * k, a, 252 + 8 * k, 4, True)
    return a


def cloud_encode(a):
    if struct.unpack_from('<I', a, 0)[0] != 508:
        raise Refused()
    w = bytearray(388)
    struct.pack_into('>HBB', w, 0, 388, 0, 0)
    w[4] = a[4]
    w[8:12] = ipv4_text_to_word(a[8:24])
    w[12:28] = ipv6_from_text(a[24:152])
    _sw(a, 152, w, 32, 2, False)
    w[36:84] = a[156:204]
    w[84:132] = a[204:252]
    for k in range(16):
        _sw(a, 252 + 8 * k, w, 132 + 8 * k, 4, False)
    return w


def batch_decode(fn, size, w, n):
    """The records converted until the first refused one; (API bytes, failed)."""
    out = bytearray()
    for i in range(max(n, 1)):
        try:
            out += fn(w[size * i:size * (i + 1)])
        except BadLength:
            return out, True
    return out, False
