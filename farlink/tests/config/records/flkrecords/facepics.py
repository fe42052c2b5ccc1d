"""Face and black-list records that carry pictures behind them, described from
their layout table. The API records hold real pointers in x86-64 layout: a
pointer takes 8 bytes on an 8-byte boundary, so the fields behind it move and the
records grow past their 32-bit totals. A decoded record is given as its bytes
with every pointer slot zero, plus the pointer slots as (API offset, wire offset)
pairs: a pointer names the wire buffer at that offset, or is null (length 0).

Pictures follow the fixed wire record back to back, in the order of the
descriptors (per entry the first, then the second); a picture that does not lie
whole inside the bytes that arrived refuses the record (PastTheData, error 11)."""

from . import vca
from .facedb import _u32, _copy, black_list_info


class PastTheData(Exception):
    pass


DESC_WIRE = 28     # picture descriptor on the wire: first length, second length, 20 bytes not carried
DESC_API = 48      # API: two lengths, 20 reserved bytes, then the two pointers at 32 and 40


def _rect(w, x, a, y):
    for k in range(4):
        vca._putf(a, y + 4 * k, vca.milli_to_float(vca._be(w, x + 2 * k, 2)))


class _Walk:
    """The running offset over the pictures behind a record of fixed size."""

    def __init__(self, w, start):
        self.w, self.at, self.ptrs = w, start, []

    def place(self, api_off, length):
        if length != 0:
            if self.at + length > len(self.w):
                raise PastTheData()
            self.ptrs.append((api_off, self.at))
        self.at += length


def _head(w, n):
    if len(w) < n or vca._be(w, 0, 4) != n:
        raise vca.BadLength()


def _descs(w, wx, a, ax, walk):
    for i in range(10):
        x, y = wx + DESC_WIRE * i, ax + DESC_API * i
        _u32(w, x, a, y, True)
        _u32(w, x + 4, a, y + 4, True)
    for i in range(10):
        x, y = wx + DESC_WIRE * i, ax + DESC_API * i
        walk.place(y + 32, vca._be(w, x, 4))
        walk.place(y + 40, vca._be(w, x + 4, 4))


def detect_result(w):
    """1112 wire bytes; API 1712: head, u32 4, u32 28, thirty entries of 56 bytes
    from 32 (length, u32, four floats, 20 reserved, pointer at 48)."""
    _head(w, 1112)
    a = bytearray(1712)
    vca._put_le(a, 0, 4, 1712)
    _u32(w, 4, a, 4, True)
    _u32(w, 28, a, 28, True)
    walk = _Walk(w, 1112)
    for i in range(30):
        x, y = 32 + 36 * i, 32 + 56 * i
        _u32(w, x, a, y, True)
        _u32(w, x + 4, a, y + 4, True)
        _rect(w, x + 8, a, y + 8)
        walk.place(y + 48, vca._be(w, x, 4))
    return a, walk.ptrs


def model_result(w):
    """28 fixed wire bytes (no head); API 48: the two lengths, model data pointer
    at 32 (data at wire 28), picture pointer at 40 (after the model data)."""
    if len(w) < 28:
        raise vca.BadLength()
    a = bytearray(48)
    _u32(w, 0, a, 0, True)
    _u32(w, 4, a, 4, True)
    walk = _Walk(w, 28)
    walk.place(32, vca._be(w, 0, 4))
    walk.place(40, vca._be(w, 4, 4))
    return a, walk.ptrs


def black_list_para_decode(w):
    """504 wire bytes; API 704: black-list info at 4, u32 180, ten descriptors
    from 184, 40 reserved bytes at the end."""
    _head(w, 504)
    a = bytearray(704)
    vca._put_le(a, 0, 4, 704)
    black_list_info(w, 4, a, 4, True)
    _u32(w, 180, a, 180, True)
    walk = _Walk(w, 504)
    _descs(w, 184, a, 184, walk)
    return a, walk.ptrs


def black_list_para_encode(a):
    if vca._le(a, 0, 4) != 704:
        raise vca.Refused('size word')
    w = bytearray(504)
    vca._put_be(w, 0, 4, 504)
    black_list_info(w, 4, a, 4, False)
    _u32(w, 180, a, 180, False)
    for i in range(10):
        _u32(w, 184 + DESC_WIRE * i, a, 184 + DESC_API * i, False)
        _u32(w, 188 + DESC_WIRE * i, a, 188 + DESC_API * i, False)
    return w


def black_list_picture(w):
    """308 wire bytes; API 512: u32 4, ten descriptors from 32 (wire from 28)."""
    _head(w, 308)
    a = bytearray(512)
    vca._put_le(a, 0, 4, 512)
    _u32(w, 4, a, 4, True)
    walk = _Walk(w, 308)
    _descs(w, 28, a, 32, walk)
    return a, walk.ptrs


def black_list_picture_cond(local, caller):
    """The local reply record into the caller's: size word, u32 4 and the two
    lengths of each descriptor; the caller's buffers (pointer slots) stay."""
    out = bytearray(caller)
    vca._put_le(out, 0, 4, 512)
    out[4:8] = local[4:8]
    for i in range(10):
        y = 32 + DESC_API * i
        out[y:y + 8] = local[y:y + 8]
    return out


def face_match_pic(w):
    """32 wire bytes; API 48: the two lengths at 4 and 8, pointers at 32 and 40."""
    _head(w, 32)
    a = bytearray(48)
    vca._put_le(a, 0, 4, 48)
    _u32(w, 4, a, 4, True)
    _u32(w, 8, a, 8, True)
    walk = _Walk(w, 32)
    walk.place(32, vca._be(w, 4, 4))
    walk.place(40, vca._be(w, 8, 4))
    return a, walk.ptrs


def find_match_result(w):
    """84 wire bytes; API 96: u32 4, 8, 12, 16 (picture length), pointer at 88."""
    _head(w, 84)
    a = bytearray(96)
    vca._put_le(a, 0, 4, 96)
    for o in (4, 8, 12, 16):
        _u32(w, o, a, o, True)
    walk = _Walk(w, 84)
    walk.place(88, vca._be(w, 16, 4))
    return a, walk.ptrs


# name: (fixed wire size, decoder, offsets of the picture lengths in the fixed record)
REPLIES = {
    'detectres': (1112, detect_result, [32 + 36 * i for i in range(30)]),
    'modelres': (28, model_result, [0, 4]),
    'blackpara': (504, black_list_para_decode, [184 + DESC_WIRE * i + k for i in range(10) for k in (0, 4)]),
    'blackpic': (308, black_list_picture, [28 + DESC_WIRE * i + k for i in range(10) for k in (0, 4)]),
    'matchpic': (32, face_match_pic, [4, 8]),
    'findmatch': (84, find_match_result, [16]),
}


def random_reply(rng, name, lengths=None):
    """A fixed record with random bytes, its head, chosen picture lengths (small,
    some zero), and the pictures behind it."""
    size, _, slots = REPLIES[name]
    w = bytearray(rng.getrandbits(8) for _ in range(size))
    if name != 'modelres':
        vca._put_be(w, 0, 4, size)
    if lengths is None:
        lengths = [rng.choice((0, 0, 1, 7, 40)) for _ in slots]
    for o, n in zip(slots, lengths):
        vca._put_be(w, o, 4, n)
    w += bytearray(rng.getrandbits(8) for _ in range(sum(lengths)))
    return w


def ptr_text(ptrs):
    return ','.join('%d:%d' % p for p in ptrs) or '-'
