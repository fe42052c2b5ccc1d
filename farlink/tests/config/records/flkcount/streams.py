"""Per-stream records: the record plan, the record status and the
multi-stream compression parameters, both directions.
Functions return (result, error, image)."""

import struct


def n_of(count):
    return 1 if count == 0 else count


def size_of(b, o, get):
    return struct.unpack_from('>I' if get else '<I', b, o)[0]


def put(b, o, v, get, fmt='I'):
    struct.pack_into(('<' if get else '>') + fmt, b, o, v)


def read(b, o, get, fmt='I'):
    return struct.unpack_from(('>' if get else '<') + fmt, b, o)[0]


def rtype(v):
    return 6 if v == 9 else 9 if v == 6 else v


def plan(count, src, get):
    n = n_of(count)
    out = bytearray(512 * n)
    for i in range(n):
        s, o = src[512 * i:512 * (i + 1)], 512 * i
        if size_of(s, 0, get) != 512:
            return -1, None, bytes(out)
        put(out, o, 512, get)
        put(out, o + 8, read(s, 8, get), get)
        for d in range(7):
            put(out, o + 12 + 4 * d, read(s, 12 + 4 * d, get, 'H'), get, 'H')
            out[o + 14 + 4 * d] = rtype(s[14 + 4 * d])
            for g in range(8):
                at = 40 + 64 * d + 8 * g
                out[o + at:o + at + 4] = s[at:at + 4]
                out[o + at + 4] = rtype(s[at + 4])
        for x in (488, 492, 496):
            put(out, o + x, read(s, x, get), get)
        out[o + 500:o + 504] = s[500:504]
        put(out, o + 504, read(s, 504, get, 'H'), get, 'H')
        out[o + 506] = s[506]
        out[o + 508] = s[508]
    return 0, None, bytes(out)


def status(count, src, get):
    if count > 1:
        return -1, 17, bytes(20 * n_of(count))
    out = bytearray(20)
    if size_of(src, 0, get) != 20:
        return -1, None, bytes(out)
    put(out, 0, 20, get)
    out[4] = src[4]
    out[5] = src[5]
    put(out, 8, read(src, 8, get), get)
    return 0, None, bytes(out)


def compression(count, src, get):
    n = n_of(count)
    out = bytearray(116 * n)
    for i in range(n):
        s, o = src[116 * i:116 * (i + 1)], 116 * i
        if size_of(s, 0, get) != 116:
            return -1, None, bytes(out)
        put(out, o, 116, get)
        kind = read(s, 4, get)
        put(out, o + 4, kind, get)
        t = s[8]
        flag = t & 0x80 if kind == 2 else 0
        low = t & 0x7F if kind == 2 else t
        if get:
            m = 0 if low == 1 else 1
        else:
            m = 3 if low != 0 else 1
        out[o + 8] = m | flag
        out[o + 9:o + 12] = s[9:12]
        put(out, o + 12, read(s, 12, get), get)
        put(out, o + 16, read(s, 16, get), get)
        put(out, o + 20, read(s, 20, get, 'H'), get, 'H')
        for x in (22, 23, 24, 25, 26, 27, 29, 30, 31):
            out[o + x] = s[x]
    return 0, None, bytes(out)
