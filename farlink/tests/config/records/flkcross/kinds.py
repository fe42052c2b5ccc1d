"""Field rules of the cross-check description.

Each field names its wire bytes and its API bytes and knows three things:
`get` (wire image -> API image), `put` (API image -> wire image, and the
caller's record where a rule writes a limited value back) and how to fill its
source bytes with random values that a device or a caller could send.
Wire integers are big-endian, API integers little-endian (the host).
"""

import struct


def be16(b, o):
    return struct.unpack_from(">H", b, o)[0]


def be32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def le16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def le32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def put_be16(b, o, v):
    struct.pack_into(">H", b, o, v & 0xFFFF)


def put_be32(b, o, v):
    struct.pack_into(">I", b, o, v & 0xFFFFFFFF)


def put_le16(b, o, v):
    struct.pack_into("<H", b, o, v & 0xFFFF)


def put_le32(b, o, v):
    struct.pack_into("<I", b, o, v & 0xFFFFFFFF)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


MILLI = f32(0.001)


def rand_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


class Field:
    """wire (offset, width) <-> API (offset, width). `carried` is False for a
    field whose value does not come back unchanged on a round trip."""

    kind = "field"
    carried = True

    def __init__(self, name, woff, wlen, aoff, alen):
        self.name, self.woff, self.wlen, self.aoff, self.alen = name, woff, wlen, aoff, alen

    def row(self):
        return (self.name, self.kind, self.woff, self.wlen, self.aoff, self.alen)

    def rand_wire(self, rng, w):
        w[self.woff:self.woff + self.wlen] = rand_bytes(rng, self.wlen)

    def rand_api(self, rng, a):
        a[self.aoff:self.aoff + self.alen] = rand_bytes(rng, self.alen)


class Copy(Field):
    kind = "copy"

    def __init__(self, name, woff, aoff, n):
        super().__init__(name, woff, n, aoff, n)

    def get(self, w, a):
        a[self.aoff:self.aoff + self.alen] = w[self.woff:self.woff + self.wlen]

    def put(self, a, w):
        w[self.woff:self.woff + self.wlen] = a[self.aoff:self.aoff + self.alen]


class Swap32(Field):
    """count consecutive 32-bit values, swapped."""
    kind = "u32"

    def __init__(self, name, woff, aoff, count=1):
        super().__init__(name, woff, 4 * count, aoff, 4 * count)

    def get(self, w, a):
        for i in range(0, self.wlen, 4):
            put_le32(a, self.aoff + i, be32(w, self.woff + i))

    def put(self, a, w):
        for i in range(0, self.wlen, 4):
            put_be32(w, self.woff + i, le32(a, self.aoff + i))


class Swap16(Field):
    kind = "u16"

    def __init__(self, name, woff, aoff, count=1):
        super().__init__(name, woff, 2 * count, aoff, 2 * count)

    def get(self, w, a):
        for i in range(0, self.wlen, 2):
            put_le16(a, self.aoff + i, be16(w, self.woff + i))

    def put(self, a, w):
        for i in range(0, self.wlen, 2):
            put_be16(w, self.woff + i, le16(a, self.aoff + i))


class LowByte32(Field):
    """wire network-order u32 <-> API u8: the low byte of the value."""
    kind = "u32-low-byte"

    def __init__(self, name, woff, aoff):
        super().__init__(name, woff, 4, aoff, 1)

    def get(self, w, a):
        a[self.aoff] = be32(w, self.woff) & 0xFF

    def put(self, a, w):
        put_be32(w, self.woff, a[self.aoff])

    def rand_wire(self, rng, w):
        # Any 32-bit value: the high bytes are dropped on the way in.
        super().rand_wire(rng, w)


