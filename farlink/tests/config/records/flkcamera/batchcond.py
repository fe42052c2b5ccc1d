"""Item conditions of the camera and family-C batches, caller to device only.

Each function takes the item count and the caller's items and returns
(result, error or None, the wire items as written into a zeroed block).

- PTZ limits (3276/3277) and privacy masks (3285/3286): 72-byte items with a
  size word 72 become 72-byte items with the versioned head (72, version 0),
  the u32 at 4 in network order and the byte at 8 (PTZ limits) or the bytes
  at 8 and 9 (privacy masks). The first item whose size word is not 72 stops;
  fewer items than the count fail with 17.
- Alarm relations (3403/3404): 76-byte items, head 76 version 0, bytes 4 and
  5, u32 at 8; the first item of another size fails with 17.
- 1018: 40-byte items, the whole block cleared, head 40 with version byte 1,
  u32 at 4, u16 at 8; the first wrong size fails with 17.
- 3126/3127: one u32 slot an item; the low byte of the caller's value goes
  into the slot's first byte, the other three bytes stay as they were."""

import struct


def _size(api, at):
    return struct.unpack_from('<I', api, at)[0]


def _head(w, at, length, version):
    struct.pack_into('>HBB', w, at, length, version, 0)


def _u32(w, wat, api, aat):
    struct.pack_into('>I', w, wat, struct.unpack_from('<I', api, aat)[0])


def _ptz_like(count, api, nbytes):
    w = bytearray(72 * count)
    for i in range(count):
        a = 72 * i
        if _size(api, a) != 72:
            return -1, 17, bytes(w)
        _head(w, a, 72, 0)
        _u32(w, a + 4, api, a + 4)
        w[a + 8:a + 8 + nbytes] = api[a + 8:a + 8 + nbytes]
    return 0, None, bytes(w)


def ptz_limit_cond(count, api):
    return _ptz_like(count, api, 1)


def privacy_masks_cond(count, api):
    return _ptz_like(count, api, 2)


def alarm_rel_cond(count, api):
    w = bytearray(76 * count)
    for i in range(count):
        a = 76 * i
        if _size(api, a) != 76:
            return -1, 17, bytes(w)
        _head(w, a, 76, 0)
        w[a + 4] = api[a + 4]
        w[a + 5] = api[a + 5]
        _u32(w, a + 8, api, a + 8)
    return 0, None, bytes(w)


def cond1018(count, api):
    w = bytearray(40 * count)
    for i in range(count):
        a = 40 * i
        if _size(api, a) != 40:
            return -1, 17, bytes(w)
        _head(w, a, 40, 1)
        _u32(w, a + 4, api, a + 4)
        struct.pack_into('>H', w, a + 8, struct.unpack_from('<H', api, a + 8)[0])
    return 0, None, bytes(w)


def cond3126(count, api):
    w = bytearray(4 * count)
    for i in range(count):
        w[4 * i] = api[4 * i]
    return 0, None, bytes(w)
