"""Serial-port, transparent-channel and server-address records, and the
conditions of 3117, 3121, 5099 and 2058/2059, from their tables.

Wire words are big-endian, API words little-endian. A get reads the wire
record into the API record, a set the other way. Each converter returns
(result, error, image): error None leaves the thread's last error alone."""

import re
import struct

from flkrecords.fields import be16, be32, le16, le32, put_be16, put_be32, put_le16, put_le32, f32, F32_MILLI, \
    float_to_net_short
from flkbase.addr import text_field, cstr, ipv6_to_text, ipv6_from_text


# ---- field moves ----

def _u8(src, so, dst, do):
    dst[do] = src[so]


def _raw(src, so, dst, do, n):
    dst[do:do + n] = src[so:so + n]


def _w16(src, so, dst, do, get):
    v = struct.unpack_from('>H' if get else '<H', src, so)[0]
    struct.pack_into('<H' if get else '>H', dst, do, v)


def _w32(src, so, dst, do, get):
    v = struct.unpack_from('>I' if get else '<I', src, so)[0]
    struct.pack_into('<I' if get else '>I', dst, do, v)


def _ip_pair(w, wo, a, ao, get, host):
    """20 wire bytes (IPv4 word, IPv6 address) <-> 144 API bytes (two texts)."""
    if get:
        b = w[wo:wo + 4]
        if host:
            b = bytes(reversed(b))
        a[ao:ao + 16] = text_field('%d.%d.%d.%d' % tuple(b), 16)
        a[ao + 16:ao + 144] = ipv6_to_text(w[wo + 4:wo + 20])
    else:
        v = _dotted(a[ao:ao + 16])
        b = bytes(v) if v is not None else bytes(4)
        w[wo:wo + 4] = bytes(reversed(b)) if host else b
        w[wo + 4:wo + 20] = ipv6_from_text(a[ao + 16:ao + 144])


_NUM = re.compile(r'\s*([+-]?)(\d+)')


def _dotted(t16):
    """Four decimal numbers separated by points, as a C scanner reads them
    (white space before a number, a sign, trailing bytes ignored); None when a
    number is missing or outside 0..255."""
    s = cstr(t16)
    vals = []
    at = 0
    for i in range(4):
        m = _NUM.match(s, at)
        if m is None:
            return None
        v = int(m.group(2))
        vals.append(-v if m.group(1) == '-' else v)
        at = m.end()
        if i < 3:
            if at >= len(s) or s[at] != '.':
                return None
            at += 1
    if any(v < 0 or v > 255 for v in vals):
        return None
    return vals


def _inline_addr(w, a, kind, get):
    """The 64 wire bytes at 8 <-> the API block at 8 by the address type."""
    if kind != 0:
        if get:
            a[8:72] = w[8:72]
        else:
            w[8:72] = a[8:72]
        return
    if get:
        a[8:24] = text_field('%d.%d.%d.%d' % tuple(w[8:12]), 16)
        a[24:152] = ipv6_to_text(w[12:28])
    else:
        v = _dotted(a[8:24])
        w[8:12] = bytes(v) if v is not None else bytes(4)
        w[12:28] = ipv6_from_text(a[24:152])


# ---- the 12-byte ITS block (wire 12, API 16) ----

def its_param_block(w, wo, a, ao, get):
    s, so, d, do = (w, wo, a, ao) if get else (a, ao, w, wo)
    _u8(s, so, d, do)
    _u8(s, so + 1, d, do + 1)
    _w16(s, so + 2, d, do + 2, get)
    _w16(s, so + 4, d, do + 4, get)
    if get:
        struct.pack_into('<f', a, ao + 8, f32(be16(w, wo + 6) * F32_MILLI))
        _w32(w, wo + 8, a, ao + 12, True)
    else:
        put_be16(w, wo + 6, float_to_net_short(struct.unpack_from('<f', a, ao + 8)[0]))
        _w32(a, ao + 12, w, wo + 8, False)


# ---- single records ----

def _check(get, wire, api, wn, an, whead, ahead):
    """Size checks; whead/ahead '32' or '16'. Returns an error or None."""
    if get:
        ok = (be32(wire, 0) if whead == '32' else be16(wire, 0)) == wn
        return None if ok else 6
    ok = (le32(api, 0) if ahead == '32' else le16(api, 0)) == an
    return None if ok else 17


def _heads(get, wire, api, wn, an, whead, ahead, version=None):
    if get:
        if ahead == '32':
            put_le32(api, 0, an)
        else:
            put_le16(api, 0, an)
            api[2] = wire[2]
    else:
        if whead == '32':
            put_be32(wire, 0, wn)
        else:
            put_be16(wire, 0, wn)
            wire[2] = api[2] if version is None else version


def rs485_work_mode(get, wire, api):
    err = _check(get, wire, api, 36, 36, '32', '32')
    if err:
        return err
    if get:
        api[:36] = bytes(36)
    else:
        wire[:36] = bytes(36)
    _heads(get, wire, api, 36, 36, '32', '32')
    if get:
        api[4:36] = wire[4:36]
    else:
        wire[4:36] = api[4:36]
    return 0


