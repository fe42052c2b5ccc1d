"""The analysis records the tables give without checks: 8198 (six targets,
132 / 156), 8200 (sixteen 8-byte entries, 148), 8201 (four mask regions,
200 / 360), 8202 (a word and a polygon, 68 / 108) and the 28 (7 x 4) 8201 and
8202 records of 8204 and 8205. No head is checked; the output is cleared and
gets its own size (wire head, API size word), the nested records too."""

from flkrecords.vca import (_be, _le, _put_be, _put_le, point_dec, point_enc, polygon_dec, polygon_enc,
                            _fill_floats)

SIZES = {8198: (132, 156), 8200: (148, 148), 8201: (200, 360), 8202: (68, 108), 8204: (5604, 10084),
         8205: (1908, 3028)}
NESTED = {8204: (8201, 28), 8205: (8202, 28)}


def _dec_into(cid, w, wo, a, ao):
    wn, an = SIZES[cid]
    _put_le(a, ao, 4, an)
    if cid in NESTED:
        sub, n = NESTED[cid]
        swn, san = SIZES[sub]
        for k in range(n):
            _dec_into(sub, w, wo + 4 + swn * k, a, ao + 4 + san * k)
    elif cid == 8198:
        for k in (4, 5, 6, 8):
            a[ao + k] = w[wo + k]
        for t in range(6):
            x, y = wo + 12 + 20 * t, ao + 12 + 24 * t
            point_dec(w, x, a, y)
            for j in range(4):
                _put_le(a, y + 8 + 2 * j, 2, _be(w, x + 4 + 2 * j, 2))
            a[y + 16:y + 24] = w[x + 12:x + 20]
    elif cid == 8200:
        for e in range(16):
            a[ao + 4 + 8 * e:ao + 10 + 8 * e] = w[wo + 4 + 8 * e:wo + 10 + 8 * e]
    elif cid == 8201:
        for r in range(4):
            a[ao + 8 + 88 * r] = w[wo + 8 + 48 * r]
            polygon_dec(w, wo + 8 + 48 * r + 4, a, ao + 8 + 88 * r + 4)
    elif cid == 8202:
        a[ao + 4:ao + 8] = w[wo + 4:wo + 8]
        polygon_dec(w, wo + 8, a, ao + 8)


def _enc_into(cid, a, ao, w, wo):
    wn, an = SIZES[cid]
    _put_be(w, wo, 4, wn)
    if cid in NESTED:
        sub, n = NESTED[cid]
        swn, san = SIZES[sub]
        for k in range(n):
            _enc_into(sub, a, ao + 4 + san * k, w, wo + 4 + swn * k)
    elif cid == 8198:
        for k in (4, 5, 6, 8):
            w[wo + k] = a[ao + k]
        for t in range(6):
            x, y = wo + 12 + 20 * t, ao + 12 + 24 * t
            point_enc(a, y, w, x)
            for j in range(4):
                _put_be(w, x + 4 + 2 * j, 2, _le(a, y + 8 + 2 * j, 2))
            w[x + 12:x + 20] = a[y + 16:y + 24]
    elif cid == 8200:
        for e in range(16):
            w[wo + 4 + 8 * e:wo + 10 + 8 * e] = a[ao + 4 + 8 * e:ao + 10 + 8 * e]
    elif cid == 8201:
        for r in range(4):
            w[wo + 8 + 48 * r] = a[ao + 8 + 88 * r]
            polygon_enc(a, ao + 8 + 88 * r + 4, w, wo + 8 + 48 * r + 4)
    elif cid == 8202:
        w[wo + 4:wo + 8] = a[ao + 4:ao + 8]
        polygon_enc(a, ao + 8, w, wo + 8)


def dec(cid, w):
    a = bytearray(SIZES[cid][1])
    _dec_into(cid, w, 0, a, 0)
    return a


def enc(cid, a):
    w = bytearray(SIZES[cid][0])
    _enc_into(cid, a, 0, w, 0)
    return w


def _float_slots(cid, ao):
    if cid in NESTED:
        sub, n = NESTED[cid]
        out = []
        for k in range(n):
            out += _float_slots(sub, ao + 4 + SIZES[sub][1] * k)
        return out
    if cid == 8198:
        return [ao + 12 + 24 * t + 4 * j for t in range(6) for j in range(2)]
    if cid == 8201:
        return [ao + 8 + 88 * r + 8 + 4 * j for r in range(4) for j in range(20)]
    if cid == 8202:
        return [ao + 12 + 4 * j for j in range(20)]
    return []


def random_api(rng, cid):
    a = bytearray(rng.getrandbits(8) for _ in range(SIZES[cid][1]))
    _fill_floats(rng, a, _float_slots(cid, 0))
    return a


# ---- 8199: 28 (7 x 4) entries of 256 / 496 bytes from 4: bytes 0-3 copied, then
# the config-8211 record of part one (252 / 492) ----

SIZE_8199 = (7172, 13892)


def dec8199(w):
    from flkbase import ipchan
    a = bytearray(SIZE_8199[1])
    _put_le(a, 0, 4, SIZE_8199[1])
    for k in range(28):
        wo, ao = 4 + 256 * k, 4 + 496 * k
        a[ao:ao + 4] = w[wo:wo + 4]
        ipchan.s8211_decode(w, wo + 4, a, ao + 4)
    return a


def enc8199(a):
    from flkbase import ipchan
    w = bytearray(SIZE_8199[0])
    _put_be(w, 0, 4, SIZE_8199[0])
    for k in range(28):
        wo, ao = 4 + 256 * k, 4 + 496 * k
        w[wo:wo + 4] = a[ao:ao + 4]
        ipchan.s8211_encode(a, ao + 4, w, wo + 4)
    return w


def random_api8199(rng):
    from flkbase import ipchan
    a = bytearray(rng.getrandbits(8) for _ in range(SIZE_8199[1]))
    for k in range(28):
        ao = 4 + 496 * k + 4
        ipchan._texts(ipchan.BLOCK_A, a, ao + 4, rng)
        ipchan._texts(ipchan.BLOCK_B, a, ao + 224, rng)
    return a
