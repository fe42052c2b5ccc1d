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


# ---- the stream source record: wire 260, API 304, a union by kind ----

def _text(dst, do, src, so, n):
    t = bytes(src[so:so + n]).split(b'\0', 1)[0]
    dst[do:do + len(t)] = t


def _ip_get(w):
    """24 wire bytes (IPv4 word as a host-order integer, IPv6 bytes) -> 144 API bytes of text."""
    from flkbase import addr
    out = bytearray(144)
    out[0:16] = addr.ipv4_word_to_text(w[0:4])
    out[16:144] = addr.ipv6_to_text(w[4:20])   # "::" for no address
    return bytes(out)


def _ip_set(a):
    from flkbase import addr
    return addr.ipv4_text_to_word(a[0:16]) + addr.ipv6_from_text(a[16:144]) + bytes(4)


def source(count, src, get):
    """ConvertStreamSourceCfg: count -1 converts nothing; a wrong size word
    stops with the items before it converted (no error number of its own)."""
    if count == 0xFFFFFFFF:
        return 0, None, b''
    n = n_of(count)
    ssz, dsz = (260, 304) if get else (304, 260)
    out = bytearray(dsz * n)
    for i in range(n):
        s, o = src[ssz * i:ssz * (i + 1)], dsz * i
        d = memoryview(out)[o:o + dsz]
        if size_of(s, 0, get) != ssz:
            return -1, None, bytes(out)
        put(d, 0, dsz, get)
        kind = s[4]
        d[4] = kind
        if kind == 0:
            for x in (8, 9, 10):
                d[x] = s[x]
            for x, w in ((12, 32), (44, 16), (60, 64)):
                _text(d, x, s, x, w)
            if get:
                d[124:268] = _ip_get(s[124:148])
                pairs = ((148, 268), (150, 270), (151, 271), (152, 272), (156, 276), (157, 277), (160, 280))
            else:
                d[124:148] = _ip_set(s[124:268])
                pairs = ((268, 148), (270, 150), (271, 151), (272, 152), (276, 156), (277, 157), (280, 160))
            (a, b), rest = pairs[0], pairs[1:]
            put(d, b, read(s, a, get, 'H'), get, 'H')
            for a, b in rest:
                if (a, b) in ((152, 272), (272, 152)):
                    put(d, b, read(s, a, get), get)
                elif (a, b) in ((160, 280), (280, 160)):
                    d[b:b + 24] = s[a:a + 24]
                else:
                    d[b] = s[a]
        elif kind == 4:
            d[8] = s[8]
            _text(d, 9, s, 9, 240)
        elif kind == 6:
            d[8] = s[8]
            _text(d, 12, s, 12, 64)
            put(d, 76, read(s, 76, get, 'H'), get, 'H')
            d[78] = s[78]
            _text(d, 112, s, 112, 64)
            put(d, 176, read(s, 176, get, 'H'), get, 'H')
            for x in (178, 179, 180, 181):
                d[x] = s[x]
            _text(d, 184, s, 184, 32)
            _text(d, 216, s, 216, 16)
    return 0, None, bytes(out)
