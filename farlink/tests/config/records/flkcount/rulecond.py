"""The item conditions of the people-counting and heat-map rule batches
(3405 to 3408): a 72-byte caller item with its size word becomes a 72-byte
device item with the versioned head (length 72, version 0) and the caller's
32-bit value at 4 in network order. The first item whose size word is not 72
ends the block with 17."""

import struct

ITEM = 72


def rule_cond(count, api):
    n = 1 if count == 0 else count
    w = bytearray(ITEM * n)
    for i in range(n):
        x = api[ITEM * i:ITEM * (i + 1)]
        if struct.unpack_from('<I', x, 0)[0] != ITEM:
            return -1, 17, bytes(w)
        struct.pack_into('>HBB', w, ITEM * i, ITEM, 0, 0)
        struct.pack_into('>I', w, ITEM * i + 4, struct.unpack_from('<I', x, 4)[0])
    return 0, None, bytes(w)


def body72(count, api):
    """The 72-byte condition body of 5027/5028 and 5035/5036: one entry
    whatever the count, cleared, its first two words in network order."""
    w = bytearray(ITEM)
    struct.pack_into('>II', w, 0, *struct.unpack_from('<II', api, 0))
    return 0, None, bytes(w)
