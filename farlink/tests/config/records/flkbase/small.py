"""The versioned small records: 9036 to 9061 and the remote control 20004
(total length rule, caller's record cleared before the check), 1332/1335
(16-bit length rule; 1335 is only read) and the remote control 1334 (only
sent)."""

import struct

# name: (wire/API size, rule, fields as (kind, offset)); sizes are the same on both sides.
RECORDS = {
    9050: (88, 'total', [('raw84', 4)]),
    9036: (20, 'total', [('u8', 4), ('u8', 5)]),
    9040: (20, 'total', [('u8', 4), ('u8', 5)]),
    9038: (20, 'total', [('u8', o) for o in (4, 5, 6, 7, 8)]),
    9045: (20, 'total', [('u8', o) for o in (4, 5, 6, 7, 8)]),
    9048: (20, 'total', [('u8', o) for o in (4, 5, 6)]),
    9060: (28, 'total', [('u8', 4), ('u8', 5), ('u8', 6), ('u16', 8), ('u16', 10), ('u16', 12), ('u16', 14)]),
    1332: (76, 'len16', [('u32', 4), ('u32', 8)]),
    1335: (1284, 'len16', [('u32', 4 + 4 * i) for i in range(256)]),
    20004: (32, 'total', [('u32', 4)]),
    1334: (44, 'len16', [('u32', 4), ('u32', 8)]),
}
READ_ONLY = {1335}
SENT_ONLY = {1334}


def _move(kind, src, so, dst, do, get):
    if kind == 'u8':
        dst[do] = src[so]
    elif kind == 'raw84':
        dst[do:do + 84] = src[so:so + 84]
    else:
        n, w, h = (2, '>H', '<H') if kind == 'u16' else (4, '>I', '<I')
        fmt_in, fmt_out = (w, h) if get else (h, w)
        struct.pack_into(fmt_out, dst, do, struct.unpack_from(fmt_in, src, so)[0])


def get(cmd, wire, api_before, rv):
    """(result, error, api after)."""
    n, rule, fields = RECORDS[cmd]
    api = bytearray(api_before)
    if cmd in SENT_ONLY:
        return 0, 0, bytes(api)
    if rule == 'total':
        api = bytearray(n)
    if len(wire) < n:
        return -1, 6, bytes(api)
    v = wire[2]
    length = struct.unpack_from('>H', wire, 0)[0] + (wire[3] * 65535 if rule == 'total' else 0)
    if (v == 0 and length != n) or (v != 0 and length <= n):
        return -1, 6, bytes(api)
    if rv != 0 and v != 0:
        return 0, 0, bytes(api)
    if rule == 'len16':
        api = bytearray(n)
    if rule == 'len16' or rv == 0:
        struct.pack_into('<I', api, 0, n)
    for kind, o in fields:
        _move(kind, wire, o, api, o, True)
    return 0, 0, bytes(api)


def set_(cmd, api, rv):
    """(result, error, wire) for a wire buffer of the record's size."""
    n, rule, fields = RECORDS[cmd]
    if cmd in READ_ONLY:
        return 0, 0, None
    wire = bytearray(n)
    wire[2] = rv
    if rv != 0:
        return 0, 0, bytes(wire)
    if struct.unpack_from('<I', api, 0)[0] != n:
        return -1, 17, bytes(wire)
    struct.pack_into('>H', wire, 0, n)
    for kind, o in fields:
        _move(kind, api, o, wire, o, False)
    return 0, 0, bytes(wire)