class Flags(Field):
    """wire bits <-> one API byte per flag, bit i%8 of byte i//8, LSB first.
    Only 0 and 1 belong in a flag byte; random API images hold only those."""
    kind = "flags"

    def __init__(self, name, woff, aoff, nflags):
        assert nflags % 8 == 0
        super().__init__(name, woff, nflags // 8, aoff, nflags)

    def get(self, w, a):
        for i in range(self.alen):
            a[self.aoff + i] = (w[self.woff + i // 8] >> (i % 8)) & 1

    def put(self, a, w):
        for i in range(self.alen):
            if a[self.aoff + i] & 1:
                w[self.woff + i // 8] |= 1 << (i % 8)

    def rand_api(self, rng, a):
        for i in range(self.alen):
            a[self.aoff + i] = rng.getrandbits(1)


class WireZero(Field):
    """wire bytes sent as zero, ignored on the way in."""
    kind = "wire-zero"
    carried = False

    def __init__(self, name, woff, n):
        super().__init__(name, woff, n, 0, 0)

    def get(self, w, a):
        pass

    def put(self, a, w):
        w[self.woff:self.woff + self.wlen] = bytes(self.wlen)

    def rand_api(self, rng, a):
        pass


class ApiOnly(Field):
    """API bytes the wire form does not carry: zero after a get, ignored on a set."""
    kind = "api-zero"
    carried = False

    def __init__(self, name, aoff, n):
        super().__init__(name, 0, 0, aoff, n)

    def get(self, w, a):
        a[self.aoff:self.aoff + self.alen] = bytes(self.alen)

    def put(self, a, w):
        pass

    def rand_wire(self, rng, w):
        pass


class Limit16(Field):
    """u16 swapped; a set sends values of `limit` and more as `limit` and
    leaves the sent value in the caller's record."""
    kind = "u16-limit"
    carried = False

    def __init__(self, name, woff, aoff, limit):
        super().__init__(name, woff, 2, aoff, 2)
        self.limit = limit

    def get(self, w, a):
        put_le16(a, self.aoff, be16(w, self.woff))

    def put(self, a, w):
        v = min(le16(a, self.aoff), self.limit)
        put_be16(w, self.woff, v)
        put_le16(a, self.aoff, v)


class PictureRect(Field):
    """x, y, width, height as u16, swapped; a set limits x to 704 and y to 576,
    then cuts the width and height at the picture edge, and writes the values
    sent back into the caller's record."""
    kind = "rect-704x576"
    carried = False
    W, H = 704, 576

    def __init__(self, name, woff, aoff):
        super().__init__(name, woff, 8, aoff, 8)

    def get(self, w, a):
        for i in range(0, 8, 2):
            put_le16(a, self.aoff + i, be16(w, self.woff + i))

    def put(self, a, w):
        x, y, wd, ht = (le16(a, self.aoff + i) for i in range(0, 8, 2))
        x = min(x, self.W)
        y = min(y, self.H)
        if x + wd >= self.W:
            wd = self.W - x
        if y + ht >= self.H:
            ht = self.H - y
        for i, v in enumerate((x, y, wd, ht)):
            put_be16(w, self.woff + 2 * i, v)
            put_le16(a, self.aoff + 2 * i, v)


class Remap8(Field):
    """one byte through a decode map and an encode map (dicts with a default
    under None); `keep` bits pass unchanged and the rest is mapped."""
    kind = "remap"
    carried = False

    def __init__(self, name, woff, aoff, dec, enc, keep=0):
        super().__init__(name, woff, 1, aoff, 1)
        self.dec, self.enc, self.keep = dec, enc, keep

    @staticmethod
    def _map(m, v):
        return m.get(v, m[None])

    def get(self, w, a):
        v = w[self.woff]
        low = v & ~self.keep & 0xFF
        a[self.aoff] = (v & self.keep) | self._map(self.dec, low)

    def put(self, a, w):
        v = a[self.aoff]
        low = v & ~self.keep & 0xFF
        w[self.woff] = (v & self.keep) | self._map(self.enc, low)


def float_to_net_short(x):
    """thousandths, rounded on the fourth decimal with only the low 16 bits of
    the two truncations taking part. x is a single-precision value; both
    products are exact in a double."""
    t = int(x * 1000.0)
    u = int(x * 10000.0)
    d = (u % 65536) - 10 * (t % 65536)
    r = t + 1 if d >= 5 else t
    return r & 0xFFFF


class RectF(Field):
    """four 16-bit thousandths <-> four floats. A set of a width or height
    above 65.535 or below 0 is refused (the encoder writes nothing)."""
    kind = "rectf"
    carried = False

    def __init__(self, name, woff, aoff):
        super().__init__(name, woff, 8, aoff, 16)

    def get(self, w, a):
        for i in range(4):
            struct.pack_into("<f", a, self.aoff + 4 * i, be16(w, self.woff + 2 * i) * MILLI)

    def refused(self, a):
        wd, ht = struct.unpack_from("<2f", a, self.aoff + 8)
        return not (0 <= wd <= f32(65.535)) or not (0 <= ht <= f32(65.535))

    def put(self, a, w):
        if self.refused(a):
            return
        for i in range(4):
            v = struct.unpack_from("<f", a, self.aoff + 4 * i)[0]
            put_be16(w, self.woff + 2 * i, float_to_net_short(v))

    def rand_api(self, rng, a):
        for i in range(4):
            v = min(rng.randrange(0, 65536) / 1000.0 + rng.random() * 0.00099, 65.535)
            struct.pack_into("<f", a, self.aoff + 4 * i, f32(v))


class Const(Field):
    """a constant written on one side only (API on a get when `api`, wire on a set otherwise)."""
    kind = "const"
    carried = False

    def __init__(self, name, off, n, value, api=True):
        if api:
            super().__init__(name, 0, 0, off, n)
        else:
            super().__init__(name, off, n, 0, 0)
        self.value, self.api = bytes(value), api

    def get(self, w, a):
        if self.api:
            a[self.aoff:self.aoff + self.alen] = self.value

    def put(self, a, w):
        if not self.api:
            w[self.woff:self.woff + self.wlen] = self.value

    def rand_wire(self, rng, w):
        pass

    def rand_api(self, rng, a):
        pass


class GetOnly(Swap32):
    """a u32 the device reports to the caller and a set does not send."""
    kind = "u32-get-only"
    carried = False

    def put(self, a, w):
        pass


class RecordError(Exception):
    def __init__(self, code):
        super().__init__("error %d" % code)
        self.code = code


class FixedRecord:
    """A record with a 32-bit length head (or none) and fixed fields."""

    def __init__(self, name, wire_size, api_size, fields, head="len32"):
        self.name, self.wire_size, self.api_size, self.fields, self.head = \
            name, wire_size, api_size, fields, head

    def decode(self, wire):
        if len(wire) != self.wire_size:
            raise RecordError(6)
        if self.head == "len32" and be32(wire, 0) != self.wire_size:
            raise RecordError(6)
        a = bytearray(self.api_size)
        if self.head == "len32":
            put_le32(a, 0, self.api_size)
        for f in self.fields:
            f.get(wire, a)
        return bytes(a)

    def encode(self, api):
        a = bytearray(api)
        if self.head == "len32" and le32(a, 0) != self.api_size:
            raise RecordError(17)
        w = bytearray(self.wire_size)
        if self.head == "len32":
            put_be32(w, 0, self.wire_size)
        for f in self.fields:
            f.put(a, w)
        return bytes(w), bytes(a)

    def random_wire(self, rng):
        w = bytearray(rand_bytes(rng, self.wire_size))
        for f in self.fields:
            f.rand_wire(rng, w)
        if self.head == "len32":
            put_be32(w, 0, self.wire_size)
        return bytes(w)

    def random_api(self, rng):
        a = bytearray(rand_bytes(rng, self.api_size))
        for f in self.fields:
            f.rand_api(rng, a)
        if self.head == "len32":
            put_le32(a, 0, self.api_size)
        return bytes(a)

    def rows(self):
        return [f.row() for f in self.fields]
