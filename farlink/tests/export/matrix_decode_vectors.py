#!/usr/bin/env python3
"""The decoder-device exports' exchanges, described from their wire layouts
alone: for each simulated device (software version, capability bits B 0x40,
E bit 0 and C 0x20) the calls with their records, the command and body each
sends, the device's answer and the caller's record after it. Records that a
converter of their own carries use the record descriptions of flkmatrix; the
loop-table entries, the fall-back mappings and the frame are written here.
Usage: matrix_decode_vectors.py SEED. Prints "device ..." lines, each followed
by its cases ("case", "KEY VALUE" lines, "end")."""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'config', 'records'))

from flkmatrix import decoder as D  # noqa: E402
from flkmatrix import fields as F  # noqa: E402

V30, V41 = 0x0300209C, 0x04012E05
be32 = lambda v: struct.pack('>I', v & 0xFFFFFFFF)
le32 = lambda v: struct.pack('<I', v & 0xFFFFFFFF)
u32le = lambda b, o: struct.unpack_from('<I', b, o)[0]


class Dev:
    def __init__(self, version, b, e, c):
        self.version, self.b, self.e, self.c = version, b, e, c

    def field(self, ch):
        """The capability-dependent channel field."""
        return be32(ch) if self.b else bytes([ch & 0xFF, 0, 0, 0])


def chan_byte(ch):
    return bytes([ch & 0xFF, 0, 0, 0])


def enc(t, api):
    err, wire = D.encode(t, api)
    assert err == 0, t
    return wire


def dec(t, wire):
    err, api = D.decode(t, wire)
    assert err == 0, t
    return api


# ---- loop-table entries: (kind, API offset, wire offset, width) ----

OLD_ENTRY = [('u32', 0, 0), ('v4t', 4, 4), ('u16', 20, 8), ('raw', 22, 10, 3), ('raw', 25, 13, 2), ('raw', 27, 15, 1),
             ('raw', 28, 16, 32), ('raw', 60, 48, 16)]
V30_ENTRY = [('u32', 0, 0), ('raw', 4, 4, 1), ('v4t', 8, 8), ('u16', 152, 32), ('raw', 154, 34, 1),
             ('v4t', 224, 104), ('u16', 368, 128), ('raw', 370, 130, 5), ('raw', 378, 138, 2), ('raw', 444, 204, 32),
             ('raw', 476, 236, 16)]
EX_ENTRY = [('u32', 0, 0), ('raw', 4, 4, 1), ('raw', 8, 8, 1), ('v4t', 12, 12), ('u16', 156, 36), ('raw', 158, 38, 1),
            ('v4t', 228, 108), ('u16', 372, 132), ('raw', 374, 134, 5), ('raw', 382, 142, 2), ('raw', 448, 208, 32),
            ('raw', 480, 240, 16), ('raw', 496, 256, 128)]
# (API size, wire size, API entry, wire entry, fields, API tail of 16 bytes)
OLD_T = (1224, 1048, 76, 64, OLD_ENTRY, False)
V30_T = (31512, 16152, 492, 252, V30_ENTRY, True)
EX_T = (39960, 24600, 624, 384, EX_ENTRY, True)


def f_swap(fl):
    """The entry fields with API and wire offsets in F.run's order (wire, API)."""
    return [(f[0], f[2], f[1]) + tuple(f[3:]) for f in fl]


def table_to_wire(form, api, entries):
    asz, wsz, ae, we, fl, tail = form
    wire = bytearray(wsz)
    wire[0:4] = be32(wsz)
    wire[4:8] = be32(u32le(api, 4))
    F.run(F.repeat(f_swap(fl), entries, we, ae, 8, 8), wire, bytearray(api), False)
    if tail:
        wire[wsz - 16:] = api[asz - 16:]
    return bytes(wire)


def table_to_api(form, wire, api, entries):
    asz, wsz, ae, we, fl, tail = form
    api[4:8] = le32(struct.unpack_from('>I', wire, 4)[0])
    F.run(F.repeat(f_swap(fl), entries, we, ae, 8, 8), bytearray(wire), api, True)
    if tail:
        api[asz - 16:] = wire[wsz - 16:]


