"""Records that the alarm-host exports and the long-configuration session
convert directly.

A field is (kind, wire offset, API offset[, n]); kinds:
  raw n    bytes copied as they are
  u8       one byte
  u16/u32  network order <-> host order
  bits n   n wire bits <-> n API bytes of 0/1 (bit j of byte k is flag 8k + j);
           on the way out the bits are ORed into the wire bytes
  ipnet    24 wire bytes (IPv4 word, first octet first, IPv6, 4 zero bytes)
           <-> 144 API bytes (IPv4 text 16, IPv6 text 128)
A record: wire and API sizes, head ('len32', 'len16any', 'len16v1' or None),
whether the target is cleared first, the directions it serves.
"""

import ipaddress
import struct


def _text(s, n):
    raw = s.encode('ascii')[:n]
    return raw + bytes(n - len(raw))


def _cstr(b):
    return bytes(b).split(b'\0', 1)[0].decode('latin-1')


def ip_to_api(w):
    t4 = _text('%d.%d.%d.%d' % tuple(w[0:4]), 16)
    t6 = _text(str(ipaddress.IPv6Address(bytes(w[4:20]))), 128)
    return t4 + t6


def ip_to_wire(a):
    out = bytearray(24)
    parts = _cstr(a[0:16]).split('.')
    try:
        vals = [int(p) for p in parts]
        if len(vals) == 4 and all(0 <= v <= 255 for v in vals):
            out[0:4] = bytes(vals)
    except ValueError:
        pass
    try:
        out[4:20] = ipaddress.IPv6Address(_cstr(a[16:144])).packed
    except ValueError:
        pass
    return bytes(out)


R = {}


def rec(name, wire, api, head, fields, clear=False, dirs=('get', 'set')):
    R[name] = dict(name=name, wire=wire, api=api, head=head, fields=fields, clear=clear, dirs=dirs)


rec('ConvertAlarmDeviceUser', 212, 440, 'len32',
    [('raw', 4, 4, 32), ('raw', 36, 36, 16), ('ipnet', 52, 52), ('raw', 76, 196, 4), ('raw', 80, 200, 2),
     ('u8', 82, 202), ('raw', 83, 203, 3), ('bits', 86, 206, 32), ('raw', 90, 238, 32)])
rec('ConvertKeyboardUser', 200, 1080, 'len32', [('u32', 4, 4), ('bits', 8, 8, 512)])
rec('ConvertOperateUser', 116, 116, 'len32',
    [('raw', 4, 4, 32)] + [('raw', 36 + 4 * i, 36 + 4 * i, 4) for i in range(4)] + [('u8', 52, 52)])
rec('ConvertAirConditionParam', 16, 16, 'len32', [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6)])
rec('ConvertDeviceProtoItem', 20, 20, None, [('u32', 0, 0), ('raw', 4, 4, 16)], dirs=('get',))
rec('ConvertDeviceTypeItem', 20, 20, None, [('u32', 0, 0), ('raw', 4, 4, 16)], dirs=('get',))
rec('ConvertAlarmChanList', 64, 512, None, [('bits', 0, 0, 512)], dirs=('set',))
rec('ConvertAlarmHostReportMode', 44, 44, 'len32', [('raw', 4, 4, 40)])
rec('ConvertAlarmHostLongCfgItem', 84, 84, 'len16any',
    [('u32', 4 + 4 * i, 4 + 4 * i) for i in range(6)] + [('u8', 28, 28)] +
    [('u32', 32 + 4 * i, 32 + 4 * i) for i in range(5)], clear=True, dirs=('get',))
rec('ConvertAlarmHostLongCfgItem2', 72, 72, 'len16v1',
    [('u16', 4, 4), ('u16', 6, 6), ('raw', 8, 8, 64)], clear=True)
rec('ConvertAlarmHostCond2060', 108, 108, 'len16v1',
    [('u8', 4, 4), ('u8', 5, 5)] + [('u32', 8 + 4 * i, 8 + 4 * i) for i in range(12)] + [('u8', 56, 56)] +
    [('u32', 60 + 4 * i, 60 + 4 * i) for i in range(4)], clear=True, dirs=('set',))

_INT = {'u16': ('>H', '<H'), 'u32': ('>I', '<I')}


