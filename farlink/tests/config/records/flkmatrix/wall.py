"""The video-wall records: walls, scenes, outputs, the transmission states, the
batch words and the fixed records of the wall family."""

import struct

from . import fields as F

# name: (wire entry, API entry, fields, has a size word)
ENTRIES = {
    'wall': (56, 56, [('u8', 4, 4), ('u32', 8, 8)] + [('u16', 12 + 2 * k, 12 + 2 * k) for k in range(4)], True),
    'wallex': (48, 48, [('u8', 4, 4), ('u32', 12, 12), ('u32', 16, 16)] +
               [('u16', 20 + 2 * k, 20 + 2 * k) for k in range(4)] + [('u32', 28, 28), ('u16', 32, 32)], True),
    'scene': (116, 116, [('raw', 4, 4, 32), ('inv', 36, 36), ('u8', 37, 37)], True),
    'sceneex': (116, 116, [('raw', 4, 4, 32), ('u8', 36, 36), ('u8', 37, 37)], True),
    'output': (80, 80, [('u32', 4, 4), ('r32', 8, 8), ('r32', 12, 12), ('u8', 16, 16), ('u8', 17, 17),
                        ('u8', 18, 18)], True),
    '9113': (52, 52, [('raw', 0, 0, 8), ('u32', 12, 12), ('u32', 16, 16), ('u16', 20, 20), ('u16', 22, 22),
                      ('u8', 24, 24), ('u32', 28, 28)], False),
    '9114': (108, 108, [('raw', 0, 0, 4), ('raw', 4, 4, 72), ('u8', 76, 76), ('u32', 80, 80)], False),
    '9115': (4, 4, [('u32', 0, 0)], False),
}

LINK = [('u8', 0, 0), ('u8', 1, 1), ('u16', 2, 2), ('u16', 4, 4), ('u8', 6, 6), ('u32', 8, 8), ('u32', 12, 12),
        ('u8', 16, 16), ('raw', 17, 17, 14), ('u8', 31, 31)]
TRANS = [('raw', 8, 8, 32), ('u32', 40, 40), ('raw', 44, 44, 32), ('raw', 76, 76, 4)] + \
    sum([[('ip0', 80 + 28 * k, 80 + 148 * k), ('u16', 104 + 28 * k, 224 + 148 * k)] for k in range(6)], []) + \
    [('raw', 248, 968, 16)] + F.repeat(LINK, 7, 32, 32, 264, 984) + [('raw', 488, 1208, 36)]


def _run(fields, wire, api, get):
    plain = []
    for f in fields:
        if f[0] == 'inv':
            if get:
                api[f[2]] = 0 if wire[f[1]] else 1
            else:
                wire[f[1]] = 0 if api[f[2]] else 1
        else:
            plain.append(f)
    F.run(plain, wire, api, get)


def entries(name, src, n, lead, get):
    """(error, out): n entries; wrong size words stop with error 6 (get) or 17 (set)."""
    ws, as_, fl, sized = ENTRIES[name]
    out = bytearray()
    for i in range(n):
        if get:
            w = bytearray(src[lead + ws * i:lead + ws * (i + 1)])
            if sized and struct.unpack_from('>I', w, 0)[0] != ws:
                return 6, None
            a = bytearray(as_)
            if sized:
                struct.pack_into('<I', a, 0, as_)
            _run(fl, w, a, True)
            out += a
        else:
            a = bytearray(src[as_ * i:as_ * (i + 1)])
            if sized and struct.unpack_from('<I', a, 0)[0] != as_:
                return 17, None
            w = bytearray(ws)
            if sized:
                struct.pack_into('>I', w, 0, ws)
            _run(fl, w, a, False)
            out += w
    return 0, bytes(out)


def trans(src, n, lead):
    out = bytearray()
    for i in range(n):
        w = bytearray(src[lead + 524 * i:lead + 524 * (i + 1)])
        if struct.unpack_from('>II', w, 0) != (524, 72):
            return 6, None
        a = bytearray(1244)
        struct.pack_into('<II', a, 0, 1244, 72)
        F.run(TRANS, w, a, True)
        out += a
    return 0, bytes(out)


# Fixed records: name: (size, head, fields) with head 'len32' or 'ver16'
FIXED = {
    9104: (80, 'len32', [('u32', 4, 4), ('u32', 8, 8), ('u8', 12, 12), ('raw', 13, 13, 64), ('r16', 77, 77),
                         ('u8', 79, 79)]),
    9106: (40, 'len32', [('u32', 4, 4), ('u8', 8, 8)]),
    9108: (68, 'len32', [('raw', 4, 4, 64)]),
    3107: (72, 'ver16', [('raw', 4, 4, 6)]),
    3109: (76, 'ver16', [('u8', 4, 4), ('raw', 6, 6, 8)]),
    3111: (76, 'ver16', [('u8', 4, 4), ('u8', 5, 5), ('u16', 6, 6), ('raw', 8, 8, 7)]),
    3113: (72, 'ver16', [('raw', 4, 4, 4)]),
    3259: (44, 'ver16', [('u8', 4, 4)]),
}


def fixed_fields(cid, mode):
    fl = FIXED[cid][2]
    if cid == 3259 and mode == 1:
        fl = fl + [('u8', 28, 28), ('u32', 32, 32)]
    return fl


def fixed_decode(cid, w):
    size, head, fl = FIXED[cid]
    if head == 'len32':
        if struct.unpack_from('>I', w, 0)[0] != size:
            return (17 if cid == 9106 else 6), None
    else:
        ln, ver, high = struct.unpack_from('>HBB', w, 0)
        ok = (ln + 65535 * high == size) if ver == 0 else ln >= size
        if not ok:
            return 6, None
    a = bytearray(size)
    struct.pack_into('<I', a, 0, size)
    F.run(fixed_fields(cid, w[4]), bytearray(w), a, True)
    return 0, bytes(a)


def fixed_encode(cid, a):
    size, head, fl = FIXED[cid]
    if struct.unpack_from('<I', a, 0)[0] != size:
        return 17, None
    w = bytearray(size)
    if head == 'len32':
        struct.pack_into('>I', w, 0, size)
    else:
        struct.pack_into('>HBB', w, 0, size, 0, 0)
    F.run(fixed_fields(cid, a[4]), w, bytearray(a), False)
    return 0, bytes(w)
