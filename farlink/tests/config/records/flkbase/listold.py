"""The newer list records against the compact records of older devices
(6181, 6183, 6185, 6177 and 6192), written from their tables. reduce: newer to
older; expand: older to newer. Each returns (error, record)."""

import struct

NONE = -1


def _u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def _s32(b, at):
    return struct.unpack_from('<i', b, at)[0]


def _sized(n):
    r = bytearray(n)
    struct.pack_into('<I', r, 0, n)
    return r


def _list(b, at, cap):
    out = []
    for k in range(cap):
        v = _s32(b, at + 4 * k)
        if v == -1:
            break
        out.append(v)
    return out


def _put_list(r, at, cap, values):
    struct.pack_into('<%di' % cap, r, at, *([-1] * cap))
    for k, v in enumerate(values[:cap]):
        struct.pack_into('<i', r, at + 4 * k, v)


PAIRS = ((18848, 18852, 428, 492), (23464, 23468, 748, 812), (27564, 27568, 876, 940))


def reduce6181(n):
    o = _sized(1020)
    o[4:39] = n[4:39]
    o[40:44] = n[40:44]
    o[140:364] = n[16564:16788]
    for v in _list(n, 52, 4128):
        if 0 <= v < 96:
            o[44 + v] = 1
    for v in _list(n, 16796, 64):
        if 1 <= v <= 64:
            o[364 + v - 1] = 1
    for _, at, flags, values in PAIRS:
        for k in range(64):
            num = _s32(n, at + 8 * k)
            if num == -1:
                break
            if 0 <= num < 64:
                o[flags + num] = 1
                o[values + num] = _s32(n, at + 8 * k + 4) & 0xFF
    return 0, bytes(o)


def expand6181(o):
    n = _sized(31920)
    n[4:39] = o[4:39]
    n[40:44] = o[40:44]
    n[16564:16788] = o[140:364]
    l1 = [i for i in range(96) if o[44 + i]]
    _put_list(n, 52, 4128, l1)
    struct.pack_into('<II', n, 44, 96, len(l1))
    l2 = [i + 1 for i in range(64) if o[364 + i]]
    _put_list(n, 16796, 512, l2)
    struct.pack_into('<II', n, 16788, 64, len(l2))
    for count_at, at, flags, values in PAIRS:
        pairs = [(i, o[values + i]) for i in range(64) if o[flags + i]]
        flat = [x for p in pairs for x in p]
        _put_list(n, at, 128, flat)
        struct.pack_into('<I', n, count_at, len(pairs))
    return 0, bytes(n)


def reduce_entries(n, older_size, capacity):
    count = _u32(n, 4)
    if count > capacity:
        return 17, None
    o = _sized(older_size)
    for i in range(count):
        num, val = struct.unpack_from('<II', n, 8 + 40 * i)
        if val == 0xFFFFFFFF or val > 255:
            continue
        o[4 + 20 * i] = num & 0xFF
        o[5 + 20 * i] = val
    return 0, bytes(o)


def expand_entries(o, capacity):
    n = _sized(164104)
    k = 0
    for i in range(capacity):
        num, val = o[4 + 20 * i], o[5 + 20 * i]
        if num:
            struct.pack_into('<II', n, 8 + 40 * k, num, val)
            k += 1
    struct.pack_into('<I', n, 4, k)
    return 0, bytes(n)


def reduce6177(n):
    if _u32(n, 0) != 530824:
        return 17, None
    o = _sized(3204)
    for g in range(32):
        nb, ob = 8 + 16584 * g, 4 + 100 * g
        o[ob:ob + 4] = n[nb:nb + 4]
        for v in _list(n, nb + 8, 4128):
            if 0 <= v < 96:
                o[ob + 4 + v] = 1
    return 0, bytes(o)


def expand6177(o):
    n = _sized(530824)
    for g in range(32):
        nb, ob = 8 + 16584 * g, 4 + 100 * g
        n[nb:nb + 4] = o[ob:ob + 4]
        struct.pack_into('<I', n, nb + 4, 96)
        _put_list(n, nb + 8, 4128, [i for i in range(96) if o[ob + 4 + i]])
    return 0, bytes(n)


def reduce6192(n):
    count = _u32(n, 8)
    if count > 16:
        return 17, None
    o = _sized(1224)
    struct.pack_into('<I', o, 4, count)
    for g in range(count):
        nb, ob = 12 + 2116 * g, 8 + 76 * g
        o[ob:ob + 4] = n[nb:nb + 4]
        for v in _list(n, nb + 4, 512):
            if 1 <= v <= 64:
                o[ob + 4 + v - 1] = 1
    return 0, bytes(o)


