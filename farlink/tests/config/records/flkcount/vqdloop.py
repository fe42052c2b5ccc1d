"""Record 5104 (device to caller) and the loop-diagnosis record of 6406/6407,
from their layout tables. Both are one record: a batch converts its first
entry. get(kind, wire, before) / set_(kind, api, before) ->
(result, error or None, destination)."""

import struct

# (wire offset, API offset, bytes, swapped as words)
LOOP_RUNS = [(4, 4, 1, False), (12, 40, 32, False), (44, 72, 12, True), (56, 84, 256, True),
             (376, 404, 224, False), (600, 628, 32, False)]


def get(kind, wire, before):
    a = bytearray(before)
    if kind == '5104':
        if len(wire) < 76 or struct.unpack_from('>I', wire, 0)[0] != 76:
            return -1, 6, bytes(a)
        a[0:76] = bytes(76)
        struct.pack_into('<I', a, 0, 76)
        a[4:6] = wire[4:6]
        for at in (6, 8, 10, 12):
            struct.pack_into('<H', a, at, struct.unpack_from('>H', wire, at)[0])
        return 0, None, bytes(a)
    if wire[2] != 0 or struct.unpack_from('>H', wire, 0)[0] != 956:
        return -1, 6, bytes(a)
    a[0:984] = bytes(984)
    struct.pack_into('<I', a, 0, 984)
    mask = struct.unpack_from('>I', wire, 8)[0]
    for i in range(32):
        a[8 + i] = (mask >> i) & 1
    for wo, ao, n, words in LOOP_RUNS:
        if words:
            for k in range(0, n, 4):
                struct.pack_into('<I', a, ao + k, struct.unpack_from('>I', wire, wo + k)[0])
        else:
            a[ao:ao + n] = wire[wo:wo + n]
    return 0, None, bytes(a)


def set_(kind, api, before):
    w = bytearray(before)
    if kind == '5104':
        return -1, None, bytes(w)
    if struct.unpack_from('<I', api, 0)[0] != 984:
        return -1, 17, bytes(w)
    w[0:956] = bytes(956)
    struct.pack_into('>HBB', w, 0, 956, 0, 0)
    mask = 0
    for i in range(32):
        if api[8 + i]:
            mask |= 1 << i
    struct.pack_into('>I', w, 8, mask)
    for wo, ao, n, words in LOOP_RUNS:
        if words:
            for k in range(0, n, 4):
                struct.pack_into('>I', w, wo + k, struct.unpack_from('<I', api, ao + k)[0])
        else:
            w[wo:wo + n] = api[ao:ao + n]
    return 0, None, bytes(w)
