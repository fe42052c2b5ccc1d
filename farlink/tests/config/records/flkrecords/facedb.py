"""Face database, data base and black-list records without picture pointers,
described from their layout table. Blocks: face picture info (88 bytes, same on
both sides), face model (16 wire / 24 API), black-list info (156 bytes)."""

from . import vca


def _u32(w, x, a, y, dec):
    if dec:
        vca._put_le(a, y, 4, vca._be(w, x, 4))
    else:
        vca._put_be(w, x, 4, vca._le(a, y, 4))


def _copy(w, x, a, y, n, dec):
    if dec:
        a[y:y + n] = w[x:x + n]
    else:
        w[x:x + n] = a[y:y + n]


def pic_info(w, x, a, y, dec):
    _copy(w, x, a, y, 2, dec)            # two bytes
    _copy(w, x + 2, a, y + 2, 10, dec)   # 2-11 copied
    _copy(w, x + 12, a, y + 12, 32, dec)
    for k in range(4):
        if dec:
            vca._put_le(a, y + 44 + 2 * k, 2, vca._be(w, x + 44 + 2 * k, 2))
        else:
            vca._put_be(w, x + 44 + 2 * k, 2, vca._le(a, y + 44 + 2 * k, 2))
    _copy(w, x + 56, a, y + 56, 32, dec)


def face_model(w, x, a, y, dec):
    _u32(w, x, a, y, dec)
    _u32(w, x + 4, a, y + 4, dec)
    for k in range(4):
        if dec:
            vca._putf(a, y + 8 + 4 * k, vca.milli_to_float(vca._be(w, x + 8 + 2 * k, 2)))
        else:
            vca._put_be(w, x + 8 + 2 * k, 2, vca.float_to_net_short(vca._getf(a, y + 8 + 4 * k)))


def black_list_info(w, x, a, y, dec):
    _u32(w, x + 4, a, y + 4, dec)
    _u32(w, x + 8, a, y + 8, dec)
    _copy(w, x + 12, a, y + 12, 2, dec)
    pic_info(w, x + 16, a, y + 16, dec)
    _copy(w, x + 124, a, y + 124, 32, dec)


def _detect(w, a, dec):
    _copy(w, 4, a, 4, 2, dec)
    (vca.size_filter_dec(w, 28, a, 28) if dec else vca.size_filter_enc(a, 28, w, 28))
    (vca.polygon_dec(w, 48, a, 64) if dec else vca.polygon_enc(a, 64, w, 48))
    for k in range(3):
        _u32(w, 92 + 4 * k, a, 148 + 4 * k, dec)


def _fast_black(w, a, dec):
    black_list_info(w, 4, a, 4, dec)
    _u32(w, 180, a, 180, dec)


def _face_db(w, a, dec):
    _u32(w, 4, a, 4, dec)
    pic_info(w, 8, a, 8, dec)
    face_model(w, 116, a, 116, dec)
    _copy(w, 184, a, 192, 64, dec)
    _copy(w, 152, a, 160, 32, dec)


def _fast_face_db(w, a, dec):
    pic_info(w, 4, a, 4, dec)
    _copy(w, 112, a, 112, 32, dec)
    _copy(w, 144, a, 144, 64, dec)
    _u32(w, 208, a, 208, dec)


def _del_db(w, a, dec):
    _u32(w, 4, a, 4, dec)
    _u32(w, 8, a, 8, dec)


def _db_param(w, a, dec):
    _u32(w, 4, a, 4, dec)
    _u32(w, 8, a, 8, dec)
    _copy(w, 12, a, 12, 32, dec)
    _copy(w, 44, a, 44, 64, dec)


# name: (wire size, API size, parts, float slots of the API record)
RECORDS = {
    'detect': (144, 204, _detect, [28 + 4 + 4 * k for k in range(8)] + [64 + 4 + 4 * k for k in range(20)]),
    'fastblack': (312, 312, _fast_black, []),
    'facedb': (280, 288, _face_db, [116 + 8 + 4 * k for k in range(4)]),
    'fastfacedb': (292, 296, _fast_face_db, []),
    'deldb': (76, 76, _del_db, []),
    'dbparam': (128, 128, _db_param, []),
}