def _get_field(f, wire, api):
    k, w, a = f[0], f[1], f[2]
    if k == 'raw':
        api[a:a + f[3]] = wire[w:w + f[3]]
    elif k == 'u8':
        api[a] = wire[w]
    elif k == 'bits':
        for i in range(f[3]):
            api[a + i] = (wire[w + i // 8] >> (i % 8)) & 1
    elif k == 'ipnet':
        api[a:a + 144] = ip_to_api(wire[w:w + 24])
    else:
        wf, af = _INT[k]
        struct.pack_into(af, api, a, struct.unpack_from(wf, wire, w)[0])


def _set_field(f, api, wire):
    k, w, a = f[0], f[1], f[2]
    if k == 'raw':
        wire[w:w + f[3]] = api[a:a + f[3]]
    elif k == 'u8':
        wire[w] = api[a]
    elif k == 'bits':
        for i in range(f[3]):
            wire[w + i // 8] |= (api[a + i] & 1) << (i % 8)
    elif k == 'ipnet':
        wire[w:w + 24] = ip_to_wire(api[a:a + 144])
    else:
        wf, af = _INT[k]
        struct.pack_into(wf, wire, w, struct.unpack_from(af, api, a)[0])


def decode(name, wire, api_before=None):
    """Device record -> (error, caller record); error None, 6, or 'refused'
    (the other direction: -1 with no error)."""
    r = R[name]
    if 'get' not in r['dirs']:
        return 'refused', None
    if len(wire) < r['wire']:
        return 6, None
    if r['head'] == 'len32' and struct.unpack_from('>I', wire, 0)[0] != r['wire']:
        return 6, None
    if r['head'] in ('len16any', 'len16v1') and struct.unpack_from('>H', wire, 0)[0] != r['wire']:
        return 6, None
    api = bytearray(r['api']) if (r['clear'] or api_before is None) else bytearray(api_before)
    if r['head']:
        struct.pack_into('<I', api, 0, r['api'])
    for f in r['fields']:
        _get_field(f, wire, api)
    return None, bytes(api)


def encode(name, api, wire_before=None):
    """Caller record -> (error, device record); error None, 17 or 'refused'."""
    r = R[name]
    if 'set' not in r['dirs']:
        return 'refused', None
    if r['head'] and struct.unpack_from('<I', api, 0)[0] != r['api']:
        return 17, None
    wire = bytearray(r['wire']) if (r['clear'] or wire_before is None) else bytearray(wire_before)
    if r['head'] == 'len32':
        struct.pack_into('>I', wire, 0, r['wire'])
    elif r['head'] == 'len16v1':
        struct.pack_into('>HB', wire, 0, r['wire'], 1)
    for f in r['fields']:
        _set_field(f, api, wire)
    return None, bytes(wire)


def ability(wire):
    """The 132-byte ability reply -> (error, 220-byte record). Only the listed
    bytes are written; the rest is left zero here."""
    if len(wire) < 132 or struct.unpack_from('>I', wire, 0)[0] != 132:
        return 6, None
    a = bytearray(220)
    struct.pack_into('<I', a, 0, 220)
    for i in range(21):
        struct.pack_into('<H', a, 4 + 2 * i, struct.unpack_from('>H', wire, 4 + 2 * i)[0])
    a[46], a[47], a[48] = wire[46], wire[47], wire[48]
    a[49] = wire[49] ^ 1
    for i in range(3):
        a[50 + i] = ((wire[52] >> i) & 1) ^ 1
    v = struct.unpack_from('>H', wire, 50)[0]
    for i in range(13):
        a[53 + i] = (v >> i) & 1
    for src, dst in ((53, 66), (54, 67), (55, 68), (56, 69), (57, 70), (58, 71), (59, 72), (60, 73), (61, 75)):
        a[dst] = wire[src]
    a[74] = wire[62] ^ 1
    for i in range(4):
        struct.pack_into('<I', a, 76 + 4 * i, struct.unpack_from('>I', wire, 64 + 4 * i)[0])
    a[92], a[93] = wire[80], wire[81]
    struct.pack_into('<H', a, 94, struct.unpack_from('>H', wire, 82)[0])
    a[96] = wire[84]
    return None, bytes(a)


def random_v6(rng):
    b = bytearray(rng.randrange(256) for _ in range(16))
    b[0] = rng.randrange(0x20, 0xfe)
    return bytes(b)


def random_wire(name, rng):
    r = R[name]
    w = bytearray(rng.randrange(256) for _ in range(r['wire']))
    if r['head'] == 'len32':
        struct.pack_into('>I', w, 0, r['wire'])
    elif r['head']:
        struct.pack_into('>H', w, 0, r['wire'])
    for f in r['fields']:
        if f[0] == 'ipnet':
            w[f[1] + 4:f[1] + 20] = random_v6(rng)
    return bytes(w)


def random_api(name, rng):
    r = R[name]
    a = bytearray(rng.randrange(256) for _ in range(r['api']))
    if r['head']:
        struct.pack_into('<I', a, 0, r['api'])
    for f in r['fields']:
        if f[0] == 'ipnet':
            o = f[2]
            c = rng.random()
            t4 = ('300.1.2.3' if c < 0.15 else '' if c < 0.3 else
                  '.'.join(str(rng.randrange(256)) for _ in range(4)))
            a[o:o + 16] = _text(t4, 16)
            a[o + 16:o + 144] = (_text('bad-address', 128) if rng.random() < 0.15
                                 else _text(str(ipaddress.IPv6Address(random_v6(rng))), 128))
    return bytes(a)
