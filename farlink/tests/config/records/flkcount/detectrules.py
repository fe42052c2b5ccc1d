"""The region-of-interest, corridor-mode and 3366 detection records, from their
layout tables. Wire entries carry the 16-bit length head (length, version 0);
API entries a u32 size. A count of 0 is one entry.

get(kind, count, wire, before) / set_(kind, count, api, before) ->
(result, error or None, destination)."""

import struct

from flkrecords.fields import milli_to_float, float_to_net_short

SIZES = {'roi': (560, 568), 'corridor': (132, 132), 'r3366': (952, 920)}

R3366_WORDS = [292, 296, 300] + [304 + 4 * k for k in range(64)] + [624, 628] + [632 + 4 * k for k in range(64)]


def _n(count):
    return 1 if count == 0 else count


def _roi(src, so, dst, do, get):
    w, a = (src, dst) if get else (dst, src)
    wo, ao = (so, do) if get else (do, so)
    if get:
        struct.pack_into('<I', a, ao + 4, struct.unpack_from('>I', w, wo + 4)[0])
    else:
        struct.pack_into('>I', w, wo + 4, struct.unpack_from('<I', a, ao + 4)[0])
    mode = src[so + 8]
    dst[do + 8] = mode
    if mode == 0:
        for b in (12, 13):
            dst[do + b] = src[so + b]
        dst[do + 16:do + 48] = src[so + 16:so + 48]
        for k in range(4):
            if get:
                struct.pack_into('<f', a, ao + 48 + 4 * k, milli_to_float(struct.unpack_from('>H', w, wo + 48 + 2 * k)[0]))
            else:
                struct.pack_into('>H', w, wo + 48 + 2 * k, float_to_net_short(struct.unpack_from('<f', a, ao + 48 + 4 * k)[0]))
    elif mode == 1:
        for b in (12, 13, 14):
            dst[do + b] = src[so + b]


def _corridor(src, so, dst, do, get):
    dst[do + 4] = src[so + 4]


def _r3366(src, so, dst, do, get):
    dst[do + 4] = src[so + 4]
    # the size parameter: a 16-bit value and four bytes
    struct.pack_into('<H' if get else '>H', dst, do + 8, struct.unpack_from('>H' if get else '<H', src, so + 8)[0])
    dst[do + 10:do + 14] = src[so + 10:so + 14]
    dst[do + 68:do + 292] = src[so + 68:so + 292]
    for x in R3366_WORDS:
        struct.pack_into('<I' if get else '>I', dst, do + x, struct.unpack_from('>I' if get else '<I', src, so + x)[0])
    dst[do + 888] = src[so + 888]
    dst[do + 889] = src[so + 889]


BODY = {'roi': _roi, 'corridor': _corridor, 'r3366': _r3366}
CLEAR_API = {'roi': False, 'corridor': True, 'r3366': True}
CLEAR_WIRE = {'roi': False, 'corridor': True, 'r3366': True}


def get(kind, count, wire, before):
    ws, as_ = SIZES[kind]
    a = bytearray(before)
    n = 1 if kind == 'corridor' else _n(count)
    for i in range(n):
        wo, ao = ws * i, as_ * i
        length, version = struct.unpack_from('>H', wire, wo)[0], wire[wo + 2]
        if kind == 'r3366' and version != 0:
            return -1, 6, bytes(a)
        if length != ws and not (kind == 'corridor' and version != 0):
            return -1, 6, bytes(a)
        if CLEAR_API[kind]:
            a[ao:ao + as_] = bytes(as_)
        struct.pack_into('<I', a, ao, as_)
        BODY[kind](wire, wo, a, ao, True)
    return 0, None, bytes(a)


def set_(kind, count, api, before):
    ws, as_ = SIZES[kind]
    w = bytearray(before)
    n = 1 if kind == 'corridor' else _n(count)
    for i in range(n):
        wo, ao = ws * i, as_ * i
        if struct.unpack_from('<I', api, ao)[0] != as_:
            return -1, 17, bytes(w)
        if CLEAR_WIRE[kind]:
            w[wo:wo + ws] = bytes(ws)
        struct.pack_into('>HBB', w, wo, ws, 0, 0)
        BODY[kind](api, ao, w, wo, False)
    return 0, None, bytes(w)


# ---- 3360 and 3362: one wire layout (1376), eight rules of 52 wire bytes;
# 3360's are line rules (60 API bytes), 3362's region rules (92) ----

from flkrecords import vca  # noqa: E402

SIZES['line'] = (1376, 1440)
SIZES['r3362'] = (1376, 1696)
RULE = {'line': (60, 'line_rule'), 'r3362': (92, 'region')}
# (wire offset, words, raw bytes)
RUNS = [(424, 0, 224), (648, 3, 0), (660, 64, 0), (980, 2, 0), (988, 64, 0), (1244, 0, 32)]


def _lines(kind):
    api_rule, member = RULE[kind]
    shift = 8 * api_rule - 8 * 52

    def body(src, so, dst, do, get):
        dst[do + 4] = src[so + 4]
        dst[do + 5] = src[so + 5]
        w, wo, a, ao = (src, so, dst, do) if get else (dst, do, src, so)
        for k in range(8):
            if get:
                vca.union_dec(member, w, wo + 8 + 52 * k, a, ao + 8 + api_rule * k)
            else:
                vca.union_enc(member, a, ao + 8 + api_rule * k, w, wo + 8 + 52 * k)
        for at, words, raw in RUNS:
            x, y = (so + at, do + at + shift) if get else (so + at + shift, do + at)
            if words == 0:
                dst[y:y + raw] = src[x:x + raw]
            for k in range(words):
                v = struct.unpack_from('>I' if get else '<I', src, x + 4 * k)[0]
                struct.pack_into('<I' if get else '>I', dst, y + 4 * k, v)
    return body


BODY['line'] = _lines('line')
BODY['r3362'] = _lines('r3362')
CLEAR_API['line'] = CLEAR_API['r3362'] = False
CLEAR_WIRE['line'] = CLEAR_WIRE['r3362'] = True


def random_api(rng, kind, n):
    """n API entries with their size words and coordinates a caller could send."""
    size = SIZES[kind][1]
    api_rule = RULE[kind][0]
    a = bytearray(rng.getrandbits(8) for _ in range(size * n))
    for i in range(n):
        struct.pack_into('<I', a, size * i, size)
        for k in range(8):
            base = size * i + 8 + api_rule * k
            floats = [0, 4, 8, 12] if kind == 'line' else [4 + 4 * j for j in range(20)]
            for f in floats:
                struct.pack_into('<f', a, base + f, vca.random_float(rng))
    return bytes(a)