def fix_table_api(form, api, rng):
    asz, wsz, ae, we, fl, tail = form
    n = (asz - 8 - (16 if tail else 0)) // ae
    for i in range(n):
        for f in fl:
            if f[0] == 'v4t':
                at = 8 + i * ae + f[1]
                api[at:at + 16] = F.random_dotted(rng)


# Where the V30 and EX records keep the old record's fields: address, port, 3 option bytes, text, field.
OLD_AT = {'v30': (224, 368, 370, 444, 476), 'ex': (228, 372, 374, 448, 480)}


def cut_text(b, n):
    t = bytes(b).split(b'\0', 1)[0][:n]
    return t + bytes(n - len(t))


def narrow(which, r):
    a, p, o, t, f = OLD_AT[which]
    old = bytearray(76)
    old[0:4] = r[0:4]
    old[4:20] = cut_text(r[a:a + 16], 16)
    old[20:22] = r[p:p + 2]
    old[22:25] = r[o:o + 3]
    old[28:60] = r[t:t + 32]
    old[60:76] = r[f:f + 16]
    return old


def widen(which, old, r):
    a, p, o, t, f = OLD_AT[which]
    r[0:4] = old[0:4]
    r[a:a + 16] = old[4:20]
    r[p:p + 2] = old[20:22]
    r[o:o + 3] = old[22:25]
    r[t:t + 32] = old[28:60]
    r[f:f + 16] = old[60:76]


def old_dynamic(dev, ch, old):
    old = bytearray(old)
    old[0:4] = le32(76)
    return 0x40500, dev.field(ch) + enc(4160, bytes(old))


def is_v4(t):
    s = F.cstr(t)
    parts = s.split('.')
    return len(parts) == 4 and all(p.isdigit() and int(p) < 256 for p in parts)


def is_v6(t):
    import ipaddress
    try:
        ipaddress.IPv6Address(F.cstr(t))
        return True
    except ValueError:
        return False


def put_text(dst, at, room, src):
    t = cut_text(src, room)
    n = len(bytes(src).split(b'\0', 1)[0][:room])
    dst[at:at + n] = t[:n]


def pick_channel(wide, byte):
    return wide if 1 <= wide <= 255 else byte


def v41_to_v30(r):
    """The V41 dynamic record as the V30 one; None when it names no channel."""
    v = bytearray(492)
    v[0:4] = le32(492)
    v[4] = r[8]
    if b':' in cut_text(r[12:76], 64):
        put_text(v, 24, 64, r[12:76])
    else:
        put_text(v, 8, 16, r[12:76])
    v[152:154] = r[76:78]
    v[154] = r[78]
    second = r[148:212]
    if is_v4(second):
        put_text(v, 224, 16, second)
    elif is_v6(second):
        put_text(v, 240, 64, second)
    else:
        put_text(v, 380, 64, second)
    v[368:370] = r[212:214]
    v[370] = pick_channel(u32le(r, 120), r[214]) & 0xFF
    if v[370] == 0:
        return None
    v[371:377] = r[215:221]
    v[444:476] = r[224:256]
    v[476:492] = r[256:272]
    return bytes(v)


def v41_entry_to_v30(e, v, at_e, at_v):
    ch = pick_channel(u32le(e, at_e + 116), e[at_e + 210]) & 0xFF
    if ch == 0:
        return False
    v[at_v] = e[at_e]
    v[at_v + 1] = e[at_e + 1]
    first = e[at_e + 8:at_e + 72]
    if b':' in cut_text(first, 64):
        put_text(v, at_v + 24, 128, first)
    else:
        put_text(v, at_v + 8, 16, first)
    v[at_v + 152:at_v + 154] = e[at_e + 72:at_e + 74]
    v[at_v + 154] = e[at_e + 74]
    second = e[at_e + 144:at_e + 208]
    if is_v4(second):
        put_text(v, at_v + 224, 16, second)
    elif is_v6(second):
        put_text(v, at_v + 240, 128, second)
    else:
        put_text(v, at_v + 380, 64, second)
    v[at_v + 368:at_v + 370] = e[at_e + 208:at_e + 210]
    v[at_v + 370] = ch
    v[at_v + 371:at_v + 378] = e[at_e + 211:at_e + 218]
    v[at_v + 444:at_v + 476] = e[at_e + 220:at_e + 252]
    v[at_v + 476:at_v + 492] = e[at_e + 252:at_e + 268]
    return True