def decode(name, w):
    wn, an, fn, _ = RECORDS[name]
    if len(w) < wn or vca._be(w, 0, 4) != wn:
        raise vca.BadLength(name)
    a = bytearray(an)
    vca._put_le(a, 0, 4, an)
    fn(w, a, True)
    return a


def encode(name, a):
    wn, an, fn, _ = RECORDS[name]
    if vca._le(a, 0, 4) != an:
        raise vca.Refused('size word')
    w = bytearray(wn)
    vca._put_be(w, 0, 4, wn)
    fn(w, bytearray(a), False)
    return w


def random_wire(rng, name):
    wn = RECORDS[name][0]
    w = bytearray(rng.getrandbits(8) for _ in range(wn))
    vca._put_be(w, 0, 4, wn)
    return w


def random_api(rng, name):
    wn, an, fn, slots = RECORDS[name]
    a = bytearray(rng.getrandbits(8) for _ in range(an))
    vca._put_le(a, 0, 4, an)
    vca._fill_floats(rng, a, slots)
    return a


def search_cond_encode(a):
    w = bytearray(52)
    for k in range(13):
        _u32(w, 4 * k, a, 4 * k, False)
    return w


def search_result_decode(w):
    """Nine words, then the picture: the bytes that arrived, at most 6144."""
    a = bytearray(52 + 6144)
    for k in range(9):
        _u32(w, 4 * k, a, 4 * k, True)
    n = min(vca._be(w, 4, 4), 6144, len(w) - 52)
    a[52:52 + n] = w[52:52 + n]
    return a


# ---- requests (API to wire only) ----

def record_key(a, y, w, x):
    """The 98-byte face record key."""
    _copy(w, x, a, y, 22, False)     # two bytes, then 2-21 copied
    _copy(w, x + 22, a, y + 22, 32, False)
    for k in range(4):
        vca._put_be(w, x + 54 + 2 * k, 2, vca._le(a, y + 54 + 2 * k, 2))
    _copy(w, x + 66, a, y + 66, 32, False)


def snap_key(a, y, w, x):
    for k in range(13):
        _u32(w, x + 4 * k, a, y + 4 * k, False)
    _copy(w, x + 52, a, y + 52, 24, False)
    _copy(w, x + 76, a, y + 76, 32, False)
    _copy(w, x + 108, a, y + 108, 32, False)


def del_request(a, key_size, key_fn):
    w = bytearray(4 + key_size)
    kind = vca._le(a, 0, 4)
    vca._put_be(w, 0, 4, kind)
    if kind == 0:
        _u32(w, 4, a, 4, False)
    elif kind == 1:
        key_fn(a, 4, w, 4)
    return w


def black_list_cond(a):
    w = bytearray(100)
    _u32(w, 0, a, 0, False)
    _u32(w, 4, a, 4, False)
    _copy(w, 8, a, 8, 2, False)
    pic_info(w, 12, a, 12, False)
    return w


def match_pic_cond(a, size, head):
    w = bytearray(size)
    if head:
        vca._put_be(w, 0, 4, size)
    for k in range(3):
        _u32(w, 4 + 4 * k, a, 4 + 4 * k, False)
    return w


def face_match_cond(a):
    """The advanced snapshot search condition: 124 caller bytes into 120."""
    w = bytearray(120)
    for k in range(13):
        _u32(w, 4 * k, a, 4 * k, False)
    w[52] = a[52]
    _u32(w, 76, a, 76, False)
    kind = vca._le(a, 76, 4)
    if kind == 0:
        face_model(w, 80, a, 80, False)
    elif kind == 1:
        _u32(w, 80, a, 80, False)
    return w