def trans_chan(get, wire, api):
    err = _check(get, wire, api, 520, 1000, '32', '32')
    if err:
        return err
    if get:
        api[:1000] = bytes(1000)
    else:
        wire[:520] = bytes(520)
    _heads(get, wire, api, 520, 1000, '32', '32')
    s, d = (wire, api) if get else (api, wire)
    d[4:8] = s[4:8]
    mode = wire[4] if get else api[4]
    if mode == 1:
        for i in range(4):
            wo, ao = 8 + 48 * i, 8 + 168 * i
            _raw(s, wo if get else ao, d, ao if get else wo, 4)
            _ip_pair(wire, wo + 4, api, ao + 4, get, False)
            so, do = (wo + 28, ao + 148) if get else (ao + 148, wo + 28)
            _w16(s, so, d, do, get)
            so, do = (wo + 30, ao + 150) if get else (ao + 150, wo + 30)
            _raw(s, so, d, do, 18)
        _raw(s, 200 if get else 680, d, 680 if get else 200, 320)
    elif mode == 2:
        _w16(s, 8, d, 8, get)
        _u8(s, 10, d, 10)
        for i in range(4):
            wo, ao = 12 + 44 * i, 12 + 164 * i
            _raw(s, wo if get else ao, d, ao if get else wo, 4)
            _ip_pair(wire, wo + 4, api, ao + 4, get, False)
            _raw(s, (wo + 28) if get else (ao + 148), d, (ao + 148) if get else (wo + 28), 16)
        _raw(s, 188 if get else 668, d, 668 if get else 188, 332)
    return 0


def cfg6150(get, wire, api):
    err = _check(get, wire, api, 208, 328, '16', '16')
    if err:
        return err
    if get:
        api[:328] = bytes(328)
    else:
        wire[:208] = bytes(208)
    _heads(get, wire, api, 208, 328, '16', '16')
    s, d = (wire, api) if get else (api, wire)

    def pair(wo, ao):
        return (wo, ao) if get else (ao, wo)

    _w32(s, 4, d, 4, get)
    _w16(s, 8, d, 8, get)
    _ip_pair(wire, 12, api, 12, get, False)
    so, do = pair(36, 156)
    _w32(s, so, d, do, get)
    for wo, ao in ((40, 160), (41, 161)):
        so, do = pair(wo, ao)
        _u8(s, so, d, do)
    if get:
        api[163] = wire[43]
    so, do = pair(44, 164)
    _w32(s, so, d, do, get)
    so, do = pair(48, 168)
    _raw(s, so, d, do, 32)
    so, do = pair(80, 200)
    _u8(s, so, d, do)
    return 0


def cfg2070(get, wire, api):
    err = _check(get, wire, api, 196, 440, '16', '32')
    if err:
        return err
    if get:
        api[:440] = bytes(440)
    else:
        wire[:196] = bytes(196)
    _heads(get, wire, api, 196, 440, '16', '32', version=0)
    s, d = (wire, api) if get else (api, wire)

    def pair(wo, ao):
        return (wo, ao) if get else (ao, wo)

    _ip_pair(wire, 4, api, 4, get, True)
    so, do = pair(32, 148)
    _w16(s, so, d, do, get)
    for wo, ao in ((34, 150), (35, 151)):
        so, do = pair(wo, ao)
        _u8(s, so, d, do)
    so, do = pair(36, 152)
    _raw(s, so, d, do, 32)
    so, do = pair(68, 184)
    text = bytes(s[so:so + 16]).split(b'\0', 1)[0]
    d[do:do + 16] = text + bytes(16 - len(text))
    so, do = pair(84, 200)
    _raw(s, so, d, do, 32)
    return 0


# ---- batch entries ----

def entry3117(get, w, a):
    if get:
        if be16(w, 0) != 148:
            return 6
        put_le32(a, 0, 148)
    else:
        if le32(a, 0) != 148:
            return 17
        put_be16(w, 0, 148)
    s, d = (w, a) if get else (a, w)
    _u8(s, 4, d, 4)
    if s[4] == 1:
        its_param_block(w, 8, a, 8, get)
        _u8(s, 32, d, 32)
    return 0


def entry5099(w, a):
    if be16(w, 0) != 68 and w[2] == 0:
        return 6
    put_le32(a, 0, 68)
    a[4] = w[4]
    return 0


def _common_addr_fields(s, d, get):
    _u8(s, 4, d, 4)
    _u8(s, 5, d, 5)
    _w16(s, 6, d, 6, get)


