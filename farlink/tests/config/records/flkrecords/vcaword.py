"""The one-word count-based analysis records: 5031/5032 (68 bytes, 16-bit head,
a read accepted when its length is at least 68) and 5217/5218 (28 bytes,
32-bit head of exactly 28). The word at 4 is copied as it is; the caller's
records carry their size word."""

import struct

FORMS = {5031: (68, True), 5217: (28, False)}


def decode(cid, count, wire):
    size, head16 = FORMS[cid]
    api = bytearray(size * count)
    for i in range(count):
        w = wire[size * i:size * (i + 1)]
        ok = struct.unpack_from('>H', w, 0)[0] >= size if head16 else struct.unpack_from('>I', w, 0)[0] == size
        if not ok:
            return 6, api
        struct.pack_into('<I', api, size * i, size)
        api[size * i + 4:size * i + 8] = w[4:8]
    return None, api


def encode(cid, count, api):
    size, head16 = FORMS[cid]
    wire = bytearray(size * count)
    for i in range(count):
        a = api[size * i:size * (i + 1)]
        if struct.unpack_from('<I', a, 0)[0] != size:
            return 17, wire
        if head16:
            struct.pack_into('>HBB', wire, size * i, size, 0, 0)
        else:
            struct.pack_into('>I', wire, size * i, size)
        wire[size * i + 4:size * i + 8] = a[4:8]
    return None, wire
