"""The miscellaneous unit's records (config ids 16394 to 16398, 20480 to 20489).

16-bit head: on a get the length counts only when the version byte is 1; a set
clears the wire record, writes the length and ORs 1 into the version byte.
32-bit head: the length is compared always. The API records begin with their
size word."""

import struct

from flkrecords.fields import be16, be32, le32, put_be16, put_be32, put_le32
from flkbase.addr import text_field, cstr, ipv6_to_text, ipv6_from_text


def _ip_get(w4, host):
    b = w4 if not host else bytes(reversed(w4))
    return text_field('%d.%d.%d.%d' % tuple(b), 16)


def _ip_set(t16, host):
    parts = cstr(t16).split('.')
    try:
        v = [int(p) for p in parts]
    except ValueError:
        v = []
    if len(v) != 4 or any(x < 0 or x > 255 for x in v):
        v = [0, 0, 0, 0]
    return bytes(reversed(v)) if host else bytes(v)


def _move(f, src, dst, get):
    kind, w, a = f[0], f[1], f[2]
    so, do = (w, a) if get else (a, w)
    if kind == 'u8':
        dst[do] = src[so]
    elif kind == 'raw':
        dst[do:do + f[3]] = src[so:so + f[3]]
    elif kind in ('u16', 'u32'):
        n = 2 if kind == 'u16' else 4
        c = 'H' if n == 2 else 'I'
        v = struct.unpack_from(('>' if get else '<') + c, src, so)[0]
        struct.pack_into(('<' if get else '>') + c, dst, do, v)
    elif kind == 'flags':
        # n flags: bit j of wire byte k is flag 8k + j
        n = f[3]
        if get:
            for i in range(n):
                dst[do + i] = (src[so + i // 8] >> (i % 8)) & 1
        else:
            for i in range(n):
                if src[so + i] & 1:
                    dst[do + i // 8] |= 1 << (i % 8)
    elif kind == 'ip':
        # 24 wire bytes (IPv4 word, IPv6 address, 4 more) <-> 144 API bytes (two texts)
        host = f[3]
        if get:
            dst[do:do + 16] = _ip_get(src[so:so + 4], host)
            dst[do + 16:do + 144] = ipv6_to_text(src[so + 4:so + 20])
        else:
            dst[do:do + 4] = _ip_set(src[so:so + 16], host)
            dst[do + 4:do + 20] = ipv6_from_text(src[so + 16:so + 144])
            dst[do + 20:do + 24] = bytes(4)
    else:
        raise ValueError(kind)


def u8(o):
    return ('u8', o, o)


def block16396(b):
    w, a = 12 + 56 * b, 12 + 224 * b
    return [('raw', w, a, 32), ('flags', w + 32, a + 32, 32), ('flags', w + 36, a + 64, 32)]


# id: (head, wire, API, zeroed, get error, set error, fields, fields of the set only)
RECORDS = {
    16394: (16, 124, 360, True, 6, 17,
            [('ip', 4, 4, False), ('ip', 80, 200, False), ('u16', 28, 148), ('raw', 32, 152, 32),
             ('raw', 64, 184, 16), ('u16', 104, 344), ('u16', 108, 346)], []),
    16396: (16, 492, 1836, True, 6, 17,
            [u8(4), ('raw', 5, 5, 6), u8(11)] + sum((block16396(b) for b in range(8)), []) +
            [('raw', 460, 1804, 32)], []),
    16397: (16, 12, 12, True, 6, 17, [('raw', 4, 4, 5)], []),
    16398: (16, 48, 48, True, 6, 6, [u8(4), ('raw', 5, 5, 2), u8(7), ('raw', 8, 8, 28), ('raw', 36, 36, 12)], []),
    20480: (16, 104, 104, True, 6, 17, [('u32', 4, 4), u8(8), ('raw', 12, 12, 56), u8(68), u8(69)],
            [('raw', 9, 9, 3)]),
    20481: (16, 692, 748, True, 6, 6,
            [u8(4), ('raw', 5, 5, 2), u8(7), ('flags', 8, 8, 64), ('raw', 16, 72, 64), ('raw', 80, 136, 64),
             ('raw', 144, 200, 512), ('raw', 656, 712, 36)], []),
    20482: (16, 88, 224, True, 6, 17,
            [u8(4), u8(5), u8(6), u8(7), u8(12), u8(17), ('raw', 13, 13, 4), ('u32', 8, 8), ('u16', 18, 18),
             ('flags', 20, 20, 64), ('u32', 28, 84), ('u32', 32, 88), ('flags', 36, 92, 96),
             ('raw', 52, 188, 36)], []),
    20483: (16, 60, 116, True, 6, 6,
            [('raw', 4, 4, 16), ('flags', 20, 20, 64), ('raw', 28, 84, 32)], []),
    20484: (16, 68, 148, True, 6, 17,
            [('u32', 4, 4), ('u32', 8, 8), ('u32', 12, 12), ('u32', 24, 24), ('raw', 16, 16, 4), u8(20),
             ('raw', 21, 21, 2), u8(23), ('flags', 28, 28, 96), ('raw', 44, 124, 24)], []),
    20485: (16, 92, 212, True, 6, 17, [('ip', 4, 4, True)], []),
    20486: (16, 20, 20, True, 6, 17, [('raw', 4, 4, 16)], []),
    20487: (16, 100, 340, True, 6, 17,
            [u8(4), u8(5), ('raw', 6, 6, 4), ('raw', 10, 10, 2), ('u32', 12, 12), ('u32', 16, 16), u8(20), u8(21),
             ('ip', 28, 28, True), ('ip', 56, 176, True), ('raw', 52, 172, 4), ('u16', 80, 320),
             ('raw', 84, 322, 16)], []),
    20488: (32, 216, 456, False, 17, 17,
            [u8(4), u8(5), u8(6), ('ip', 8, 8, True), ('ip', 92, 212, True), ('u16', 32, 152), ('u8', 34, 154),
             ('raw', 36, 156, 32), ('raw', 68, 188, 24), ('u16', 116, 356), ('u8', 118, 358),
             ('raw', 120, 360, 32), ('raw', 152, 392, 64)], []),
    20489: (32, 68, 68, False, 17, 17, [('raw', 4, 4, 64)], []),
}
# 16395 has no head and no size field; its API record is cleared first.
F16395 = [('u8', 4, 0), ('u8', 5, 1), ('raw', 6, 2, 4), ('raw', 10, 6, 2), ('u32', 12, 8), ('u32', 16, 12),
          ('ip', 20, 16, False), ('ip', 44, 160, False), ('ip', 68, 304, False), ('ip', 92, 448, False),
          ('raw', 116, 592, 16)]


def decode(cid, wire, api_before):
    """(error, API image after the call)."""
    if cid == 16395:
        api = bytearray(608)
        for f in F16395:
            _move(f, wire, api, True)
        return 0, bytes(api)
    head, wn, an, zero, ge, se, fs, set_only = RECORDS[cid]
    api = bytearray(api_before)
    if head == 32 and be32(wire, 0) != wn:
        return ge, api
    if head == 16 and wire[2] == 1 and be16(wire, 0) != wn:
        return ge, api
    if zero:
        api[:an] = bytes(an)
    put_le32(api, 0, an)
    for f in fs:
        _move(f, wire, api, True)
    return 0, bytes(api)


def encode(cid, api, wire_before):
    """(error, wire image after the call)."""
    head, wn, an, zero, ge, se, fs, set_only = RECORDS[cid]
    wire = bytearray(wire_before)
    if le32(api, 0) != an:
        return se, wire
    if zero:
        wire[:wn] = bytes(wn)
    if head == 32:
        put_be32(wire, 0, wn)
    else:
        put_be16(wire, 0, wn)
        wire[2] |= 1
    for f in fs + set_only:
        _move(f, api, wire, False)
    return 0, bytes(wire)
