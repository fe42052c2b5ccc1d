"""IP channel records: 4201 (wire 4744 / API 8612), 4216 (6792 / 10660) and 4221
(27696 / 50792), their entries, the stream-source union of 4221 (with the whole
8211 record), and the two upgrades between the API records of older devices.

A field is (kind, wire offset, API offset[, length]); kinds:
  u8 / u16 / u32   network order <-> host order        raw   bytes passed
  v4n  IPv4 word whose first byte is the first part <-> 16-byte text
  v6   16 bytes <-> 128-byte text
  pairh / pairn   IPv4 word + IPv6 (20 wire bytes) <-> 144 text bytes, the word
                  taken as a host-order integer (h) or in network order (n)
Each decode returns (error, API image), each encode (error, wire image)."""

import struct

from . import addr

_INT = {'u8': ('B', 'B'), 'u16': ('>H', '<H'), 'u32': ('>I', '<I')}


def v4n_text(w4):
    return addr.text_field('%d.%d.%d.%d' % tuple(w4[0:4]), 16)


def v4n_word(t16):
    return bytes(reversed(addr.ipv4_text_to_word(t16)))


def _pair_decode(w, hostorder):
    v4 = addr.ipv4_word_to_text(w[0:4]) if hostorder else v4n_text(w[0:4])
    return v4 + addr.ipv6_to_text(w[4:20])


def _pair_encode(a, hostorder):
    v4 = addr.ipv4_text_to_word(a[0:16]) if hostorder else v4n_word(a[0:16])
    return v4 + addr.ipv6_from_text(a[16:144])


def decode_fields(fields, wire, wb, api, ab):
    for f in fields:
        k, w, a = f[0], wb + f[1], ab + f[2]
        if k == 'raw':
            api[a:a + f[3]] = wire[w:w + f[3]]
        elif k == 'v4n':
            api[a:a + 16] = v4n_text(wire[w:w + 4])
        elif k == 'v6':
            api[a:a + 128] = addr.ipv6_to_text(wire[w:w + 16])
        elif k in ('pairh', 'pairn'):
            api[a:a + 144] = _pair_decode(wire[w:w + 20], k == 'pairh')
        else:
            wf, af = _INT[k]
            struct.pack_into(af, api, a, struct.unpack_from(wf, wire, w)[0])


def encode_fields(fields, api, ab, wire, wb):
    for f in fields:
        k, w, a = f[0], wb + f[1], ab + f[2]
        if k == 'raw':
            wire[w:w + f[3]] = api[a:a + f[3]]
        elif k == 'v4n':
            wire[w:w + 4] = v4n_word(api[a:a + 16])
        elif k == 'v6':
            wire[w:w + 16] = addr.ipv6_from_text(api[a:a + 128])
        elif k in ('pairh', 'pairn'):
            wire[w:w + 20] = _pair_encode(api[a:a + 144], k == 'pairh')
        else:
            wf, af = _INT[k]
            struct.pack_into(wf, wire, w, struct.unpack_from(af, api, a)[0])


OLD_DEV = [('u32', 0, 0), ('raw', 4, 4, 32), ('raw', 36, 36, 16), ('v4n', 52, 52), ('v6', 56, 68),
           ('u16', 76, 196), ('raw', 78, 198, 32), ('raw', 110, 230, 2)]
DEV = [('raw', 0, 0, 3), ('raw', 4, 4, 32), ('raw', 36, 36, 16), ('raw', 52, 52, 64), ('pairh', 116, 116),
       ('u16', 140, 260), ('raw', 142, 262, 34)]

BLOCK_A = [('u8', 0, 0), ('pairh', 4, 4), ('u16', 28, 148), ('u8', 30, 150)]
BLOCK_B = ([('pairh', 0, 0), ('u16', 24, 144), ('u8', 26, 146), ('u8', 27, 147), ('u8', 28, 148)] +
           [('u8', 30 + i, 150 + i) for i in range(4)] +
           [('raw', 36, 156, 64), ('raw', 100, 220, 32), ('raw', 132, 252, 16)])
