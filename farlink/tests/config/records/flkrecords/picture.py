"""The channel picture records: 1002/1003 (wire 1968, API 7752), the compression
record 1040/1041 (116 both sides), the extended picture record 6179/6180 (wire
3432 + lists, API 77140), and the older API forms they are served from."""

import random
import struct

from .fields import (Bytes, U16, U32, LowByte, Flags, Bounded16, PictureRect, ModeByte, RectF, Nested,
                     RefusedField, decode_fields, encode_fields, be32, le32, put_be32, put_le32, le16,
                     put_le16, versioned_total, put_versioned, f32)

# ---------------------------------------------------------------- 1002/1003

PIC_WIRE = 1968
PIC_API = 7752

PIC_FIELDS = [
    Bytes(4, 4, 32), U32(36, 36), Bytes(40, 40, 64), U32(104, 104),
    Bounded16(108, 108, 704), Bounded16(110, 110, 576),
    LowByte(112, 112), U32(116, 116), Flags(120, 120, 96), Bytes(136, 216, 224),
    LowByte(360, 440), U32(364, 444), Flags(368, 448, 96), Bytes(384, 544, 224),
] + [Flags(608 + 12 * r, 768 + 96 * r, 96) for r in range(64)] + [
    Bytes(1376, 6912, 3), U32(1380, 6916), Flags(1384, 6920, 96), Bytes(1400, 7016, 224),
    Flags(1624, 7240, 64), U32(1640, 7304), PictureRect(1644, 7308), U32(1652, 7316),
    Flags(1656, 7320, 96), Bytes(1672, 7416, 224), U32(1896, 7640),
] + [PictureRect(1900 + 8 * i, 7644 + 8 * i) for i in range(4)] + [
    U32(1932, 7676), Bounded16(1936, 7680, 704), Bounded16(1938, 7682, 576),
    Bytes(1940, 7684, 6), Bytes(1948, 7692, 3),
]

# Wire bytes a round trip does not bring back: reserved runs, the high bytes of
# the two byte values, and the positions that are held to the picture bounds.
PIC_WIRE_NOT_CARRIED = [(112, 115), (132, 136), (360, 363), (380, 384), (1379, 1380), (1396, 1400),
                        (1632, 1640), (1668, 1672), (1946, 1948), (1951, 1968)]
PIC_WIRE_BOUNDED = [(108, 112), (1644, 1652), (1900, 1932), (1936, 1940)]


def pic_decode(wire):
    if len(wire) < PIC_WIRE or be32(wire, 0) != PIC_WIRE:
        raise ValueError(6)
    api = bytearray(PIC_API)
    put_le32(api, 0, PIC_API)
    decode_fields(PIC_FIELDS, wire, api)
    return api


def pic_encode(api):
    """Returns (wire, the caller's record after the call)."""
    api = bytearray(api)
    if le32(api, 0) != PIC_API:
        raise ValueError(17)
    wire = bytearray(PIC_WIRE)
    put_be32(wire, 0, PIC_WIRE)
    encode_fields(PIC_FIELDS, api, wire)
    return wire, api


def pic_random_wire(rng):
    wire = bytearray(rng.randbytes(PIC_WIRE))
    put_be32(wire, 0, PIC_WIRE)
    return wire


def pic_random_api(rng):
    """A caller's record as callers fill it: flags 0 or 1, positions around the
    bounds so that some are held."""
    api = bytearray(PIC_API)
    wire = pic_random_wire(rng)
    api[:] = pic_decode(wire)
    for off, bound in ((108, 704), (110, 576), (7680, 704), (7682, 576)):
        put_le16(api, off, rng.choice([rng.randrange(0, bound), bound, rng.randrange(bound, 65536)]))
    for off in [7308] + [7644 + 8 * i for i in range(4)]:
        x = rng.choice([rng.randrange(0, 704), 700, 704, 800])
        y = rng.choice([rng.randrange(0, 576), 570, 576, 900])
        put_le16(api, off, x)
        put_le16(api, off + 2, y)
        put_le16(api, off + 4, rng.randrange(0, 800))
        put_le16(api, off + 6, rng.randrange(0, 700))
    return api


# The older API forms: 868 bytes (104/105) and 892 bytes (200/201), the same up to 847.
# (old offset, 7752 offset, length, rows, old stride, new stride)
OLD_COMMON = [(4, 4, 32, 1, 0, 0), (44, 104, 4, 1, 0, 0), (48, 108, 2, 1, 0, 0), (50, 110, 2, 1, 0, 0),
              (52, 112, 1, 1, 0, 0), (56, 116, 4, 1, 0, 0), (60, 120, 4, 1, 0, 0), (64, 216, 16, 7, 16, 32),
              (176, 768, 22, 18, 22, 96), (572, 6912, 3, 1, 0, 0), (576, 6916, 4, 1, 0, 0),
              (580, 6920, 4, 1, 0, 0), (584, 7016, 16, 7, 16, 32), (696, 7240, 16, 1, 0, 0),
              (712, 7304, 4, 1, 0, 0), (716, 7308, 8, 1, 0, 0), (724, 7316, 4, 1, 0, 0), (728, 7320, 4, 1, 0, 0),
              (732, 7416, 16, 7, 16, 32), (844, 7640, 4, 1, 0, 0)]
OLD_TAIL = {
    868: [(848, 7644, 8, 1, 0, 0), (856, 7676, 4, 1, 0, 0), (860, 7680, 2, 1, 0, 0), (862, 7682, 2, 1, 0, 0),
          (864, 7684, 3, 1, 0, 0)],
    892: [(848, 7644, 32, 1, 0, 0), (880, 7676, 4, 1, 0, 0), (884, 7680, 2, 1, 0, 0), (886, 7682, 2, 1, 0, 0),
          (888, 7684, 4, 1, 0, 0)],
}