def expand6192(o):
    count = _u32(o, 4)
    if count > 16:
        return 6, None
    n = _sized(33996)
    struct.pack_into('<II', n, 4, 16, count)
    for g in range(count):
        nb, ob = 12 + 2116 * g, 8 + 76 * g
        n[nb:nb + 4] = o[ob:ob + 4]
        _put_list(n, nb + 4, 512, [i + 1 for i in range(64) if o[ob + 4 + i]])
    return 0, bytes(n)


def _item3392(src, so, dst, do, expand):
    # (newer offset, older offset, length) per item; the u16 is swapped between them.
    n_at, o_at = (do, so) if expand else (so, do)
    newer_side = dst if expand else src
    older_side = src if expand else dst
    def mv(no, oo, ln):
        if expand:
            newer_side[n_at + no:n_at + no + ln] = older_side[o_at + oo:o_at + oo + ln]
        else:
            older_side[o_at + oo:o_at + oo + ln] = newer_side[n_at + no:n_at + no + ln]
    mv(0, 0, 1)
    mv(4, 148, 128)
    mv(132, 4, 16)
    if expand:
        newer_side[n_at + 196:n_at + 198] = bytes(reversed(older_side[o_at + 276:o_at + 278]))
    else:
        older_side[o_at + 276:o_at + 278] = bytes(reversed(newer_side[n_at + 196:n_at + 198]))
    mode = older_side[o_at] if expand else newer_side[n_at]
    if mode == 0:
        mv(200, 280, 1)
        sub = older_side[o_at + 280] if expand else newer_side[n_at + 200]
        if sub == 2:
            mv(204, 284, 32)
            mv(236, 316, 16)


def expand3392(o):
    if _u32(o, 0) != 5508:
        return 17, None
    n = _sized(5380)
    for i in range(8):
        _item3392(o, 4 + 344 * i, n, 4 + 336 * i, True)
    return 0, bytes(n)


def reduce3392(n):
    if _u32(n, 0) != 5380:
        return 17, None
    o = _sized(5508)
    for i in range(8):
        _item3392(n, 4 + 336 * i, o, 4 + 344 * i, False)
    return 0, bytes(o)


def get_entries(wire, before, r):
    """The newer 6183/6185 record (4264/4265) from the device: (error, API record)."""
    if len(wire) < 264:
        return 6, None
    low, v, high = struct.unpack_from('>HBB', wire, 0)
    total = low + high * 65535
    n = struct.unpack_from('>I', wire, 4)[0]
    need = 264 + 40 * n
    if 8 + 40 * n > 164104 or len(wire) < need:
        return 6, None
    if not (total == need if v == 0 else total > need):
        return 6, None
    api = bytearray(before)
    if r == 0:
        struct.pack_into('<I', api, 0, 164104)
    if not (r and v):
        struct.pack_into('<I', api, 4, n)
    for k in range(n):
        a, b = struct.unpack_from('>II', wire, 264 + 40 * k)
        struct.pack_into('<II', api, 8 + 40 * k, a, b)
    return 0, bytes(api)


def get4269(wire, before, r):
    """The newer 6192 record from the device: (error, API record)."""
    if len(wire) < 140:
        return 6, None
    low, v, high = struct.unpack_from('>HBB', wire, 0)
    total = low + high * 65535
    g = struct.unpack_from('>I', wire, 8)[0]
    if g > 16:
        return 6, None
    at, groups = 140, []
    for _ in range(g):
        if at + 40 > len(wire):
            return 6, None
        value, m = struct.unpack_from('>II', wire, at)
        if m > 512 or at + 40 + 4 * m > len(wire):
            return 6, None
        groups.append((value, list(struct.unpack_from('>%dI' % m, wire, at + 40))))
        at += 40 + 4 * m
    if not (total == at if v == 0 else total > 140):
        return 6, None
    api = _sized(33996) if r == 0 else bytearray(before)
    if not (r and v):
        struct.pack_into('<II', api, 4, struct.unpack_from('>I', wire, 4)[0], g)
    for k, (value, entries) in enumerate(groups):
        struct.pack_into('<I', api, 12 + 2116 * k, value)
        struct.pack_into('<512I', api, 16 + 2116 * k, *(entries + [0xFFFFFFFF] * (512 - len(entries))))
    return 0, bytes(api)


