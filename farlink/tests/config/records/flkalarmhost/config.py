"""The alarm-host records of the configuration dispatch, by configuration id.

A field is (kind, wire offset, API offset[, n | arms]); kinds beyond those of
direct.py:
  bits32     a network-order word whose bit j <-> API byte j (32 flags)
  u16to32    u16 network <-> u32 host (zero-extended; the low 16 bits out)
  iphost     24 wire bytes (IPv4 word last octet first, IPv6, 4 zero bytes)
             <-> 144 API bytes
  smilli     signed 32-bit thousandths <-> float (times the double 0.001);
             out by rounding half away from zero
  smilli_t   the same, out by the plain thousandths rule
  cwire v    the 32-bit word v written to the wire on a set
  capi v     the 32-bit word v written to the API record on a get
  kind k arms  by the kind byte (wire +k on a get, API +k on a set) the
             field list arms[kind]; other kinds carry nothing
  get / set  a field list carried in that direction only
"""

import struct

from flkrecords import fields as F

from . import direct

R = {}


def rec(cfg, wire, api, head, fields, clear=True, dirs=('get', 'set'), set_error=17, api_size='size',
        get_version=None, set_version=0, name=None):
    R[cfg] = dict(cfg=cfg, wire=wire, api=api, head=head, fields=fields, clear=clear, dirs=dirs,
                  set_error=set_error, api_size=api_size, get_version=get_version, set_version=set_version,
                  name=name or 'ConvertAlarmHostCfg%d' % cfg)


def U32s(w, a, n):
    return [('u32', w + 4 * i, a + 4 * i) for i in range(n)]


rec(16384, 188, 188, 'len32',
    [('raw', 4, 4, 36)] + [('smilli', 40 + 4 * i, 40 + 4 * i) for i in range(6)] +
    [('u32', 64, 64), ('smilli_t', 68, 68), ('u8', 72, 72)], clear=False)
rec(16386, 80, 172, 'len32', [('bits32', 4, 4), ('bits32', 8, 36), ('bits32', 12, 68), ('bits', 16, 100, 8),
                             ('u8', 17, 108)])
rec(16387, 280, 728, 'len32',
    [('raw', 4, 4, 32), ('u16', 36, 36), ('u8', 38, 38), ('u8', 39, 39), ('u32', 40, 40), ('raw', 44, 44, 112),
     ('bits', 156, 156, 512), ('bits', 220, 668, 8), ('u8', 221, 676), ('u8', 222, 677), ('u8', 230, 678),
     ('u8', 223, 679), ('u16', 224, 680), ('u8', 226, 682), ('u8', 227, 683), ('u16', 228, 684)])
rec(16388, 164, 612, 'len32',
    [('raw', 4, 4, 32), ('u16', 36, 36), ('u16', 38, 38), ('bits', 40, 40, 512), ('u8', 104, 552),
     ('u8', 105, 553), ('u16', 106, 554), ('u8', 108, 556)])
rec(16389, 172, 620, 'len32',
    [('raw', 4, 4, 32), ('u16', 36, 36), ('u16to32', 38, 40)] + [('u16to32', 40 + 2 * i, 44 + 4 * i)
                                                               for i in range(32)])
rec(16390, 88, 88, 'len32', [('raw', 4, 4, 32), ('u16', 36, 36), ('u16', 38, 38), ('u32', 40, 40),
                             ('raw', 44, 44, 6)], clear=False)
_FOUR = [('bits', 4 + 64 * i, 4 + 512 * i, 512) for i in range(4)] + [('bits32', 260, 2052),
                                                                     ('bits', 264, 2084, 512)]
rec(16391, 340, 2652, 'len32', _FOUR, clear=False, dirs=('get',))
rec('16391ex', 340, 4132, 'len32', _FOUR + [('fill', 2596, 512, 0xFF)], dirs=('get',), api_size='zero',
    name='ConvertAlarmHostCfg16391Ex')
rec(16392, 104, 104, 'len32', [('bits', 4, 4, 8)], clear=False, dirs=('get',))
rec(16400, 520, 4132, 'len16', _FOUR + [('bits', 328, 2596, 512)], dirs=('get',), api_size='zero')
rec(16417, 476, 476, 'len32',
    [f for i in range(4) for f in (('raw', 4 + 112 * i, 4 + 112 * i, 68), ('raw', 78 + 112 * i, 78 + 112 * i, 6))] +
    [('u16', 452, 452), ('u16', 454, 454), ('u8', 456, 456), ('raw', 457, 457, 18), ('u8', 475, 475)])