def entry6162(get, w, a):
    if get:
        if be16(w, 0) != 508:
            return 6
        put_le16(a, 0, 588)
        a[2] = w[2]
    else:
        if le16(a, 0) != 588:
            return 17
        put_be16(w, 0, 508)
        w[2] = a[2]
    s, d = (w, a) if get else (a, w)

    def mv(wo, ao, n):
        _raw(s, wo if get else ao, d, ao if get else wo, n)

    _common_addr_fields(s, d, get)
    kind = w[253] if get else a[333]
    if get:
        a[333] = w[253]
    else:
        w[253] = a[333]
    _inline_addr(w, a, kind, get)
    mv(72, 152, 32)
    mv(104, 184, 16)
    mv(120, 200, 64)
    mv(184, 264, 64)
    mv(248, 328, 5)
    mv(254, 334, 1)
    mv(256, 336, 48)
    return 0


def entry3121(get, w, a):
    if get:
        if be16(w, 0) != 1204 and w[2] == 0:
            return 6
        put_le32(a, 0, 1284)
    else:
        if le32(a, 0) != 1284:
            return 17
        put_be16(w, 0, 1204)
        w[2] = 0
    s, d = (w, a) if get else (a, w)

    def mv(wo, ao, n):
        _raw(s, wo if get else ao, d, ao if get else wo, n)

    _common_addr_fields(s, d, get)
    _inline_addr(w, a, s[5], get)
    mv(72, 152, 32)
    mv(104, 184, 16)
    mv(121, 201, 3)
    mv(124, 204, 16)
    mv(140, 220, 4)
    mv(144, 224, 160)
    return 0


# name: (wire entry, API entry, entry fn(get, w, a), get only)
BATCHES = {
    'ConvertCfg3117': (148, 148, entry3117, False),
    'ConvertCfg3121': (1204, 1284, entry3121, False),
    'ConvertCfg5099': (68, 68, lambda get, w, a: entry5099(w, a), True),
    'ConvertCfg6162': (508, 588, entry6162, False),
}

SINGLES = {
    'ConvertRS485WorkMode': (36, 36, rs485_work_mode),
    'ConvertTransParentChanCfg': (520, 1000, trans_chan),
    'ConvertCfg6150': (208, 328, cfg6150),
    'ConvertCfg2070': (196, 440, cfg2070),
}


def single(name, get, src, before):
    """get: src is the wire record, before the API image; set: the other way round."""
    wn, an, fn = SINGLES[name]
    dst = bytearray(before)
    need = (wn, an) if get else (an, wn)
    if len(src) < need[0] or len(dst) < need[1]:
        return 6 if get and len(src) < wn else 17, bytes(dst)
    w, a = (bytearray(src), dst) if get else (dst, bytearray(src))
    err = fn(get, w, a)
    return err, bytes(dst)


def batch(name, get, count, src, before):
    wn, an, fn, get_only = BATCHES[name]
    dst = bytearray(before)
    if get_only and not get:
        return -1, bytes(dst)
    sn, dn = (wn, an) if get else (an, wn)
    if len(src) < count * sn:
        return 6 if get else 17, bytes(dst)
    if len(dst) < count * dn:
        return 17, bytes(dst)
    dst[:count * dn] = bytes(count * dn)
    src = bytearray(src)
    for i in range(count):
        # Each entry starts from its cleared bytes and checks its head before writing.
        if get:
            w, a = src[i * wn:(i + 1) * wn], bytearray(an)
            err = fn(True, w, a)
            dst[i * an:(i + 1) * an] = a
        else:
            w, a = bytearray(wn), src[i * an:(i + 1) * an]
            err = fn(False, w, a)
            dst[i * wn:(i + 1) * wn] = w
        if err:
            return err, bytes(dst)
    return 0, bytes(dst)


# ---- conditions (caller to device), each fn(count, api) -> (result, error, wire) ----

def rs485_access_cond(count, api):
    out = bytearray(28 * count)
    for i in range(count):
        a, o = api[28 * i:28 * i + 28], 28 * i
        put_be16(out, o, 28)
        for k in (4, 8):
            put_be32(out, o + k, le32(a, k))
        out[o + 12] = a[12]
    return 0, None, bytes(out)


def cond3121(count, api):
    out = bytearray(12 * count)
    for i in range(count):
        put_be32(out, 12 * i, le32(api, 12 * i))
        out[12 * i + 4] = api[12 * i + 4]
    return 0, None, bytes(out)


def cond5099(count, api):
    out = bytearray(72 * count)
    for i in range(count):
        put_be32(out, 72 * i + 4, le32(api, 72 * i + 4))
        out[72 * i + 8] = api[72 * i + 8]
    return 0, None, bytes(out)


def input_info_cond(count, api):
    out = bytearray(80 * count)
    for i in range(count):
        a, o = api[80 * i:80 * i + 80], 80 * i
        if le32(a, 0) != 80:
            return -1, 6, bytes(out)
        put_be16(out, o, 80)
        out[o + 2] = 1
        out[o + 4] = a[4]
        for k in (8, 12, 16):
            put_be32(out, o + k, le32(a, k))
    return 0, None, bytes(out)
