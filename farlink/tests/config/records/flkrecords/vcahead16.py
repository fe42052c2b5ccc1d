"""The analysis unit's 16-bit-head records of one record a call: 5029/5030
(sixteen regions: a word, a byte and a polygon each; the last 64 bytes of
both sides not carried), 5037/5038 and 5042/5043 (one switch byte), and the
count-based 5035/5036 (580 / 660 a record, records back to back; a raw word at
4, bytes 8, 9, 10 and a u32 at 12, 224 raw bytes at 80, the channel mask at
304 on both sides, 128 raw bytes wire 324 -> API 404), and the camera unit's
3261/3262 (804 / 828: bytes 4 and 5; the 152-byte block at 8 as in 5033's
kind 2, 64 raw bytes, a u16 at 64, 32 raw bytes at 68, the four words 100-112
raw and a u32 at 116 of the block; byte 160; six targets wire 164 + 20k ->
API 164 + 24k as in 8198, a point, four u16 wire 4 -> API 8 and 8 raw bytes
wire 12 -> API 16; four u16 wire 284 -> API 308).

Reading: the head's total length (16-bit length plus the high byte times
65535) must be at least the record's wire size, whatever the version byte,
else 6; the caller's record is zeroed and gets its size word. Writing: the
caller's size word must be the record's API size, else 17; the device record
is zeroed and gets the 16-bit length with version 0 and high byte 0."""

import struct

from flkrecords import vca

# config id: (wire, API, head parts, (region parts, count, wire from, API from, wire step, API step))
RECORDS = {
    5029: (1156, 1796, [], ([('u32', 0, 0), ('u8', 4, 4), ('poly', 8, 8)], 16, 4, 4, 68, 108)),
    5037: (68, 68, [('u8', 4, 4)], None),
    5042: (132, 132, [('u8', 4, 4)], None),
    3261: (804, 828, [('u8', 4, 4), ('u8', 5, 5), ('raw', 8, 8, 64), ('u16', 72, 72), ('raw', 76, 76, 32),
                      ('raw', 108, 108, 16), ('u32', 124, 124), ('u8', 160, 160), ('u16', 284, 308),
                      ('u16', 286, 310), ('u16', 288, 312), ('u16', 290, 314)],
           ([('point', 0, 0), ('u16', 4, 8), ('u16', 6, 10), ('u16', 8, 12), ('u16', 10, 14), ('raw', 12, 16, 8)],
            6, 164, 164, 20, 24)),
    5035: (580, 660, [('raw', 4, 4, 4), ('u8', 8, 8), ('u8', 9, 9), ('u8', 10, 10), ('u32', 12, 12),
                      ('raw', 80, 80, 224), ('mask', 304, 304), ('raw', 324, 404, 128)], None),
}


class Refused(Exception):
    def __init__(self, error):
        Exception.__init__(self, error)
        self.error = error


def _total(w):
    return struct.unpack_from('>H', w, 0)[0] + w[3] * 65535


def dec(cid, w):
    wn, an, head, rep = RECORDS[cid]
    if len(w) < wn or _total(w) < wn:
        raise Refused(6)
    a = bytearray(an)
    struct.pack_into('<I', a, 0, an)
    vca._parts_dec(head, w, 0, a, 0)
    if rep:
        parts, n, wf, af, ws, as_ = rep
        for i in range(n):
            vca._parts_dec(parts, w, wf + ws * i, a, af + as_ * i)
    return bytes(a)


def enc(cid, a):
    wn, an, head, rep = RECORDS[cid]
    if struct.unpack_from('<I', a, 0)[0] != an:
        raise Refused(17)
    w = bytearray(wn)
    struct.pack_into('>HBB', w, 0, wn, 0, 0)
    vca._parts_enc(head, a, 0, w, 0)
    if rep:
        parts, n, wf, af, ws, as_ = rep
        for i in range(n):
            vca._parts_enc(parts, a, af + as_ * i, w, wf + ws * i)
    return bytes(w)


def random_wire(rng, cid, version=0, extra=0):
    wn = RECORDS[cid][0]
    w = bytearray(rng.getrandbits(8) for _ in range(wn))
    struct.pack_into('>HBB', w, 0, wn + extra, version, 0)
    return w


def random_api(rng, cid):
    wn, an, head, rep = RECORDS[cid]
    a = bytearray(rng.getrandbits(8) for _ in range(an))
    struct.pack_into('<I', a, 0, an)
    slots = vca._float_slots(head, 0)
    if rep:
        parts, n, wf, af, ws, as_ = rep
        for i in range(n):
            slots += vca._float_slots(parts, af + as_ * i)
    vca._fill_floats(rng, a, slots)
    return a


def dec_count(cid, count, w):
    """count records (0 is one); (error or 0, the caller's records so far)."""
    wn, an = RECORDS[cid][0], RECORDS[cid][1]
    n = max(count, 1)
    out = bytearray(an * n)
    if len(w) < wn * n:
        return 6, bytes(out)
    for i in range(n):
        try:
            out[an * i:an * (i + 1)] = dec(cid, bytes(w[wn * i:wn * (i + 1)]))
        except Refused as r:
            return r.error, bytes(out)
    return 0, bytes(out)


def enc_count(cid, count, a):
    wn, an = RECORDS[cid][0], RECORDS[cid][1]
    n = max(count, 1)
    out = bytearray(wn * n)
    if len(a) < an * n:
        return 17, bytes(out)
    for i in range(n):
        try:
            out[wn * i:wn * (i + 1)] = enc(cid, bytes(a[an * i:an * (i + 1)]))
        except Refused as r:
            return r.error, bytes(out)
    return 0, bytes(out)