rec(16419, 120, 664, 'len32',
    [('u16', 4, 4), ('u16', 6, 6), ('u16', 12, 12), ('raw', 8, 8, 4), ('u8', 15, 15),
     ('kind', 15, {0: [('u32', 16, 16)], 1: [('u32', 16, 16)]}), ('raw', 36, 36, 4)])
rec(16422, 20, 20, 'len32', [('u8', 4, 4), ('u8', 5, 5), ('raw', 6, 6, 12), ('raw', 18, 18, 2)])


def _host_entry(w, a):
    return [('cwire', w, 136), ('capi', a, 256), ('iphost', w + 4, a + 4), ('u16', w + 28, a + 148),
            ('raw', w + 30, a + 150, 2), ('raw', w + 32, a + 152, 64), ('u8', w + 96, a + 216),
            ('raw', w + 97, a + 217, 4), ('raw', w + 101, a + 221, 2), ('raw', w + 103, a + 223, 32),
            ('u8', w + 135, a + 255)]


_ENTRIES = [f for i in range(4) for f in _host_entry(4 + 136 * i, 4 + 256 * i)]
rec(2005, 744, 1344, 'len32', _ENTRIES + [
    ('raw', 548, 1028, 32), ('raw', 580, 1060, 24)] + [('raw', 604 + 4 * i, 1084 + 4 * i, 4) for i in range(4)] +
    [('u8', 620, 1100), ('u8', 621, 1101), ('u8', 622, 1102), ('raw', 624, 1104, 32), ('iphost', 656, 1136)])
rec(2007, 580, 1060, 'len32', _ENTRIES, set_error=6)
rec(2009, 112, 112, 'len32', [('raw', 4, 4, 38), ('u16', 44, 44), ('u16', 46, 46)], set_error=6)
rec(2011, 552, 552, 'len32', [('raw', 4, 4, 548)], set_error=6)
rec(2015, 128, 128, 'len32',
    [f for b in (4, 24, 44) for f in (('u8', b, b), ('raw', b + 6, b + 6, 5), ('raw', b + 14, b + 14, 5),
                                      ('u16', b + 4, b + 4), ('u16', b + 12, b + 12))], set_error=6)
rec(2018, 104, 104, 'len32', [('raw', 4, 4, 1), ('raw', 8, 8, 48)], set_error=6)
rec(2020, 8, 8, None, [('u16', 0, 0), ('raw', 2, 2, 5)])
rec(2021, 660, 660, 'len32', [('raw', 4, 4, 528)], set_error=6)
rec(2023, 68, 68, 'len32', [('u8', 4, 4), ('u8', 5, 5)], set_error=6)
rec(2030, 848, 848, 'len32', [('raw', 4, 4, 225), ('raw', 232, 232, 104)])
rec(2032, 276, 276, 'len16', [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6)] + U32s(8, 8, 3), get_version=1,
    set_version=0)
