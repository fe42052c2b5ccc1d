"""The composite record's two forms: the caller's 1020 bytes and the 304 bytes of
device commands 6017/6018, host order both. The kind byte at +4 picks the union."""

import ipaddress
import re
import struct

WIDE, NARROW = 1020, 304

# (offset in the 1020-byte form, offset in the 304-byte form, bytes)
KIND = {
    0: [(8, 8, 3), (12, 12, 32), (44, 44, 16), (124, 268, 2), (126, 270, 1), (127, 271, 1), (128, 272, 4),
        (132, 276, 1), (133, 277, 1), (136, 280, 24)],
    4: [(8, 8, 252)],
    6: [(8, 8, 1), (12, 12, 64), (76, 76, 2), (78, 78, 1), (80, 112, 64), (144, 176, 2), (146, 178, 4),
        (152, 184, 32), (184, 216, 16)],
}


_NUM = re.compile(r'^(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)$')


def _part(p):
    if not _NUM.match(p):
        raise ValueError(p)
    return int(p, 16) if p[:2] in ('0x', '0X') else int(p, 8) if p[0] == '0' and len(p) > 1 else int(p)


def reads_as_v4(text):
    """The classic dotted reading: one to four parts, decimal, octal or hex, the
    last filling the bytes left; the all-ones address is the reading's error
    value; an empty text is taken."""
    if text == '':
        return True
    parts = text.split('.')
    if len(parts) > 4:
        return False
    try:
        vals = [_part(p) for p in parts]
    except ValueError:
        return False
    k = len(vals)
    if any(v > 255 for v in vals[:-1]) or vals[-1] >= 1 << (8 * (5 - k)):
        return False
    v = 0
    for i, x in enumerate(vals[:-1]):
        v |= x << (24 - 8 * i)
    v |= vals[-1]
    return v != 0xFFFFFFFF


def reads_as_v6(text):
    try:
        ipaddress.IPv6Address(text)
        return True
    except ValueError:
        return False


def slot(text64):
    text = bytes(text64).split(b'\0', 1)[0].decode('latin-1')
    if reads_as_v4(text):
        return 124, 16
    if reads_as_v6(text):
        return 140, 64
    return 60, 64


def narrow(wide):
    if struct.unpack_from('<I', wide, 0)[0] != WIDE:
        return 17, None
    n = bytearray(NARROW)
    struct.pack_into('<I', n, 0, NARROW)
    kind = wide[4]
    n[4] = kind
    for w, a, ln in KIND.get(kind, []):
        n[a:a + ln] = wide[w:w + ln]
    if kind == 0:
        at, ln = slot(wide[60:124])
        n[at:at + ln] = wide[60:60 + ln]
    return 0, bytes(n)


def widen(nar):
    if struct.unpack_from('<I', nar, 0)[0] != NARROW:
        return 17, None
    w = bytearray(WIDE)
    struct.pack_into('<I', w, 0, WIDE)
    kind = nar[4]
    w[4] = kind
    for a, n, ln in KIND.get(kind, []):
        w[a:a + ln] = nar[n:n + ln]
    if kind == 0:
        # The address comes back from the slot that holds it.
        for at, ln in ((124, 16), (140, 64), (60, 64)):
            if any(nar[at:at + ln]) or at == 60:
                w[60:60 + ln] = nar[at:at + ln]
                break
    return 0, bytes(w)