TYPES = {
    2: [('u8', 0, 0), ('pairn', 4, 4), ('u16', 28, 148), ('u16', 30, 150), ('raw', 32, 152, 32),
        ('u16', 64, 184), ('raw', 70, 190, 48), ('raw', 118, 238, 32), ('raw', 150, 270, 16),
        ('u8', 166, 286)],
    3: [('u8', 0, 0), ('pairn', 4, 4), ('u16', 28, 148), ('u8', 30, 150), ('pairn', 32, 152),
        ('u16', 56, 296), ('raw', 60, 300, 32), ('u16', 92, 332), ('u16', 94, 334), ('raw', 96, 336, 48),
        ('raw', 144, 384, 32), ('raw', 176, 416, 16), ('u16', 192, 432), ('u8', 196, 436),
        ('u8', 198, 438), ('u8', 199, 439)],
    4: [('u8', 0, 0), ('raw', 1, 1, 240), ('u8', 241, 241), ('u16', 242, 242), ('u8', 244, 244)],
    5: [('u8', 0, 0), ('raw', 4, 4, 64), ('u16', 68, 68), ('u16', 70, 70), ('raw', 72, 72, 32),
        ('u16', 104, 104), ('raw', 108, 108, 48), ('raw', 156, 156, 32), ('raw', 188, 188, 16),
        ('u8', 204, 204)],
    6: [('u8', 0, 0), ('u16', 2, 2), ('u32', 4, 4), ('u8', 8, 8), ('u8', 9, 9), ('u8', 10, 10)],
}


def chan_decode(wire, wb, api, ab, word80):
    api[ab:ab + 3] = wire[wb:wb + 3]
    api[ab + 4:ab + 36] = wire[wb + 4:wb + 36]
    api[ab + 3] = wire[wb + 3] if word80 > 255 else 0


def chan_encode(api, ab, wire, wb):
    wire[wb:wb + 36] = api[ab:ab + 36]


def s8211_decode(wire, wb, api, ab):
    api[ab:ab + 492] = bytes(492)
    struct.pack_into('<I', api, ab, 492)
    decode_fields(BLOCK_A, wire, wb + 4, api, ab + 4)
    decode_fields(BLOCK_B, wire, wb + 104, api, ab + 224)


def s8211_encode(api, ab, wire, wb):
    struct.pack_into('>I', wire, wb, 252)
    wire[wb + 4:wb + 104] = bytes(100)
    encode_fields(BLOCK_A, api, ab + 4, wire, wb + 4)
    encode_fields(BLOCK_B, api, ab + 224, wire, wb + 104)


def decode8211(wire):
    api = bytearray(492)
    s8211_decode(wire, 0, api, 0)
    return 0, bytes(api)


def encode8211(api):
    w = bytearray(252)
    s8211_encode(api, 0, w, 0)
    return 0, bytes(w)


def stream_decode(wire, wb, api, ab, word80):
    api[ab:ab + 4] = wire[wb:wb + 4]
    t = struct.unpack_from('<I', wire, wb)[0]
    if t == 0:
        chan_decode(wire, wb + 4, api, ab + 4, word80)
    elif t == 1:
        s8211_decode(wire, wb + 4, api, ab + 4)
    elif t in TYPES:
        decode_fields(TYPES[t], wire, wb + 4, api, ab + 4)


def stream_encode(api, ab, wire, wb):
    wire[wb:wb + 4] = api[ab:ab + 4]
    t = struct.unpack_from('<I', api, ab)[0]
    if t == 0:
        chan_encode(api, ab + 4, wire, wb + 4)
    elif t == 1:
        s8211_encode(api, ab + 4, wire, wb + 4)
    elif t in TYPES:
        encode_fields(TYPES[t], api, ab + 4, wire, wb + 4)


