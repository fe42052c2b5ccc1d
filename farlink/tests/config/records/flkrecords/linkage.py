"""The versioned-head camera records, the alarm linkage record and its units,
the auxiliary alarm result and the two alarm-host records of the base unit,
described from their layout tables. Wire integers are big-endian, API integers
little-endian; a decode returns the API image (or raises Refused with the
error), an encode the wire image. `before` is the target as it was: records that
are not zero-filled leave its other bytes as they were."""


class Refused(Exception):
    def __init__(self, error):
        Exception.__init__(self, error)
        self.error = error


def _be(b, o, n):
    return int.from_bytes(b[o:o + n], 'big')


def _le(b, o, n):
    return int.from_bytes(b[o:o + n], 'little')


def _put_be(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'big')


def _put_le(b, o, n, v):
    b[o:o + n] = (v % (1 << (8 * n))).to_bytes(n, 'little')


# One field: (kind, wire offset, api offset, n). kinds: raw (n bytes), int (n-byte
# integer swapped), mask (16 wire / 100 API bytes), flags (n flags from n/8 bytes).
def _dec(fields, w, wb, a, ab):
    for kind, wo, ao, n in fields:
        wo += wb
        ao += ab
        if kind == 'raw':
            a[ao:ao + n] = w[wo:wo + n]
        elif kind == 'int':
            _put_le(a, ao, n, _be(w, wo, n))
        elif kind == 'mask':
            _put_le(a, ao, 4, _be(w, wo, 4))
            for i in range(96):
                a[ao + 4 + i] = (w[wo + 4 + i // 8] >> (i % 8)) & 1
        elif kind == 'flags':
            for i in range(n):
                a[ao + i] = (w[wo + i // 8] >> (i % 8)) & 1


def _enc(fields, a, ab, w, wb):
    for kind, wo, ao, n in fields:
        wo += wb
        ao += ab
        if kind == 'raw':
            w[wo:wo + n] = a[ao:ao + n]
        elif kind == 'int':
            _put_be(w, wo, n, _le(a, ao, n))
        elif kind == 'mask':
            _put_be(w, wo, 4, _le(a, ao, 4))
            w[wo + 4:wo + 16] = bytes(12)
            for i in range(96):
                w[wo + 4 + i // 8] |= (a[ao + 4 + i] & 1) << (i % 8)
        elif kind == 'flags':
            w[wo:wo + n // 8] = bytes(n // 8)
            for i in range(n):
                w[wo + i // 8] |= (a[ao + i] & 1) << (i % 8)


# ---- versioned-head records: command -> (size, zero-filled, fields after the head) ----

VERSIONED = {
    3270: (136, True, [('raw', 4, 4, 6)]),
    3272: (132, True, [('raw', 4, 4, 3)]),
    3274: (132, True, [('raw', 4, 4, 1)]),
    3287: (128, True, [('raw', 4, 4, 1)]),
    3396: (132, False, [('int', 4, 4, 2), ('raw', 6, 6, 1)]),
    3398: (516, False, [('raw', 4, 4, 2)]),
    20200: (36, True, [('int', 4, 4, 4)]),
}


def versioned_decode(cmd, w, before):
    size, zero, fields = VERSIONED[cmd]
    if len(w) < size:
        raise Refused(6)
    total = _be(w, 0, 2) + w[3] * 0xFFFF
    if total < size:
        raise Refused(6)
    a = bytearray(size) if zero else bytearray(before)
    _put_le(a, 0, 4, _be(w, 0, 2))   # the 16-bit length alone
    _dec(fields, w, 0, a, 0)
    return a


def versioned_encode(cmd, a, before):
    size, zero, fields = VERSIONED[cmd]
    if _le(a, 0, 4) != size:
        raise Refused(17)
    w = bytearray(size) if zero else bytearray(before)
    _put_be(w, 0, 2, size)
    w[2] = 0
    w[3] = 0
    _enc(fields, a, 0, w, 0)
    return w


# ---- linkage units (offsets within the unit) ----

UNIT = [('raw', 0, 0, 32), ('raw', 32, 32, 1), ('raw', 33, 33, 1), ('mask', 36, 36, 0), ('flags', 56, 136, 64)]
UNIT_LITE = [f for f in UNIT if f[1] != 33]
UNIT_EX = UNIT_LITE + [('raw', 72, 200, 224)]
UNIT_SHORT = [('raw', 0, 0, 1), ('mask', 4, 4, 0), ('flags', 24, 104, 64)]

# API bytes that hold one flag each, so that a random API image is one a caller
# could hand in (flags 0 or 1).
def _flag_spans(fields):
    out = []
    for kind, _, ao, n in fields:
        if kind == 'mask':
            out.append((ao + 4, 96))
        elif kind == 'flags':
            out.append((ao, n))
    return out


# ---- alarm linkage record 12292 ----

LINK_SIZE = 15332
ENTRY = 1908


def _entry_units(kind):
    """(fields, wire offset, api offset) of the units of a body of this kind."""
    if kind == 1:
        return [(UNIT_EX, 0, 0)]
    if kind == 2:
        return [(UNIT, 104 * i, 232 * i) for i in range(8)]
    if kind == 3:
        return [(UNIT_SHORT, 0, 0)]
    return []


def link_decode(w):
    if len(w) < LINK_SIZE or _be(w, 0, 4) != LINK_SIZE:
        raise Refused(6)
    a = bytearray(LINK_SIZE)
    _put_le(a, 0, 4, LINK_SIZE)
    for e in range(8):
        base = 4 + ENTRY * e
        a[base] = w[base]
        for fields, wo, ao in _entry_units(w[base]):
            _dec(fields, w, base + 4 + wo, a, base + 4 + ao)
    return a


def link_encode(a):
    if _le(a, 0, 4) != LINK_SIZE:
        raise Refused(17)
    w = bytearray(LINK_SIZE)
    _put_be(w, 0, 4, LINK_SIZE)
    for e in range(8):
        base = 4 + ENTRY * e
        w[base] = a[base]
        for fields, wo, ao in _entry_units(a[base]):
            _enc(fields, a, base + 4 + ao, w, base + 4 + wo)
    return w


def link_flag_spans(a):
    """The flag bytes of the API image as its kind bytes lay it out."""
    out = []
    for e in range(8):
        base = 4 + ENTRY * e
        for fields, _, ao in _entry_units(a[base]):
            out += [(base + 4 + ao + o, n) for o, n in _flag_spans(fields)]
    return out


# ---- the auxiliary alarm result ----

AUX_SIZE = 340
AUX_UNITS = {1: UNIT_LITE, 2: UNIT, 3: UNIT_SHORT}


def aux_decode(w):
    if len(w) < AUX_SIZE or _be(w, 0, 4) != AUX_SIZE:
        raise Refused(6)
    a = bytearray(AUX_SIZE)
    _put_le(a, 0, 4, AUX_SIZE)
    _put_le(a, 4, 4, _be(w, 4, 4))
    a[8] = w[8]
    if w[8] not in AUX_UNITS:
        raise Refused(6)
    _dec(AUX_UNITS[w[8]], w, 12, a, 12)
    a[276:308] = w[276:308]
    return a


def aux_encode(a):
    if _le(a, 0, 4) != AUX_SIZE:
        raise Refused(17)
    w = bytearray(AUX_SIZE)
    _put_be(w, 0, 4, AUX_SIZE)
    _put_be(w, 4, 4, _le(a, 4, 4))
    w[8] = a[8]
    if a[8] not in AUX_UNITS:
        raise Refused(6)
    _enc(AUX_UNITS[a[8]], a, 12, w, 12)
    return w


def aux_flag_spans(kind):
    return [(12 + o, n) for o, n in _flag_spans(AUX_UNITS[kind])]


# ---- alarm-host records 16393 and 16416 (the API size is not checked) ----

HOST = {
    16393: (1424, [('raw', 4, 4, 1), ('int', 12, 12, 4)] +
            [f for e in range(32) for f in
             [('int', 16 + 44 * e + 4 * k, 16 + 44 * e + 4 * k, 4) for k in range(4)] +
             [('raw', 16 + 44 * e + o, 16 + 44 * e + o, 3) for o in (16, 24)]]),
    16416: (72, [('raw', 4, 4, 32), ('raw', 36, 36, 2), ('int', 38, 38, 2), ('raw', 40, 40, 1)]),
}


def host_decode(cid, w):
    size, fields = HOST[cid]
    if len(w) < size or _be(w, 0, 4) != size:
        raise Refused(6)
    a = bytearray(size)
    _put_le(a, 0, 4, size)
    _dec(fields, w, 0, a, 0)
    return a


def host_encode(cid, a):
    size, fields = HOST[cid]
    w = bytearray(size)
    _put_be(w, 0, 4, size)
    _enc(fields, a, 0, w, 0)
    return w
