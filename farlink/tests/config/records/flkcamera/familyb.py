"""The family-B records at the end of the base unit: the versioned test records
(0xFFFFFF1 to 0xFFFFFF8), 147/148 with the 3257 companion, the two forms of
3400/3401 and 6035/6036. Results are (error, image after the call)."""

import struct

from flkrecords.fields import be16, be32, le32, put_be16, put_be32, put_le32


def total(w):
    return be16(w, 0) + w[3] * 65535


def _u32(src, so, dst, do, get):
    v = struct.unpack_from('>I' if get else '<I', src, so)[0]
    struct.pack_into('<I' if get else '>I', dst, do, v)


SIZES = {0: 40, 1: 76, 2: 112}


def test_get(wire, before, rv):
    api = bytearray(before)
    v, t = wire[2], total(wire)
    ok = t >= 40 if v == 0 else t == 76 if v == 1 else t == 112 if v == 2 else t > 112
    if not ok:
        return 6, bytes(api)
    if v != 0:
        size = SIZES.get(rv, 0)
        if size:
            api[:size] = bytes(size)
            put_le32(api, 0, size)
        eff = min(v, rv)
        if eff >= 2:
            _u32(wire, 76, api, 76, True)
            api[80] = wire[80]
        if eff >= 1:
            _u32(wire, 40, api, 40, True)
            api[44] = wire[44]
    _u32(wire, 4, api, 4, True)
    api[8] = wire[8]
    return 0, bytes(api)


def test_set(api, before, rv):
    wire = bytearray(before)
    if rv == 0:
        if le32(api, 0) != 40:
            return 17, bytes(wire)
        wire[:40] = bytes(40)
        put_be16(wire, 0, 40)
    else:
        size = SIZES.get(rv, 0)
        wire[:size] = bytes(size)
        wire[2] = rv
        if not size or le32(api, 0) != size:
            return 17, bytes(wire)
        put_be16(wire, 0, size)
        if rv >= 2:
            _u32(api, 76, wire, 76, False)
            wire[80] = api[80]
        _u32(api, 40, wire, 40, False)
        wire[44] = api[44]
    _u32(api, 4, wire, 4, False)
    wire[8] = api[8]
    return 0, bytes(wire)


def versioned(size, fields):
    """A record with the versioned head (a get needs a total of at least the size)
    and the API size word; fields as ('u8'|'u32'|'raw', offset[, n])."""
    def get(wire, before):
        if total(wire) < size:
            return 6, bytes(before)
        api = bytearray(size) + bytearray(before[size:])
        put_le32(api, 0, size)
        for f in fields:
            mv(f, wire, api, True)
        return 0, bytes(api)

    def set_(api, before):
        wire = bytearray(before)
        if le32(api, 0) != size:
            return 17, bytes(wire)
        wire[:size] = bytes(size)
        put_be16(wire, 0, size)
        for f in fields:
            mv(f, api, wire, False)
        return 0, bytes(wire)
    return get, set_


def mv(f, src, dst, get):
    if f[0] == 'u8':
        dst[f[1]] = src[f[1]]
    elif f[0] == 'raw':
        dst[f[1]:f[1] + f[2]] = src[f[1]:f[1] + f[2]]
    else:
        _u32(src, f[1], dst, f[1], get)


TEST7 = versioned(40, [('u32', 4), ('u8', 8)])
R6035 = versioned(76, [('u8', 4), ('u8', 5), ('u32', 8), ('u8', 12)])
R3400 = versioned(444, [('u8', 4)] + sum(([('u8', 8 + 44 * i), ('raw', 12 + 44 * i, 32)] for i in range(7)), []))
R147 = versioned(40, [('raw', 4, 5), ('u8', 10)])


def cfg147_get(wire, before, companion):
    """companion: the 3257 record, or None when the device lacks it."""
    e, api = R147[0](wire, before)
    if e:
        return e, api
    api = bytearray(api)
    api[9] = 1 if (companion is not None and companion[5] == 1) or wire[9] == 1 else wire[9]
    return 0, bytes(api)


def cfg147_set(api, before, companion):
    """(error, wire, the 3257 record written back or None)."""
    e, wire = R147[1](api, before)
    if e:
        return e, wire, None
    wire = bytearray(wire)
    wire[9] = api[9]
    if companion is not None and companion[5] != api[9]:
        back = bytearray(companion)
        back[5] = api[9]
        return 0, bytes(wire), bytes(back)
    return 0, bytes(wire), None


def cfg3400_old_get(wire, before):
    if be32(wire, 0) != 68:
        return 6, bytes(before)
    api = bytearray(444)
    put_le32(api, 0, 444)
    api[4] = wire[4]
    return 0, bytes(api)


def cfg3400_old_set(api, before):
    wire = bytearray(before)
    if le32(api, 0) != 444:
        return 17, bytes(wire)
    wire[:68] = bytes(68)
    put_be32(wire, 0, 68)
    wire[4] = api[4]
    return 0, bytes(wire)


def test_batch(item, get, count, src, before, rv):
    """The test batches: count items of the record version's size on both sides,
    each by the item converter; the first failing item ends the batch. A version
    without an item size is refused (17)."""
    stride = SIZES.get(rv, 0)
    dst = bytearray(before)
    if stride == 0:
        return 17, bytes(dst)
    if len(src) < count * stride:
        return (6 if get else 17), bytes(dst)
    if len(dst) < count * stride:
        return 17, bytes(dst)
    for i in range(count):
        sl = slice(i * stride, (i + 1) * stride)
        if item == 'FFFFFF1':
            e, out = (test_get(src[sl], dst[sl], rv) if get else test_set(src[sl], dst[sl], rv))
        else:
            e, out = (TEST7[0](src[sl], dst[sl]) if get else TEST7[1](src[sl], dst[sl]))
        dst[sl] = out[:stride]
        if e:
            return e, bytes(dst)
    return 0, bytes(dst)
