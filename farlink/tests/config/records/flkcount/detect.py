"""Detection and channel-group conditions and records. Functions return
(result, error, image); error None leaves the last error as it was."""

import struct


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def head(w, o, n):
    struct.pack_into('>HBB', w, o, n, 0, 0)


def vlen(w, o):
    return struct.unpack_from('>H', w, o)[0] + 65535 * w[o + 3], w[o + 2]


def conds(count, api, size, fill):
    w = bytearray(size * count)
    for i in range(count):
        a = api[size * i:size * (i + 1)]
        if le32(a, 0) != size:
            return -1, 17, bytes(w)
        if fill(w, size * i, a) is False:
            return -1, None, bytes(w)
    return 0, None, bytes(w)


def channel_group(count, api):
    def f(w, o, a):
        head(w, o, 76)
        struct.pack_into('>II', w, o + 4, le32(a, 4), le32(a, 8))
        w[o + 12] = a[12]
    return conds(count, api, 76, f)


def io_out(count, api):
    def f(w, o, a):
        head(w, o, 68)
        w[o + 4] = a[4]
    return conds(count, api, 68, f)


def mul_stream_group(count, api):
    def f(w, o, a):
        head(w, o, 184)
        struct.pack_into('>III', w, o + 4, le32(a, 4), 112, 72)
        w[o + 16:o + 48] = a[16:48]
        struct.pack_into('>I', w, o + 48, le32(a, 48))
        struct.pack_into('>I', w, o + 84, le32(a, 84))
    return conds(count, api, 184, f)


def roi_detect(count, api):
    def f(w, o, a):
        if le32(a, 8) != 112:
            return False
        head(w, o, 152)
        struct.pack_into('>III', w, o + 4, le32(a, 4), 112, le32(a, 12))
        w[o + 16:o + 48] = a[16:48]
        struct.pack_into('>I', w, o + 48, le32(a, 48))
        struct.pack_into('>I', w, o + 84, le32(a, 84))
        w[o + 120] = a[120]
        w[o + 121] = a[121]
    return conds(count, api, 152, f)


def n_of(count):
    return 1 if count == 0 else count


# record layouts: (size, bytes, words, raw runs (offset, length)); same offsets both sides
FACE = (892, [4, 5, 6], [8, 12, 16] + [20 + 4 * k for k in range(64)] + [564, 568] + [572 + 4 * k for k in range(64)],
        [(340, 224)])
ROI_NUM = (660, [], [4, 8, 12] + [16 + 4 * k for k in range(8)] + [304] + [308 + 4 * k for k in range(8)], [(48, 256)])
R3356 = (956, [4, 5], [232, 236, 240] + [244 + 4 * k for k in range(64)] + [564, 568] + [572 + 4 * k for k in range(64)],
         [(8, 224)])
R3364 = (364, [4, 5], [8, 12, 16] + [20 + 4 * k for k in range(64)], [])


def record_get(layout, count, wire, api_before, clear, version_first=False):
    size, bytes_, words, raws = layout
    a = bytearray(api_before)
    for i in range(n_of(count)):
        o = size * i
        length, version = vlen(wire, o)
        if (version_first and version != 0) or length != size:
            return -1, 6, bytes(a)
        if clear:
            a[o:o + size] = bytes(size)
        struct.pack_into('<I', a, o, size)
        for b in bytes_:
            a[o + b] = wire[o + b]
        for x in words:
            struct.pack_into('<I', a, o + x, be32(wire, o + x))
        for x, n in raws:
            a[o + x:o + x + n] = wire[o + x:o + x + n]
    return 0, None, bytes(a)


def record_set(layout, count, api, wire_before, clear):
    size, bytes_, words, raws = layout
    w = bytearray(wire_before)
    for i in range(n_of(count)):
        o = size * i
        if le32(api, o) != size:
            return -1, 17, bytes(w)
        if clear:
            w[o:o + size] = bytes(size)
        head(w, o, size)
        for b in bytes_:
            w[o + b] = api[o + b]
        for x in words:
            struct.pack_into('>I', w, o + x, le32(api, o + x))
        for x, n in raws:
            w[o + x:o + x + n] = api[o + x:o + x + n]
    return 0, None, bytes(w)
