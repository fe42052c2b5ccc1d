#!/usr/bin/env python3
"""The records and request bodies of the configuration exports' device tests,
from the record descriptions in farlink/tests/config/records (written apart from
the library): what the simulated device answers, the caller's record the export
must give back, and the request body it must send.

usage: config_export_vectors.py OUTFILE [SEED]

Cases ("case NAME", "KEY HEX" lines, "end"):
  get_<cmd>_<i>: channel, body (the request), wire (the device's reply), api
  set_<cmd>_<i>: channel, api (the caller's record), body (the request)
  road_<cmd>: the counted commands served through other exports: the
    condition, what the device answers and is sent, the caller's record
  older_<cmd>_<i>: 1040/1041 and 1002/1003 on the older devices, through the
    older records: version, channel, the device's older records, the caller's
    record, the older bodies sent
  unit_<name>: one record of a unit's command table through the DVR exports:
    channel, wire (the device's answer), api (the caller's record), setapi,
    setbody (the set's request)
  snap_<cmd>_<tag>: the snapshot-camera commands older devices serve through
    other commands: the device's answers (wire forms), the bodies sent for a
    set, the caller's record
  testbatch_<cmd>: the test batches of two items: cond (the caller's channel
    items), body, reply, api (after a get, or the caller's records of a set),
    status (the caller's status list)
"""

import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'config', 'records'))

from flkbase import single  # noqa: E402
from flkcount import cond as conds, roads, streams  # noqa: E402
from flkrecords import picture  # noqa: E402
from flkcamera import snap, snapcomposite, snapdirect  # noqa: E402
from flkcount import detectrules  # noqa: E402
from flkbase import classic  # noqa: E402
from flkcamera import ipc, misc, raid  # noqa: E402
from flkxvr import records as xvr  # noqa: E402
from flkcamera import familyb  # noqa: E402
from flkcamera import smallipc  # noqa: E402
from flkcross import compression as xc, picture as xp  # noqa: E402


def channel_body(channel):
    return struct.pack('>I', channel)


def main():
    out_path = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 109)
    with open(out_path, 'w') as f:
        def case(name, **kv):
            f.write('case %s\n' % name)
            for k, v in kv.items():
                f.write('%s %s\n' % (k, bytes(v).hex() if isinstance(v, (bytes, bytearray)) else v))
            f.write('end\n')

        kinds = (
            (1040, 1041, picture.comp_random_wire, picture.comp_decode, picture.comp_random_api,
             picture.comp_encode),
            (1002, 1003, picture.pic_random_wire, picture.pic_decode, picture.pic_random_api, picture.pic_encode),
        )
        for get, put, rwire, decode, rapi, encode in kinds:
            for i in range(2):
                ch = rng.choice([1, 2, 33, 0x0102])
                wire = rwire(rng)
                case('get_%d_%d' % (get, i), channel=ch, body=channel_body(ch), wire=wire, api=decode(wire))
            for i in range(2):
                ch = rng.choice([1, 3, 64])
                api = rapi(rng)
                wire, _after = encode(api)
                case('set_%d_%d' % (put, i), channel=ch, api=api, body=channel_body(ch) + bytes(wire))

        road_cases(case, random.Random(rng.random()))
        snap_road_cases(case, random.Random(rng.random()))
        older_cases(case, random.Random(rng.random()))
        unit_cases(case, random.Random(rng.random()))
        test_batch_cases(case, random.Random(rng.random()))


