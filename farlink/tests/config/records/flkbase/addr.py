"""Address and scramble rules of the base records."""

import ipaddress
import struct

# The configuration mask, XORed onto each 32-bit word in machine order (little-endian).
CONFIG_MASK = 0x5a3c96e1


def scramble(b):
    out = bytearray(b)
    for at in range(0, len(out) - len(out) % 4, 4):
        w = struct.unpack_from('<I', out, at)[0] ^ CONFIG_MASK
        struct.pack_into('<I', out, at, w)
    return bytes(out)


def text_field(s, n):
    raw = s.encode('ascii')
    return raw[:n] + bytes(n - min(len(raw), n))


def cstr(b):
    return bytes(b).split(b'\0', 1)[0].decode('latin-1')


def ipv4_word_to_text(w4):
    # The word is read unswapped: on this little-endian host its most significant
    # byte is the fourth wire byte, and that part is written first.
    return text_field('%d.%d.%d.%d' % (w4[3], w4[2], w4[1], w4[0]), 16)


def ipv4_text_to_word(t16):
    s = cstr(t16)
    parts = s.split('.')
    try:
        vals = [int(p) for p in parts]
    except ValueError:
        return bytes(4)
    if len(vals) != 4 or any(v < 0 or v > 255 for v in vals):
        return bytes(4)
    return bytes([vals[3], vals[2], vals[1], vals[0]])


def ipv6_to_text(b16):
    return text_field(str(ipaddress.IPv6Address(bytes(b16))), 128)


def ipv6_from_text(t128):
    s = cstr(t128)
    try:
        return ipaddress.IPv6Address(s).packed
    except ValueError:
        return bytes(16)
