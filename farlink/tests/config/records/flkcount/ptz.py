"""PTZ presets, PTZ cruise routes and the batch I/O output items, from their
tables. Functions return (result, error, image); error None keeps the last
error as it was."""

import struct

from flkrecords.fields import float_to_net_short, milli_to_float


def _n(count):
    return 1 if count == 0 else count


class _Mv:
    """Moves fields between wire (network order) and API (host order)."""
    def __init__(self, src, so, dst, do, get):
        self.s, self.so, self.d, self.do, self.get = src, so, dst, do, get

    def u32(self, w, a):
        if self.get:
            struct.pack_into('<I', self.d, self.do + a, struct.unpack_from('>I', self.s, self.so + w)[0])
        else:
            struct.pack_into('>I', self.d, self.do + w, struct.unpack_from('<I', self.s, self.so + a)[0])

    def u16(self, w, a, signed=False):
        f = 'h' if signed else 'H'
        if self.get:
            struct.pack_into('<' + f, self.d, self.do + a, struct.unpack_from('>' + f, self.s, self.so + w)[0])
        else:
            struct.pack_into('>' + f, self.d, self.do + w, struct.unpack_from('<' + f, self.s, self.so + a)[0])

    def milli(self, w, a):
        if self.get:
            struct.pack_into('<f', self.d, self.do + a, milli_to_float(struct.unpack_from('>H', self.s, self.so + w)[0]))
        else:
            v = struct.unpack_from('<f', self.s, self.so + a)[0]
            struct.pack_into('>H', self.d, self.do + w, float_to_net_short(v))

    def byte(self, w, a):
        if self.get:
            self.d[self.do + a] = self.s[self.so + w]
        else:
            self.d[self.do + w] = self.s[self.so + a]


def _items(count, src, get, wsz, asz, fn):
    n = _n(count)
    ssz, dsz = (wsz, asz) if get else (asz, wsz)
    out = bytearray(n * dsz)
    for i in range(n):
        stated = struct.unpack_from('>I' if get else '<I', src, ssz * i)[0]
        if stated != ssz:
            return -1, 6 if get else 17, bytes(out)
        struct.pack_into('<I' if get else '>I', out, dsz * i, dsz)
        fn(_Mv(src, ssz * i, out, dsz * i, get))
    return 0, None, bytes(out)


def _preset(m):
    m.u32(4, 4)
    m.milli(8, 8)
    m.milli(10, 12)
    m.u16(12, 16, signed=True)


def _cruise(m):
    m.u32(4, 4)
    for k in range(32):
        w, a = 8 + 44 * k, 8 + 48 * k
        m.u32(w, a)
        m.u32(w + 4, a + 4)
        m.milli(w + 8, a + 8)
        m.milli(w + 10, a + 12)
        m.byte(w + 12, a + 16)
        m.byte(w + 13, a + 17)
        m.u16(w + 14, a + 18)


def preset(count, src, get):
    return _items(count, src, get, 44, 48, _preset)


def cruise(count, src, get):
    return _items(count, src, get, 1448, 1576, _cruise)


def ioout(count, src, get, before):
    """ConvertBatchIOOutCfg: 264-byte items both sides, wire with the versioned
    head; each target item is cleared before it is written, the items after a
    failing one stay as they were."""
    out = bytearray(before)
    for i in range(count):
        s, o = src[264 * i:264 * (i + 1)], 264 * i
        d = bytearray(264)
        if get:
            length = struct.unpack_from('>H', s, 0)[0] + s[3] * 0xFFFF
            if length < 264:
                return -1, 6, bytes(out)
            struct.pack_into('<I', d, 0, length)
        else:
            if struct.unpack_from('<I', s, 0)[0] != 264:
                out[o:o + 264] = bytes(264)   # cleared before the size is looked at
                return -1, 17, bytes(out)
            struct.pack_into('>H', d, 0, 264)
        d[4] = s[4]
        if s[4] == 1:
            d[8:12] = s[8:12]
            d[15] = s[15]
            if s[15] == 1:
                d[16:20] = s[16:20]
        out[o:o + 264] = d
    return 0, None, bytes(out)
