"""The older-device form of the people-counting rule: the caller's 960-byte
record carried by the 468-byte record of the older region-and-line command.
Both directions copy the same parts at the same offsets, with no byte order."""

import struct

NEW_SIZE = 960
OLD_SIZE = 468
# (offset, length) of the parts both records share.
PARTS = ((4, 1), (28, 84), (112, 16), (128, 224), (352, 16))


def widen(old):
    """The 468-byte record read from the device into the caller's record,
    which gets its size word."""
    new = bytearray(NEW_SIZE)
    for o, n in PARTS:
        new[o:o + n] = old[o:o + n]
    struct.pack_into('<I', new, 0, NEW_SIZE)
    return new


def narrow(new):
    """The caller's record into a zeroed 468-byte record with its size word."""
    old = bytearray(OLD_SIZE)
    for o, n in PARTS:
        old[o:o + n] = new[o:o + n]
    struct.pack_into('<I', old, 0, OLD_SIZE)
    return old
