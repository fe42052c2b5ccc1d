"""The counted commands that the selector answers or serves with other
commands: 9113 to 9117 built from the login data, the matrix device status
and the decoder ability; 6021/6022 through the single records 6013/6014 when
the device does not know them; 1018 through the PTZ cruise query. Written
from the rules of the counted commands, apart from the C++."""

import struct

ALL = 0xFFFFFFFF
STATUS_SIZE = 5316


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def _entries(cmd, info, status, ability, dev_type):
    """(error, [(number, entry bytes)]); info is the 428-byte login data."""
    start = info[266]
    if cmd == 9113:
        n = info[265]
        if n > 32:   # the status record holds 32 blocks
            return 6, None
        return None, [(start + i, bytes(status[4 + 52 * i:56 + 52 * i])) for i in range(n)]
    if cmd == 9114:
        if dev_type == 201:
            groups = [(ability[10 + 660 * g], ability[12 + 660 * g] + ability[5]) for g in range(6)]
        else:
            groups = [(ability[a], ability[a + 1]) for a in (12, 144, 276, 408)]
        out = []
        for count, first in groups:
            for j in range(count):
                k = len(out)
                if k >= 32:
                    return 6, None
                out.append((first + j, bytes(status[1668 + 108 * k:1776 + 108 * k])))
        return None, out
    n = info[267] if cmd == 9115 else info[268]
    at = 5124 if cmd == 9115 else 5156
    if n > 32:
        return 6, None
    return None, [(start + i, struct.pack('<I', status[at + i])) for i in range(n)]


def _numbered(cmd, number, entry):
    e = bytearray(entry)
    if cmd == 9113:
        struct.pack_into('<I', e, 28, number)
    elif cmd == 9114:
        struct.pack_into('<I', e, 80, number)
    return bytes(e)


def local_answer(cmd, count, cond, out, info, status, ability=b'', dev_type=0):
    """-> (result, error, out after, status words after). out is the caller's
    buffer before the call; the status list starts zeroed (the export's)."""
    out = bytearray(out)
    n_status = 1 if count == ALL else count
    st = [0] * n_status
    if count == ALL and cmd == 9117:
        return -1, 17, bytes(out), st
    if count != ALL and len(cond) < 4 * count:
        return -1, 17, bytes(out), st
    if cmd == 9117:
        item = u32(cond, 0)
        if item == 0 or item > 8 or len(out) < 4:
            return -1, 17, bytes(out), st
        struct.pack_into('<I', out, 0, (status[5188] >> (item - 1)) & 1)
        st[0] = 0
        return 1, None, bytes(out), st
    err, entries = _entries(cmd, info, status, ability, dev_type)
    if err is not None:
        return -1, err, bytes(out), st
    size = {9113: 52, 9114: 108}.get(cmd, 4)
    if count == ALL:
        if len(out) < 4 + size * len(entries):
            return -1, 17, bytes(out), st
        struct.pack_into('<I', out, 0, len(entries))
        for i, (num, e) in enumerate(entries):
            out[4 + size * i:4 + size * (i + 1)] = _numbered(cmd, num, e)
        return 1, None, bytes(out), st
    if len(out) < size * count:
        return -1, 17, bytes(out), st
    for i in range(count):
        want = u32(cond, 4 * i)
        st[i] = 17
        for num, e in entries:
            if num == want:
                out[size * i:size * (i + 1)] = _numbered(cmd, num, e)
                st[i] = 0
                break
    return 1, None, bytes(out), st


# ---- 6021 / 6022 through 6013 / 6014 ----

def stream_item_from_single(cond, record):
    """6021: the caller's 20-byte item from the 1028-byte record of 6013, or
    (None, 23) for a condition that names its stream by text."""
    if cond[4] != 0:
        return None, 23
    ident = u32(cond, 36)
    item = bytearray(20)
    struct.pack_into('<I', item, 0, 20)
    for k in range(64):
        e = record[4 + 16 * k:20 + 16 * k]
        if struct.unpack_from('<H', e, 2)[0] == ident:
            item[4] = e[1]
            item[5] = e[8]
            item[8:12] = e[4:8]
    return bytes(item), None


def single_channel(cond):
    return u32(cond, 36) >> 6


def single_from_stream_item(cond, item):
    """6022: the 1028-byte record sent with 6014 on channel 0."""
    if cond[4] != 0:
        return None, 23
    rec = bytearray(1028)
    struct.pack_into('<I', rec, 0, 1028)
    for k in range(64):
        struct.pack_into('<H', rec, 4 + 16 * k + 2, 0xFFFF)
    struct.pack_into('<H', rec, 6, u32(cond, 36) & 0xFFFF)
    rec[4] = 1
    rec[5] = item[4]
    rec[8:12] = item[8:12]
    rec[12] = item[5]
    return bytes(rec), None


# ---- 1018 through the cruise query ----

def cruise_query(cond):
    """(channel, route) the 40-byte condition names."""
    return u32(cond, 4), struct.unpack_from('<H', cond, 8)[0]


def cruise_record(cruise):
    """The 1604-byte record from the 128-byte cruise answer."""
    rec = bytearray(1604)
    struct.pack_into('<I', rec, 0, 1604)
    for k in range(32):
        s = cruise[4 * k:4 * k + 4]
        struct.pack_into('<HHBB', rec, 4 + 12 * k, s[0], s[1], s[2], s[3])
    return bytes(rec)
