"""User account records 4108, 4120 and 4177, and the 16-user upgrade.

Per user: name (32) and password (16) passed (scrambled on the wire for 4177),
the rights word spread into two runs of flags (bits 0-11, bits 12-31), the IPv4
word as text, further words, and the hardware address."""

import struct

from . import addr

FORMS = {
    4108: {'users': 16, 'wire': 1028, 'api': 5252, 'we': 64, 'ae': 328, 'low': 48, 'high': 176, 'fw': 4,
           'scrambled': False, 'v4': (52, 304), 'hw': (56, 320), 'words': [], 'raw': [], 'v6': None, 'bits64': []},
    4120: {'users': 16, 'wire': 1220, 'api': 5444, 'we': 76, 'ae': 340, 'low': 48, 'high': 180, 'fw': 4,
           'scrambled': False, 'v4': (64, 316), 'hw': (68, 332), 'words': [(52, 176), (56, 312), (60, 308)],
           'raw': [], 'v6': None, 'bits64': []},
    4177: {'users': 32, 'wire': 7812, 'api': 25348, 'we': 244, 'ae': 792, 'low': 48, 'high': 80, 'fw': 1,
           'scrambled': True, 'v4': (180, 624), 'hw': (208, 772), 'words': [], 'raw': [(204, 768, 4)],
           'v6': (184, 640),
           'bits64': list(zip((52, 68, 84, 100, 116, 132, 148, 164), (112, 304, 368, 176, 240, 432, 496, 560)))},
}


def _flag(api, o, fw):
    return (struct.unpack_from('<I', api, o)[0] if fw == 4 else api[o]) & 1


def _put_flag(api, o, fw, v):
    if fw == 4:
        struct.pack_into('<I', api, o, v)
    else:
        api[o] = v


