"""Network records: 4174 (wire 492, API 1956) and 4224 (wire 852, API 3848).

A field is (kind, wire offset, API offset[, length]); kinds:
  v4   IPv4 word <-> 16-byte text        v6   16 bytes <-> 128-byte text
  pair IPv4 word + IPv6 (20 wire bytes) <-> 16-byte text + 128-byte text
  u8 / u16 / u32   network order <-> host order
  raw  bytes passed as they are
"""

import struct

from . import addr


def _iface(v4, v6, n32, small, hw, extra):
    return [('v4', 0, 0), ('v6', 4, 16), ('v4', 24, 144), ('v6', 28, 160), ('u32', 48, 288), small,
            ('u16', 54, 294), ('raw', 56, 296, 6)] + extra


IFACE = _iface(None, None, None, ('u16', 52, 292), None, [])
IFACE_EX = _iface(None, None, None, ('u8', 52, 292), None,
                  [('u8', 64, 304), ('pair', 68, 308), ('pair', 92, 452), ('pair', 116, 596)])

NET = {
    'wire': 492, 'api': 1956,
    'fields': [('sub', 4, 4, IFACE), ('sub', 68, 308, IFACE),
               ('pair', 132, 612), ('pair', 156, 756), ('pair', 180, 900),
               ('u16', 204, 1044), ('u16', 206, 1046), ('u16', 208, 1048), ('u8', 210, 1050), ('u8', 211, 1051),
               ('pair', 220, 1052), ('pair', 244, 1196), ('raw', 268, 1340, 64), ('u16', 334, 1406),
               ('pair', 340, 1408), ('pair', 364, 1552), ('u32', 388, 1696), ('raw', 392, 1700, 32),
               ('raw', 424, 1732, 16), ('pair', 444, 1748)],
}
NET_EX = {
    'wire': 852, 'api': 3848,
    'fields': [('u8', 4, 4), ('u8', 5, 5), ('u8', 6, 6)] +
              [('sub', 8 + 140 * i, 8 + 740 * i, IFACE_EX) for i in range(4)] +
              [('pair', 568, 2968), ('pair', 592, 3112), ('pair', 616, 3256),
               ('u16', 640, 3400), ('u16', 642, 3402), ('u16', 644, 3404), ('raw', 646, 3406, 64),
               ('u16', 710, 3470), ('u16', 712, 3472), ('u16', 714, 3474), ('pair', 724, 3482),
               ('u32', 748, 3628), ('raw', 752, 3632, 32), ('raw', 784, 3664, 16), ('pair', 804, 3680)],
}

_INT = {'u8': ('B', 'B'), 'u16': ('>H', '<H'), 'u32': ('>I', '<I')}


def _decode(fields, wire, wbase, api, abase):
    for f in fields:
        k, w, a = f[0], wbase + f[1], abase + f[2]
        if k == 'sub':
            _decode(f[3], wire, w, api, a)
        elif k == 'v4':
            api[a:a + 16] = addr.ipv4_word_to_text(wire[w:w + 4])
        elif k == 'v6':
            api[a:a + 128] = addr.ipv6_to_text(wire[w:w + 16])
        elif k == 'pair':
            api[a:a + 16] = addr.ipv4_word_to_text(wire[w:w + 4])
            api[a + 16:a + 144] = addr.ipv6_to_text(wire[w + 4:w + 20])
        elif k == 'raw':
            api[a:a + f[3]] = wire[w:w + f[3]]
        else:
            wf, af = _INT[k]
            struct.pack_into(af, api, a, struct.unpack_from(wf, wire, w)[0])


def _encode(fields, api, abase, wire, wbase):
    for f in fields:
        k, w, a = f[0], wbase + f[1], abase + f[2]
        if k == 'sub':
            _encode(f[3], api, a, wire, w)
        elif k == 'v4':
            wire[w:w + 4] = addr.ipv4_text_to_word(api[a:a + 16])
        elif k == 'v6':
            wire[w:w + 16] = addr.ipv6_from_text(api[a:a + 128])
        elif k == 'pair':
            wire[w:w + 4] = addr.ipv4_text_to_word(api[a:a + 16])
            wire[w + 4:w + 20] = addr.ipv6_from_text(api[a + 16:a + 144])
        elif k == 'raw':
            wire[w:w + f[3]] = api[a:a + f[3]]
        else:
            wf, af = _INT[k]
            struct.pack_into(wf, wire, w, struct.unpack_from(af, api, a)[0])


