"""Versioned records of the video control system, the 1733/1735 lists with the
ID filter, the scene conditions and the user configuration.

Versioned head: +0 16-bit length, +2 version, +3 high byte; the full length is
the 16-bit length plus the high byte times 65535."""

import struct

from . import fields as F

VER = {
    1730: (160, 160, [('u8', 4, 4), ('u32', 8, 8), ('u32', 12, 12), ('u32', 16, 16), ('u32', 20, 20),
                      ('raw', 28, 28, 32)]),
    1732: (8324, 8324, F.repeat([('u32', 0, 0), ('u8', 4, 4)], 512, 16, 16, 4, 4)),
    1738: (684, 684, [('u8', 4, 4), ('u8', 5, 5), ('u8', 12, 12), ('u8', 13, 13), ('u8', 14, 14), ('u8', 16, 16),
                      ('u8', 17, 17), ('u8', 18, 18), ('u32', 20, 20), ('u32', 24, 24), ('u32', 28, 28),
                      ('u32', 32, 32), ('u32', 40, 40), ('raw', 44, 44, 512), ('u8', 556, 556), ('u8', 557, 557),
                      ('u8', 558, 558), ('u8', 559, 559)]),
    1740: (36, 36, [('u8', 4, 4)]),
    1742: (40, 40, [('u32', 4, 4)]),
    1748: (72, 72, [('u32', 4, 4), ('u8', 8, 8), ('u8', 9, 9), ('u32', 12, 12)]),
}

NET_ENTRY = [('v4t', 0, 0), ('v6', 4, 16), ('v4t', 24, 144), ('v6', 28, 160), ('u32', 48, 288), ('u8', 52, 292),
             ('u16', 54, 294), ('r32', 56, 296), ('r16', 60, 300), ('u8', 64, 304), ('ip1', 68, 308),
             ('v4t', 92, 452), ('v6', 96, 468), ('v4t', 116, 596), ('v6', 120, 612)]
VER[1780] = (696, 3096, [('u8', 4, 4), ('u8', 5, 5)] + F.repeat(NET_ENTRY, 4, 140, 740, 8, 8))

LIST = {
    1733: (100, [('u8', 4, 4), ('u32', 8, 8), ('u32', 12, 12), ('u32', 16, 16), ('u32', 20, 20), ('u32', 24, 24),
                 ('u32', 28, 28)]),
    1735: (104, [('u8', 4, 4), ('u32', 12, 12), ('u32', 16, 16), ('u32', 20, 20), ('u32', 24, 24), ('u32', 28, 28),
                 ('u32', 32, 32)]),
}

USER_WIRE, USER_API = 36056, 36176
USER = [('scr', 4, 4, 32), ('scr', 36, 36, 16), ('ip0', 52, 52), ('r32', 76, 196), ('r16', 80, 200),
        ('u8', 82, 202), ('u32', 84, 204)] + \
    F.repeat([('u8', 0, 0), ('u32', 4, 4), ('u16', 8, 8)], 1024, 28, 28, 88, 208) + \
    F.repeat([('u8', 0, 0), ('u8', 1, 1), ('u32', 4, 4)], 256, 28, 28, 28760, 28880)


def head(w, at=0):
    low, ver, hi = struct.unpack_from('>HBB', w, at)
    return low + hi * 65535, ver


def put_head(w, total, ver, at=0):
    struct.pack_into('>HBB', w, at, total % 65535, ver, total // 65535)


def decode(rid, wire, level=0, api=None):
    """(error, API record); a later record at a later level leaves api as it was."""
    ws, as_, fl = VER[rid]
    if len(wire) < ws:
        return 6, None
    total, ver = head(wire)
    if rid == 1780:
        ok = total >= ws
    else:
        ok = total == ws if ver == 0 else total >= ws
    if not ok:
        return 6, None
    if ver != 0 and level != 0:
        return 0, api
    a = bytearray(as_) if level == 0 or api is None else bytearray(api)
    if level == 0:
        struct.pack_into('<I', a, 0, as_)
    F.run(fl, bytearray(wire), a, True)
    return 0, bytes(a)


def encode(rid, api, level=0):
    ws, as_, fl = VER[rid]
    w = bytearray(ws)
    w[2] = level
    if level != 0:
        return 0, bytes(w)
    size = struct.unpack_from('<I', api, 0)[0]
    if (size < as_) if rid == 1780 else (size != as_):
        return 17, None
    put_head(w, ws, 0)
    F.run(fl, w, bytearray(api), False)
    return 0, bytes(w)


def decode_list(rid, reply, n, want=None):
    """(error, API items, count after the filter, status offset)."""
    size, fl = LIST[rid]
    if n > 256:
        return 17, None, None, None
    if len(reply) < 4 or (n and len(reply) < 4 + size):
        return 6, None, None, None
    own = n != 0 and reply[6] != 0
    at, kept = 4, []
    for _ in range(n):
        if at + size > len(reply):
            return 6, None, None, None
        total, ver = head(reply, at)
        length = total if own else size
        if (total != size) if (ver == 0 or not own) else (total < size):
            return 6, None, None, None
        if at + length > len(reply):
            return 6, None, None, None
        a = bytearray(size)
        struct.pack_into('<I', a, 0, size)
        F.run(fl, bytearray(reply[at:at + size]), a, True)
        if want is None or struct.unpack_from('>I', reply, at + 8)[0] == want:
            kept.append(bytes(a))
        at += length
    out = b''.join(kept)
    out += bytes(n * size - len(out))
    return 0, out, (len(kept) if want is not None else n), 4 + size * n


def encode_list(rid, api, n, level=0):
    size, fl = LIST[rid]
    w = bytearray(n * size)
    for i in range(n):
        if i == 0:
            w[2] = level
            if level != 0:
                break
        if struct.unpack_from('<I', api, i * size)[0] != size:
            return 17, None
        struct.pack_into('>H', w, i * size, size)
        F.run(fl, w, bytearray(api), False, i * size, i * size)
    return 0, bytes(w)


def cond(api, n, level=0):
    """32-byte API entries into 32-byte versioned entries (1745-1747 with the scene bit)."""
    n = 1 if n in (0, -1) else n
    w = bytearray(32 * n)
    if level != 0:
        w[2] = level
        return 0, bytes(w)
    for i in range(n):
        size, v1, v2 = struct.unpack_from('<III', api, 32 * i)
        if size != 32:
            return 17, None
        struct.pack_into('>HBBII', w, 32 * i, 32, 0, 0, v1, v2)
    return 0, bytes(w)


def cond2(api, n):
    """The older form: the value at +8 of each entry as one word."""
    n = 1 if n == 0 else n
    w = bytearray()
    for i in range(n):
        size, _, v2 = struct.unpack_from('<III', api, 32 * i)
        if size != 32:
            return 17, None
        w += struct.pack('>I', v2)
    return 0, bytes(w)


def decode_user(wire):
    if struct.unpack_from('>I', wire, 0)[0] != USER_WIRE:
        return 6, None
    a = bytearray(USER_API)
    struct.pack_into('<I', a, 0, USER_API)
    F.run(USER, bytearray(wire), a, True)
    return 0, bytes(a)


def encode_user(api):
    if struct.unpack_from('<I', api, 0)[0] != USER_API:
        return 17, None
    w = bytearray(USER_WIRE)
    struct.pack_into('>I', w, 0, USER_WIRE)
    F.run(USER, w, bytearray(api), False)
    return 0, bytes(w)
