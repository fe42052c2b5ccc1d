"""The vehicle GPS query (command 8016) and the 68-byte item of type 20 the
session reads for it. Times are six 32-bit words (year, month, day, hour,
minute, second)."""

import datetime
import struct

from flkcamera.misc import _move


def _time_ok(words):
    y, mo, d, h, mi, s = words
    try:
        datetime.datetime(y, mo, d, h, mi, s)
        return True
    except ValueError:
        return False


def _times(api):
    return struct.unpack_from('<6I', api, 4), struct.unpack_from('<6I', api, 28)


def _valid(api, mode):
    a, b = _times(api)
    if mode == 1:
        return _time_ok(a)
    return _time_ok(a) and _time_ok(b) and a <= b


RANGE = [('u32', 0, 0)] + [('u32', 4 + 4 * i, 4 + 4 * i) for i in range(6)] + \
    [('u32', 28 + 4 * i, 28 + 4 * i) for i in range(6)] + [('u32', 52, 52), ('raw', 56, 56, 76)]
POINT = [('u32', 0, 0)] + [('u32', 4 + 4 * i, 4 + 4 * i) for i in range(6)] + [('raw', 28, 28, 104)]


def gps(src, before, get):
    """(result, error, destination after)."""
    mode = struct.unpack_from('>I' if get else '<I', src, 0)[0]
    dst = bytearray(before)
    if mode > 1:
        return -1, None, bytes(dst)
    if not get and not _valid(src, mode):
        return -1, 17, bytes(dst)
    dst[:132] = bytes(132)
    for f in (RANGE if mode == 0 else POINT):
        _move(f, src, dst, get)
    if get and not _valid(dst, mode):
        return -1, 17, bytes(dst)
    return 0, 0, bytes(dst)


ITEM = [('raw', 0, 0, 4), ('u16', 4, 4), ('u16', 6, 6)] + [('u32', o, o) for o in (8, 12, 16, 20)] + \
    [('raw', 24, 24, 8)] + [('u32', 32 + 4 * i, 32 + 4 * i) for i in range(6)] + [('raw', 56, 56, 12)]


def item14577(wire):
    api = bytearray(68)
    for f in ITEM:
        _move(f, wire, api, True)
    return bytes(api)