def decode(rec, wire):
    """Wire -> API; None when the length word is wrong (error 6)."""
    if len(wire) < rec['wire'] or struct.unpack_from('>I', wire, 0)[0] != rec['wire']:
        return None
    api = bytearray(rec['api'])
    struct.pack_into('<I', api, 0, rec['api'])
    _decode(rec['fields'], wire, 0, api, 0)
    return bytes(api)


def encode(rec, api):
    """API -> wire; None when the size field is wrong (error 17)."""
    if struct.unpack_from('<I', api, 0)[0] != rec['api']:
        return None
    wire = bytearray(rec['wire'])
    struct.pack_into('>I', wire, 0, rec['wire'])
    _encode(rec['fields'], api, 0, wire, 0)
    return bytes(wire)


def _walk(fields, wbase, abase, out):
    for f in fields:
        if f[0] == 'sub':
            _walk(f[3], wbase + f[1], abase + f[2], out)
        else:
            out.append((f[0], wbase + f[1], abase + f[2]) + tuple(f[3:]))
    return out


def flat(rec):
    return _walk(rec['fields'], 0, 0, [])


def random_v6(rng):
    # First byte kept away from 0 so the text never takes the embedded-IPv4 forms.
    b = bytearray(rng.randrange(256) for _ in range(16))
    b[0] = rng.randrange(0x20, 0xfe)
    if rng.random() < 0.3:
        b[6:12] = bytes(6)   # a run of zero groups
    return bytes(b)


def random_wire(rec, rng):
    wire = bytearray(rng.randrange(256) for _ in range(rec['wire']))
    struct.pack_into('>I', wire, 0, rec['wire'])
    for f in flat(rec):
        if f[0] == 'v6':
            wire[f[1]:f[1] + 16] = random_v6(rng)
        elif f[0] == 'pair':
            wire[f[1] + 4:f[1] + 20] = random_v6(rng)
    return bytes(wire)


def random_api(rec, rng):
    """An API image with sensible texts and random bytes everywhere else."""
    api = bytearray(rng.randrange(256) for _ in range(rec['api']))
    struct.pack_into('<I', api, 0, rec['api'])
    for f in flat(rec):
        k, a = f[0], f[2]
        if k in ('v4', 'pair'):
            choice = rng.random()
            if choice < 0.1:
                t = addr.text_field('300.1.2.3', 16)      # does not parse: word 0
            elif choice < 0.2:
                t = bytes(16)
            else:
                t = addr.text_field('.'.join(str(rng.randrange(256)) for _ in range(4)), 16)
            api[a:a + 16] = t
        if k in ('v6', 'pair'):
            o = a + 16 if k == 'pair' else a
            if rng.random() < 0.1:
                api[o:o + 128] = addr.text_field('not-an-address', 128)
            else:
                api[o:o + 128] = addr.ipv6_to_text(random_v6(rng))
    return bytes(api)


# ---- the 1161 road through 1000: older 1956 <-> newer 3848, both API records ----

def _legacy_pairs():
    m = []
    for k in range(2):
        o, n = 4 + 304 * k, 8 + 740 * k
        m += [(o + 0, n + 0, 144), (o + 144, n + 144, 144), (o + 288, n + 288, 4), (o + 294, n + 294, 2),
              (o + 296, n + 296, 6)]
    m += [(296, 3472, 2), (1050, 312, 1), (1552, 316, 144), (1052, 460, 144), (1196, 604, 144),
          (612, 2968, 144), (756, 3112, 144), (900, 3256, 144), (1044, 3400, 2), (1046, 3402, 2), (1048, 3404, 2),
          (1340, 3406, 64), (1404, 3470, 2), (1406, 3474, 2), (1408, 3482, 144), (1696, 3628, 196)]
    return m


def legacy_up(older):
    """(error, newer) from the 1956-byte record."""
    if struct.unpack_from('<I', older, 0)[0] != 1956:
        return 17, None
    newer = bytearray(3848)
    struct.pack_into('<I', newer, 0, 3848)
    for o, n, ln in _legacy_pairs():
        newer[n:n + ln] = older[o:o + ln]
    newer[4], newer[5] = 0, 1
    return 0, bytes(newer)


def legacy_down(newer):
    if struct.unpack_from('<I', newer, 0)[0] != 3848:
        return 17, None
    older = bytearray(1956)
    struct.pack_into('<I', older, 0, 1956)
    for o, n, ln in _legacy_pairs():
        older[o:o + ln] = newer[n:n + ln]
    return 0, bytes(older)
