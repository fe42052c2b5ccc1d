"""The multi-stream compression batch on devices without it, from its
description: the channel's 116-byte compression record (command 1040, the
caller's form) holds four 28-byte stream parts, main at 4, a copy of main at
32, event at 60, sub at 88; each 116-byte item carries one part's fields and
the stream type its 112-byte condition names at 76 (0 main, 1 sub, 2 event).
Every condition must name the channel (u32 at 40) the first one names."""

import struct

PART = {0: 4, 1: 88, 2: 60}
# (part offset, item offset, bytes)
FIELDS = ((0, 8, 4), (4, 12, 4), (8, 16, 4), (12, 20, 2), (14, 22, 6), (21, 29, 3))


def _type(conds, i):
    return struct.unpack_from('<I', conds, 112 * i + 76)[0]


def _chan(conds, i):
    return struct.unpack_from('<I', conds, 112 * i + 40)[0]


def check(count, conds):
    """None, or the error of the checks before anything is read or sent."""
    if count == 0 or conds is None or len(conds) < 112 * count:
        return 17
    if any(_chan(conds, i) != _chan(conds, 0) for i in range(count)):
        return 17
    return None


def get(count, conds, record, items_before):
    """-> (error, items): the items filled from the device's record."""
    e = check(count, conds)
    if e:
        return e, bytes(items_before)
    items = bytearray(items_before)
    matched = 0
    for i in range(count):
        t = _type(conds, i)
        if t not in PART:
            continue
        o = 116 * i
        struct.pack_into('<II', items, o, 116, t)
        for po, io, n in FIELDS:
            items[o + io:o + io + n] = record[PART[t] + po:PART[t] + po + n]
        matched += 1
    return (17 if matched == 0 else 0), bytes(items)


def set_(count, conds, items, device_record):
    """-> (error, record sent with 1041 or None, whether 1040 was read)."""
    e = check(count, conds)
    if e:
        return e, None, False
    rec = bytearray(116)
    struct.pack_into('<I', rec, 0, 116)
    given = set()
    for i in range(count):
        t = _type(conds, i)
        if t not in PART:
            continue
        o = 116 * i
        for po, io, n in FIELDS:
            rec[PART[t] + po:PART[t] + po + n] = items[o + io:o + io + n]
        given.add(t)
    if not given:
        return 17, None, False
    read = given != {0, 1, 2}
    if read:
        for t in PART:
            if t not in given:
                rec[PART[t]:PART[t] + 28] = device_record[PART[t]:PART[t] + 28]
    rec[32:60] = rec[4:32]
    return 0, bytes(rec), read