def road_cases(case, rng):
    def rnd(n):
        return bytes(rng.randrange(256) for _ in range(n))

    # 6021 / 6022 on a device that refuses them as unknown: the single records.
    cond = bytearray(72)
    struct.pack_into('<I', cond, 0, 72)
    struct.pack_into('<I', cond, 36, 0x83)
    wire = bytearray(rnd(1028))
    struct.pack_into('>I', wire, 0, 1028)
    for k in range(64):
        struct.pack_into('>H', wire, 6 + 16 * k, 0x83 if k in (7, 50) else 0x2000 + k)
    err, api = single.decode(6013, bytes(wire))
    assert err == 0
    item, err = roads.stream_item_from_single(bytes(cond), api)
    case('road_6021', cond=cond, wire=wire, body=channel_body(roads.single_channel(cond)), item=item)
    src = bytearray(rnd(20))
    struct.pack_into('<I', src, 0, 20)
    record, err = roads.single_from_stream_item(bytes(cond), bytes(src))
    err, sent = single.encode(6013, record)
    assert err == 0
    case('road_6022', cond=cond, item=src, body=sent)
    # 1018 through the cruise query, channel and route from the condition.
    cond = bytearray(rnd(40))
    struct.pack_into('<IIH', cond, 0, 40, 6, 2)
    cruise = rnd(128)
    ch, route = roads.cruise_query(bytes(cond))
    case('road_1018', cond=cond, cruise=cruise, body=struct.pack('>II', ch, route), record=roads.cruise_record(cruise))

    # A plain counted get and set of two items: count, conditions (and records)
    # in the body; records and one status word per item in the reply.
    cnd = b''
    for i, ch in enumerate((3, 17)):
        c = bytearray(72)
        struct.pack_into('<I', c, 0, 72)
        c[4:7] = b'st%d' % i
        struct.pack_into('<I', c, 36, ch)
        cnd += bytes(c)
    r, e, body = conds.block(6019, 2, cnd, 4 + 2 * 72)
    assert r == 0
    wire = b''
    for _ in range(2):
        w = bytearray(rnd(512))
        struct.pack_into('>I', w, 0, 512)
        wire += bytes(w)
    r, e, api = streams.plan(2, wire, True)
    assert r == 0
    words = struct.pack('>II', 1, 13)
    case('counted_6019', cond=cnd, body=body, reply=wire + words, api=api, status=struct.pack('<II', 0, 23))
    src = b''
    for _ in range(2):
        a = bytearray(rnd(512))
        struct.pack_into('<I', a, 0, 512)
        src += bytes(a)
    r, e, wire = streams.plan(2, src, False)
    assert r == 0
    r, e, head = conds.block(6020, 2, cnd, 4 + 2 * 72)
    case('counted_6020', cond=cnd, api=src, body=head + wire, reply=struct.pack('>II', 6, 1),
         status=struct.pack('<II', 6, 0))


def _sized_wire(rng, n, head=32):
    w = bytearray(rng.randrange(256) for _ in range(n))
    if head == 32:
        struct.pack_into('>I', w, 0, n)
    else:
        struct.pack_into('>HB', w, 0, n, 0)
    return w


def _sized_api(rng, n):
    a = bytearray(rng.randrange(256) for _ in range(n))
    struct.pack_into('<I', a, 0, n)
    return a


def _ok(result):
    e, v = result
    assert e == 0, e
    return v


# 3203/3204 (configuration id 12330): 12 bytes both sides, a 32-bit head, bytes 4 and 5.
def cfg12330_get(wire):
    a = bytearray(12)
    struct.pack_into('<I', a, 0, 12)
    a[4:6] = wire[4:6]
    return bytes(a)


def cfg12330_set(api):
    w = bytearray(12)
    struct.pack_into('>I', w, 0, 12)
    w[4:6] = api[4:6]
    return bytes(w)


def snap_road_cases(case, rng):
    # 3001 below the camera record's version: the CCD record (1067), the
    # snapshot-camera ability (768) and the camera parameters (1084) make the
    # 320-byte record; 3002 stores the camera parameters (1085), then the CCD
    # record (1068). By ability byte 10: 0, 1 and a value that maps neither.
    for mode in (0, 1, 2):
        ccd_w, vtp_w = _sized_wire(rng, 152), _sized_wire(rng, 204)
        ab_w = _sized_wire(rng, 40)
        ab_w[10] = mode
        ccd = _ok(snap.decode(12291, bytes(ccd_w), bytes(152)))
        vtp = _ok(snap.decode(12311, bytes(vtp_w), bytes(204)))
        ab = snapdirect.ability768(ab_w, True)
        case('snap_3001_%d' % mode, ccd=ccd_w, vtp=vtp_w, ability=ab_w,
             out=snapcomposite.ccd_road_get(ccd, ab, vtp))
        rec = _sized_api(rng, 320)
        sent_ccd, sent_vtp = snapcomposite.vtp_set(rec, ab, vtp)
        case('snap_3002_%d' % mode, vtp=vtp_w, ability=ab_w, api=rec,
             vtp_body=_ok(snap.encode(12311, sent_vtp, bytes(204))),
             ccd_body=_ok(snap.encode(12291, sent_ccd, bytes(152))))

    # 3255 without the capability: the composite record of 3368 inside the
    # 2012-byte record at +24; the newer form with its extension, the older
    # one (152 bytes) completed from 3203 and 3354.
    # The CCD part keeps its own length head (152), the extension its own.
    w = _sized_wire(rng, 496)
    struct.pack_into('>I', w, 0, 152)
    struct.pack_into('>H', w, 152, 344)
    w[154] = 1
    e, part = snapcomposite.get3369(bytes(w))
    assert e == 0
    case('snap_3255_new', wire=w, out=snapcomposite.composite2012_get(part)[1])
    w = _sized_wire(rng, 152)
    s3203_w, s3354_w = _sized_wire(rng, 12), _sized_wire(rng, 132, head=16)
    r, e, s3354 = detectrules.get('corridor', 1, bytes(s3354_w), bytes(132))
    assert r == 0
    e, part = snapcomposite.get3368_old(bytes(w), cfg12330_get(s3203_w), s3354)
    assert e == 0
    case('snap_3255_old', wire=w, s3203=s3203_w, s3354=s3354_w, out=snapcomposite.composite2012_get(part)[1])
    # 3256: the part at +24 stored through 3369, which stores 3204 and 3355 first.
    rec = _sized_api(rng, 2012)
    struct.pack_into('<I', rec, 24, 492)
    e, part = snapcomposite.composite2012_set(bytes(rec))
    assert e == 0
    e, wire, r3204, r3355 = snapcomposite.set3369(part)
    assert e == 0
    r, e, s3355 = detectrules.set_('corridor', 1, r3355, bytes(132))
    assert r == 0
    case('snap_3256', api=rec, body=wire, s3204=cfg12330_set(r3204), s3355=s3355)

    # 6162 without the capability, two entries: condition byte 1 through 6103
    # (the device does not know it), 0 through 134.
    rec_w = _sized_wire(rng, 96)
    rec = _ok(snap.decode(4118, bytes(rec_w), bytes(108)))
    entry = _ok(snapcomposite.entry_from_record(rec))
    case('snap_6162', cond=bytes([1, 0, 0, 0, 0, 9, 9, 9]), wire=rec_w, out=bytes(588) + entry)
    # 6163: condition byte 0 through 135, 7 through 6104; the second entry
    # names its server, so the four words stay out of its record.
    ents = []
    for named in (0, 1):
        en = bytearray(rng.randrange(256) for _ in range(588))
        struct.pack_into('<H', en, 0, 588)
        en[333] = named
        ents.append(bytes(en))
    bodies = [_ok(snap.encode(4118, _ok(snapcomposite.record_from_entry(en)), bytes(96))) for en in ents]
    case('snap_6163', cond=bytes([0, 1, 1, 1, 7, 0, 0, 0]), api=ents[0] + ents[1], body0=bodies[0], body1=bodies[1])