def get4267(wire, r):
    """The newer 6177 record from the device, into a caller record of 0xA5 bytes."""
    if len(wire) < 1544:
        return 6, None
    low, v, high = struct.unpack_from('>HBB', wire, 0)
    total = low + high * 65535
    heads = [struct.unpack_from('>III', wire, 8 + 44 * g) for g in range(32)]
    if any(m > 4128 for _, _, m in heads):
        return 6, None
    need = 1544 + 4 * sum(m for _, _, m in heads)
    if len(wire) < need or not (total == need if v == 0 else total > need):
        return 6, None
    api = _sized(530824) if r == 0 else bytearray([0xA5]) * 530824
    fixed = not (r and v)
    if fixed:
        api[4:8] = struct.pack('<I', struct.unpack_from('>I', wire, 4)[0])
    at = 1544
    for g, (a, b, m) in enumerate(heads):
        base = 8 + 16584 * g
        if fixed:
            struct.pack_into('<II', api, base, a, b)
        vals = list(struct.unpack_from('>%dI' % m, wire, at))
        struct.pack_into('<4128I', api, base + 8, *(vals + [0xFFFFFFFF] * (4128 - m)))
        at += 4 * m
    return 0, bytes(api)


def set4267(api, wire_len):
    """(error, wire) for a caller version of 0, into a zero wire buffer of wire_len bytes."""
    counts, lists = [], []
    for g in range(32):
        vals = _list(api, 8 + 16584 * g + 8, 4128)
        counts.append(len(vals))
        lists.append(vals)
    total = 1544 + 4 * sum(counts)
    if wire_len < total:
        return 17, None
    w = bytearray(wire_len)
    at = 1544
    for g in range(32):
        struct.pack_into('>I', w, 8 + 44 * g, _u32(api, 8 + 16584 * g))
        struct.pack_into('>I', w, 8 + 44 * g + 8, counts[g])
        struct.pack_into('>%di' % counts[g], w, at, *lists[g])
        at += 4 * counts[g]
    struct.pack_into('>HBB', w, 0, total % 65535, 0, total // 65535)
    return 0, bytes(w)


def _row_group(g):
    """(list offset in the newer record, bit row offset in the older one) of group g."""
    if g < 32:
        return 32 + 2084 * g + 4, 32 + 36 * g
    return 66720 + 2084 * (g - 32) + 4, 1184 + 36 * (g - 32)


def reduce6190(n):
    o = _sized(1840)
    o[4:24] = n[4:24]
    o[24:32] = n[24:32]
    o[1760] = n[100068]
    for g in range(48):
        at, row = _row_group(g)
        for v in _list(n, at, 512):
            if 1 <= v <= 128:
                o[row + (v - 1) // 8] |= 1 << ((v - 1) % 8)
    return 0, bytes(o)


def expand6190(o):
    n = _sized(100148)
    n[4:24] = o[4:24]
    n[24:32] = o[24:32]
    n[100068] = o[1760]
    for g in range(48):
        at, row = _row_group(g)
        nums = [v for v in range(1, 129) if o[row + (v - 1) // 8] >> ((v - 1) % 8) & 1]
        _put_list(n, at, 512, nums)
    return 0, bytes(n)


def expand6189(r):
    """The 490264-byte record from the 57748-byte device query result."""
    n = _sized(490264)
    n[4:8] = r[0:4]
    n[8:404] = r[4:400]
    n[404:404 + 64 * 892] = r[400:400 + 64 * 892]
    _put_list(n, 457108, 4128, [i + 1 for i in range(160) if r[57488 + i]])
    _put_list(n, 473620, 4128, [i + 1 for i in range(96) if r[57648 + i]])
    n[490132:490136] = r[57744:57748]
    n[490136:490138] = r[57488:57490]
    return 0, bytes(n)


def expand1018(src):
    """The 1604-byte record from 32 four-byte entries of a channel query."""
    n = _sized(1604)
    for k in range(32):
        b = src[4 * k:4 * k + 4]
        struct.pack_into('<HHBB', n, 4 + 12 * k, b[0], b[1], b[2], b[3])
    return 0, bytes(n)


# ---- 4263: the newer form of 6181 ----

# (wire count offset, API count offset or None, API list offset, capacity in
# entries, values per entry) in the order the lists follow the fixed part.
LISTS4263 = ((272, 48, 52, 4128, 1), (280, 16792, 16796, 512, 1), (288, 18848, 18852, 512, 2),
             (296, 23464, 23468, 512, 2), (300, 27564, 27568, 512, 2))


def get4263(wire, before, r):
    if len(wire) < 560:
        return 6, None
    low, v, high = struct.unpack_from('>HBB', wire, 0)
    total = low + high * 65535
    counts = [struct.unpack_from('>I', wire, at)[0] for at, _, _, _, _ in LISTS4263]
    hidden = struct.unpack_from('>I', wire, 292)[0]
    for c, (_, _, _, cap, _) in zip(counts, LISTS4263):
        if c > cap:
            return 17, None
    need = 560 + 4 * (counts[0] + counts[1]) + 8 * (counts[2] + hidden + counts[3] + counts[4])
    carried = 560 + 4 * (counts[0] + counts[1]) + 8 * (counts[2] + counts[3] + counts[4])
    if not (total == need if v == 0 else total > 560):
        return 6, None
    if len(wire) < carried:
        return 6, None
    api = _sized(31920) if r == 0 else bytearray(before)
    if not (r and v):
        api[4:36] = wire[4:36]
        api[36:39] = wire[36:39]
        api[16564:16788] = wire[40:264]
        for w_at, a_at in ((268, 44), (276, 16788), (284, 18844)):
            struct.pack_into('<I', api, a_at, struct.unpack_from('>I', wire, w_at)[0])
        for c, (_, a_count, _, _, _) in zip(counts, LISTS4263):
            struct.pack_into('<I', api, a_count, c)
    at = 560
    for c, (_, _, a_list, cap, per) in zip(counts, LISTS4263):
        struct.pack_into('<%di' % (cap * per), api, a_list, *([-1] * (cap * per)))
        vals = struct.unpack_from('>%dI' % (c * per), wire, at)
        struct.pack_into('<%dI' % (c * per), api, a_list, *vals)
        at += 4 * c * per
    return 0, bytes(api)


def set4263(api, r, wire_len):
    """(error, wire) into a zero wire buffer of wire_len bytes."""
    w = bytearray(wire_len)
    w[2] = r
    if r:
        return 0, bytes(w)
    lists = []
    for _, _, a_list, cap, per in LISTS4263:
        vals = []
        for k in range(cap):
            entry = [_s32(api, a_list + 4 * (per * k + j)) for j in range(per)]
            if entry[0] == -1:
                break
            vals.append(entry)
        lists.append(vals)
    total = 560 + sum(4 * len(v) * per for v, (_, _, _, _, per) in zip(lists, LISTS4263))
    if wire_len < total:
        return 17, None
    w[4:36] = api[4:36]
    w[36:39] = api[36:39]
    w[40:264] = api[16564:16788]
    for w_at, a_at in ((268, 44), (276, 16788), (284, 18844)):
        struct.pack_into('>I', w, w_at, _u32(api, a_at))
    at = 560
    for vals, (w_count, _, _, _, per) in zip(lists, LISTS4263):
        struct.pack_into('>I', w, w_count, len(vals))
        flat = [x for e in vals for x in e]
        struct.pack_into('>%di' % len(flat), w, at, *flat)
        at += 4 * len(flat)
    struct.pack_into('>HBB', w, 0, total % 65535, 0, total // 65535)
    return 0, bytes(w)


# ---- 16401: the channel list of preset entries ----

def get16401(wire, api_cap, has_bit, answer3383=None):
    """(error, API image). has_bit: bit 0x10 of the user's summary byte; without
    it the 26624-byte record of 3383 (answer3383, None when that call fails)."""
    if len(wire) < 4:
        return 6, None
    n = struct.unpack_from('>I', wire, 0)[0]
    if not has_bit:
        if n >= 256:
            return 6, None
        if answer3383 is None:
            return -1, None
        if api_cap < 26624:
            return 6, None
        api = bytearray([0xA5]) * api_cap
        api[0:26624] = answer3383
        return 0, bytes(api)
    if n > 300 or 4 + 104 * n > len(wire) or 104 * n > api_cap:
        return 6, None
    api = bytearray([0xA5]) * api_cap
    for k in range(n):
        item = wire[4 + 104 * k:4 + 104 * (k + 1)]
        length, v = struct.unpack_from('>HB', item, 0)
        if not (length == 104 or v != 0):
            return 6, None
    for k in range(n):
        item = wire[4 + 104 * k:4 + 104 * (k + 1)]
        a = 104 * k
        api[a:a + 104] = bytes(104)
        struct.pack_into('<I', api, a, 104)
        struct.pack_into('<H', api, a + 4, struct.unpack_from('>H', item, 4)[0])
        api[a + 8:a + 40] = item[8:40]
    return 0, bytes(api)