rec(2037, 396, 396, 'len32', U32s(4, 4, 66), clear=False)
rec(2039, 336, 336, 'len32', U32s(4, 4, 68), clear=False)
rec(2044, 20, 20, 'len32', [('u8', 4, 4)])
rec(2046, 44, 44, 'len32', [('raw', 4, 4, 4), ('u16', 8, 8), ('u16', 10, 10)])
rec(2048, 260, 260, 'len32', [('get', [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6)]), ('set', [('u8', 4, 4)])])
_K2050 = {
    1: U32s(8, 8, 17) + [('u32', 8 + o, 8 + o) for o in (72, 76, 80, 88, 92, 96)] + U32s(8 + 104, 8 + 104, 4) +
       [('u32', 8 + o, 8 + o) for o in (124, 128, 132, 140, 144, 148)] + U32s(8 + 156, 8 + 156, 4) +
       U32s(8 + 176, 8 + 176, 3) + U32s(8 + 192, 8 + 192, 3) + U32s(8 + 208, 8 + 208, 3) +
       [('u32', 8 + o, 8 + o) for o in (224, 228, 232, 236, 240, 248, 252, 256)] + [('raw', 8 + 260, 8 + 260, 5)],
    2: U32s(8, 8, 8) + U32s(8 + 36, 8 + 36, 11),
    3: U32s(8, 8, 5),
    4: U32s(8, 8, 2),
    5: U32s(8, 8, 2) + [('u8', 16, 16)],
    6: U32s(8, 8, 13) + U32s(8 + 56, 8 + 56, 3) + U32s(8 + 72, 8 + 72, 3) + U32s(8 + 88, 8 + 88, 3) +
       U32s(8 + 104, 8 + 104, 66) + [('u32', 8 + o, 8 + o) for o in (368, 372, 376)],
    7: U32s(8, 8, 4),
}
rec(2050, 552, 552, 'len32', [('u8', 4, 4), ('kind', 4, _K2050)], dirs=('get', 'noop'))
rec(2051, 140, 140, 'len32', [('u8', 4, 4), ('kind', 4, {1: U32s(8, 8, 9), 2: U32s(8, 8, 4)})])
rec(2053, 196, 652, 'len32', [('bits', 4, 4, 512), ('bits', 68, 516, 8), ('raw', 69, 524, 64),
                              ('raw', 133, 588, 8)])
rec(2055, 104, 104, 'len32', [('raw', 4, 4, 32), ('u16', 36, 36), ('u16', 38, 38), ('u16', 40, 40)])
rec(2061, 36, 36, 'len16', [('u8', 4, 4)], clear=False, set_version=1)
rec(2068, 1284, 1284, 'len16',
    [f for i in range(8) for f in ([('u8', 4 + 152 * i, 4 + 152 * i), ('raw', 8 + 152 * i, 8 + 152 * i, 4)] +
                                   [('raw', 12 + 152 * i + 16 * k, 12 + 152 * i + 16 * k, 5) for k in range(8)])],
    get_version=0, set_version=0)


def _iphost_api(w):
    t4 = direct._text('%d.%d.%d.%d' % (w[3], w[2], w[1], w[0]), 16)
    return t4 + direct.ip_to_api(w)[16:]


def _iphost_wire(a):
    n = bytearray(direct.ip_to_wire(a))
    n[0:4] = bytes(reversed(n[0:4]))
    return bytes(n)


def _get(fields, wire, api):
    for f in fields:
        k = f[0]
        if k == 'get':
            _get(f[1], wire, api)
        elif k == 'set':
            continue
        elif k == 'kind':
            _get(f[2].get(wire[f[1]], []), wire, api)
        elif k == 'bits32':
            v = struct.unpack_from('>I', wire, f[1])[0]
            for j in range(32):
                api[f[2] + j] = (v >> j) & 1
        elif k == 'u16to32':
            struct.pack_into('<I', api, f[2], struct.unpack_from('>H', wire, f[1])[0])
        elif k == 'iphost':
            api[f[2]:f[2] + 144] = _iphost_api(wire[f[1]:f[1] + 24])
        elif k in ('smilli', 'smilli_t'):
            v = struct.unpack_from('>i', wire, f[1])[0]
            # The double 0.001: 1500 thousandths read as 1.5 exactly.
            struct.pack_into('<f', api, f[2], F.f32(v * 0.001))
        elif k == 'cwire':
            continue
        elif k == 'capi':
            struct.pack_into('<I', api, f[1], f[2])
        elif k == 'fill':
            api[f[1]:f[1] + f[2]] = bytes([f[3]]) * f[2]
        else:
            direct._get_field(f, wire, api)


def _set(fields, api, wire):
    for f in fields:
        k = f[0]
        if k == 'set':
            _set(f[1], api, wire)
        elif k == 'get':
            continue
        elif k == 'kind':
            _set(f[2].get(api[f[1]], []), api, wire)
        elif k == 'bits32':
            v = 0
            for j in range(32):
                v |= (api[f[2] + j] & 1) << j
            struct.pack_into('>I', wire, f[1], v)
        elif k == 'u16to32':
            struct.pack_into('>H', wire, f[1], struct.unpack_from('<I', api, f[2])[0] & 0xFFFF)
        elif k == 'iphost':
            wire[f[1]:f[1] + 24] = _iphost_wire(api[f[2]:f[2] + 144])
        elif k == 'smilli':
            struct.pack_into('>I', wire, f[1], F.float_to_net_long_round(struct.unpack_from('<f', api, f[2])[0]))
        elif k == 'smilli_t':
            struct.pack_into('>I', wire, f[1], F.float_to_net_long(struct.unpack_from('<f', api, f[2])[0]))
        elif k == 'cwire':
            struct.pack_into('>I', wire, f[1], f[2])
        elif k in ('capi', 'fill'):
            continue
        else:
            direct._set_field(f, api, wire)


