"""The network camera's small records 11001 to 11012 behind the versioned 16-bit
head: u16 length (network order) at 0, version byte at 2, length high byte at 3;
the API record starts with its u32 size (host order).

Get: the 16-bit length alone is compared: version byte 0 wants exactly the
record size, another version at least the size (6 otherwise); a record version
and a version byte both not 0 leave the caller's record alone; at record
version 0 the caller's record is cleared and sized, else the fields are written
over what it holds. Set: the record version goes into byte 2 and, when not 0,
nothing else is written; the size word must be the API size (17); the head gets
the wire size, and the fields follow. Bytes no field writes are left as the
wire buffer held them."""

import ipaddress
import re
import struct

# name: (wire size, API size, fields); a field is (kind, wire offset, API offset[, n]).
RECORDS = {
    'ConvertCfg11001': (376, 496, [('u8', 4, 4), ('u8', 5, 5), ('ip', 8, 8), ('u16', 32, 152), ('bytes', 36, 156, 32),
                                   ('raw32', 68, 188), ('raw32', 72, 192), ('raw32', 76, 196), ('raw32', 80, 200),
                                   ('bytes', 84, 204, 32), ('bytes', 116, 236, 128), ('u16', 244, 364),
                                   ('u8', 246, 366)]),
    'ConvertCfg11003': (80, 80, [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6), ('u8', 7, 7), ('u16', 8, 8),
                                 ('u32', 12, 12)]),
    'ConvertCfg11005': (40, 40, [('u8', 4, 4), ('u8', 5, 5), ('u16', 6, 6), ('u16', 8, 8)]),
    'ConvertCfg11007': (152, 152, [('u8', 4, 4), ('u8', 5, 5), ('u8', 8, 8), ('bytes', 12, 12, 32), ('u8', 44, 44),
                                   ('bytes', 48, 48, 32)]),
    'ConvertCfg11009': (56, 136, [('u8', 4, 4), ('u32', 8, 8), ('mask', 12, 12)]),
    'ConvertCfg11011': (52, 132, [('u8', 4, 4), ('mask', 8, 8)]),
}

# The configuration ids of each pair and its device commands.
IDS = {
    'ConvertCfg11001': (11001, 11002, 0x125001, 0x125002),
    'ConvertCfg11003': (11003, 11004, 0x125003, 0x125004),
    'ConvertCfg11005': (11005, 11006, 0x125005, 0x125006),
    'ConvertCfg11007': (11007, 11008, 0x125007, 0x125008),
    'ConvertCfg11009': (11009, 11010, 0x125009, 0x125010),
    'ConvertCfg11011': (11011, 11012, 0x125011, 0x125012),
}


def _text(s, n):
    raw = s.encode('ascii')[:n]
    return raw + bytes(n - len(raw))


def _cstr(b):
    return bytes(b).split(b'\0', 1)[0].decode('latin-1')


def v4_text(w4):
    # Network order: the first wire byte is the first number.
    return _text('%u.%u.%u.%u' % tuple(w4), 16)


def v4_word(t16):
    # "%d.%d.%d.%d": four numbers, each below 256 taken unsigned; trailing characters ignored.
    m = re.match(r'\s*([+-]?\d+)\.\s*([+-]?\d+)\.\s*([+-]?\d+)\.\s*([+-]?\d+)', _cstr(t16))
    if not m:
        return bytes(4)
    vals = [int(g) for g in m.groups()]
    if any(v < 0 or v > 255 for v in vals):
        return bytes(4)
    return bytes(vals)


def v6_text(b16):
    return _text(str(ipaddress.IPv6Address(bytes(b16))), 128)


def v6_bytes(t128):
    s = _cstr(t128)
    try:
        return ipaddress.IPv6Address(s).packed if s else bytes(16)
    except ValueError:
        return bytes(16)


