"""The analysis unit's remote-control records: 5024 (72 bytes, a 32-bit
length head and one value) and 5039 (136 bytes, a 16-bit length head with
version 0, a value and a byte). The caller's records carry a size word."""

import struct

SIZES = {5024: 72, 5039: 136}


def encode(cmd, api):
    """(error or None, wire) from the caller's record."""
    n = SIZES[cmd]
    if struct.unpack_from('<I', api, 0)[0] != n:
        return 17, bytes(n)
    w = bytearray(n)
    value = struct.unpack_from('<I', api, 4)[0]
    if cmd == 5024:
        struct.pack_into('>II', w, 0, n, value)
    else:
        struct.pack_into('>HBBIB', w, 0, n, 0, 0, value, api[8])
    return None, bytes(w)


def decode(cmd, wire):
    """(error or None, API record) from the device's record."""
    n = SIZES[cmd]
    a = bytearray(n)
    if cmd == 5024:
        if len(wire) < 8 or struct.unpack_from('>I', wire, 0)[0] != n:
            return 6, bytes(a)
    elif len(wire) < n or struct.unpack_from('>H', wire, 0)[0] < n:
        return 6, bytes(a)
    struct.pack_into('<II', a, 0, n, struct.unpack_from('>I', wire, 4)[0])
    if cmd == 5039:
        a[8] = wire[8]
    return None, bytes(a)