def v30_entry_to_v41(v, e, at_v, at_e):
    e[at_e] = v[at_v]
    e[at_e + 1] = 1 if u32le(v, at_v) != 0 else 0
    if v[at_v + 8] != 0:
        put_text(e, at_e + 8, 64, v[at_v + 8:at_v + 24])
    elif b':' in cut_text(v[at_v + 24:at_v + 152], 128):
        put_text(e, at_e + 8, 64, v[at_v + 24:at_v + 152])
    else:
        return False
    e[at_e + 72:at_e + 74] = v[at_v + 152:at_v + 154]
    e[at_e + 74] = v[at_v + 154]
    if v[at_v + 224] != 0:
        put_text(e, at_e + 144, 64, v[at_v + 224:at_v + 240])
    elif b':' in cut_text(v[at_v + 240:at_v + 368], 128):
        put_text(e, at_e + 144, 64, v[at_v + 240:at_v + 368])
    else:
        put_text(e, at_e + 144, 64, v[at_v + 380:at_v + 444])
    e[at_e + 208:at_e + 210] = v[at_v + 368:at_v + 370]
    e[at_e + 210] = v[at_v + 370]
    e[at_e + 116:at_e + 120] = le32(v[at_v + 370])
    e[at_e + 211:at_e + 218] = v[at_v + 371:at_v + 378]
    e[at_e + 220:at_e + 252] = v[at_v + 444:at_v + 476]
    e[at_e + 252:at_e + 268] = v[at_v + 476:at_v + 492]
    return True


def chan_info_old_to_v30(o):
    v = bytearray(864)
    v[0:4] = le32(864)
    v[224:240] = o[4:20]
    v[368:370] = o[20:22]
    v[370:373] = o[22:25]
    v[373] = o[27]
    v[378:380] = o[25:27]
    v[444:476] = o[28:60]
    v[476:492] = o[60:76]
    v[492:496] = o[76:80]
    v[496:544] = o[80:128]
    v[544:672] = o[128:256]
    return bytes(v)


def chan_info_v30_to_v41(v):
    e = bytearray(680)
    e[0:4] = le32(680)
    e[4] = 1
    e[8] = v[4]
    if v[8] != 0:
        put_text(e, 12, 64, v[8:24])
    else:
        put_text(e, 12, 64, v[24:152])
    e[76:78] = v[152:154]
    e[78] = v[154]
    if b':' in cut_text(v[240:368], 128):
        put_text(e, 148, 64, v[240:368])
    elif v[224] != 0:
        put_text(e, 148, 64, v[224:240])
    elif v[380] != 0:
        put_text(e, 148, 64, v[380:444])
    else:
        e[4] = 0
    e[212:214] = v[368:370]
    e[214] = v[370]
    e[120:124] = le32(v[370])
    e[215:221] = v[371:377]
    e[224:256] = v[444:476]
    e[256:272] = v[476:492]
    e[308:646] = v[492:830]
    e[648:680] = v[832:864]
    return bytes(e)


# ---- the cases ----

class Case:
    def __init__(self, fn, **k):
        self.fn = fn
        self.k = k