def _move(f, src, dst, get):
    kind, wo, ao = f[0], f[1], f[2]
    so, do = (wo, ao) if get else (ao, wo)
    if kind == 'u8':
        dst[do] = src[so]
    elif kind == 'bytes':
        dst[do:do + f[3]] = src[so:so + f[3]]
    elif kind == 'raw32':
        dst[do:do + 4] = src[so:so + 4]
    elif kind in ('u16', 'u32'):
        n, net, host = (2, '>H', '<H') if kind == 'u16' else (4, '>I', '<I')
        fi, fo = (net, host) if get else (host, net)
        struct.pack_into(fo, dst, do, struct.unpack_from(fi, src, so)[0])
    elif kind == 'ip':
        if get:
            dst[do:do + 16] = v4_text(src[so:so + 4])
            dst[do + 16:do + 144] = v6_text(src[so + 4:so + 20])
        else:
            dst[do + 4:do + 20] = v6_bytes(src[so + 16:so + 144])
            dst[do:do + 4] = v4_word(src[so:so + 16])
    elif kind == 'mask':
        # Wire: u32 count, 12 bytes of 96 bits; API: u32 count, 96 flag bytes.
        fi, fo = ('>I', '<I') if get else ('<I', '>I')
        struct.pack_into(fo, dst, do, struct.unpack_from(fi, src, so)[0])
        if get:
            for i in range(96):
                dst[do + 4 + i] = (src[so + 4 + i // 8] >> (i % 8)) & 1
        else:
            bits = bytearray(12)
            for i in range(96):
                bits[i // 8] |= (src[so + 4 + i] & 1) << (i % 8)
            dst[do + 4:do + 16] = bits
    else:
        raise ValueError(kind)


def get(name, wire, api_before, rv):
    """(result, error, API record after the call)."""
    wn, an, fields = RECORDS[name]
    api = bytearray(api_before)
    if len(wire) < wn:
        return -1, 6, bytes(api)
    length, v = struct.unpack_from('>H', wire, 0)[0], wire[2]
    if (v == 0 and length != wn) or (v != 0 and length < wn):
        return -1, 6, bytes(api)
    if rv != 0 and v != 0:
        return 0, 0, bytes(api)
    if rv == 0:
        api = bytearray(an)
        struct.pack_into('<I', api, 0, an)
    for f in fields:
        _move(f, wire, api, True)
    return 0, 0, bytes(api)


def set_(name, api, wire_before, rv):
    """(result, error, wire buffer after the call)."""
    wn, an, fields = RECORDS[name]
    wire = bytearray(wire_before)
    wire[2] = rv
    if rv != 0:
        return 0, 0, bytes(wire)
    if struct.unpack_from('<I', api, 0)[0] != an:
        return -1, 17, bytes(wire)
    struct.pack_into('>HBB', wire, 0, wn, 0, 0)
    for f in fields:
        _move(f, api, wire, False)
    return 0, 0, bytes(wire)


V6 = ('::', 'fe80::1', '2001:db8::1:2', 'ff02::fb')


def random_wire(name, rng):
    """A device's record with the version-0 head; the address a device could send."""
    wn, an, fields = RECORDS[name]
    w = bytearray(rng.randrange(256) for _ in range(wn))
    struct.pack_into('>HBB', w, 0, wn, 0, 0)
    for f in fields:
        if f[0] == 'ip':
            w[f[1] + 4:f[1] + 20] = ipaddress.IPv6Address(rng.choice(V6)).packed
    return w


def random_api(name, rng):
    """A caller's record: texts ending inside their fields, flags of any byte value."""
    wn, an, fields = RECORDS[name]
    a = bytearray(rng.randrange(256) for _ in range(an))
    struct.pack_into('<I', a, 0, an)
    for f in fields:
        if f[0] == 'ip':
            v4 = rng.choice(('%d.%d.%d.%d' % tuple(rng.randrange(256) for _ in range(4)), '10.1.2.3',
                             '1.2.3', '256.1.1.1', '-1.2.3.4', ''))
            a[f[2]:f[2] + 16] = _text(v4, 16)
            a[f[2] + 16:f[2] + 144] = _text(rng.choice(V6 + ('', 'not an address')), 128)
    return a
