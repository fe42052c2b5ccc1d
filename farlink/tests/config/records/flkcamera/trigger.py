"""The ITS trigger record and its building blocks, from their tables: the
union chosen by the trigger mode, the elements A to K, the 12326 record around
it, and the video-trigger entries of 3017/3018 with their element J.

Every converter works on bytearrays w (wire) and a (API) with the direction
get (wire to API) or not; an offset pair (wo, ao) names a part of each."""

import struct

from flkrecords.vca import point_dec, point_enc, line_dec, line_enc, rect_dec, rect_enc, Refused
from flkcamera.serial import its_param_block


class Bad(Exception):
    def __init__(self, error):
        Exception.__init__(self, error)
        self.error = error


class Mv:
    def __init__(self, w, a, get):
        self.w, self.a, self.get = w, a, get

    def raw(self, wo, ao, n=1):
        if self.get:
            self.a[ao:ao + n] = self.w[wo:wo + n]
        else:
            self.w[wo:wo + n] = self.a[ao:ao + n]

    def _int(self, wo, ao, n):
        c = 'H' if n == 2 else 'I'
        if self.get:
            struct.pack_into('<' + c, self.a, ao, struct.unpack_from('>' + c, self.w, wo)[0])
        else:
            struct.pack_into('>' + c, self.w, wo, struct.unpack_from('<' + c, self.a, ao)[0])

    def u16(self, wo, ao=None):
        self._int(wo, wo if ao is None else ao, 2)

    def u32(self, wo, ao=None):
        self._int(wo, wo if ao is None else ao, 4)

    def point(self, wo, ao):
        point_dec(self.w, wo, self.a, ao) if self.get else point_enc(self.a, ao, self.w, wo)

    def line(self, wo, ao):
        line_dec(self.w, wo, self.a, ao) if self.get else line_enc(self.a, ao, self.w, wo)

    def rect(self, wo, ao):
        if self.get:
            rect_dec(self.w, wo, self.a, ao)
        else:
            try:
                rect_enc(self.a, ao, self.w, wo)
            except Refused:
                raise Bad(17)

    def flag(self, wo, flags, whole):
        """A flag byte: its bits 0..3 as four API bytes and the whole byte again."""
        if self.get:
            for k in range(4):
                self.a[flags + k] = (self.w[wo] >> k) & 1
            self.a[whole] = self.w[wo]
        else:
            self.w[wo] = self.a[whole]

    def kind(self, wo, ao):
        """A kind byte copied; the API's byte decides."""
        self.raw(wo, ao)
        return self.a[ao]


# ---- building blocks ----

