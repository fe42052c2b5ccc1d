"""The snapshot-camera unit's composite roads, from their description: the
320-byte camera record built from the 152-byte CCD record, the 40-byte
snapshot-camera ability and the 204-byte camera parameters; the 492-byte ITS
composite record inside the 2012-byte record; the 108-byte record of 4118
against the 588-byte entry of 6162. All records in the caller's form
(little-endian)."""

import struct

# (CCD offset, 320 offset, bytes) mapped on both ways whatever the ability says.
CCD_FIELDS = ((4, 4, 72), (72, 72, 4), (76, 78, 1), (77, 79, 1), (78, 76, 1), (84, 84, 24), (108, 108, 4),
              (112, 112, 4), (116, 228, 1), (117, 229, 1), (118, 230, 1), (120, 231, 1), (121, 232, 1),
              (122, 233, 1), (123, 234, 1), (124, 235, 1), (131, 239, 1), (119, 142, 1), (129, 220, 1),
              (130, 221, 1))
# by ability byte 10
CCD_BY_ABILITY = {
    0: ((13, 161, 1), (36, 164, 4)),
    1: ((132, 160, 1), (133, 163, 1), (134, 161, 1), (135, 162, 1), (136, 164, 4), (140, 168, 4)),
}
# camera parameter words 68..100 -> 176..208
CAM_FIELDS = tuple((68 + 4 * i, 176 + 4 * i, 4) for i in range(9))


def vtp_get(ccd, ability, cam, rec):
    """Fills rec (320, bytearray) in place."""
    for c, r, n in CCD_FIELDS:
        rec[r:r + n] = ccd[c:c + n]
    mode = ability[10]
    if mode == 0:
        rec[160] = 255
    for c, r, n in CCD_BY_ABILITY.get(mode, ()):
        rec[r:r + n] = ccd[c:c + n]
    for c, r, n in CAM_FIELDS:
        rec[r:r + n] = cam[c:c + n]


def vtp_set(rec, ability, cam):
    """-> (152-byte CCD record, 204-byte camera parameters to store)."""
    ccd = bytearray(152)
    struct.pack_into('<I', ccd, 0, 152)
    for c, r, n in CCD_FIELDS:
        ccd[c:c + n] = rec[r:r + n]
    for c, r, n in CCD_BY_ABILITY.get(ability[10], ()):
        ccd[c:c + n] = rec[r:r + n]
    cam = bytearray(cam)
    struct.pack_into('<I', cam, 0, 204)
    for c, r, n in CAM_FIELDS:
        cam[c:c + n] = rec[r:r + n]
    return bytes(ccd), bytes(cam)


def ccd_road_get(ccd, ability, cam):
    rec = bytearray(320)
    struct.pack_into('<I', rec, 0, 320)
    vtp_get(ccd, ability, cam, rec)
    return bytes(rec)


def composite2012_get(rec492):
    """-> (error, 2012-byte record or None)."""
    if struct.unpack_from('<I', rec492, 0)[0] != 492:
        return 17, None
    out = bytearray(2012)
    struct.pack_into('<I', out, 0, 2012)
    out[24:516] = rec492[:492]
    return 0, bytes(out)


def composite2012_set(rec2012):
    if struct.unpack_from('<I', rec2012, 0)[0] != 2012:
        return 17, None
    return 0, bytes(rec2012[24:516])


def entry_from_record(rec108):
    """The 108-byte record of 4118 -> the 588-byte entry of 6162 (error, entry)."""
    if struct.unpack_from('<I', rec108, 0)[0] != 108:
        return 17, None
    e = bytearray(588)
    struct.pack_into('<H', e, 0, 588)
    e[4] = rec108[4]
    e[6:8] = rec108[24:26]
    e[152:184] = rec108[28:60]
    e[184:200] = rec108[60:76]
    for r, o in ((76, 328), (80, 329), (82, 330), (84, 332)):
        e[o] = rec108[r]
    e[8:24] = rec108[8:24]
    return 0, bytes(e)


def record_from_entry(e):
    if struct.unpack_from('<H', e, 0)[0] != 588:
        return 17, None
    r = bytearray(108)
    struct.pack_into('<I', r, 0, 108)
    r[4] = e[4]
    r[24:26] = e[6:8]
    r[28:60] = e[152:184]
    r[60:76] = e[184:200]
    for o, at in ((76, 328), (80, 329), (82, 330), (84, 332)):
        r[o] = e[at]
    if e[333] == 0:
        r[8:24] = e[8:24]
    return 0, bytes(r)


