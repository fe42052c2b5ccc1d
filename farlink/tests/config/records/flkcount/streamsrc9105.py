"""The stream sources of 9105 (device to caller): a leading word, then entries
of 336 wire bytes against 380 API bytes: size word 336 (API 380), nested size
72 at 4 (72 in the API too), 32 bytes at 8, u32 at 40, and the 260-byte stream
source record at 76 against its 304-byte form at 76. A wrong size word or
nested size fails with 6; a failing stream source with -1 and no number of its
own; the entries before stay converted. A count of 0 converts nothing."""

import struct

from flkcount import streams


def get(count, wire, before):
    a = bytearray(before)
    if count == 0:
        return 0, None, bytes(a)
    if len(wire) < 4 + 336 * count:
        return -1, 6, bytes(a)
    for i in range(count):
        w, o = 4 + 336 * i, 380 * i
        a[o:o + 380] = bytes(380)
        if struct.unpack_from('>I', wire, w)[0] != 336 or struct.unpack_from('>I', wire, w + 4)[0] != 72:
            return -1, 6, bytes(a)
        struct.pack_into('<II', a, o, 380, 72)
        a[o + 8:o + 40] = wire[w + 8:w + 40]
        struct.pack_into('<I', a, o + 40, struct.unpack_from('>I', wire, w + 40)[0])
        r, e, rec = streams.source(1, bytes(wire[w + 76:w + 336]), True)
        a[o + 76:o + 380] = rec
        if r != 0:
            return -1, e, bytes(a)
    return 0, None, bytes(a)