def rand(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def v41_dynamic(mode, first, second, wide, byte, rng):
    r = bytearray(rand(rng, 372))
    r[0:4] = le32(372)
    r[4] = mode
    r[12:76] = F.text(first, 64)
    r[148:212] = F.text(second, 64)
    r[120:124] = le32(wide)
    r[214] = byte
    return bytes(r)


def v41_loop_entry(rng, i):
    e = bytearray(rand(rng, 304))
    e[1] = 1
    forms = ['10.%d.0.%d' % (i, i + 1), 'fe80::%x' % (i + 1), '']
    e[8:72] = F.text(forms[i % 2], 64)
    e[144:208] = F.text(['192.168.%d.9' % i, '2001:db8::%x' % i, 'cam%d.site.test' % i][i % 3], 64)
    if i % 2:
        e[116:120] = le32(300 + i)
        e[210] = (i % 200) + 1
    else:
        e[116:120] = le32((i % 250) + 1)
    return bytes(e)


def cases(dev, rng):
    out = []
    ch = rng.randrange(1, 250)
    new30 = dev.version >= V30

    # Decoder commands: the channel always 32-bit.
    src = rand(rng, 56)
    req = bytearray(be32(ch) + src)
    req[54:56] = req[54:56][::-1]
    out.append(Case('StartDecode', chan=ch, input=src, cmd=0x40300, request=bytes(req), null='before'))
    out.append(Case('StopDecode', chan=ch, cmd=0x40301, request=be32(ch)))
    st = rand(rng, 60)
    want = bytearray(st)
    want[50:52] = st[50:52][::-1]
    want[52:56] = st[52:56][::-1]
    out.append(Case('GetDecoderState', chan=ch, input=rand(rng, 60), cmd=0x40302, request=be32(ch), reply=st,
                    want=bytes(want), null='before'))
    for name, t, cmd, head in (('DecInfo', 4112, 0x40304, be32(ch)), ('DecTransPort', 4113, 0x40309, b'')):
        api = D.random_api(t, rng)
        out.append(Case('Set' + name, chan=ch, input=api, cmd=cmd, request=head + enc(t, api), null='before'))
        wire = D.random_wire(t, rng)
        out.append(Case('Get' + name, chan=ch, input=rand(rng, len(api)), cmd=cmd - 1, request=head, reply=wire,
                        want=dec(t, wire), null='before', badlen=1))
    pb = bytearray(D.random_api(4114, rng, kind=2))
    pb[76:124] = struct.pack('<12I', 2024, 2, 29, 23, 59, 0, 2024, 3, 1, 0, 0, 0)
    answer = rand(rng, 4)
    out.append(Case('DecPlayBackCtrl', chan=ch, a=7, b=0x10203, input=bytes(pb), cmd=0x4030A,
                    request=be32(ch) + be32(7) + be32(0x10203) + enc(4114, bytes(pb)), reply=answer, out=answer,
                    null='before'))
    late = bytearray(pb)
    late[76:124] = struct.pack('<12I', 2024, 3, 1, 0, 0, 1, 2024, 3, 1, 0, 0, 0)
    out.append(Case('DecPlayBackCtrl', chan=ch, a=7, b=1, input=bytes(late), error=17))
    for name, which in (('StartDecSpecialCon', 1), ('StopDecSpecialCon', 2)):
        api = D.random_api(4115, rng)
        out.append(Case(name, chan=ch, input=api, cmd=0x40306, request=be32(ch) + be32(which) + enc(4115, api),
                        null='before'))
    out.append(Case('DecCtrlDec', chan=ch, a=0x55, cmd=0x40307, request=be32(ch) + be32(0x55)))
    out.append(Case('DecCtrlScreen', chan=ch, a=0x66, cmd=0x4030B, request=be32(ch) + be32(0x66)))
    wire = D.random_wire(4116, rng)
    out.append(Case('GetDecCurLinkStatus', chan=ch, input=rand(rng, 516), cmd=0x40305, request=be32(ch), reply=wire,
                    want=dec(4116, wire), null='before', badlen=1))

    # Decode channel state, settings, transmission table.
    wire = D.random_wire(4169, rng)
    out.append(Case('MatrixGetDecChanStatus', chan=ch, input=rand(rng, 76), cmd=0x40517, request=dev.field(ch),
                    reply=wire, want=dec(4169, wire), null='before', badlen=1))
    for name, cmd in (('MatrixSetDecChanEnable', 0x40527), ('MatrixSetVideoStandard', 0x40525),
                      ('MatrixSetLoopDecChanEnable', 0x40522)):
        v = rng.randrange(256)
        body = be32(ch) + bytes([v, 0, 0, 0]) if dev.b else bytes([ch, 0, v, 0])
        out.append(Case(name, chan=ch, a=v, cmd=cmd, request=body))
    for name, cmd, null in (('MatrixGetDecChanEnable', 0x40528, 'ok'), ('MatrixGetVideoStandard', 0x40526, 'after'),
                            ('MatrixGetLoopDecChanEnable', 0x40523, 'after')):
        r = rand(rng, 4)
        out.append(Case(name, chan=ch, cmd=cmd, request=dev.field(ch), reply=r, out=le32(r[0]), null=null))
    r = rand(rng, 4)
    out.append(Case('MatrixGetLoopDecEnable', cmd=0x40524, request=b'', reply=r,
                    out=le32(struct.unpack('>I', r)[0]), null='ok'))
    cfg = be32(72) + rand(rng, 68)
    out.append(Case('MatrixGetDecChanCfg', chan=ch, input=rand(rng, 72), cmd=0x40543, request=dev.field(ch), reply=cfg,
                    want=le32(72) + cfg[4:], null='before', keep=1))
    out.append(Case('MatrixGetDecChanCfg', chan=ch, input=rand(rng, 72), cmd=0x40543, request=dev.field(ch),
                    reply=be32(76) + cfg[4:], want=bytes(72), error=6, keep=1))
    cfg = rand(rng, 72)
    out.append(Case('MatrixSetDecChanCfg', chan=ch, input=cfg, cmd=0x40544, request=dev.field(ch) + be32(72) + cfg[4:],
                    null='before'))
    out.append(Case('MatrixPicAdjust', chan=ch, a=3, b=0xFFFFFF80, cmd=0x111207,
                    request=dev.field(ch) + be32(3) + be32(0xFFFFFF80)))
    for form, size in (('old', 2056), ('v30', 14344)):
        api = bytearray(rand(rng, size))
        api[0:4] = le32(size)
        F.fix_api(D.TRAN[form][2], api, rng)
        api = bytes(api)
        wire = bytearray(rand(rng, D.TRAN[form][0]))
        wire[0:4] = be32(D.TRAN[form][0])
        sfx = '' if form == 'old' else '_V30'
        if form == 'old':
            out.append(Case('MatrixSetTranInfo', input=api, cmd=0x40514, request=D.tran_encode('old', api),
                            null='before'))
            out.append(Case('MatrixGetTranInfo', input=rand(rng, size), cmd=0x40515, request=b'', reply=bytes(wire),
                            want=D.tran_decode('old', wire), null='before'))
        elif new30:
            out.append(Case('MatrixSetTranInfo' + sfx, input=api, cmd=0x4053F, request=D.tran_encode('v30', api),
                            null='before'))
            out.append(Case('MatrixGetTranInfo' + sfx, input=rand(rng, size), cmd=0x40540, request=b'',
                            reply=bytes(wire), want=D.tran_decode('v30', wire), null='before'))
        else:
            out.append(Case('MatrixSetTranInfo' + sfx, input=api, cmd=0x40514,
                            request=D.tran_encode('old', D.tran_v30_copy(api)), null='before'))
            old = bytearray(rand(rng, 1288))
            old[0:4] = be32(1288)
            out.append(Case('MatrixGetTranInfo' + sfx, input=rand(rng, size), cmd=0x40515, request=b'',
                            reply=bytes(old), want=D.tran_v30_reply(old), null='before'))

    # Remote play.
    api = D.random_api(4172, rng)
    out.append(Case('MatrixSetRemotePlay', chan=ch, input=api, cmd=0x40530, request=dev.field(ch) + enc(4172, api),
                    null='before'))
    bytime = bytearray(api)
    bytime[72:76] = le32(1)
    bytime[76:124] = struct.pack('<12I', 2024, 5, 1, 10, 0, 0, 2024, 4, 30, 10, 0, 0)
    out.append(Case('MatrixSetRemotePlay', chan=ch, input=bytes(bytime), error=17))
    api = D.random_api(4253, rng)
    if dev.version >= V41:
        out.append(Case('MatrixSetRemotePlay_V41', chan=ch, input=api, cmd=0x11190D,
                        request=dev.field(ch) + enc(4253, api), null='before'))
    else:
        out.append(Case('MatrixSetRemotePlay_V41', chan=ch, input=api, cmd=0x40530,
                        request=dev.field(ch) + enc(4172, D.remote_play_narrow(api)), null='before'))
    codes = {1: 0x30103, 2: 0x30104, 3: 0x30107, 4: 0x30108, 5: 0x30190, 6: 0x30191, 7: 0x30192, 9: 0x30193,
             10: 0x30194, 12: 0x30105, 33: 0x30127}
    for code in (rng.choice(list(codes)), 12, 8, 11):
        v = 500 if code == 12 else rng.randrange(1 << 32)
        if code in codes:
            out.append(Case('MatrixSetRemotePlayControl', chan=ch, a=code, b=v, cmd=0x40531,
                            request=dev.field(ch) + be32(12) + be32(codes[code]) + be32(v), out=le32(v), null='ok'))
        else:
            out.append(Case('MatrixSetRemotePlayControl', chan=ch, a=code, b=v, error=17))
    r = rand(rng, 100)
    want = le32(100) + b''.join(le32(struct.unpack_from('>I', r, 4 + 4 * i)[0]) for i in range(6)) + r[28:]
    out.append(Case('MatrixGetRemotePlayStatus', chan=ch, input=rand(rng, 100), cmd=0x40532, request=dev.field(ch),
                    reply=r, want=want, null='after'))

    # Dynamic decoding.
    api = D.random_api(4160, rng)
    out.append(Case('MatrixStartDynamic', chan=ch, input=api, cmd=0x40500, request=dev.field(ch) + enc(4160, api),
                    null='before'))
    for name, t, which in (('MatrixStartDynamic_V30', 4352, 'v30'), ('MatrixStartDynamic_EX', 4354, 'ex')):
        api = D.random_api(t, rng)
        if new30:
            head = dev.field(ch) if which == 'v30' else chan_byte(ch)
            cmd = 0x40534 if which == 'v30' else 0x219051
            out.append(Case(name, chan=ch, input=api, cmd=cmd, request=head + enc(t, api), null='before'))
        else:
            cmd, body = old_dynamic(dev, ch, narrow(which, api))
            out.append(Case(name, chan=ch, input=api, cmd=cmd, request=body, null='before'))
        wrong = bytearray(api)
        wrong[0:4] = le32(len(api) + 1)
        out.append(Case(name, chan=ch, input=bytes(wrong), error=17))
    for mode, first, second, wide, byte in ((1, '10.1.2.3', '192.168.0.20', 7, 0), (1, 'fe80::1', '2001:db8::5', 300, 5),
                                            (2, '10.0.0.1', 'cam.site.test', 0, 9), (3, '10.0.0.2', '10.0.0.3', 4, 0),
                                            (1, '10.0.0.4', '10.0.0.5', 0, 0)):
        r = v41_dynamic(mode, first, second, wide, byte, rng)
        if (mode == 3 and not dev.c) or (mode == 2 and not dev.e):
            out.append(Case('MatrixStartDynamic_V41', chan=ch, input=r, error=23))
        elif dev.e:
            out.append(Case('MatrixStartDynamic_V41', chan=ch, input=r, cmd=0x119001,
                            request=be32(ch) + enc(0x119001, r), null='before'))
        else:
            v30 = v41_to_v30(r)
            if v30 is None:
                out.append(Case('MatrixStartDynamic_V41', chan=ch, input=r, error=17))
            elif new30:
                out.append(Case('MatrixStartDynamic_V41', chan=ch, input=r, cmd=0x40534,
                                request=dev.field(ch) + enc(4352, v30), null='before'))
            else:
                cmd, body = old_dynamic(dev, ch, narrow('v30', v30))
                out.append(Case('MatrixStartDynamic_V41', chan=ch, input=r, cmd=cmd, request=body, null='before'))
    out.append(Case('MatrixStopDynamic', chan=ch, cmd=0x40501, request=dev.field(ch)))

    # Loop tables.
    def table_api(form):
        t = bytearray(rand(rng, form[0]))
        t[0:4] = le32(form[0])
        fix_table_api(form, t, rng)
        return t

    old = table_api(OLD_T)
    out.append(Case('MatrixSetLoopDecChanInfo', chan=ch, input=bytes(old), cmd=0x40521,
                    request=dev.field(ch) + table_to_wire(OLD_T, old, 16), null='before'))
    wire = bytearray(rand(rng, 1048))
    before = rand(rng, 1224)
    got = bytearray(before)
    got[0:4] = le32(1224)
    table_to_api(OLD_T, wire, got, 16)
    out.append(Case('MatrixGetLoopDecChanInfo', chan=ch, input=before, cmd=0x40520, request=dev.field(ch),
                    reply=bytes(wire), want=bytes(got), null='after'))
    for sfx, form, which, cmds, byte_form in (('_V30', V30_T, 'v30', (0x40536, 0x40535), False),
                                              ('_EX', EX_T, 'ex', (0x219052, 0x219053), True)):
        head = chan_byte(ch) if byte_form else dev.field(ch)
        t = table_api(form)
        if new30:
            out.append(Case('MatrixSetLoopDecChanInfo' + sfx, chan=ch, input=bytes(t), cmd=cmds[0],
                            request=head + table_to_wire(form, t, 64), null='before'))
        else:
            o = bytearray(1224)
            o[0:4] = le32(1224)
            o[4:8] = t[4:8]
            for i in range(16):
                o[8 + 76 * i:8 + 76 * (i + 1)] = narrow(which, t[8 + form[2] * i:8 + form[2] * (i + 1)])
            out.append(Case('MatrixSetLoopDecChanInfo' + sfx, chan=ch, input=bytes(t), cmd=0x40521,
                            request=head + table_to_wire(OLD_T, o, 16), null='before'))
        wrong = bytearray(t)
        wrong[0:4] = le32(form[0] - 1)
        out.append(Case('MatrixSetLoopDecChanInfo' + sfx, chan=ch, input=bytes(wrong), error=17))
        before = rand(rng, form[0])
        if new30:
            wire = bytearray(rand(rng, form[1]))
            got = bytearray(form[0])
            got[0:4] = le32(form[0])
            table_to_api(form, wire, got, 64)
            out.append(Case('MatrixGetLoopDecChanInfo' + sfx, chan=ch, input=before, cmd=cmds[1], request=head,
                            reply=bytes(wire), want=bytes(got), null='before'))
        else:
            wire = bytearray(rand(rng, 1048))
            wire[0:4] = be32(1048)
            o = bytearray(1224)
            table_to_api(OLD_T, wire, o, 16)
            got = bytearray(before)
            got[4:8] = o[4:8]
            for i in range(16):
                e = bytearray(got[8 + form[2] * i:8 + form[2] * (i + 1)])
                widen(which, o[8 + 76 * i:8 + 76 * (i + 1)], e)
                got[8 + form[2] * i:8 + form[2] * (i + 1)] = e
            out.append(Case('MatrixGetLoopDecChanInfo' + sfx, chan=ch, input=before, cmd=0x40520, request=head,
                            reply=bytes(wire), want=bytes(got), null='before'))
            wire[0:4] = be32(1047)
            out.append(Case('MatrixGetLoopDecChanInfo' + sfx, chan=ch, input=before, cmd=0x40520, request=head,
                            reply=bytes(wire), want=before, error=6))

    # The V41 loop table, by capability bits E bit 0.
    v41 = bytearray(19480)
    v41[0:4] = le32(19480)
    v41[4:8] = rand(rng, 4)
    for i in range(64):
        v41[8 + 304 * i:8 + 304 * (i + 1)] = v41_loop_entry(rng, i)
    if dev.e:
        out.append(Case('MatrixSetLoopDecChanInfo_V41', chan=ch, input=bytes(v41), cmd=0x119003,
                        request=be32(ch) + enc(0x119003, bytes(v41)), null='before'))
        wire = D.random_wire(0x119002, rng)
        out.append(Case('MatrixGetLoopDecChanInfo_V41', chan=ch, input=rand(rng, 19480), cmd=0x119002,
                        request=be32(ch), reply=wire, want=dec(0x119002, wire), null='before'))
    else:
        v30 = bytearray(31512)
        v30[0:4] = le32(31512)
        v30[4:8] = v41[4:8]
        for i in range(64):
            assert v41_entry_to_v30(v41, v30, 8 + 304 * i, 8 + 492 * i)
        if new30:
            body = (0x40536, dev.field(ch) + table_to_wire(V30_T, v30, 64))
        else:
            o = bytearray(1224)
            o[0:4] = le32(1224)
            o[4:8] = v30[4:8]
            for i in range(16):
                o[8 + 76 * i:8 + 76 * (i + 1)] = narrow('v30', v30[8 + 492 * i:8 + 492 * (i + 1)])
            body = (0x40521, dev.field(ch) + table_to_wire(OLD_T, o, 16))
        out.append(Case('MatrixSetLoopDecChanInfo_V41', chan=ch, input=bytes(v41), cmd=body[0], request=body[1],
                        null='before'))
        nochan = bytearray(v41)
        at = 8 + 304 * 5
        nochan[at + 116:at + 120] = le32(0)
        nochan[at + 210] = 0
        out.append(Case('MatrixSetLoopDecChanInfo_V41', chan=ch, input=bytes(nochan), error=17))
        if new30:
            wire = bytearray(rand(rng, 16152))
            got30 = bytearray(31512)
            got30[0:4] = le32(31512)
            table_to_api(V30_T, wire, got30, 64)
            got = bytearray(19480)
            got[0:4] = le32(19480)
            got[4:8] = got30[4:8]
            for i in range(64):
                assert v30_entry_to_v41(got30, got, 8 + 492 * i, 8 + 304 * i)
            out.append(Case('MatrixGetLoopDecChanInfo_V41', chan=ch, input=rand(rng, 19480), cmd=0x40535,
                            request=dev.field(ch), reply=bytes(wire), want=bytes(got), null='before'))
        else:
            # Only 16 entries come from an old device: the 17th has no first address.
            wire = bytearray(rand(rng, 1048))
            wire[0:4] = be32(1048)
            out.append(Case('MatrixGetLoopDecChanInfo_V41', chan=ch, input=rand(rng, 19480), cmd=0x40520,
                            request=dev.field(ch), reply=bytes(wire), want=bytes(19480), error=17))

    # Decode channel information.
    wire = D.random_wire(4170, rng)
    out.append(Case('MatrixGetDecChanInfo', chan=ch, input=rand(rng, 256), cmd=0x40519, request=dev.field(ch),
                    reply=wire, want=dec(4170, wire), null='before', badlen=1))
    if new30:
        wire30 = D.random_wire(4353, rng)
        info30 = dec(4353, wire30)
        out.append(Case('MatrixGetDecChanInfo_V30', chan=ch, input=rand(rng, 864), cmd=0x40537, request=dev.field(ch),
                        reply=wire30, want=info30, null='before', badlen=1))
    else:
        wire30 = D.random_wire(4170, rng)
        info30 = chan_info_old_to_v30(dec(4170, wire30))
        out.append(Case('MatrixGetDecChanInfo_V30', chan=ch, input=rand(rng, 864), cmd=0x40519, request=dev.field(ch),
                        reply=wire30, want=info30, null='before', badlen=1))
    if dev.e:
        wire = D.random_wire(0x119004, rng)
        out.append(Case('MatrixGetDecChanInfo_V41', chan=ch, input=rand(rng, 680), cmd=0x119004, request=be32(ch),
                        reply=wire, want=dec(0x119004, wire), null='before', keep=1, badlen=17))
    else:
        out.append(Case('MatrixGetDecChanInfo_V41', chan=ch, input=rand(rng, 680), cmd=0x40537 if new30 else 0x40519,
                        request=dev.field(ch), reply=wire30, want=chan_info_v30_to_v41(info30), null='before', keep=1))

    # The passive decode control record.
    ctl = le32(28) + rand(rng, 24)
    out.append(Case('MatrixPassiveDecodeControl', chan=ch, input=ctl, cmd=0x4053A,
                    request=dev.field(ch) + be32(28) + be32(u32le(ctl, 4)) + be32(u32le(ctl, 8)) + ctl[12:],
                    null='before'))
    for size in (27, 29):
        out.append(Case('MatrixPassiveDecodeControl', chan=ch, input=le32(size) + ctl[4:], error=17))
    return out


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 114)
    devices = []
    for version in (0x0300209B, 0x0300209C, 0x04012E04, 0x04012E05):
        for e in (0, 1):
            devices.append(Dev(version, (len(devices) // 2 + e) % 2, e, e))
    for dev in devices:
        print('device version=0x%08X b=%d e=%d c=%d' % (dev.version, dev.b, dev.e, dev.c))
        for i, c in enumerate(cases(dev, rng)):
            print('case %s.%d' % (c.fn, i))
            print('fn FLK_' + c.fn)
            for k, v in sorted(c.k.items()):
                if isinstance(v, (bytes, bytearray)):
                    print('%s %s' % (k, bytes(v).hex() or '-'))
                else:
                    print('%s %s' % (k, v))
            print('end')


main()
