"""Field rules of the configuration records and their two directions.

Every field is a small object with a decode(wire, api) and an encode(api, wire)
that work on bytearrays; wire integers are big-endian, API integers little-endian
(the host). Reserved bytes are simply not named: decoding leaves them zero in the
API image and encoding leaves them zero on the wire."""

import struct

F32_MILLI = struct.unpack('<f', struct.pack('<f', 0.001))[0]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def be16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def le16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def put_be16(b, o, v):
    struct.pack_into('>H', b, o, v & 0xFFFF)


def put_be32(b, o, v):
    struct.pack_into('>I', b, o, v & 0xFFFFFFFF)


def put_le16(b, o, v):
    struct.pack_into('<H', b, o, v & 0xFFFF)


def put_le32(b, o, v):
    struct.pack_into('<I', b, o, v & 0xFFFFFFFF)


def milli_to_float(v):
    # The wire integer times the single-precision 0.001, stored as a float. Both
    # factors are short enough that the double product is exact.
    return f32(v * F32_MILLI)


def float_to_net_short(x):
    """16-bit thousandths: t = trunc(1000x), u = trunc(10000x), next digit from
    the low 16 bits of both, up when it is 5 or more."""
    x = f32(x)
    t = int(x * 1000)
    u = int(x * 10000)
    d = (u & 0xFFFF) - 10 * (t & 0xFFFF)
    r = t + 1 if d >= 5 else t
    return r & 0xFFFF


def float_to_net_long(x):
    x = f32(x)
    t = int(x * 1000)
    u = int(x * 10000)
    d = (u - 10 * t) & 0xFFFFFFFF
    return (t + 1 if d >= 5 else t) & 0xFFFFFFFF


def float_to_net_long_round(x):
    x = f32(x)
    t = int(x * 1000)
    u = int(x * 10000)
    d = u - 10 * t
    if d >= 5:
        t += 1
    elif d <= -5:
        t -= 1
    return t & 0xFFFFFFFF


class Field:
    get = True
    set = True


class Bytes(Field):
    def __init__(self, w, a, n):
        self.w, self.a, self.n = w, a, n

    def decode(self, wire, api):
        api[self.a:self.a + self.n] = wire[self.w:self.w + self.n]

    def encode(self, api, wire):
        wire[self.w:self.w + self.n] = api[self.a:self.a + self.n]


class U16(Field):
    def __init__(self, w, a):
        self.w, self.a = w, a

    def decode(self, wire, api):
        put_le16(api, self.a, be16(wire, self.w))

    def encode(self, api, wire):
        put_be16(wire, self.w, le16(api, self.a))


class U32(Field):
    def __init__(self, w, a, get=True, set=True):
        self.w, self.a, self.get, self.set = w, a, get, set

    def decode(self, wire, api):
        put_le32(api, self.a, be32(wire, self.w))

    def encode(self, api, wire):
        put_be32(wire, self.w, le32(api, self.a))


class LowByte(Field):
    """Wire 32-bit network value, API one byte: its low byte."""

    def __init__(self, w, a):
        self.w, self.a = w, a

    def decode(self, wire, api):
        api[self.a] = be32(wire, self.w) & 0xFF

    def encode(self, api, wire):
        put_be32(wire, self.w, api[self.a])


