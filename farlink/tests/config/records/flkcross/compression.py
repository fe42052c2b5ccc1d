"""The compression record (116 bytes on both sides), the 36-byte record of
204/205 and the older records 106 (28), 204 (36) and 132 (28) from which the
compression record is rebuilt on older devices."""

from .kinds import (Copy, FixedRecord, RecordError, Remap8, Swap16, Swap32, WireZero, le32,
                    put_le32)

COMPRESSION = 116
BLOCKS = (4, 32, 60, 88)

MODE_DEC = {1: 0, 254: 254, None: 1}
MODE_ENC = {0: 1, 254: 254, None: 3}
MODE60_DEC = {1: 0, 126: 126, None: 1}
MODE60_ENC = {0: 1, 126: 126, None: 3}


def _block(b):
    if b == 60:
        mode = Remap8("mode%d" % b, b, b, MODE60_DEC, MODE60_ENC, keep=0x80)
    else:
        mode = Remap8("mode%d" % b, b, b, MODE_DEC, MODE_ENC)
    return [
        mode,
        Copy("b%d_1" % b, b + 1, b + 1, 3),
        Swap32("b%d_4" % b, b + 4, b + 4, 2),
        Swap16("b%d_12" % b, b + 12, b + 12),
        Copy("b%d_14" % b, b + 14, b + 14, 10),
        WireZero("b%d_24" % b, b + 24, 4),
    ]


def _reserved_api(b):
    # The 4 reserved bytes are zero on the API side as well.
    from .kinds import ApiOnly
    return ApiOnly("b%d_24api" % b, b + 24, 4)


COMPRESSION_REC = FixedRecord("compression", COMPRESSION, COMPRESSION,
                              [f for b in BLOCKS for f in _block(b) + [_reserved_api(b)]])

# 36-byte record of 204/205 (converter of configuration id 4123): two halves at
# 4 and 20: flag 1/3, three bytes, two u32, u16, two bytes.
FLAG13_DEC = {1: 0, None: 1}
FLAG13_ENC = {0: 1, None: 3}


def _half(h):
    return [
        Remap8("flag%d" % h, h, h, FLAG13_DEC, FLAG13_ENC),
        Copy("h%d_1" % h, h + 1, h + 1, 3),
        Swap32("h%d_4" % h, h + 4, h + 4, 2),
        Swap16("h%d_12" % h, h + 12, h + 12),
        Copy("h%d_14" % h, h + 14, h + 14, 2),
    ]


COMPRESSION_36 = FixedRecord("compression36", 36, 36, _half(4) + _half(20))


def _check(rec, size):
    if rec is None or len(rec) < size or le32(rec, 0) != size:
        raise RecordError(17)


def older_to_compression(main, ev):
    """get road: 106 (28 bytes) or 204 (36 bytes) with 132 (28 bytes, or None
    when the device does not know it) into the 116-byte record."""
    _check(main, len(main))
    if len(main) not in (28, 36):
        raise RecordError(17)
    ev = ev if ev is not None else bytes(4) + bytes(24)
    a = bytearray(COMPRESSION)
    put_le32(a, 0, COMPRESSION)
    if len(main) == 28:
        a[4:16] = main[4:16]
        a[88:100] = main[16:28]
        a[60:72] = ev[4:16]
        for b in (4, 60, 88):
            a[b + 12:b + 18] = b"\xff" * 6
    else:
        a[4:20] = main[4:20]
        a[88:104] = main[20:36]
        a[60:72] = ev[4:16]
        for b in (4, 60, 88):
            a[b + 16:b + 18] = b"\xff" * 2
    a[32:60] = b"\xff" * 28
    return bytes(a)


def compression_to_older(rec, main_size):
    """set road: the 116-byte record into the 106 or 204 record and the 132 record."""
    _check(rec, COMPRESSION)
    m = bytearray(main_size)
    put_le32(m, 0, main_size)
    if main_size == 28:
        m[4:16] = rec[4:16]
        m[16:28] = rec[88:100]
    else:
        m[4:20] = rec[4:20]
        m[20:36] = rec[88:104]
    e = bytearray(28)
    put_le32(e, 0, 28)
    e[4:16] = rec[60:72]
    return bytes(m), bytes(e)


def widen_106_to_204(r106):
    """204/205 on the oldest devices, get: the 28-byte 106 record widened."""
    _check(r106, 28)
    q = bytearray(36)
    put_le32(q, 0, 36)
    for src, dst in ((4, 4), (16, 20)):
        q[dst:dst + 12] = r106[src:src + 12]
        q[dst + 12:dst + 16] = b"\xff" * 4
    return bytes(q)


def narrow_204_to_106(r204):
    """204/205 on the oldest devices, set: both second words at most 13."""
    _check(r204, 36)
    if le32(r204, 12) > 13 or le32(r204, 28) > 13:
        raise RecordError(17)
    p = bytearray(28)
    put_le32(p, 0, 28)
    p[4:16] = r204[4:16]
    p[16:28] = r204[20:32]
    return bytes(p)
