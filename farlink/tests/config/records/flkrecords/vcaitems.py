"""The count-based analysis records of sixteen items each, the same size on
both sides: 5033/5034 (3588 bytes, a 16-bit head read when its total length -
the 16-bit length plus the high byte times 65535 - is at least 3588, written
with version 0; sixteen 220-byte items from 4, a kind byte at 0: kind 1 a u32
at 4, kind 2 a 152-byte block at 4 holding 64 raw bytes, a u16 at 64, 32 raw
bytes at 68, four raw words at 100 and a u32 at 116; any other kind refused
with 17 read and 11 written), 5201/5202 (1260 bytes, 32-bit head; sixteen
76-byte items: u8 0, 1; u32 4; 32 raw bytes 8; four u16 40; u32 48) and
5215/5216 (516 bytes, 32-bit head; sixteen 28-byte items: u8 0; u32 4; raw
word 8). A count of 0 is one record; records follow each other at their size.

dec/enc(cid, count, src) -> (error or 0, destination); the destination
starts zeroed and keeps the records done before a refusal."""

import struct

SIZES = {5033: (3588, 220, True), 5201: (1260, 76, False), 5215: (516, 28, False)}


def _key(cid):
    return cid if cid in SIZES else cid - 1


def _swap(src, so, dst, do, n, dec):
    f = {2: 'H', 4: 'I'}[n]
    v = struct.unpack_from(('>' if dec else '<') + f, src, so)[0]
    struct.pack_into(('<' if dec else '>') + f, dst, do, v)


def _item(cid, s, so, d, do, dec):
    if cid == 5033:
        kind = s[so]
        d[do] = kind
        if kind == 1:
            _swap(s, so + 4, d, do + 4, 4, dec)
        elif kind == 2:
            b, c = so + 4, do + 4
            d[c:c + 64] = s[b:b + 64]
            _swap(s, b + 64, d, c + 64, 2, dec)
            d[c + 68:c + 100] = s[b + 68:b + 100]
            d[c + 100:c + 116] = s[b + 100:b + 116]
            _swap(s, b + 116, d, c + 116, 4, dec)
        else:
            return 17 if dec else 11
    elif cid == 5201:
        d[do:do + 2] = s[so:so + 2]
        _swap(s, so + 4, d, do + 4, 4, dec)
        d[do + 8:do + 40] = s[so + 8:so + 40]
        for k in range(4):
            _swap(s, so + 40 + 2 * k, d, do + 40 + 2 * k, 2, dec)
        _swap(s, so + 48, d, do + 48, 4, dec)
    else:
        d[do] = s[so]
        _swap(s, so + 4, d, do + 4, 4, dec)
        d[do + 8:do + 12] = s[so + 8:so + 12]
    return 0


def _run(cid, count, src, dec):
    cid = _key(cid)
    size, item, head16 = SIZES[cid]
    n = max(count, 1)
    dst = bytearray(size * n)
    if len(src) < size * n:
        return (6 if dec else 17), bytes(dst)
    for i in range(n):
        o = size * i
        if dec:
            if head16:
                total = struct.unpack_from('>H', src, o)[0] + src[o + 3] * 65535
                ok = total >= size
            else:
                ok = struct.unpack_from('>I', src, o)[0] == size
            if not ok:
                return 6, bytes(dst)
            struct.pack_into('<I', dst, o, size)
        else:
            if struct.unpack_from('<I', src, o)[0] != size:
                return 17, bytes(dst)
            if head16:
                struct.pack_into('>HBB', dst, o, size, 0, 0)
            else:
                struct.pack_into('>I', dst, o, size)
        for k in range(16):
            e = _item(cid, src, o + 4 + item * k, dst, o + 4 + item * k, dec)
            if e:
                return e, bytes(dst)
    return 0, bytes(dst)


def dec(cid, count, wire):
    return _run(cid, count, wire, True)


def enc(cid, count, api):
    return _run(cid, count, api, False)


def random_image(rng, cid, count, dec, kinds=(1, 2), version=0, total=None):
    size, item, head16 = SIZES[_key(cid)]
    b = bytearray(rng.getrandbits(8) for _ in range(size * max(count, 1)))
    for i in range(max(count, 1)):
        o = size * i
        if dec and head16:
            struct.pack_into('>HBB', b, o, size if total is None else total, version, 0)
        elif dec:
            struct.pack_into('>I', b, o, size)
        else:
            struct.pack_into('<I', b, o, size)
        if _key(cid) == 5033:
            for k in range(16):
                b[o + 4 + item * k] = rng.choice(kinds)
    return b


def ctrl_info(count, src, dec):
    """5022/5023: count records of 92 bytes (0 is one), a 32-bit head 92 in
    network order on the wire and the size word 92 in the caller's record;
    bytes 4 to 8 carried. A wrong head is 6, a wrong size word 17; the records
    before stay, and reading zeroes the caller's records first."""
    n = max(count, 1)
    d = bytearray(92 * n)
    for i in range(n):
        o = 92 * i
        if dec:
            if struct.unpack_from('>I', src, o)[0] != 92:
                return 6, bytes(d)
            struct.pack_into('<I', d, o, 92)
        else:
            if struct.unpack_from('<I', src, o)[0] != 92:
                return 17, bytes(d)
            struct.pack_into('>I', d, o, 92)
        d[o + 4:o + 9] = src[o + 4:o + 9]
    return 0, bytes(d)
