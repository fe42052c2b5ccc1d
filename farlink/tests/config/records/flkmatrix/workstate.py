"""Work states: the 700- and 796-byte short forms, the V30 form, the V30 record
filled from a short one, and the VCA device work state."""

import struct

from . import fields as F


def short(wire, disks):
    """The 796-byte API record from a short wire form with 8 or 16 disk entries."""
    a = bytearray(796)
    ch = 4 + 12 * disks
    struct.pack_into('<I', a, 0, struct.unpack_from('>I', wire, 0)[0])
    for k in range(disks * 3):
        struct.pack_into('<I', a, 4 + 4 * k, struct.unpack_from('>I', wire, 4 + 4 * k)[0])
    for c in range(16):
        w, o = ch + 36 * c, 196 + 36 * c
        a[o:o + 4] = wire[w:w + 4]
        for k in range(8):
            struct.pack_into('<I', a, o + 4 + 4 * k, struct.unpack_from('>I', wire, w + 4 + 4 * k)[0])
    blocks = ch + 16 * 36
    a[772:792] = wire[blocks:blocks + 20]
    struct.pack_into('<I', a, 792, struct.unpack_from('>I', wire, blocks + 20)[0])
    return bytes(a)


def v30(wire):
    a = bytearray(57760)
    struct.pack_into('<I', a, 0, struct.unpack_from('>I', wire, 0)[0])
    for k in range(99):
        struct.pack_into('<I', a, 4 + 4 * k, struct.unpack_from('>I', wire, 4 + 4 * k)[0])
    for c in range(64):
        w, o = 400 + 172 * c, 400 + 892 * c
        a[o:o + 4] = wire[w:w + 4]
        for off in (4, 8):
            struct.pack_into('<I', a, o + off, struct.unpack_from('>I', wire, w + off)[0])
        for i in range(6):
            lw, la = w + 12 + 24 * i, o + 12 + 144 * i
            a[la:la + 16] = F.v4t_to_text(wire[lw:lw + 4])
            a[la + 16:la + 144] = F.v6_to_text(wire[lw + 4:lw + 20])
        struct.pack_into('<I', a, o + 876, struct.unpack_from('>I', wire, w + 156)[0])
        a[o + 880] = wire[w + 160]
    a[57488:57744] = wire[11408:11664]
    struct.pack_into('<I', a, 57744, struct.unpack_from('>I', wire, 11664)[0])
    a[57748] = wire[11668] & 1
    a[57749] = (wire[11668] >> 1) & 1
    return bytes(a)


def v30_from_short(s):
    a = bytearray(57760)
    a[0:4] = s[0:4]
    a[57744:57748] = s[792:796]
    a[4:196] = s[4:196]
    for c in range(16):
        e, o = 196 + 36 * c, 400 + 892 * c
        a[o:o + 12] = s[e:e + 12]
        for i in range(6):
            b = s[e + 12 + 4 * i:e + 16 + 4 * i]
            a[o + 12 + 144 * i:o + 28 + 144 * i] = F.text('%d.%d.%d.%d' % tuple(b), 16)
    a[57488:57504] = s[772:788]
    a[57648:57652] = s[788:792]
    a[57748] = a[57749] = 0xFF
    return bytes(a)


VCA_CHAN = [('u8', 0, 0), ('ip0', 4, 4), ('u16', 28, 148), ('u16', 30, 150), ('u8', 32, 152)]


def vca(wire):
    if struct.unpack_from('>I', wire, 0)[0] != 1000:
        return 6, None
    a = bytearray(2920)
    struct.pack_into('<I', a, 0, 2920)
    a[4], a[5] = wire[4], wire[5]
    F.run(F.repeat(VCA_CHAN, 16, 52, 172, 8, 6), bytearray(wire), a, True)
    return 0, bytes(a)