def older_cases(case, rng):
    # 1040/1041 on devices below 0x01061A0E: the 28-byte records of 106 and 132
    # (configuration id 4099 on the wire).
    for i in range(2):
        ch = rng.choice([1, 5, 33])
        w106, w132 = classic.random_wire(4099, rng), classic.random_wire(4099, rng)
        a106, a132 = _ok(classic.decode(4099, w106)), _ok(classic.decode(4099, w132))
        case('older_1040_%d' % i, version=0x01061A0D, channel=ch, w106=w106, w132=w132,
             api=xc.older_to_compression(a106, a132))
        rec = picture.comp_random_api(rng)
        m, e = xc.compression_to_older(bytes(rec), 28)
        err, b107, _ = classic.encode(4099, m)
        assert err == 0
        err, b133, _ = classic.encode(4099, e)
        assert err == 0
        case('older_1041_%d' % i, version=0x01061A0D, channel=ch, api=rec, body107=channel_body(ch) + b107,
             body133=channel_body(ch) + b133)
    # 1002/1003: the 892-byte record of 200/201 (4111 on the wire) from
    # 0x0104155E on, also on 0x020224D1; the 868-byte one of 104/105 below.
    for i, (ver, key, size) in enumerate(((0x01061A0D, 4111, 892), (0x020224D1, 4111, 892),
                                          (0x0104155D, '4098long', 868))):
        ch = rng.choice([2, 7, 64])
        w = classic.random_wire(key, rng)
        case('older_1002_%d' % i, version=ver, channel=ch, wire=w,
             api=xp.older_to_picture(_ok(classic.decode(key, w))))
        rec = picture.pic_random_api(rng)
        err, wire, _ = classic.encode(key, xp.picture_to_older(bytes(rec), size))
        assert err == 0
        case('older_1003_%d' % i, version=ver, channel=ch, api=rec, body=channel_body(ch) + wire)


