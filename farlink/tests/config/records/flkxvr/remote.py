"""The recorder's remote-control records, caller to device. A 16-bit-head
record needs the caller's size word, zeroes the device record and writes the
length with version 0; texts are copied up to their end or their limit;
address records take the network form (first octet first)."""

import struct

from flkalarmhost import direct
from flkbase import addr

# command: (device command, wire, API, 16-bit head, fields (kind, offset[, n]))
ROWS = {
    6015: (0x116130, 40, 40, True, [('u32', 4)]),
    6016: (0x116131, 40, 40, True, [('u32', 4)]),
    6106: (0x11612E, 24, 24, False, [('u32', 0), ('u32', 4), ('u32', 8)]),
    6107: (0x11612F, 40, 40, True, [('u32', 4), ('word', 8)]),
    6220: (0x11621A, 44, 44, True, [('u32', 4), ('u32', 8)]),
    6221: (0x11621B, 96, 96, True, [('u32', 4), ('u32', 8), ('u32', 12), ('text', 16, 31), ('text', 48, 15)]),
    6223: (0x11621D, 92, 212, True, [('text', 4, 15), ('text', 20, 15), ('addr', 36)]),
    6225: (0x11621F, 40, 40, True, [('u32', 4)]),
    6226: (0x116220, 40, 40, True, [('u32', 4)]),
    6227: (0x116221, 72, 192, True, [('u32', 4), ('u32', 8), ('u32', 12), ('addr', 16)]),
    6228: (0x116222, 72, 192, True, [('u32', 4), ('u32', 8), ('u32', 12), ('addr', 16)]),
}


def _text(b, n):
    out = bytearray()
    for c in b[:n]:
        if c == 0:
            break
        out.append(c)
    return bytes(out)


def encode(cmd, api):
    dev, wsize, asize, head, fields = ROWS[cmd]
    if head and struct.unpack_from('<I', api, 0)[0] != asize:
        return 17, None
    w = bytearray(wsize)
    if head:
        struct.pack_into('>H', w, 0, wsize)
    for f in fields:
        k, o = f[0], f[1]
        if k == 'u32':
            struct.pack_into('>I', w, o, struct.unpack_from('<I', api, o)[0])
        elif k == 'word':
            w[o:o + 4] = api[o:o + 4]
        elif k == 'text':
            t = _text(api[o:], f[2])
            w[o:o + len(t)] = t
        else:
            w[o:o + 20] = direct.ip_to_wire(api[o:o + 144])[0:20]
    return None, bytes(w)


def encode6216(api):
    if struct.unpack_from('<I', api, 0)[0] != 424:
        return 17, None
    w = bytearray(388)
    struct.pack_into('>H', w, 0, 388)
    kind = api[166]
    w[132] = kind
    if kind in (0, 1):
        w[4:24] = direct.ip_to_wire(api[4:148])[0:20]
    if kind == 0:
        t = _text(api[148:], 16)
        secret = bytearray(16)
        secret[0:len(t)] = t
        w[28:44] = addr.scramble(bytes(secret))
        w[44], w[45] = api[164], api[165]
    elif kind == 1:
        w[28] = api[148]
    return None, bytes(w)


def random_api(cmd, rng, asize, fields):
    a = bytearray(rng.randrange(256) for _ in range(asize))
    struct.pack_into('<I', a, 0, asize)
    for f in fields:
        if f[0] == 'addr':
            o = f[1]
            a[o:o + 144] = direct.ip_to_api(bytes(rng.randrange(256) for _ in range(4)) + direct.random_v6(rng))
        elif f[0] == 'text' and rng.random() < 0.5:
            a[f[1] + rng.randrange(f[2])] = 0
    return a


def encode6144(api):
    """272 bytes: a stream identifier (size 72, 32-byte identifier, channel),
    words at 72 and 76, 64 bytes at 80; no size word of its own is checked."""
    w = bytearray(272)
    struct.pack_into('>I', w, 0, 72)
    w[4:36] = api[4:36]
    for o in (36, 72, 76):
        struct.pack_into('>I', w, o, struct.unpack_from('<I', api, o)[0])
    w[80:144] = api[80:144]
    return None, bytes(w)
