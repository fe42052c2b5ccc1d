"""The small records of the PTZ group and the size filter record, as the tables
give them: 8212 (96, head written or size word set with no check; a byte at 4;
ten 8-byte entries {u8 0, u16 2} from 8), 8214 (24, reading checks the head 24;
u16 4, u16 6, bytes 8-14 copied), 8216 (the size filter block alone, 20 / 36,
no head) and 8217 (44, u16 at 0 only, nothing else touched)."""

from flkrecords.vca import (BadLength, _be, _le, _put_be, _put_le, size_filter_dec, size_filter_enc,
                            _fill_floats)

SIZES = {8212: (96, 96), 8214: (24, 24), 8216: (20, 36), 8217: (44, 44)}


def dec(cid, w, a):
    """Wire -> API into the caller's record a (its bytes as given)."""
    wn, an = SIZES[cid]
    if len(w) < wn:
        raise BadLength(cid)
    if cid == 8217:
        _put_le(a, 0, 2, _be(w, 0, 2))
        return a
    a[:an] = bytes(an)
    if cid == 8216:
        size_filter_dec(w, 0, a, 0)
        return a
    if cid == 8214 and _be(w, 0, 4) != 24:
        raise BadLength(cid)
    _put_le(a, 0, 4, an)
    if cid == 8212:
        a[4] = w[4]
        for k in range(10):
            a[8 + 8 * k] = w[8 + 8 * k]
            _put_le(a, 10 + 8 * k, 2, _be(w, 10 + 8 * k, 2))
    else:
        _put_le(a, 4, 2, _be(w, 4, 2))
        _put_le(a, 6, 2, _be(w, 6, 2))
        a[8:15] = w[8:15]
    return a


def enc(cid, a, w):
    """API -> wire into the wire record w (its bytes as given)."""
    wn, an = SIZES[cid]
    if cid == 8217:
        _put_be(w, 0, 2, _le(a, 0, 2))
        return w
    w[:wn] = bytes(wn)
    if cid == 8216:
        size_filter_enc(a, 0, w, 0)
        return w
    _put_be(w, 0, 4, wn)
    if cid == 8212:
        w[4] = a[4]
        for k in range(10):
            w[8 + 8 * k] = a[8 + 8 * k]
            _put_be(w, 10 + 8 * k, 2, _le(a, 10 + 8 * k, 2))
    else:
        _put_be(w, 4, 2, _le(a, 4, 2))
        _put_be(w, 6, 2, _le(a, 6, 2))
        w[8:15] = a[8:15]
    return w


def random_api(rng, cid):
    a = bytearray(rng.getrandbits(8) for _ in range(SIZES[cid][1]))
    if cid == 8216:
        _fill_floats(rng, a, [4 + 4 * k for k in range(8)])
    return a