def old_pic_random(rng, size):
    rec = bytearray(rng.randbytes(size))
    put_le32(rec, 0, size)
    return rec


def old_pic_to_new(old):
    """Older record to the 7752-byte record (the get road). Offset 36 is carried
    by both older forms."""
    size = le32(old, 0)
    if size not in OLD_TAIL or len(old) < size:
        raise ValueError(17)
    new = bytearray(PIC_API)
    put_le32(new, 0, PIC_API)
    new[36:40] = old[36:40]
    for g in range(8):
        new[40 + 4 * g:44 + 4 * g] = old[40:44]
    new[72:76] = bytes([0, 0, 24, 0])
    for (o, n, ln, rows, os_, ns) in OLD_COMMON + OLD_TAIL[size]:
        for r in range(rows):
            new[n + r * ns:n + r * ns + ln] = old[o + r * os_:o + r * os_ + ln]
    return new


def new_pic_to_old(new, size):
    if le32(new, 0) != PIC_API:
        raise ValueError(17)
    old = bytearray(size)
    put_le32(old, 0, size)
    old[36:40] = new[36:40]
    old[40:44] = new[40:44]
    for (o, n, ln, rows, os_, ns) in OLD_COMMON + OLD_TAIL[size]:
        for r in range(rows):
            old[o + r * os_:o + r * os_ + ln] = new[n + r * ns:n + r * ns + ln]
    return old


# ---------------------------------------------------------------- 1040/1041

COMP_SIZE = 116


def _block(off, passing, keep):
    return [ModeByte(off, off, passing, keep), Bytes(off + 1, off + 1, 3), U32(off + 4, off + 4),
            U32(off + 8, off + 8), U16(off + 12, off + 12), Bytes(off + 14, off + 14, 10)]


COMP_FIELDS = _block(4, 254, False) + _block(32, 254, False) + _block(60, 126, True) + _block(88, 254, False)
COMP_WIRE_NOT_CARRIED = [(28, 32), (56, 60), (84, 88), (112, 116)]
COMP_MODE_BYTES = [4, 32, 60, 88]


def comp_decode(wire):
    if len(wire) < COMP_SIZE or be32(wire, 0) != COMP_SIZE:
        raise ValueError(6)
    api = bytearray(COMP_SIZE)
    put_le32(api, 0, COMP_SIZE)
    decode_fields(COMP_FIELDS, wire, api)
    return api


def comp_encode(api):
    if le32(api, 0) != COMP_SIZE:
        raise ValueError(17)
    wire = bytearray(COMP_SIZE)
    put_be32(wire, 0, COMP_SIZE)
    encode_fields(COMP_FIELDS, api, wire)
    return wire, bytearray(api)


def comp_random_wire(rng):
    wire = bytearray(rng.randbytes(COMP_SIZE))
    put_be32(wire, 0, COMP_SIZE)
    for b in COMP_MODE_BYTES:
        wire[b] = rng.choice([1, 3, 254, 126, 0x81, 0xFE, rng.randrange(256)])
    return wire


def comp_random_api(rng):
    api = comp_decode(comp_random_wire(rng))
    for b in COMP_MODE_BYTES:
        api[b] = rng.choice([0, 1, 254, 126, 0x80, 0x81, rng.randrange(256)])
    return api


def comp_from_older(first, event):
    """Rebuild the 116-byte record from the 28-byte 106 record or the 36-byte 204
    record, and the 28-byte 132 record."""
    if le32(first, 0) not in (28, 36) or len(first) < le32(first, 0):
        raise ValueError(17)
    part = 12 if le32(first, 0) == 28 else 16
    rec = bytearray(COMP_SIZE)
    put_le32(rec, 0, COMP_SIZE)
    rec[4:4 + part] = first[4:4 + part]
    rec[88:88 + part] = first[4 + part:4 + 2 * part]
    rec[60:72] = event[4:16]
    rec[32:60] = b'\xff' * 28
    for b in (4, 60, 88):
        rec[b + part:b + 18] = b'\xff' * (18 - part)
    return rec


def comp_to_older(rec, first_size):
    if le32(rec, 0) != COMP_SIZE:
        raise ValueError(17)
    part = 12 if first_size == 28 else 16
    first = bytearray(first_size)
    put_le32(first, 0, first_size)
    first[4:4 + part] = rec[4:4 + part]
    first[4 + part:4 + 2 * part] = rec[88:88 + part]
    event = bytearray(28)
    put_le32(event, 0, 28)
    event[4:16] = rec[60:72]
    return first, event


def widen_106_to_204(old):
    if le32(old, 0) != 28:
        raise ValueError(17)
    rec = bytearray(36)
    put_le32(rec, 0, 36)
    for p in range(2):
        rec[4 + 16 * p:16 + 16 * p] = old[4 + 12 * p:16 + 12 * p]
        rec[16 + 16 * p:20 + 16 * p] = b'\xff' * 4
    return rec


def narrow_204_to_106(rec):
    if le32(rec, 0) != 36 or le32(rec, 12) > 13 or le32(rec, 28) > 13:
        raise ValueError(17)
    old = bytearray(28)
    put_le32(old, 0, 28)
    for p in range(2):
        old[4 + 12 * p:16 + 12 * p] = rec[4 + 16 * p:16 + 16 * p]
    return old