# ---- the ITS composite records of configuration ids 3368 and 3369 ----
# API 492: the CCD part (12291's fields, size 492), seven raw words at 152,
# bytes 180..189 and 196..201. Wire 496: the CCD part (12291's head), then an
# extension with a 16-bit head 344 and version 1 at 152.
EXT = ((156, 152, 28), (184, 180, 10), (200, 196, 6))


def _ccd_get(wire, api):
    from flkcamera import snap
    e, part = snap.decode(12291, bytes(wire[:152]), bytes(152))
    if e:
        return e
    api[0:152] = part
    struct.pack_into('<I', api, 0, 492)
    return 0


def get3368_old(wire, sub3203, sub3354):
    """The older form: -> (error, API record). sub records None when the device answers 23."""
    api = bytearray(492)
    e = _ccd_get(wire, api)
    if e:
        return e, None
    if sub3203 is not None:
        api[152:154] = sub3203[4:6]
    if sub3354 is not None:
        api[168] = sub3354[4]
    return 0, bytes(api)


def get3369(wire):
    if struct.unpack_from('>H', wire, 152)[0] != 344:
        return 6, None
    api = bytearray(492)
    e = _ccd_get(wire, api)
    if e:
        return e, None
    for w, a, n in EXT:
        api[a:a + n] = wire[w:w + n]
    return 0, bytes(api)


def set3369(api):
    """-> (error, wire 496, the 12-byte record of 3204, the 132-byte record of 3355)."""
    from flkcamera import snap
    if struct.unpack_from('<I', api, 0)[0] != 492:
        return 17, None, None, None
    r3204 = bytearray(12)
    struct.pack_into('<I', r3204, 0, 12)
    r3204[4:6] = api[152:154]
    r3355 = bytearray(132)
    struct.pack_into('<I', r3355, 0, 132)
    r3355[4] = api[168]
    part = bytearray(api[:152])
    struct.pack_into('<I', part, 0, 152)
    e, w = snap.encode(12291, bytes(part), bytes(152))
    if e:
        return e, None, None, None
    wire = bytearray(496)
    wire[0:152] = w
    struct.pack_into('>H', wire, 152, 344)
    wire[154] = 1
    for wo, ao, n in EXT:
        wire[wo:wo + n] = api[ao:ao + n]
    return 0, bytes(wire), bytes(r3204), bytes(r3355)


# ---- 3255/3256 with the capability (configuration id 12332) ----
# wire 2024 (16-bit head), API 2012 (size word): u8 at 4; trigger blocks at 8
# and 16 (bytes 0..2, u16 at 4); composite records wire 24/520/1016 <-> API
# 24/516/1008, the first one storing the sub-records on a set.
PARTS = ((24, 24), (520, 516), (1016, 1008))


def _trig(src, so, dst, do, get):
    dst[do:do + 3] = src[so:so + 3]
    v = struct.unpack_from('>H' if get else '<H', src, so + 4)[0]
    struct.pack_into('<H' if get else '>H', dst, do + 4, v)


def get12332(wire):
    if struct.unpack_from('>H', wire, 0)[0] != 2024:
        return 6, None
    api = bytearray(2012)
    struct.pack_into('<I', api, 0, 2012)
    api[4] = wire[4]
    for o in (8, 16):
        _trig(wire, o, api, o, True)
    for wo, ao in PARTS:
        e, part = get3369(bytes(wire[wo:wo + 496]))
        if e:
            return e, None
        api[ao:ao + 492] = part
    return 0, bytes(api)


def set12332(api):
    """-> (error, wire, the stores of 3204 and 3355)."""
    if struct.unpack_from('<I', api, 0)[0] != 2012:
        return 17, None, None
    wire = bytearray(2024)
    struct.pack_into('>H', wire, 0, 2024)
    wire[4] = api[4]
    for o in (8, 16):
        _trig(api, o, wire, o, False)
    stores = None
    for i, (wo, ao) in enumerate(PARTS):
        e, w, r3204, r3355 = set3369(bytes(api[ao:ao + 492]))
        if e:
            return e, None, None
        wire[wo:wo + 496] = w
        if i == 0:
            stores = (r3204, r3355)
    return 0, bytes(wire), stores
