"""The count-based analysis record of API commands 5040 / 5041: 1468 bytes on
both sides, a 16-bit head on the wire (length, record version) and a size
word in the caller's record. At record version level 0 the record is copied
whole with a set of 32-bit words turned between network and host order."""

import struct

SIZE = 1468
SWAPPED = ([232, 236, 240] + [244 + 4 * k for k in range(64)] + [564, 568] +
           [572 + 4 * k for k in range(64)])


def _swap(b):
    for o in SWAPPED:
        b[o:o + 4] = b[o:o + 4][::-1]


def decode(count, wire, level, api_before):
    """(error or None, API image) for count records read from the device."""
    api = bytearray(api_before)
    for i in range(count):
        w = wire[SIZE * i:SIZE * (i + 1)]
        length, version = struct.unpack_from('>HB', w, 0)
        if (version == 0 and length != SIZE) or (version != 0 and length < SIZE):
            return 6, api
        a = bytearray(w)
        struct.pack_into('<I', a, 0, SIZE)
        _swap(a)
        api[SIZE * i:SIZE * (i + 1)] = a
    return None, api


def encode(count, api, level, wire_before):
    """(error or None, wire image) for count caller records sent with level."""
    wire = bytearray(wire_before)
    for i in range(count):
        a = api[SIZE * i:SIZE * (i + 1)]
        if level == 0 and struct.unpack_from('<I', a, 0)[0] != SIZE:
            return 17, wire
        w = bytearray(a)
        struct.pack_into('>HBB', w, 0, SIZE, level, 0)
        _swap(w)
        wire[SIZE * i:SIZE * (i + 1)] = w
    return None, wire
