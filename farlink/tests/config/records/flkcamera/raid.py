"""The disk-array records. Texts are bounded string copies of the stated number
of characters (the rest of those characters cleared); bytes a record does not
list are left as they were, unless the record is cleared first."""

from flkrecords.fields import be32, put_be32, put_le32
from flkcamera.misc import _move as _field


def _move(f, src, dst, get):
    if f[0] == 'text':
        w, a, n = f[1], f[2], f[3]
        so, do = (w, a) if get else (a, w)
        chunk = bytes(src[so:so + n]).split(b'\0', 1)[0]
        dst[do:do + n] = chunk + bytes(n - len(chunk))
    else:
        _field(f, src, dst, get)


def u8(o):
    return ('u8', o, o)


def u16(o):
    return ('u16', o, o)


def u32(o):
    return ('u32', o, o)


# name: (wire size, API size, cleared first, fields)
RECORDS = {
    'ConvertPDList': (172, 172, False, [u16(0), u8(2), u8(3), ('text', 4, 4, 40), u32(44), u32(48),
                                        ('text', 52, 52, 16), u16(68)]),
    'ConvertArrayList': (192, 192, False, [u16(0), u8(2), u8(3), u32(4), u32(8), u32(12), u32(16),
                                           ('text', 20, 20, 16), u8(36), u8(37)] +
                         [u16(40 + 2 * i) for i in range(16)] + [u16(72 + 2 * i) for i in range(16)] +
                         [u8(104), u8(105), u16(106)]),
    'ConvertVDItem': (144, 264, False, [u16(0), u8(2), u8(3), u16(4), u8(6), u8(7), ('text', 8, 8, 15),
                                        ('text', 24, 24, 15), u32(40), u32(44), u32(48), u32(52), u8(56), u8(57),
                                        u16(58), u32(64), ('ip', 68, 68, False), ('text', 92, 212, 31)]),
    'ConvertArraySpaceItem': (16, 16, False, [u16(0), u8(2), u32(8), u32(12)]),
    'ConvertArrayParam': (72, 53, False, [u8(0), u8(1), u16(2)] + [u16(4 + 2 * i) for i in range(16)] +
                          [('raw', 36, 36, 16), u8(52)]),
    'ConvertVDParam': (44, 28, False, [u16(0), u8(2), u8(3), u32(4), u32(8), ('text', 12, 12, 16)]),
    'ConvertVDParamEx1': (60, 60, True, [u32(0), u32(4), u32(24), ('text', 8, 8, 15), ('text', 28, 28, 31)]),
    'ConvertVDParamEx2': (84, 204, True, [u32(0), u32(4), u32(24), ('text', 8, 8, 15), ('ip', 28, 28, False),
                                          ('text', 52, 172, 31)]),
    'ConvertSpareDisk': (5, 5, False, [u16(0), u16(2), u8(4)]),
}
KINDS = {0: 'ConvertVDParam', 1: 'ConvertVDParamEx1', 2: 'ConvertVDParamEx2'}
# 4259: a 48-byte record with a 32-bit length, checked on a get and written on a set.
F4259 = [u16(4), u16(6), u16(8), u16(10), u8(12), u8(13), u8(14), u8(15), u16(16), u16(18), u8(20)]


def convert(name, src, dst_before, get):
    """(error, destination after the call)."""
    dst = bytearray(dst_before)
    if name == 'ConvertRaidCfg4259':
        if get:
            if be32(src, 0) != 48:
                return 6, bytes(dst)
            put_le32(dst, 0, 48)
        else:
            put_be32(dst, 0, 48)
        for f in F4259:
            _move(f, src, dst, get)
        return 0, bytes(dst)
    if name == 'ConvertVDParamEx':
        dst[0] = src[0]
        kind = dst[0] if get else src[0]
        if kind not in KINDS:
            return 17, bytes(dst)
        sub = KINDS[kind]
        wn, an, zero, fs = RECORDS[sub]
        e, part = convert(sub, src[4:], dst[4:], get)
        dst[4:4 + len(part)] = part
        return e, bytes(dst)
    if name == 'ConvertSpareDisk' and get:
        return 17, bytes(dst)
    wn, an, zero, fs = RECORDS[name]
    if zero:
        n = an if get else wn
        dst[:n] = bytes(n)
    for f in fs:
        _move(f, src, dst, get)
    return 0, bytes(dst)
