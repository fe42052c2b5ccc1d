"""The snapshot-camera unit's batch, condition, session, remote-control and
ability records. The configured-version rule: on a get a wire version 0 needs
the total to equal the size and a later version a total above it; the effective
version is the smaller of the wire's and the configured one; the API size is
written only for configured version 0 and the fields only at effective version
0. On a set the version byte is the configured one; only at 0 are the length
and the fields written."""

import struct

from flkrecords.fields import be16, be32, le32, put_be16, put_be32, put_le32
from flkcamera.misc import _move


def total(w):
    return be16(w, 0) + w[3] * 65535


def _kinds5084(src, dst, get):
    kind = src[4]
    if kind == 1:
        _move(('ip', 40, 40, True), src, dst, get)
        _move(('u16', 64, 184) if get else ('u16', 64, 184), src, dst, get)
    elif kind == 2:
        _move(('raw', 40, 40, 5), src, dst, get)
    elif kind == 3:
        _move(('u8', 40, 40), src, dst, get)
        if src[40] == 1:
            for f in (('ip', 44, 44, True), ('u16', 68, 188), ('raw', 70, 190, 6), ('raw', 76, 196, 256),
                      ('u32', 332, 452), ('u32', 336, 456)):
                _move(f, src, dst, get)


R5084 = (680, 824, [('u8', 4, 4), ('raw', 8, 8, 32)], _kinds5084)
COND5084 = (36, 36, [('u8', 4, 4), ('u8', 5, 5)], None)
LONGITEM = (164, 164, [('raw', 4, 4, 35)], None)


def _entry(rec, src, dst, so, do, get, rv):
    wn, an, fs, extra = rec
    if get:
        w = src[so:so + wn]
        v, t = w[2], total(w)
        if (v == 0 and t != wn) or (v != 0 and t <= wn):
            return 6
        if rv == 0:
            put_le32(dst, do, an)
        if min(v, rv) != 0:
            return 0
    else:
        dst[do + 2] = rv
        if rv != 0:
            return 0
        put_be16(dst, do, wn)
    s = bytearray(src[so:so + (wn if get else an)])
    d = bytearray(dst[do:do + (an if get else wn)])
    for f in fs:
        _move(f, s, d, get)
    if extra:
        extra(s, d, get)
    dst[do:do + len(d)] = d
    return 0


def batch(rec, count, src, get, rv):
    """(error, destination): the destination array cleared first, entries in turn."""
    wn, an = rec[0], rec[1]
    sn, dn = (wn, an) if get else (an, wn)
    dst = bytearray(dn * count)
    for i in range(count):
        e = _entry(rec, src, dst, sn * i, dn * i, get, rv)
        if e:
            return e, bytes(dst)
    return 0, bytes(dst)


VEHICLE = [('u32', 4, 4), ('u32', 8, 8), ('raw', 12, 12, 16), ('raw', 28, 28, 3), ('raw', 52, 52, 48),
           ('u16', 100, 100), ('raw', 102, 102, 6), ('u16', 108, 108), ('raw', 110, 110, 2), ('u16', 112, 112),
           ('raw', 114, 114, 6), ('u16', 120, 120), ('raw', 122, 122, 2), ('raw', 124, 124, 32)]


def vehicle_get(wire):
    if total(wire) < 380:
        return 6, None
    api = bytearray(380)
    put_le32(api, 0, 380)
    for f in VEHICLE:
        _move(f, wire, api, True)
    return 0, bytes(api)


def vehicle_set(api, n):
    wire = bytearray(380 * n)
    for i in range(n):
        a = api[380 * i:380 * (i + 1)]
        if le32(a, 0) != 380:
            return 17, bytes(wire)
        w = bytearray(380)
        put_be16(w, 0, 380)
        for f in VEHICLE:
            _move(f, a, w, False)
        wire[380 * i:380 * (i + 1)] = w
    return 0, bytes(wire)


def vehicle_cond(api):
    w = bytearray(200)
    put_be16(w, 0, 200)
    put_be32(w, 4, le32(api, 0))
    put_be32(w, 8, le32(api, 4))
    w[12:28] = api[8:24]
    w[28:76] = api[24:72]
    w[76] = api[72]
    put_be32(w, 80, le32(api, 76))
    return bytes(w)


def end_ev(size, api, rv):
    w = bytearray(size)
    put_be16(w, 0, size)
    w[2] = rv
    w[4] = api[4]
    if size == 68:
        w[5] = api[5]
    return bytes(w)


def ability768(src, get):
    dst = bytearray(40)
    if get:
        put_le32(dst, 0, 40)
    else:
        put_be32(dst, 0, 40)
    for f in (('raw', 4, 4, 8), ('u32', 12, 12), ('raw', 16, 16, 4), ('u16', 20, 20), ('raw', 22, 22, 7)):
        _move(f, src, dst, get)
    return bytes(dst)


def shutter(api):
    w = bytearray(68)
    put_be32(w, 0, le32(api, 0))
    put_be32(w, 4, le32(api, 4))
    return bytes(w)