def decode(cfg, wire, api_before):
    """(error, API image); error None, 6 or 'refused'."""
    r = R[cfg]
    if 'get' not in r['dirs']:
        return 'refused', None
    if len(wire) < r['wire']:
        return 6, None
    if r['head'] == 'len32' and struct.unpack_from('>I', wire, 0)[0] != r['wire']:
        return 6, None
    if r['head'] == 'len16':
        if struct.unpack_from('>H', wire, 0)[0] != r['wire']:
            return 6, None
        if r['get_version'] is not None and wire[2] != r['get_version']:
            return 6, None
    api = bytearray(r['api']) if r['clear'] else bytearray(api_before)
    if r['head']:
        struct.pack_into('<I', api, 0, r['api'] if r['api_size'] == 'size' else 0)
    _get(r['fields'], wire, api)
    return None, bytes(api)


def encode(cfg, api, wire_before):
    """(error, wire image); error None, the set error, or 'refused'."""
    r = R[cfg]
    if 'noop' in r['dirs']:
        return None, bytes(wire_before)   # a set converts nothing and succeeds
    if 'set' not in r['dirs']:
        return 'refused', None
    if r['head'] and struct.unpack_from('<I', api, 0)[0] != r['api']:
        return r['set_error'], None
    wire = bytearray(r['wire']) if r['clear'] else bytearray(wire_before)
    if r['head'] == 'len32':
        struct.pack_into('>I', wire, 0, r['wire'])
    elif r['head'] == 'len16':
        struct.pack_into('>HB', wire, 0, r['wire'], r['set_version'])
    _set(r['fields'], api, wire)
    return None, bytes(wire)


def _walk(fields):
    for f in fields:
        if f[0] in ('get', 'set'):
            yield from _walk(f[1])
        elif f[0] == 'kind':
            for arm in f[2].values():
                yield from _walk(arm)
        else:
            yield f


def random_wire(cfg, rng, kind=None):
    r = R[cfg]
    w = bytearray(rng.randrange(256) for _ in range(r['wire']))
    if r['head'] == 'len32':
        struct.pack_into('>I', w, 0, r['wire'])
    elif r['head'] == 'len16':
        struct.pack_into('>H', w, 0, r['wire'])
        if r['get_version'] is not None:
            w[2] = r['get_version']
    for f in r['fields']:
        if f[0] == 'kind':
            ks = sorted(f[2])
            w[f[1]] = kind if kind is not None else (rng.choice(ks) if rng.random() < 0.85 else 0xEE)
    for f in _walk(r['fields']):
        if f[0] in ('iphost', 'ipnet'):
            w[f[1] + 4:f[1] + 20] = direct.random_v6(rng)
        elif f[0] in ('smilli', 'smilli_t'):
            # Thousandths that a float carries back to the same integer.
            struct.pack_into('>i', w, f[1], rng.randrange(-2000000, 2000000))
    return bytes(w)


def random_api(cfg, rng, kind=None):
    r = R[cfg]
    a = bytearray(rng.randrange(256) for _ in range(r['api']))
    if r['head']:
        struct.pack_into('<I', a, 0, r['api'])
    for f in r['fields']:
        if f[0] == 'kind':
            ks = sorted(f[2])
            a[f[1]] = kind if kind is not None else rng.choice(ks)
    for f in _walk(r['fields']):
        if f[0] == 'iphost':
            o = f[2]
            a[o:o + 16] = direct._text('.'.join(str(rng.randrange(256)) for _ in range(4)), 16)
            a[o + 16:o + 144] = direct.ip_to_api(bytes(4) + direct.random_v6(rng))[16:]
        elif f[0] in ('smilli', 'smilli_t'):
            struct.pack_into('<f', a, f[2], F.f32(rng.randrange(-2000000, 2000000) / 1000.0))
    return bytes(a)
