"""Sub-system tables V40 and V40Ex, their adapter, the device status V41 and
the records of 1102 to 1107."""

import struct

from . import fields as F


def entry(v40ex):
    a32, a34, a38, a40, a64 = (440, 442, 446, 152, 296) if v40ex else (152, 154, 158, 160, 304)
    fl = [('u8', 0, 0, 'get'), ('u8', 1, 1, 'get'), ('u8', 2, 2), ('raw', 3, 3, 5), ('v4t', 8, 8), ('u16', 32, a32),
          ('raw', 34, a34, 4), ('r16', 38, a38), ('v4t', 40, a40), ('v4t', 64, a64), ('raw', 88, 448, 32, 'get'),
          ('raw', 120, 480, 16), ('raw', 136, 496, 64), ('raw', 200, 560, 64), ('raw', 264, 624, 48, 'get')]
    if v40ex:
        fl += [('raw', 312, 672, 4), ('raw', 316, 676, 20), ('raw', 336, 696, 36, 'set')]
    return fl


FORMS = {
    'v40': (24972, 53772, 80, 312, 672),
    'v40ex': (44652, 87852, 120, 372, 732),
}


def fields(form):
    ws, as_, n, we, ae = FORMS[form]
    return F.repeat(entry(form == 'v40ex'), n, we, ae, 4, 4) + \
        [('r32', ws - 8, as_ - 8), ('r32', ws - 4, as_ - 4)]


def decode(form, wire):
    ws, as_, n, we, ae = FORMS[form]
    if struct.unpack_from('>I', wire, 0)[0] != ws:
        return 6, None
    a = bytearray(as_)
    struct.pack_into('<I', a, 0, as_)
    F.run(fields(form), bytearray(wire), a, True)
    if form == 'v40ex':
        for i in range(n):
            for k in range(4):
                o = 4 + ae * i + 672 + k
                a[o] = 255 if a[o] == 0 else a[o]
    return 0, bytes(a)


def encode(form, api):
    ws, as_, n, we, ae = FORMS[form]
    if struct.unpack_from('<I', api, 0)[0] != as_:
        return 17, None
    w = bytearray(ws)
    struct.pack_into('>I', w, 0, ws)
    F.run(fields(form), w, bytearray(api), False)
    return 0, bytes(w)


def adapt_up(v40, ex_before):
    ex = bytearray(ex_before)
    struct.pack_into('<I', ex, 0, 87852)
    for i in range(80):
        s, d = 4 + 672 * i, 4 + 732 * i
        src = v40[s:s + 672]
        ex[d:d + 672] = src
        ex[d + 3] = i if src[0] != 0 else 255
        ex[d + 440:d + 442] = src[152:154]
        ex[d + 152:d + 296] = src[160:304]
        ex[d + 296:d + 440] = src[304:448]
        ex[d + 672:d + 676] = b'\xff' * 4
    ex[87844:87852] = v40[53764:53772]
    return bytes(ex)


def adapt_down(ex, v40_before):
    v = bytearray(v40_before)
    struct.pack_into('<I', v, 0, 53772)
    for i in range(80):
        s, d = 4 + 672 * i, 4 + 732 * i
        v[s:s + 672] = ex[d:d + 672]
        v[s + 152:s + 154] = ex[d + 440:d + 442]
        v[s + 160:s + 304] = ex[d + 152:d + 296]
        v[s + 304:s + 448] = ex[d + 296:d + 440]
    v[53764:53772] = ex[87844:87852]
    return bytes(v)


def status_v41(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 3492:
        return 17, None
    a = bytearray(5316)
    struct.pack_into('<I', a, 0, 5316)
    for i in range(32):
        a[4 + 52 * i:4 + 52 * i + 28] = wire[4 + 28 * i:4 + 28 * (i + 1)]
    for i in range(24):
        w, d = 1668 + 36 * i, 1668 + 108 * i
        a[d:d + 20] = wire[w:w + 20]
        a[d + 40:d + 56] = wire[w + 20:w + 36]
    a[5124:5156] = wire[3300:3332]
    a[5156:5188] = wire[3332:3364]
    a[5188] = wire[3364]
    a[5189:5315] = wire[3365:3491]
    a[5315] = wire[3491]
    return 0, bytes(a)


CFG = {
    4217: (48, 48, [('u8', 4, 4), ('r16', 5, 5), ('u8', 7, 7), ('u32', 8, 8), ('u32', 12, 12), ('raw', 16, 16, 32)]),
}