def _flags_decode(wire, w, api, a, n):
    for i in range(n):
        api[a + i] = (wire[w + i // 8] >> (i % 8)) & 1


def _flags_encode(api, a, wire, w, n):
    for i in range(n):
        if api[a + i] & 1:
            wire[w + i // 8] |= 1 << (i % 8)


SIZES = {4201: (4744, 8612), 4216: (6792, 10660), 4221: (27696, 50792)}


def decode(cfg, wire, word80=-1):
    wsz, asz = SIZES[cfg]
    if len(wire) < wsz or struct.unpack_from('>I', wire, 0)[0] != wsz:
        return 6, None
    api = bytearray(asz)
    struct.pack_into('<I', api, 0, asz)
    if cfg == 4201:
        for i in range(32):
            decode_fields(OLD_DEV, wire, 4 + 112 * i, api, 4 + 232 * i)
        _flags_decode(wire, 3588, api, 7428, 32)
        api[7460:8612] = wire[3592:4744]
    elif cfg == 4216:
        for i in range(32):
            decode_fields(DEV, wire, 4 + 176 * i, api, 4 + 296 * i)
        _flags_decode(wire, 5636, api, 9476, 32)
        for i in range(32):
            chan_decode(wire, 5640 + 36 * i, api, 9508 + 36 * i, word80)
    else:
        for at in (4, 8, 12, 16):
            struct.pack_into('<I', api, at, struct.unpack_from('>I', wire, at)[0])
        _flags_decode(wire, 20, api, 20, 64)
        for i in range(64):
            decode_fields(DEV, wire, 28 + 176 * i, api, 84 + 296 * i)
        for i in range(64):
            stream_decode(wire, 11292 + 256 * i, api, 19028 + 496 * i, word80)
    return 0, bytes(api)


def encode(cfg, api):
    wsz, asz = SIZES[cfg]
    if struct.unpack_from('<I', api, 0)[0] != asz:
        return 17, None
    w = bytearray(wsz)
    struct.pack_into('>I', w, 0, wsz)
    if cfg == 4201:
        for i in range(32):
            encode_fields(OLD_DEV, api, 4 + 232 * i, w, 4 + 112 * i)
        _flags_encode(api, 7428, w, 3588, 32)
        w[3592:4744] = api[7460:8612]
    elif cfg == 4216:
        for i in range(32):
            encode_fields(DEV, api, 4 + 296 * i, w, 4 + 176 * i)
        _flags_encode(api, 9476, w, 5636, 32)
        for i in range(32):
            chan_encode(api, 9508 + 36 * i, w, 5640 + 36 * i)
    else:
        for at in (4, 8, 12, 16):
            struct.pack_into('>I', w, at, struct.unpack_from('<I', api, at)[0])
        _flags_encode(api, 20, w, 20, 64)
        for i in range(64):
            encode_fields(DEV, api, 84 + 296 * i, w, 28 + 176 * i)
        for i in range(64):
            stream_encode(api, 19028 + 496 * i, w, 11292 + 256 * i)
    return 0, bytes(w)


def upgrade_up(o):
    """The 8612-byte record of 1048 as the 10660-byte record of 1060."""
    if struct.unpack_from('<I', o, 0)[0] != 8612:
        return 17, None
    n = bytearray(10660)
    struct.pack_into('<I', n, 0, 10660)
    for i in range(32):
        ob, nb = 4 + 232 * i, 4 + 296 * i
        n[nb] = o[ob]
        n[nb + 4:nb + 52] = o[ob + 4:ob + 52]
        n[nb + 116:nb + 260] = o[ob + 52:ob + 196]
        n[nb + 260:nb + 262] = o[ob + 196:ob + 198]
    n[9476:9508] = o[7428:7460]
    n[9508:10660] = o[7460:8612]
    return 0, bytes(n)


def upgrade_down(n):
    if struct.unpack_from('<I', n, 0)[0] != 10660:
        return 17, None
    o = bytearray(8612)
    struct.pack_into('<I', o, 0, 8612)
    for i in range(32):
        ob, nb = 4 + 232 * i, 4 + 296 * i
        struct.pack_into('<I', o, ob, n[nb])
        o[ob + 4:ob + 52] = n[nb + 4:nb + 52]
        o[ob + 52:ob + 196] = n[nb + 116:nb + 260]
        o[ob + 196:ob + 198] = n[nb + 260:nb + 262]
    o[7428:7460] = n[9476:9508]
    o[7460:8612] = n[9508:10660]
    return 0, bytes(o)


def v40_up(o, login428):
    """The 10660-byte record of 1060 as the 50792-byte record of 1062."""
    if struct.unpack_from('<I', o, 0)[0] != 10660:
        return 17, None
    n = bytearray(50792)
    struct.pack_into('<IIIII', n, 0, 50792, 1, login428[257], struct.unpack_from('<H', login428, 288)[0], 33)
    n[20:52] = o[9476:9508]
    n[84:84 + 9472] = o[4:4 + 9472]
    for i in range(32):
        sb = 19028 + 496 * i
        n[sb + 4:sb + 40] = o[9508 + 36 * i:9508 + 36 * i + 36]
    return 0, bytes(n)


def v40_down(n):
    if struct.unpack_from('<I', n, 0)[0] != 50792:
        return 17, None
    o = bytearray(10660)
    struct.pack_into('<I', o, 0, 10660)
    o[9476:9508] = n[20:52]
    o[4:4 + 9472] = n[84:84 + 9472]
    for i in range(32):
        sb = 19028 + 496 * i
        if struct.unpack_from('<I', n, sb)[0] == 0:
            o[9508 + 36 * i:9508 + 36 * i + 36] = n[sb + 4:sb + 40]
    return 0, bytes(o)


# ---- random images a device or a caller could send ----

STREAM_TYPES = (0, 1, 2, 3, 4, 5, 6, 7, 0x100)


def _texts(fields, api, ab, rng):
    for f in fields:
        k, a = f[0], ab + f[2]
        if k in ('v4n', 'pairh', 'pairn'):
            v4 = '%d.%d.%d.%d' % tuple(rng.randrange(256) for _ in range(4))
            if rng.random() < 0.1:
                v4 = rng.choice(('300.1.1.1', 'host', ''))
            api[a:a + 16] = addr.text_field(v4, 16)
        if k in ('v6', 'pairh', 'pairn'):
            at = a if k == 'v6' else a + 16
            raw = bytes(rng.randrange(256) for _ in range(16))
            txt = addr.cstr(addr.ipv6_to_text(raw)) if rng.random() < 0.9 else 'not:an:address::x'
            api[at:at + 128] = addr.text_field(txt, 128)


def random_wire(cfg, rng):
    wsz, _ = SIZES[cfg]
    w = bytearray(rng.randrange(256) for _ in range(wsz))
    struct.pack_into('>I', w, 0, wsz)
    if cfg == 4221:
        for i in range(64):
            struct.pack_into('<I', w, 11292 + 256 * i, rng.choice(STREAM_TYPES))
    return w


def random_api(cfg, rng):
    _, asz = SIZES[cfg]
    a = bytearray(rng.randrange(256) for _ in range(asz))
    struct.pack_into('<I', a, 0, asz)
    if cfg == 4201:
        for i in range(32):
            _texts(OLD_DEV, a, 4 + 232 * i, rng)
        a[7428:7460] = bytes(rng.randrange(2) for _ in range(32))
    elif cfg == 4216:
        for i in range(32):
            _texts(DEV, a, 4 + 296 * i, rng)
        a[9476:9508] = bytes(rng.randrange(2) for _ in range(32))
    else:
        for i in range(64):
            _texts(DEV, a, 84 + 296 * i, rng)
        a[20:84] = bytes(rng.randrange(2) for _ in range(64))
        for i in range(64):
            sb = 19028 + 496 * i
            t = rng.choice(STREAM_TYPES)
            struct.pack_into('<I', a, sb, t)
            if t == 1:
                _texts(BLOCK_A, a, sb + 8, rng)
                _texts(BLOCK_B, a, sb + 228, rng)
            elif t in TYPES:
                _texts(TYPES[t], a, sb + 4, rng)
    return a
