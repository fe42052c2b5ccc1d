"""Field rules of the decoder and matrix records.

A field is (kind, wire offset, API offset[, length][, 'get' or 'set']):
  u8           one byte copied             raw N   N bytes copied
  u16 / u32    network order <-> host order
  r16 / r32    two or four bytes copied
  v4t          the decoder's IPv4 word (first byte = last part) <-> 16-byte text
  v4n          IPv4 word in network order <-> 16-byte text
  v6           16 bytes <-> 128-byte text
  ip1 / ip0    20 wire bytes {IPv4 word, IPv6} <-> 144 API bytes, IPv4 as v4t / v4n
  wconst N V   the wire gets V (N bytes, network order) on a set
  aconst N V   the API record gets V (N bytes, host order) on a get
A trailing 'get' or 'set' limits a field to that direction."""

import ipaddress
import struct
import time

from flkbase.addr import scramble

_INT = {'u16': ('>H', '<H'), 'u32': ('>I', '<I')}


def text(s, n):
    raw = s.encode('latin-1')[:n]
    return raw + bytes(n - len(raw))


def cstr(b):
    return bytes(b).split(b'\0', 1)[0].decode('latin-1')


def _dotted(parts):
    return text('%d.%d.%d.%d' % tuple(parts), 16)


def _parse4(t16):
    """The four parts of a dotted text as "%d.%d.%d.%d" reads them, or None."""
    s = cstr(t16)
    parts = s.split('.', 3)
    if len(parts) != 4:
        return None
    vals = []
    for i, p in enumerate(parts):
        j = 0
        while j < len(p) and p[j] in ' \t':
            j += 1
        k = j + (1 if j < len(p) and p[j] in '+-' else 0)
        e = k
        while e < len(p) and p[e].isdigit():
            e += 1
        if e == k or (i < 3 and e != len(p)):
            return None
        vals.append(int(p[j:e]))
    if any(v < 0 or v > 255 for v in vals):
        return None
    return vals


def v4t_to_text(w):
    return _dotted([w[3], w[2], w[1], w[0]])


def v4t_from_text(t):
    v = _parse4(t)
    return bytes(4) if v is None else bytes([v[3], v[2], v[1], v[0]])


def v4n_to_text(w):
    return _dotted([w[0], w[1], w[2], w[3]])


def v4n_from_text(t):
    v = _parse4(t)
    return bytes(4) if v is None else bytes(v)


def v6_to_text(b):
    return text(str(ipaddress.IPv6Address(bytes(b))), 128)


def v6_from_text(t):
    try:
        return ipaddress.IPv6Address(cstr(t)).packed
    except ValueError:
        return bytes(16)


def _dirs(f):
    return f[-1] if isinstance(f[-1], str) and f[-1] in ('get', 'set') else 'both'


def _len(f):
    return f[3] if len(f) > 3 and not isinstance(f[3], str) else None