def unit_cases(case, rng):
    """One record of each of six units' command tables: (name, wire size,
    head width, decode(wire), encode(api), the channel in front of the body)."""
    def rnd(n):
        return bytearray(rng.randrange(256) for _ in range(n))

    def snap_dec(w):
        return _ok(snap.decode(12313, bytes(w), bytes(172)))

    def snap_enc(a):
        return _ok(snap.encode(12313, bytes(a), bytes(132)))

    def misc_dec(w):
        return _ok(misc.decode(16396, bytes(w), bytes(1836)))

    def misc_enc(a):
        return _ok(misc.encode(16396, bytes(a), bytes(492)))

    def xvr_dec(w):
        e, a = xvr.decode('ConvertXVRCfg6214', bytes(w), bytes(40))
        assert e is None
        return a

    def xvr_enc(a):
        e, w = xvr.encode('ConvertXVRCfg6214', bytes(a))
        assert e is None
        return w

    def raid_dec(w):
        return _ok(raid.convert('ConvertRaidCfg4259', bytes(w), bytes(48), True))

    def raid_enc(a):
        return _ok(raid.convert('ConvertRaidCfg4259', bytes(a), bytes(48), False))

    def ipc11001_dec(w):
        r, e, a = smallipc.get('ConvertCfg11001', bytes(w), bytes(496), 0)
        assert r == 0
        return a

    def ipc11001_enc(a):
        r, e, w = smallipc.set_('ConvertCfg11001', bytes(a), bytes(376), 0)
        assert r == 0
        return w

    def heads(n, bits, name):
        if name == 'ipc11001':
            # The 16-bit length alone counts: the high byte is whatever the device left there.
            w = smallipc.random_wire('ConvertCfg11001', rng)
            w[3] = rng.randrange(256)
            return w
        w = rnd(n)
        if bits == 32:
            struct.pack_into('>I', w, 0, n)
        else:
            struct.pack_into('>HB', w, 0, n, 1 if name == 'misc1173' else 0)
        return w

    units = (
        # snapshot camera, five rectangles; channel word from 0x0300209C on
        ('snap1092', 132, 32, snap_dec, snap_enc, True),
        # network camera, channel as condition
        ('ipc3234', 36, 32, lambda w: _ok(ipc.decode('ConvertIPCCfg3234', bytes(w))),
         lambda a: _ok(ipc.encode('ConvertIPCCfg3234', bytes(a))), True),
        # miscellaneous unit, eight blocks, no channel
        ('misc1173', 492, 16, misc_dec, misc_enc, False),
        # recorder unit, no channel
        ('xvr6214', 40, 16, xvr_dec, xvr_enc, False),
        # disk-array unit, no channel
        ('raid1134', 48, 32, raid_dec, raid_enc, False),
        # network camera, a small record behind the versioned head, no channel
        ('ipc11001', 376, 16, ipc11001_dec, ipc11001_enc, False),
    )
    for name, wn, bits, dec, enc, with_channel in units:
        ch = rng.choice([1, 3, 9])
        wire = heads(wn, bits, name)
        # A caller's record for the set that a device could have given: every value in range.
        setapi = dec(heads(wn, bits, name))
        body = (channel_body(ch) if with_channel else b'') + enc(setapi)
        case('unit_' + name, channel=ch, wire=wire, api=dec(wire), setapi=setapi, setbody=body)


def test_batch_cases(case, rng):
    """Two items of each test batch through the counted calls: the count and the
    channel items in the body, on a set the wire records after them; a get's
    reply holds the records at the stride of the row's record version and then
    one status word per item."""
    def rnd(n):
        return bytearray(rng.randrange(256) for _ in range(n))

    cond = b''
    for ch in (1, 33):
        c = rnd(40)
        struct.pack_into('<I', c, 0, 40)
        struct.pack_into('<I', c, 4, ch)
        cond += bytes(c)
    caller = b'\0'  # the export hands the converter a zeroed record
    # API get, API set, item converter, record version of the row.
    rows = ((0x0FFFFFFB, 0x0FFFFFFC, 'FFFFFF1', 0), (0x0FFFFFFD, 0x0FFFFFFE, 'FFFFFF1', 1),
            (0x0FFFFFFF, 0x10000000, 'FFFFFF1', 2), (0x10000001, 0x10000002, 'FFFFFF7', 0))
    for get, put, item, rv in rows:
        size = familyb.SIZES[rv]
        r, e, head = conds.block(get, 2, cond, 4 + 2 * 40)
        assert r == 0, e
        wire = b''
        for _ in range(2):
            w = rnd(size)
            struct.pack_into('>H', w, 0, size)
            w[2], w[3] = rv, 0
            wire += bytes(w)
        e, api = familyb.test_batch(item, True, 2, wire, caller * (2 * size), rv)
        assert e == 0
        case('testbatch_%x' % get, cond=cond, body=head, reply=wire + struct.pack('>II', 1, 13), api=api,
             status=struct.pack('<II', 0, 23))
        src = b''
        for _ in range(2):
            a = rnd(size)
            struct.pack_into('<I', a, 0, size if item == 'FFFFFF1' else 40)
            src += bytes(a)
        e, wire = familyb.test_batch(item, False, 2, src, bytes(2 * size), rv)
        assert e == 0
        r, e, head = conds.block(put, 2, cond, 4 + 2 * 40)
        assert r == 0, e
        case('testbatch_%x' % put, cond=cond, body=head + wire, api=src, reply=struct.pack('>II', 6, 1),
             status=struct.pack('<II', 6, 0))


if __name__ == '__main__':
    main()
