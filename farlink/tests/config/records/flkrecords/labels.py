"""Record label, delete condition, dead-pixel and picture-search records,
described from their layout tables. Times: wire seconds (network order) <->
six little-endian words year, month, day, hour, minute, second; the label reads
them in local time, the picture record as UTC. The tests run under a fixed zone
two hours east of UTC without daylight saving (LOCAL_OFFSET)."""

import calendar
import struct
import time

LOCAL_OFFSET = 7200
TEST_TZ = 'UTC-2'


def _be(b, o, n):
    return int.from_bytes(b[o:o + n], 'big')


def _le(b, o, n):
    return int.from_bytes(b[o:o + n], 'little')


def _put_be(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'big')


def _put_le(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'little')


def seconds_to_record(s, utc):
    """0 is no time: the record stays as it is (zero)."""
    if s == 0:
        return bytes(24)
    t = time.gmtime(s if utc else s + LOCAL_OFFSET)
    return struct.pack('<6I', t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


def record_to_seconds(rec):
    """Always read as local time."""
    y, mo, d, h, mi, s = struct.unpack('<6I', rec)
    return (calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0)) - LOCAL_OFFSET) & 0xFFFFFFFF


def label_decode(w, utc=False):
    a = bytearray(164)
    a[0:64] = w[0:64]
    a[64:88] = seconds_to_record(_be(w, 64, 4), utc)
    _put_le(a, 88, 4, _be(w, 68, 4))
    a[92:132] = w[72:112]
    a[132] = w[112]
    a[133] = w[113]
    return a


def label_encode(a):
    w = bytearray(144)
    w[0:64] = a[0:64]
    _put_be(w, 64, 4, record_to_seconds(a[64:88]))
    _put_be(w, 68, 4, _le(a, 88, 4))
    w[72:112] = a[92:132]
    w[112] = a[132]
    w[113] = a[133]
    return w


def random_time_record(rng):
    return struct.pack('<6I', rng.randrange(1971, 2037), rng.randrange(1, 13), rng.randrange(1, 29),
                       rng.randrange(24), rng.randrange(60), rng.randrange(60))


def del_cond_encode(a):
    w = bytearray(1608)
    _put_be(w, 0, 4, 1608)
    w[4] = a[4]
    _put_be(w, 6, 2, _le(a, 6, 2))
    for k in range(20):
        o = 8 + 72 * k
        w[o:o + 64] = a[o:o + 64]
    return w


def dead_pixel_decode(w):
    if _be(w, 0, 4) != 28:
        raise ValueError('size word')
    a = bytearray(28)
    _put_le(a, 0, 4, 28)
    for o in (4, 8, 12):
        _put_le(a, o, 4, _be(w, o, 4))
    return a


def dead_pixel_encode(a):
    w = bytearray(28)
    _put_be(w, 0, 4, 28)
    for o in (4, 8, 12):
        _put_be(w, o, 4, _le(a, o, 4))
    return w


# ---- lock conditions and the locked time range: (offset, width, rule) after
# the size word; rule 'n' a network-order integer, 'c' bytes copied ----

LOCKS = {
    'lockcond': (76, [(4 + 4 * k, 4, 'n') for k in range(12)] + [(52, 4, 'n'), (56, 4, 'n'), (60, 4, 'n'),
                                                                (64, 2, 'n'), (66, 5, 'c')]),
    'lockstream': (144, [(4 + 4 * k, 4, 'n') for k in range(12)] + [(52, 4, 'n'), (56, 32, 'c'), (88, 4, 'n'),
                                                                  (124, 4, 'n'), (128, 4, 'n'), (132, 2, 'n'),
                                                                  (134, 5, 'c')]),
    'lockrange': (72, [(4 + 4 * k, 4, 'n') for k in range(12)]),
}


def lock_decode(name, w):
    size, fields = LOCKS[name]
    a = bytearray(size)
    _put_le(a, 0, 4, size)
    for o, n, rule in fields:
        if rule == 'n':
            _put_le(a, o, n, _be(w, o, n))
        else:
            a[o:o + n] = w[o:o + n]
    return a


def lock_encode(name, a):
    size, fields = LOCKS[name]
    w = bytearray(size)
    _put_be(w, 0, 4, size)
    for o, n, rule in fields:
        if rule == 'n':
            _put_be(w, o, n, _le(a, o, n))
        else:
            w[o:o + n] = a[o:o + n]
    return w
