"""The channel picture record (1968-byte wire form, 7752-byte API form) and its
two older API forms of 868 and 892 bytes with the adapters between them."""

from .kinds import (ApiOnly, Copy, FixedRecord, Flags, Limit16, LowByte32, PictureRect,
                    RecordError, Swap16, Swap32, WireZero, le32, put_le32)

PICTURE_WIRE = 1968
PICTURE_API = 7752


def _picture_fields():
    f = [
        Copy("name", 4, 4, 32),
        Swap32("v36", 36, 36),
        Copy("b40", 40, 40, 64),
        Swap32("v104", 104, 104),
        Limit16("width", 108, 108, 704),
        Limit16("height", 110, 110, 576),
        LowByte32("b112", 112, 112),
        ApiOnly("pad113", 113, 3),
        Swap32("v116", 116, 116),
        Flags("flags120", 120, 120, 96),
        WireZero("z132", 132, 4),
        Copy("table216", 136, 216, 224),
        LowByte32("b440", 360, 440),
        ApiOnly("pad441", 441, 3),
        Swap32("v444", 364, 444),
        Flags("flags448", 368, 448, 96),
        WireZero("z380", 380, 4),
        Copy("table544", 384, 544, 224),
        Flags("grid", 608, 768, 64 * 96),
        Copy("b6912", 1376, 6912, 3),
        WireZero("z1379", 1379, 1),
        ApiOnly("pad6915", 6915, 1),
        Swap32("v6916", 1380, 6916),
        Flags("flags6920", 1384, 6920, 96),
        WireZero("z1396", 1396, 4),
        Copy("table7016", 1400, 7016, 224),
        Flags("flags7240", 1624, 7240, 64),
        WireZero("z1632", 1632, 8),
        Swap32("v7304", 1640, 7304),
        PictureRect("rect7308", 1644, 7308),
        Swap32("v7316", 1652, 7316),
        Flags("flags7320", 1656, 7320, 96),
        WireZero("z1668", 1668, 4),
        Copy("table7416", 1672, 7416, 224),
        Swap32("v7640", 1896, 7640),
    ]
    for i in range(4):
        f.append(PictureRect("rect%d" % (7644 + 8 * i), 1900 + 8 * i, 7644 + 8 * i))
    f += [
        Swap32("v7676", 1932, 7676),
        Limit16("width2", 1936, 7680, 704),
        Limit16("height2", 1938, 7682, 576),
        Copy("b7684", 1940, 7684, 6),
        WireZero("z1946", 1946, 2),
        ApiOnly("pad7690", 7690, 2),
        Copy("b7692", 1948, 7692, 3),
        WireZero("z1951", 1951, 17),
        ApiOnly("pad7695", 7695, 57),
    ]
    return f


PICTURE = FixedRecord("picture", PICTURE_WIRE, PICTURE_API, _picture_fields())


def older_rows(size):
    """(older offset, 7752 offset, bytes) copied between an older form and the
    7752-byte record, in host order on both sides."""
    rows = [(4, 4, 32), (36, 36, 4), (44, 104, 4), (48, 108, 2), (50, 110, 2), (52, 112, 1),
            (56, 116, 4), (60, 120, 4)]
    rows += [(64 + 16 * r, 216 + 32 * r, 16) for r in range(7)]
    rows += [(176 + 22 * r, 768 + 96 * r, 22) for r in range(18)]
    rows += [(572, 6912, 3), (576, 6916, 4), (580, 6920, 4)]
    rows += [(584 + 16 * r, 7016 + 32 * r, 16) for r in range(7)]
    rows += [(696, 7240, 16), (712, 7304, 4), (716, 7308, 8), (724, 7316, 4), (728, 7320, 4)]
    rows += [(732 + 16 * r, 7416 + 32 * r, 16) for r in range(7)]
    rows += [(844, 7640, 4)]
    if size == 868:
        rows += [(848, 7644, 8), (856, 7676, 4), (860, 7680, 2), (862, 7682, 2), (864, 7684, 3)]
    else:
        rows += [(848, 7644, 32), (880, 7676, 4), (884, 7680, 2), (886, 7682, 2), (888, 7684, 4)]
    return rows


def older_to_picture(old):
    """get road: an 868- or 892-byte record into the 7752-byte record. Offset 36
    is copied from both forms."""
    size = len(old)
    if size not in (868, 892) or le32(old, 0) != size:
        raise RecordError(17)
    a = bytearray(PICTURE_API)
    put_le32(a, 0, PICTURE_API)
    for o, n, k in older_rows(size):
        a[n:n + k] = old[o:o + k]
    for g in range(8):
        a[40 + 4 * g:44 + 4 * g] = old[40:44]
    a[72:76] = bytes((0, 0, 24, 0))
    return bytes(a)


def picture_to_older(rec, size):
    """set road: the 7752-byte record into a zeroed older record."""
    if le32(rec, 0) != PICTURE_API:
        raise RecordError(17)
    o_ = bytearray(size)
    put_le32(o_, 0, size)
    for o, n, k in older_rows(size):
        o_[o:o + k] = rec[n:n + k]
    o_[40:44] = rec[40:44]
    return bytes(o_)


def older_carried(size):
    """bytes of an older record that a set-then-get brings back."""
    out = set(range(0, 4)) | set(range(40, 44))
    for o, _, k in older_rows(size):
        out |= set(range(o, o + k))
    return out