def head(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.raw(wo, ao, 2)
    m.raw(wo + 2, ao + 2)
    m.raw(wo + 3, ao + 3)
    m.u32(wo + 4, ao + 4)
    m.raw(wo + 8, ao + 8)


def polygon(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.u32(wo, ao)
    for i in range(20):
        m.point(wo + 4 + 4 * i, ao + 4 + 8 * i)


def region(m, wo, ao):
    if m.kind(wo, ao) == 1:
        polygon(m, wo + 4, ao + 4)
    else:
        m.rect(wo + 4, ao + 4)


def block(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.raw(wo, ao)
    for k in range(4):
        m.u16(wo + 4 + 2 * k, ao + 4 + 2 * k)


def line_byte(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.line(wo, ao)
    m.raw(wo + 8, ao + 16)


def triple(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.raw(wo, ao, 3)


def small(m, wo, ao=None):
    ao = wo if ao is None else ao
    m.raw(wo, ao, 2)
    m.u16(wo + 2, ao + 2)
    m.raw(wo + 4, ao + 4, 3)


def par_block(m, wo, ao):
    its_param_block(m.w, wo, m.a, ao, m.get)


def regions(m, wo, ao):
    for j in range(2):
        region(m, wo + 104 * j, ao + 184 * j)


# ---- elements ----

def el_a(m, w, a):
    m.raw(w, a, 7)
    m.raw(w + 12, a + 12, 8)
    m.u32(w + 8, a + 8)
    for k in range(8):
        m.u16(w + 20 + 2 * k, a + 20 + 2 * k)
    m.flag(w + 36, a + 36, a + 7)
    m.raw(w + 37, a + 40)
    m.raw(w + 38, a + 41)
    m.raw(w + 7, a + 42)
    m.raw(w + 39, a + 43)
    regions(m, w + 40, a + 44)


def el_b(m, w, a):
    m.raw(w, a, 3)
    block(m, w + 4, a + 4)
    m.flag(w + 24, a + 24, a + 3)
    m.raw(w + 25, a + 28)
    m.raw(w + 3, a + 29)
    m.raw(w + 26, a + 30)
    regions(m, w + 28, a + 32)


def el_c(m, w, a):
    m.raw(w, a, 2)
    m.u16(w + 2, a + 2)
    m.u16(w + 4, a + 4)
    m.raw(w + 6, a + 6, 6)
    block(m, w + 12, a + 12)
    m.flag(w + 32, a + 32, a + 39)
    m.raw(w + 33, a + 36, 3)
    regions(m, w + 36, a + 40)
    m.raw(w + 244, a + 408, 2)


def el_k(m, w, a):
    m.raw(w, a, 7)
    block(m, w + 8, a + 8)
    m.flag(w + 28, a + 28, a + 7)
    m.raw(w + 29, a + 32)
    m.raw(w + 30, a + 33)
    m.raw(w + 7, a + 34)
    regions(m, w + 32, a + 36)
    m.line(w + 240, a + 404)


def el_d(m, w, a):
    m.rect(w, a)
    for wo, ao in ((8, 16), (9, 17), (10, 23), (11, 24)):
        m.raw(w + wo, a + ao)
    el_k(m, w + 12, a + 28)
    m.raw(w + 268, a + 448, 2)


def el_e(m, w, a):
    m.raw(w, a, 10)
    m.raw(w + 16, a + 16)
    for k in range(4):
        m.u16(w + 20 + 2 * k, a + 20 + 2 * k)
    m.u32(w + 12, a + 12)
    triple(m, w + 60, a + 60)
    line_byte(m, w + 96, a + 96)
    line_byte(m, w + 112, a + 120)
    polygon(m, w + 128, a + 144)
    polygon(m, w + 212, a + 308)
    for i in range(4):
        m.line(w + 296 + 8 * i, a + 472 + 16 * i)


def el_g(m, w, a):
    m.raw(w, a, 13)
    m.raw(w + 15, a + 15)
    for k in range(8):
        m.u16(w + 16 + 2 * k, a + 16 + 2 * k)
    m.flag(w + 32, a + 32, a + 13)
    m.raw(w + 33, a + 36)
    regions(m, w + 36, a + 40)


def el_h(m, w, a):
    m.raw(w, a, 2)
    m.u16(w + 2, a + 2)
    m.raw(w + 4, a + 4, 8)
    small(m, w + 12, a + 12)
    m.flag(w + 28, a + 28, a + 34)
    m.raw(w + 29, a + 32, 2)
    regions(m, w + 32, a + 36)
    m.raw(w + 240, a + 404, 4)


def el_i(m, w, a):
    if m.get:
        m.a[a:a + 588] = bytes(588)
    else:
        m.w[w:w + 400] = bytes(400)
    m.raw(w, a)
    triple(m, w + 64, a + 64)
    line_byte(m, w + 100, a + 100)
    polygon(m, w + 116, a + 124)


def el_j(m, w, a):
    m.raw(w, a, 3)
    triple(m, w + 4, a + 4)
    m.u32(w + 40, a + 40)
    for o in (44, 45, 48, 49, 50, 51, 54):
        m.raw(w + o, a + o)
    for o in (46, 52, 76):
        m.u16(w + o, a + o)
    for wo, ao in ((92, 92), (108, 116), (124, 140), (140, 164), (156, 188)):
        line_byte(m, w + wo, a + ao)
    polygon(m, w + 300, a + 404)
    m.raw(w + 384, a + 568, 7)


def each(m, fn, n, w0, ws, a0, as_):
    for i in range(n):
        fn(m, w0 + ws * i, a0 + as_ * i)


# ---- the union by trigger mode (u: offset of the union on both sides) ----

def _mode64(m, u):
    m.raw(u, u, 3)
    sel = m.a[u + 2]
    for k in range(6):
        w, a = u + 120 + 420 * k, u + 128 + 508 * k
        m.raw(w, a)
        if sel == 1:
            m.raw(w + 1, a + 1, 2)
        elif sel == 2:
            m.raw(w + 1, a + 1)
        line_byte(m, w + 64, a + 64)
        polygon(m, w + 80, a + 88)
    line_byte(m, u + 64, u + 64)
    head(m, u + 80, u + 88)


def _mode16(m, u):
    m.raw(u, u, 11)
    m.raw(u + 32, u + 32, 4)
    m.u16(u + 12)
    m.u16(u + 14)
    for o in (16, 20, 24, 28, 36, 40, 44, 48):
        m.u32(u + o)
    head(m, u + 52)
    each(m, el_d, 5, u + 92, 300, u + 92, 480)
    par_block(m, u + 1592, u + 2492)
    m.line(u + 1616, u + 2516)
    m.u32(u + 1624, u + 2532)
    m.raw(u + 1628, u + 2536)


def _mode32(m, u):
    m.raw(u, u, 4)
    polygon(m, u + 4)
    m.raw(u + 88, u + 168, 3)
    for wo, ao, n in ((120, 200, 4), (124, 204, 2), (128, 208, 4), (132, 212, 2), (134, 214, 2), (136, 216, 4)):
        (m.u32 if n == 4 else m.u16)(u + wo, u + ao)
    each(m, el_e, 6, u + 248, 412, u + 328, 596)
    head(m, u + 2720, u + 3904)
    for wo, ao in ((2760, 3944), (2764, 3948), (2768, 3952)):
        m.u32(u + wo, u + ao)


def _mode40000(m, u):
    if m.get:
        m.a[u:u + 4280] = bytes(4280)
    else:
        m.w[u:u + 2960] = bytes(2960)
    m.raw(u, u, 2)
    line_byte(m, u + 64)
    head(m, u + 2480, u + 3616)
    each(m, el_i, 6, u + 80, 400, u + 88, 588)


def _mode80000(m, u):
    m.raw(u, u, 2)
    for k in range(6):
        m.raw(u + 120 + 420 * k, u + 128 + 428 * k)
        line_byte(m, u + 268 + 420 * k, u + 276 + 428 * k)
    line_byte(m, u + 104)
    head(m, u + 64)


MODES = {
    1: lambda m, u: (head(m, u), each(m, el_a, 4, u + 40, 280, u + 40, 444)),
    2: lambda m, u: (head(m, u), each(m, el_b, 10, u + 40, 268, u + 40, 424)),
    4: lambda m, u: (m.raw(u, u, 3), head(m, u + 4), each(m, el_c, 6, u + 44, 260, u + 44, 424)),
    8: lambda m, u: (m.raw(u, u), head(m, u + 4), each(m, el_c, 6, u + 44, 260, u + 44, 424),
                     par_block(m, u + 1604, u + 2588)),
    16: _mode16,
    32: _mode32,
    64: _mode64,
    256: lambda m, u: (head(m, u), each(m, el_g, 4, u + 40, 276, u + 40, 440)),
    512: lambda m, u: (m.raw(u, u, 2), head(m, u + 4), each(m, el_h, 6, u + 44, 256, u + 44, 420)),
    0x10000: lambda m, u: MODES[512](m, u),
    0x40000: _mode40000,
    0x80000: _mode80000,
}


def trigger(m, w0, a0):
    """The 3152 / 4352 trigger record at w0 / a0."""
    m.raw(w0, a0)
    m.u32(w0 + 4, a0 + 4)
    mode = struct.unpack_from('<I', m.a, a0 + 4)[0]
    if mode not in MODES:
        raise Bad(17)
    # The union lies at the same offset on both sides; shift the views for it.
    sub = Mv(memoryview(m.w)[w0 + 8:], memoryview(m.a)[a0 + 8:], m.get)
    MODES[mode](sub, 0)


def _run(get, src, before, wn, an, body):
    dst = bytearray(before)
    w, a = (bytearray(src), dst) if get else (dst, bytearray(src))
    try:
        body(Mv(w, a, get))
    except Bad as b:
        return b.error, bytes(dst)
    return 0, bytes(dst)


def trigger_cfg(get, src, before):
    """ConvertITSTriggerCfg: wire 3152, API 4352, the destination zeroed."""
    def body(m):
        if m.get:
            m.a[:4352] = bytes(4352)
        else:
            m.w[:3152] = bytes(3152)
        trigger(m, 0, 0)
    return _run(get, src, before, 3152, 4352, body)


def cfg12326(get, src, before):
    def body(m):
        if m.get:
            if struct.unpack_from('>I', m.w, 0)[0] != 3188:
                raise Bad(6)
            m.a[:4388] = bytes(4388)
            struct.pack_into('<I', m.a, 0, 4388)
        else:
            if struct.unpack_from('<I', m.a, 0)[0] != 4388:
                raise Bad(17)
            m.w[:3188] = bytes(3188)
            struct.pack_into('>I', m.w, 0, 3188)
        trigger(m, 4, 4)
    return _run(get, src, before, 3188, 4388, body)


# ---- video triggers: entries of wire 3496 / API 4640 ----

def _video_kind(m, u):
    k = m.kind(u, u)
    if k == 0:
        for i in range(6):
            m.raw(u + 4 + 20 * i, u + 4 + 20 * i, 3)
    elif k == 1:
        for i in range(6):
            m.raw(u + 4 + 20 * i, u + 4 + 20 * i, 4)
    elif k == 2:
        for i in range(12):
            w, a = u + 4 + 32 * i, u + 4 + 40 * i
            m.raw(w, a, 8)
            for o in (8, 10, 12, 14):
                m.u16(w + o, a + o)


class BadMode(Exception):
    pass


def video_entry(m, w0, a0):
    """One entry; the bytes are cleared by the batch. Raises Bad for a wrong
    length or size, BadMode for a mode other than 0x20000."""
    if m.get:
        if struct.unpack_from('>I', m.w, w0)[0] != 3496:
            raise Bad(6)
        struct.pack_into('<I', m.a, a0, 4640)
    else:
        if struct.unpack_from('<I', m.a, a0)[0] != 4640:
            raise Bad(17)
        struct.pack_into('>I', m.w, w0, 3496)
    m.u32(w0 + 4, a0 + 4)
    if struct.unpack_from('<I', m.a, a0 + 4)[0] != 0x20000:
        raise BadMode()
    wb, ab = w0 + 8, a0 + 8
    m.raw(wb, ab, 3)
    head(m, wb + 4, ab + 4)
    sub = Mv(memoryview(m.w)[wb + 44:], memoryview(m.a)[ab + 44:], m.get)
    _video_kind(sub, 0)
    each(m, el_j, 6, wb + 472, 448, ab + 568, 632)
    for i in range(5):
        line_byte(m, wb + 3160 + 16 * i, ab + 4360 + 24 * i)


def video_batch(get, count, src, before):
    """count entries (0: one); a bad mode fails its entry (17) and the later
    ones are still converted; a wrong length or a short buffer ends the batch."""
    n = 1 if count == 0 else count
    dst = bytearray(before)
    sn, dn = (3496, 4640) if get else (4640, 3496)
    if len(src) < n * sn:
        return (6 if get else 17), bytes(dst)
    if len(dst) < n * dn:
        return 17, bytes(dst)
    dst[:n * dn] = bytes(n * dn)
    w, a = (bytearray(src), dst) if get else (dst, bytearray(src))
    err = 0
    for i in range(n):
        try:
            video_entry(Mv(w, a, get), 3496 * i, 4640 * i)
        except Bad as b:
            return b.error, bytes(dst)
        except BadMode:
            err = 17
    return err, bytes(dst)


def batch5074(get, count, src, before):
    """5074/5075: count records of 12326; the first failing one ends the batch."""
    dst = bytearray(before)
    sn, dn = (3188, 4388) if get else (4388, 3188)
    if len(src) < count * sn:
        return (6 if get else 17), bytes(dst)
    if len(dst) < count * dn:
        return 17, bytes(dst)
    for i in range(count):
        e, out = cfg12326(get, bytes(src[i * sn:(i + 1) * sn]), bytes(dst[i * dn:(i + 1) * dn]))
        dst[i * dn:(i + 1) * dn] = out
        if e:
            return e, bytes(dst)
    return 0, bytes(dst)


def cond5074(count, api):
    """max(count, 1) items of 76 bytes: a length of 4, version 0, u32 at 4 and 8."""
    n = max(count, 1)
    out = bytearray(76 * n)
    for i in range(n):
        a = api[76 * i:76 * i + 76]
        if struct.unpack_from('<I', a, 0)[0] != 76:
            return -1, 17, bytes(out)
        struct.pack_into('>H', out, 76 * i, 4)
        struct.pack_into('>II', out, 76 * i + 4, *struct.unpack_from('<II', a, 4))
    return 0, None, bytes(out)