def run(fields, wire, api, get, wbase=0, abase=0):
    """Applies fields between bytearrays wire and api."""
    for f in fields:
        d = _dirs(f)
        if (d == 'get' and not get) or (d == 'set' and get):
            continue
        k, w, a = f[0], wbase + f[1], abase + f[2]
        if k == 'u8':
            if get:
                api[a] = wire[w]
            else:
                wire[w] = api[a]
        elif k in ('raw', 'r16', 'r32'):
            n = {'r16': 2, 'r32': 4}.get(k) or f[3]
            if get:
                api[a:a + n] = wire[w:w + n]
            else:
                wire[w:w + n] = api[a:a + n]
        elif k in _INT:
            wf, af = _INT[k]
            if get:
                struct.pack_into(af, api, a, struct.unpack_from(wf, wire, w)[0])
            else:
                struct.pack_into(wf, wire, w, struct.unpack_from(af, api, a)[0])
        elif k in ('v4t', 'v4n'):
            if get:
                api[a:a + 16] = (v4t_to_text if k == 'v4t' else v4n_to_text)(wire[w:w + 4])
            else:
                wire[w:w + 4] = (v4t_from_text if k == 'v4t' else v4n_from_text)(api[a:a + 16])
        elif k == 'v6':
            if get:
                api[a:a + 128] = v6_to_text(wire[w:w + 16])
            else:
                wire[w:w + 16] = v6_from_text(api[a:a + 128])
        elif k in ('ip1', 'ip0'):
            run([('v4t' if k == 'ip1' else 'v4n', 0, 0), ('v6', 4, 16)], wire, api, get, w, a)
        elif k == 'scr':
            n = f[3]
            if get:
                api[a:a + n] = scramble(wire[w:w + n])
            else:
                wire[w:w + n] = scramble(api[a:a + n])
        elif k == 'secs':
            if get:
                v = struct.unpack_from('>I', wire, w)[0]
                if v != 0:
                    t = time.localtime(v)
                    struct.pack_into('<6I', api, a, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)
            else:
                y, mo, d, h, mi, sec = struct.unpack_from('<6I', api, a)
                v = int(time.mktime((y, mo, d, h, mi, sec, 0, 0, 0)))
                struct.pack_into('>I', wire, w, v & 0xFFFFFFFF)
        elif k == 'bits32':
            n = f[3]
            if get:
                v = struct.unpack_from('>I', wire, w)[0]
                for i in range(n):
                    api[a + i] = (v >> i) & 1
            else:
                v = 0
                for i in range(n):
                    v |= (api[a + i] & 1) << i
                struct.pack_into('>I', wire, w, v)
        elif k == 'wconst':
            if not get:
                n, v = f[3], f[4]
                wire[w:w + n] = v.to_bytes(n, 'big')
        elif k == 'aconst':
            if get:
                n, v = f[3], f[4]
                api[a:a + n] = v.to_bytes(n, 'little')
        else:
            raise ValueError(k)


def shift(fields, dw, da):
    return [(f[0], f[1] + dw, f[2] + da) + tuple(f[3:]) for f in fields]


def repeat(fields, count, ws, as_, w0=0, a0=0):
    out = []
    for i in range(count):
        out += shift(fields, w0 + ws * i, a0 + as_ * i)
    return out


def twelve_u32(w, a):
    return [('u32', w + 4 * i, a + 4 * i) for i in range(12)]


# ---- random images ----

def random_v6(rng):
    b = bytearray(rng.randrange(256) for _ in range(16))
    b[0] = rng.randrange(0x20, 0xfe)
    if rng.random() < 0.3:
        b[6:12] = bytes(6)
    return bytes(b)


def random_dotted(rng):
    c = rng.random()
    if c < 0.08:
        return text('256.1.1.1', 16)
    if c < 0.14:
        return text('1.2.3', 16)
    if c < 0.2:
        return text('-1.2.3.4', 16)
    if c < 0.25:
        return bytes(16)
    return text('.'.join(str(rng.randrange(256)) for _ in range(4)), 16)


def fix_wire(fields, wire, rng):
    """Puts well-formed IPv6 addresses where the fields read them."""
    for f in fields:
        if f[0] == 'secs':
            struct.pack_into('>I', wire, f[1], rng.choice([0, rng.randrange(10 ** 9, 19 * 10 ** 8)]))
        if f[0] == 'v6':
            wire[f[1]:f[1] + 16] = random_v6(rng)
        elif f[0] in ('ip1', 'ip0'):
            wire[f[1] + 4:f[1] + 20] = random_v6(rng)


def fix_api(fields, api, rng):
    """Puts dotted and IPv6 texts where the fields read them."""
    for f in fields:
        k, a = f[0], f[2]
        if k == 'secs':
            struct.pack_into('<6I', api, a, rng.randrange(2001, 2030), rng.randrange(1, 13), rng.randrange(1, 29),
                             rng.randrange(24), rng.randrange(60), rng.randrange(60))
        if k == 'bits32':
            for i in range(f[3]):
                api[a + i] = rng.randrange(2)
        if k in ('v4t', 'v4n', 'ip1', 'ip0'):
            api[a:a + 16] = random_dotted(rng)
        if k in ('v6', 'ip1', 'ip0'):
            o = a + 16 if k != 'v6' else a
            api[o:o + 128] = (text('not-an-address', 128) if rng.random() < 0.1 else v6_to_text(random_v6(rng)))