class Flags(Field):
    """n flags: flag i is bit (i mod 8) of wire byte i div 8, one API byte each."""

    def __init__(self, w, a, n):
        self.w, self.a, self.n = w, a, n

    def decode(self, wire, api):
        for i in range(self.n):
            api[self.a + i] = (wire[self.w + i // 8] >> (i % 8)) & 1

    def encode(self, api, wire):
        for i in range(self.n):
            if api[self.a + i] & 1:
                wire[self.w + i // 8] |= 1 << (i % 8)


class Bounded16(Field):
    """A 16-bit position: on encoding, values of the bound and more go out as the
    bound, and the caller's record keeps what went out."""

    def __init__(self, w, a, bound):
        self.w, self.a, self.bound = w, a, bound

    def decode(self, wire, api):
        put_le16(api, self.a, be16(wire, self.w))

    def encode(self, api, wire):
        v = min(le16(api, self.a), self.bound)
        put_le16(api, self.a, v)
        put_be16(wire, self.w, v)


class PictureRect(Field):
    """x, y, width, height: x held to 704, y to 576, then width and height cut so
    the rectangle ends at the edge; written back into the caller's record."""

    def __init__(self, w, a):
        self.w, self.a = w, a

    def decode(self, wire, api):
        for i in range(4):
            put_le16(api, self.a + 2 * i, be16(wire, self.w + 2 * i))

    def encode(self, api, wire):
        x, y, wd, ht = (le16(api, self.a + 2 * i) for i in range(4))
        x = min(x, 704)
        y = min(y, 576)
        if x + wd >= 704:
            wd = 704 - x
        if y + ht >= 576:
            ht = 576 - y
        for i, v in enumerate((x, y, wd, ht)):
            put_le16(api, self.a + 2 * i, v)
            put_be16(wire, self.w + 2 * i, v)


class ModeByte(Field):
    """The compression mode byte; keep_bit7 for the block that carries bit 7."""

    def __init__(self, w, a, passing, keep_bit7=False):
        self.w, self.a, self.passing, self.keep = w, a, passing, keep_bit7

    def _split(self, v):
        return (v & 0x80, v & 0x7F) if self.keep else (0, v)

    def decode(self, wire, api):
        hi, v = self._split(wire[self.w])
        api[self.a] = hi | (0 if v == 1 else v if v == self.passing else 1)

    def encode(self, api, wire):
        hi, v = self._split(api[self.a])
        wire[self.w] = hi | (1 if v == 0 else v if v == self.passing else 3)


class RectF(Field):
    """Four 16-bit thousandths on the wire, four floats in the API. Encoding
    refuses a width or height above 65.535 or below 0."""

    def __init__(self, w, a):
        self.w, self.a = w, a

    def decode(self, wire, api):
        for i in range(4):
            struct.pack_into('<f', api, self.a + 4 * i, milli_to_float(be16(wire, self.w + 2 * i)))

    def encode(self, api, wire):
        vals = [struct.unpack_from('<f', api, self.a + 4 * i)[0] for i in range(4)]
        for v in vals[2:]:
            if not (0.0 <= v <= f32(65.535)):
                raise RefusedField('rectangle')
        for i, v in enumerate(vals):
            put_be16(wire, self.w + 2 * i, float_to_net_short(v))


class RefusedField(Exception):
    pass


class Nested(Field):
    def __init__(self, w, a, fields, count=1, wstride=0, astride=0):
        self.w, self.a, self.fields = w, a, fields
        self.count, self.ws, self.as_ = count, wstride, astride

    def decode(self, wire, api):
        for k in range(self.count):
            wo, ao = self.w + k * self.ws, self.a + k * self.as_
            sub_w = memoryview(wire)[wo:]
            sub_a = memoryview(api)[ao:]
            for f in self.fields:
                if f.get:
                    f.decode(sub_w, sub_a)

    def encode(self, api, wire):
        for k in range(self.count):
            wo, ao = self.w + k * self.ws, self.a + k * self.as_
            sub_w = memoryview(wire)[wo:]
            sub_a = memoryview(api)[ao:]
            for f in self.fields:
                if f.set:
                    f.encode(sub_a, sub_w)


def decode_fields(fields, wire, api):
    for f in fields:
        if f.get:
            f.decode(wire, api)


def encode_fields(fields, api, wire):
    for f in fields:
        if f.set:
            f.encode(api, wire)


def versioned_total(wire):
    return be16(wire, 0) + wire[3] * 65535


def put_versioned(wire, total, version):
    put_be16(wire, 0, total % 65535)
    wire[2] = version
    wire[3] = total // 65535