def decode(cfg, wire):
    f = FORMS[cfg]
    if struct.unpack_from('>I', wire, 0)[0] != f['wire']:
        return None
    api = bytearray(f['api'])
    struct.pack_into('<I', api, 0, f['api'])
    for u in range(f['users']):
        w = 4 + u * f['we']
        a = 4 + u * f['ae']
        name, pwd = wire[w:w + 32], wire[w + 32:w + 48]
        if f['scrambled']:
            name, pwd = addr.scramble(name), addr.scramble(pwd)
        api[a:a + 32], api[a + 32:a + 48] = name, pwd
        rights = struct.unpack_from('>I', wire, w + 48)[0]
        for bit in range(32):
            o = a + f['low'] + bit * f['fw'] if bit < 12 else a + f['high'] + (bit - 12) * f['fw']
            _put_flag(api, o, f['fw'], (rights >> bit) & 1)
        for wo, ao in f['words']:
            struct.pack_into('<I', api, a + ao, struct.unpack_from('>I', wire, w + wo)[0])
        for wo, ao, n in f['raw']:
            api[a + ao:a + ao + n] = wire[w + wo:w + wo + n]
        for wo, ao in f['bits64']:
            for i in range(64):
                api[a + ao + i] = (wire[w + wo + i // 8] >> (i % 8)) & 1
        api[a + f['v4'][1]:a + f['v4'][1] + 16] = addr.ipv4_word_to_text(wire[w + f['v4'][0]:w + f['v4'][0] + 4])
        if f['v6']:
            api[a + f['v6'][1]:a + f['v6'][1] + 128] = addr.ipv6_to_text(wire[w + f['v6'][0]:w + f['v6'][0] + 16])
        api[a + f['hw'][1]:a + f['hw'][1] + 6] = wire[w + f['hw'][0]:w + f['hw'][0] + 6]
    return bytes(api)


def duplicate_names(cfg, api):
    f = FORMS[cfg]
    seen = set()
    for u in range(f['users']):
        a = 4 + u * f['ae']
        name = bytes(api[a:a + 32]).split(b'\0', 1)[0]
        if not name:
            continue
        if name in seen:
            return True
        seen.add(name)
    return False


def encode(cfg, api):
    """API -> wire, or the error number (79 before 17)."""
    f = FORMS[cfg]
    if duplicate_names(cfg, api):
        return 79
    if struct.unpack_from('<I', api, 0)[0] != f['api']:
        return 17
    wire = bytearray(f['wire'])
    struct.pack_into('>I', wire, 0, f['wire'])
    for u in range(f['users']):
        w = 4 + u * f['we']
        a = 4 + u * f['ae']
        name, pwd = api[a:a + 32], api[a + 32:a + 48]
        if f['scrambled']:
            name, pwd = addr.scramble(name), addr.scramble(pwd)
        wire[w:w + 32], wire[w + 32:w + 48] = name, pwd
        rights = 0
        for bit in range(32):
            o = a + f['low'] + bit * f['fw'] if bit < 12 else a + f['high'] + (bit - 12) * f['fw']
            rights |= _flag(api, o, f['fw']) << bit
        struct.pack_into('>I', wire, w + 48, rights)
        for wo, ao in f['words']:
            struct.pack_into('>I', wire, w + wo, struct.unpack_from('<I', api, a + ao)[0])
        for wo, ao, n in f['raw']:
            wire[w + wo:w + wo + n] = api[a + ao:a + ao + n]
        for wo, ao in f['bits64']:
            for i in range(64):
                wire[w + wo + i // 8] |= (api[a + ao + i] & 1) << (i % 8)
        wire[w + f['v4'][0]:w + f['v4'][0] + 4] = addr.ipv4_text_to_word(api[a + f['v4'][1]:a + f['v4'][1] + 16])
        if f['v6']:
            wire[w + f['v6'][0]:w + f['v6'][0] + 16] = addr.ipv6_from_text(api[a + f['v6'][1]:a + f['v6'][1] + 128])
        wire[w + f['hw'][0]:w + f['hw'][0] + 6] = api[a + f['hw'][1]:a + f['hw'][1] + 6]
    return bytes(wire)


def upgrade(old, new, up):
    """The 16-user road: 5252-byte entries (328) <-> 5444-byte entries (340), host order.
    Returns the changed target image."""
    old, new = bytearray(old), bytearray(new)
    moves = [(0, 0, 48), (48, 48, 128), (176, 180, 128), (304, 316, 16), (320, 332, 6)]
    # The record written gets its size word, for the older set road.
    if up:
        struct.pack_into('<I', new, 0, 5444)
    else:
        struct.pack_into('<I', old, 0, 5252)
    for u in range(16):
        o, n = 4 + u * 328, 4 + u * 340
        for oo, no, ln in moves:
            if up:
                new[n + no:n + no + ln] = old[o + oo:o + oo + ln]
            else:
                old[o + oo:o + oo + ln] = new[n + no:n + no + ln]
        if up:
            for wo in (176, 308, 312):
                struct.pack_into('<I', new, n + wo, 65535)
    return bytes(new if up else old)


def random_wire(cfg, rng):
    f = FORMS[cfg]
    wire = bytearray(rng.randrange(256) for _ in range(f['wire']))
    struct.pack_into('>I', wire, 0, f['wire'])
    if f['v6']:
        from .network import random_v6
        for u in range(f['users']):
            o = 4 + u * f['we'] + f['v6'][0]
            wire[o:o + 16] = random_v6(rng)
    return bytes(wire)


def random_api(cfg, rng, names=None):
    """Random bytes with distinct names (or the names given), flag values of 0, 1
    and other numbers, and address texts."""
    f = FORMS[cfg]
    api = bytearray(rng.randrange(256) for _ in range(f['api']))
    struct.pack_into('<I', api, 0, f['api'])
    for u in range(f['users']):
        a = 4 + u * f['ae']
        name = names[u] if names is not None else ('user%02d' % u if rng.random() < 0.8 else '')
        api[a:a + 32] = addr.text_field(name, 32)
        api[a + 32:a + 48] = addr.text_field('pw%d' % rng.randrange(10 ** 9), 16)
        api[a + f['v4'][1]:a + f['v4'][1] + 16] = addr.text_field(
            '.'.join(str(rng.randrange(256)) for _ in range(4)) if rng.random() < 0.8 else '', 16)
        if f['v6']:
            from .network import random_v6
            api[a + f['v6'][1]:a + f['v6'][1] + 128] = addr.ipv6_to_text(random_v6(rng))
    return bytes(api)


# ---- 4266: the versioned record with counted channel lists ----

V40_API = 536584
V40_FIXED = 7816
V40_WE = 236
V40_AE = 16768


def v40_total(wire):
    return struct.unpack_from('>H', wire, 0)[0] + wire[3] * 65535


def v40_counts(wire, u):
    return [struct.unpack_from('>I', wire, 8 + u * V40_WE + 52 + 4 * l)[0] for l in range(8)]


def v40_decode(wire, api, caller_version):
    """Returns (result, error, api image). api is the record before the call."""
    api = bytearray(api)
    if len(wire) < V40_FIXED:
        return -1, 6, bytes(api)
    counts = [v40_counts(wire, u) for u in range(32)]
    if any(n > 512 for c in counts for n in c):
        return -1, 6, bytes(api)
    need = V40_FIXED + 4 * sum(sum(c) for c in counts)
    total, version = v40_total(wire), wire[2]
    if (version == 0 and total != need) or (version != 0 and total <= need) or need > len(wire):
        return -1, 6, bytes(api)
    if min(version, caller_version) > 0:
        return 0, 0, bytes(api)
    struct.pack_into('<I', api, 4, struct.unpack_from('>I', wire, 4)[0])
    pos = V40_FIXED
    for u in range(32):
        w, a = 8 + u * V40_WE, 8 + u * V40_AE
        api[a:a + 32] = addr.scramble(wire[w:w + 32])
        api[a + 32:a + 48] = addr.scramble(wire[w + 32:w + 48])
        rights = struct.unpack_from('>I', wire, w + 48)[0]
        for bit in range(32):
            api[a + 48 + bit if bit < 12 else a + 80 + bit - 12] = (rights >> bit) & 1
        api[a + 16496:a + 16512] = addr.ipv4_word_to_text(wire[w + 84:w + 88])
        api[a + 16512:a + 16640] = addr.ipv6_to_text(wire[w + 88:w + 104])
        api[a + 16640:a + 16644] = wire[w + 108:w + 112]
        api[a + 16644:a + 16650] = wire[w + 112:w + 118]
        for l, n in enumerate(counts[u]):
            lo = a + 112 + 2048 * l
            api[lo:lo + 2048] = b'\xff' * 2048
            for k in range(n):
                struct.pack_into('<I', api, lo + 4 * k, struct.unpack_from('>I', wire, pos)[0])
                pos += 4
    if caller_version == 0:
        struct.pack_into('<I', api, 0, V40_API)
    return 0, 0, bytes(api)


def v40_encode(api, caller_version, wire_len):
    """Returns (result, error, wire image) for a wire buffer of wire_len zero bytes."""
    wire = bytearray(wire_len)
    wire[2] = caller_version
    if caller_version != 0:
        return 0, 0, bytes(wire)
    lists = []
    for u in range(32):
        a = 8 + u * V40_AE
        per = []
        for l in range(8):
            lo = a + 112 + 2048 * l
            vals = []
            for k in range(512):
                v = struct.unpack_from('<I', api, lo + 4 * k)[0]
                if v == 0xFFFFFFFF:
                    break
                vals.append(v)
            per.append(vals)
        lists.append(per)
    total = V40_FIXED + 4 * sum(len(v) for per in lists for v in per)
    if total > wire_len:
        return -1, 17, bytes(wire)
    struct.pack_into('>I', wire, 4, struct.unpack_from('<I', api, 4)[0])
    pos = V40_FIXED
    for u in range(32):
        w, a = 8 + u * V40_WE, 8 + u * V40_AE
        wire[w:w + 32] = addr.scramble(api[a:a + 32])
        wire[w + 32:w + 48] = addr.scramble(api[a + 32:a + 48])
        rights = 0
        for bit in range(32):
            rights |= (api[a + 48 + bit if bit < 12 else a + 80 + bit - 12] & 1) << bit
        struct.pack_into('>I', wire, w + 48, rights)
        wire[w + 84:w + 88] = addr.ipv4_text_to_word(api[a + 16496:a + 16512])
        wire[w + 88:w + 104] = addr.ipv6_from_text(api[a + 16512:a + 16640])
        wire[w + 108:w + 112] = api[a + 16640:a + 16644]
        wire[w + 112:w + 118] = api[a + 16644:a + 16650]
        for l, vals in enumerate(lists[u]):
            struct.pack_into('>I', wire, w + 52 + 4 * l, len(vals))
            for v in vals:
                struct.pack_into('>I', wire, pos, v)
                pos += 4
    struct.pack_into('>H', wire, 0, total % 65535)
    wire[3] = total // 65535
    return 0, 0, bytes(wire[:wire_len])


def v40_random_wire(rng, counts, version=0, extra=0):
    """counts: 32 lists of 8 counts."""
    from .network import random_v6
    n = sum(sum(c) for c in counts)
    total = V40_FIXED + 4 * n + extra
    wire = bytearray(rng.randrange(256) for _ in range(total))
    struct.pack_into('>H', wire, 0, total % 65535)
    wire[2] = version
    wire[3] = total // 65535
    for u in range(32):
        w = 8 + u * V40_WE
        for l in range(8):
            struct.pack_into('>I', wire, w + 52 + 4 * l, counts[u][l])
        wire[w + 88:w + 104] = random_v6(rng)
    return bytes(wire)


def v40_random_api(rng, lengths):
    """lengths: 32 lists of 8 list lengths (512 fills the array with no end mark)."""
    from .network import random_v6
    api = bytearray(rng.randrange(256) for _ in range(V40_API))
    struct.pack_into('<I', api, 0, V40_API)
    for u in range(32):
        a = 8 + u * V40_AE
        api[a:a + 32] = addr.text_field('v40user%02d' % u, 32)
        api[a + 16496:a + 16512] = addr.text_field('.'.join(str(rng.randrange(256)) for _ in range(4)), 16)
        api[a + 16512:a + 16640] = addr.ipv6_to_text(random_v6(rng))
        for l in range(8):
            lo = a + 112 + 2048 * l
            n = lengths[u][l]
            for k in range(n):
                struct.pack_into('<I', api, lo + 4 * k, rng.randrange(0xFFFFFFFF))
            if n < 512:
                struct.pack_into('<I', api, lo + 4 * n, 0xFFFFFFFF)
    return bytes(api)


# ---- the 1006/1007 road: 5252- or 5444-byte form <-> the 25348-byte form ----

def _table(form):
    if form == 5252:
        return dict(size=5252, item=328, high=176, addr=304, word=320, port=324, words=[],
                    blocks=[112, 176, 240, 304, 368, 432, 496, 560])
    return dict(size=5444, item=340, high=180, addr=316, word=332, port=336,
                words=[(176, 176), (308, 112), (312, 240)], blocks=[304, 368, 432, 496, 560])


def road4177_up(form, older):
    t = _table(form)
    if struct.unpack_from('<I', older, 0)[0] != t['size']:
        return 17, None
    newer = bytearray(25348)
    struct.pack_into('<I', newer, 0, 25348)
    for i in range(16):
        o, n = 4 + i * t['item'], 4 + i * 792
        newer[n:n + 48] = older[o:o + 48]
        for k in range(32):
            newer[n + 48 + k] = older[o + 48 + 4 * k]            # low byte of each u32
            newer[n + 80 + k] = older[o + t['high'] + 4 * k]
        for wo, no in t['words']:
            v = struct.unpack_from('<I', older, o + wo)[0]
            for j in range(16):
                newer[n + no + j] = (v >> j) & 1
        newer[n + 624:n + 640] = older[o + t['addr']:o + t['addr'] + 16]
        newer[n + 768:n + 772] = older[o + t['word']:o + t['word'] + 4]
        newer[n + 772:n + 774] = older[o + t['port']:o + t['port'] + 2]
        newer[n + 774] = 255
        if i < 2:
            for b in t['blocks']:
                newer[n + b:n + b + 16] = b'\xff' * 16
    return 0, bytes(newer)


def road4177_down(form, newer):
    t = _table(form)
    if struct.unpack_from('<I', newer, 0)[0] != 25348:
        return 17, None
    older = bytearray(t['size'])
    struct.pack_into('<I', older, 0, t['size'])
    for i in range(16):
        o, n = 4 + i * t['item'], 4 + i * 792
        older[o:o + 48] = newer[n:n + 48]
        for k in range(32):
            struct.pack_into('<I', older, o + 48 + 4 * k, newer[n + 48 + k])
            struct.pack_into('<I', older, o + t['high'] + 4 * k, newer[n + 80 + k])
        for wo, no in t['words']:
            struct.pack_into('<I', older, o + wo, sum((newer[n + no + j] & 1) << j for j in range(16)))
        older[o + t['addr']:o + t['addr'] + 16] = newer[n + 624:n + 640]
        older[o + t['word']:o + t['word'] + 4] = newer[n + 768:n + 772]
        older[o + t['port']:o + t['port'] + 2] = newer[n + 772:n + 774]
    return 0, bytes(older)


# ---- 6187/6188 through 1006/1007: the channel lists <-> flag arrays of channels 1-64 ----

_V40_LISTS = [112, 6256, 8304, 2160, 4208, 10352, 12400, 14448]
_V30_FLAGS = [112, 176, 240, 304, 368, 432, 496, 560]
_MOVES = [(0, 0, 48), (48, 48, 64), (16496, 624, 144), (16640, 768, 10)]


def old6187_expand(older):
    newer = bytearray(V40_API)
    struct.pack_into('<I', newer, 0, V40_API)
    for b in range(32):
        n, o = 8 + b * V40_AE, 4 + b * 792
        for no, oo, ln in _MOVES:
            newer[n + no:n + no + ln] = older[o + oo:o + oo + ln]
        for lo, fo in zip(_V40_LISTS, _V30_FLAGS):
            nums = [k + 1 for k in range(64) if older[o + fo + k] != 0]
            for i in range(512):
                struct.pack_into('<i', newer, n + lo + 4 * i, nums[i] if i < len(nums) else -1)
    return bytes(newer)


def old6187_reduce(newer):
    older = bytearray(25348)
    struct.pack_into('<I', older, 0, 25348)
    for b in range(32):
        n, o = 8 + b * V40_AE, 4 + b * 792
        for no, oo, ln in _MOVES:
            older[o + oo:o + oo + ln] = newer[n + no:n + no + ln]
        for lo, fo in zip(_V40_LISTS, _V30_FLAGS):
            for i in range(512):
                v = struct.unpack_from('<i', newer, n + lo + 4 * i)[0]
                if v == -1:
                    break
                if 1 <= v <= 64:
                    older[o + fo + v - 1] = 1
    return bytes(older)
