"""The heat-map (3407/3408) and people-counting rule (3405/3406) batches from
their table: count fixed items behind versioned heads (a get needs a total of
at least the item size; a set needs the API size and writes version 0), and
their 72-byte condition items."""

import struct

from flkrecords.vca import polygon_dec, polygon_enc, line_dec, line_enc


def _total(w):
    return struct.unpack_from('>H', w, 0)[0] + w[3] * 65535


def _int(src, so, dst, do, get, n=4):
    c = 'I' if n == 4 else 'H'
    v = struct.unpack_from(('>' if get else '<') + c, src, so)[0]
    struct.pack_into(('<' if get else '>') + c, dst, do, v)


def _heat(s, d, get):
    w, a = (s, d) if get else (d, s)
    d[4] = s[4]
    for b in range(8):
        (polygon_dec(w, 8 + 44 * b, a, 8 + 84 * b) if get else polygon_enc(a, 8 + 84 * b, w, 8 + 44 * b))
    pairs = ((380, 700), (384, 704), (388, 708)) + tuple((392 + 4 * k, 712 + 4 * k) for k in range(64))
    for wo, ao in pairs:
        _int(s, wo if get else ao, d, ao if get else wo, get)
    for wo, ao, n in ((360, 680, 5), (712, 1032, 224)):
        so, do = (wo, ao) if get else (ao, wo)
        d[do:do + n] = s[so:so + n]


def _pdc(s, d, get):
    w, a = (s, d) if get else (d, s)
    d[4] = s[4]
    polygon_dec(w, 28, a, 28) if get else polygon_enc(a, 28, w, 28)
    line_dec(w, 72, a, 112) if get else line_enc(a, 112, w, 72)
    for wo, ao in ((304, 352), (312, 360)):
        so, do = (wo, ao) if get else (ao, wo)
        _int(s, so, d, do, get, 2)
        d[do + 2:do + 8] = s[so + 2:so + 8]
    pairs = ((320, 368), (324, 372), (328, 376)) + tuple((332 + 4 * k, 380 + 4 * k) for k in range(64))
    for wo, ao in pairs:
        _int(s, wo if get else ao, d, ao if get else wo, get)
    for wo, ao, n in ((80, 128, 224), (652, 700, 6)):
        so, do = (wo, ao) if get else (ao, wo)
        d[do:do + n] = s[so:so + n]


# name: (wire item, API item, fields)
BATCHES = {'ConvertBatchHeatMapCfg': (1448, 1768, _heat), 'ConvertBatchPDCRuleCfgV42': (912, 960, _pdc)}


def batch(name, get, count, src, before):
    wn, an, fields = BATCHES[name]
    dst = bytearray(before)
    sn, dn = (wn, an) if get else (an, wn)
    if len(src) < count * sn:
        return (6 if get else 17), bytes(dst)
    if len(dst) < count * dn:
        return 17, bytes(dst)
    for i in range(count):
        s = bytearray(src[i * sn:(i + 1) * sn])
        d = bytearray(dn)
        if get:
            if _total(s) < wn:
                return 6, bytes(dst)
            struct.pack_into('<I', d, 0, an)
        else:
            if struct.unpack_from('<I', s, 0)[0] != an:
                return 17, bytes(dst)
            struct.pack_into('>H', d, 0, wn)
        fields(s, d, get)
        dst[i * dn:(i + 1) * dn] = d
    return 0, bytes(dst)


def cond72(count, api):
    out = bytearray(72 * count)
    for i in range(count):
        a = api[72 * i:72 * i + 72]
        if struct.unpack_from('<I', a, 0)[0] != 72:
            return -1, 17, bytes(out)
        struct.pack_into('>H', out, 72 * i, 72)
        struct.pack_into('>I', out, 72 * i + 4, struct.unpack_from('<I', a, 4)[0])
    return 0, None, bytes(out)
