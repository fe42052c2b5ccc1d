"""Condition blocks of the counted configuration calls.

block(cfg, count, cond, body_len, supd, supf, rv) -> (result, error, body)
  error None: the thread's last error is left as it was.
  body: the send buffer after the call (body_len bytes, zero-filled before)."""

import struct

from flkcount import detect, itemconds, names, remote, vqd
from flkcount import rulecond
from flkcamera import serial, trigger, heatpdc
from flkcamera import batchcond, batch134

ALL = 0xFFFFFFFF


class Fail(Exception):
    def __init__(self, error=None):
        Exception.__init__(self, error)
        self.error = error


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def le16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def need(cond, n):
    if cond is None or len(cond) < n:
        raise Fail(17)


# ---- item records (API to wire); each returns the wire bytes of one item ----

def stream_info(api):
    if le32(api, 0) != 72:
        raise Fail(None)
    w = bytearray(72)
    w[0:4] = be32(72)
    w[4:36] = api[4:36]
    w[36:40] = be32(le32(api, 36))
    return bytes(w)


def device_id(api):
    if le32(api, 0) != 104:
        raise Fail(6)
    w = bytearray(104)
    w[0:4] = be32(104)
    w[4:8] = be32(le32(api, 4))
    w[8] = api[8]
    w[36:40] = be32(le32(api, 36))
    w[40:44] = be32(le32(api, 40))
    return bytes(w)


def itc_trigger(api):
    if le32(api, 0) != 28:
        raise Fail(6)
    w = bytearray(28)
    for o in (0, 4, 8):
        w[o:o + 4] = be32(le32(api, o))
    return bytes(w)


def multi_stream(api):
    if le32(api, 0) != 112:
        raise Fail(None)
    w = bytearray(112)
    w[0:4] = be32(112)
    w[4:8] = be32(le32(api, 4))
    w[8:40] = api[8:40]
    w[40:44] = be32(le32(api, 40))
    w[76:80] = be32(le32(api, 76))
    return bytes(w)


def stream_compression(api):
    if le32(api, 0) != 44:
        raise Fail(None)
    w = bytearray(44)
    w[0:4] = be32(44)
    w[4:6] = struct.pack('>H', le16(api, 4))
    w[6:8] = struct.pack('>H', le16(api, 6))
    w[8] = api[8]
    w[9:44] = api[9:44]
    return bytes(w)


def cfg9020(api):
    if le32(api, 0) != 48:
        raise Fail(17)
    w = bytearray(48)
    w[0:2] = struct.pack('>H', 48)
    w[2] = 1
    w[4] = api[4]
    w[5] = api[5]
    w[8:12] = be32(le32(api, 8))
    w[12:16] = be32(le32(api, 12))
    return bytes(w)


def cond9020_compat(cfg):
    def one(api):
        if le32(api, 0) != 48:
            raise Fail(17)
        return be32(le32(api, 12)) if cfg in (9020, 9021) else be32(api[5])
    return one


def word(api):
    return be32(le32(api, 0))


def ftp_slot(api, old):
    # only the first byte in memory of the slot; the other three stay as they were
    return bytes([api[0]]) + bytes(old[1:4])


def cond9009(api, bit):
    if le32(api, 0) != 28:
        raise Fail(6)
    a, b, c = le32(api, 4), le32(api, 8), le32(api, 12)
    if bit:
        return be32(a | ((b | (c << 8)) << 16))
    return be32(a) + be32(b)


def cond9010(api):
    return be32(le32(api, 0)) + be32(le32(api, 4)) + bytes([api[8]])


# ---- the item converters as the block calls them ----
# (api item size, wire item size, items for a count of 0, per-item function)
ITEMS = {
    'stream': (72, 72, 1, stream_info),
    'devid': (104, 104, 1, device_id),
    'itc': (28, 28, 1, itc_trigger),
    'multi': (112, 112, 1, multi_stream),
    'scomp': (44, 44, 1, stream_compression),
    'wall': (4, 4, 1, word),
    'chan': (4, 4, 0, word),
    'c1713': (4, 4, 0, word),
    'ftp': (4, 4, 1, None),
    'c9020': (48, 48, 1, cfg9020),
}


def _one28(api):
    if le32(api, 0) != 28:
        return -1, 17, bytes(28)
    w = bytearray(28)
    for o in (0, 4, 8):
        w[o:o + 4] = be32(le32(api, o))
    return 0, None, bytes(w)


# converters described with their records: (api item, wire item, items for 0, fn(count, api), one record only)
EXTERNAL = {
    'chgroup': (76, 76, 0, detect.channel_group, False),
    'ioout': (68, 68, 0, detect.io_out, False),
    'mulgroup': (184, 184, 0, detect.mul_stream_group, False),
    'roi': (152, 152, 0, detect.roi_detect, False),
    'chidx': (76, 76, 1, names.channel_index_cond, False),
    'gbt': (108, 108, 1, names.gbt_alarm_in_cond, False),
    'planinfo': (292, 292, 1, lambda n, a: vqd.plan_info_cond(a), True),
    'recinfo': (360, 360, 1, vqd.record_info_cond, False),
    'c28': (28, 28, 1, lambda n, a: _one28(a), True),
    'c3405': (72, 72, 1, rulecond.rule_cond, False),
    'c72': (72, 72, 1, rulecond.body72, True),
    'rs485': (28, 28, 1, serial.rs485_access_cond, False),
    'c3121': (12, 12, 1, serial.cond3121, False),
    'c5099': (72, 72, 1, serial.cond5099, False),
    'inputinfo': (80, 80, 1, serial.input_info_cond, False),
    'c5074': (76, 76, 1, trigger.cond5074, False),
    'ptzlimit': (72, 72, 0, batchcond.ptz_limit_cond, False),
    'privacy': (72, 72, 0, batchcond.privacy_masks_cond, False),
    'alarmrel': (76, 76, 0, batchcond.alarm_rel_cond, False),
    'c1018': (40, 40, 0, batchcond.cond1018, False),
    'c3126': (4, 4, 0, batchcond.cond3126, False),
    'overlap': (28, 28, 1, batch134.its_overlap_cond, False),
    'cloud': (72, 72, 0, batch134.its_cloud_storage_cond, False),
    'video': (44, 44, 1, batch134.default_video_cond, False),
    'c5081': (264, 264, 0, batch134.cond5081, False),
    'c5057': (24, 24, 0, batch134.cond5057, False),
    'vcactrl': (140, 140, 1, batch134.vca_ctrl_info_cond, False),
    'c5203': (60, 60, 1, batch134.cond5203, False),
    'ptzlist': (20, 20, 1, itemconds.ptz_list_cond, True),
    'testchan': (40, 40, 0, itemconds.channel_index_cond, False),
    'mrd': (112, 112, 1, itemconds.mrd_search_cond, True),
    'access': (300, 180, 1, itemconds.access_device_channel_cond, True),
    'preview': (8, 8, 1, itemconds.preview_switch_cond, True),
}


def external(kind, count, cond, body, at):
    api_n, wire_n, zero_n, fn, single = EXTERNAL[kind]
    n = 1 if single else (zero_n if count == 0 else count)
    if n > 0x10000:
        raise Fail(17)
    if n == 0:
        return
    need(cond, n * api_n)
    if len(body) - at < n * wire_n:
        raise Fail(17)
    r, e, w = fn(1 if single else count, bytes(cond[:n * api_n]))
    body[at:at + len(w)] = w
    if r != 0:
        raise Fail(e)


def items(kind, count, cond, body, at, fn=None):
    if kind in EXTERNAL:
        return external(kind, count, cond, body, at)
    api_n, wire_n, zero_n, one = ITEMS[kind] if kind in ITEMS else (48, 4, 1, None)
    if fn is not None:
        one = fn
    if kind == 'stream' and count == ALL:
        return
    n = zero_n if count == 0 else count
    if n > 0x10000:
        raise Fail(17)
    need(cond, n * api_n)
    if len(body) - at < n * wire_n:
        raise Fail(17)
    if kind in ('multi', 'scomp', 'stream'):
        body[at:at + n * wire_n] = bytes(n * wire_n)
    for i in range(n):
        api = cond[i * api_n:(i + 1) * api_n]
        o = at + i * wire_n
        if kind == 'ftp':
            body[o:o + 4] = ftp_slot(api, body[o:o + 4])
        else:
            body[o:o + wire_n] = one(api)


# ---- the forms, by config id ----

def _ranges(*spec):
    out = []
    for s in spec:
        if isinstance(s, tuple):
            out.extend(range(s[0], s[1] + 1))
        else:
            out.append(s)
    return out


FORMS = {}


def _form(ids, form, kind=None):
    for i in ids:
        FORMS[i] = (form, kind)


_form([1618, 2066, 5104, 9104, 9105], 'nothing')
_form([1619, 1621, 2064, 6035, 6036], 'count_allends', 'chan')
_form(_ranges(1620, 2065, 3248, (5031, 5034), 5201, 5202, (5215, 5218)), 'count', 'chan')
_form([1622, 5103, 5108, 20000], 'count_only')
_form(_ranges((1650, 1659)), 'count', 'devid')
_form([1713, 1716], 'count', 'c1713')
_form(_ranges(1733, 1734, 1736, 1749, (9001, 9004), 9007, 9008, 9011, (9111, 9116)), 'count_allends', 'wall')
_form([1735], 'first_after_all', 'wall')
_form([9012], 'first_after_all_opt', 'wall')
_form([1745], 'vcs_one')
_form([1746, 1747], 'vcs_count')
_form([2050, 20581], 'one_chan')
_form([2067], 'count_host')
_form([3017, 3018], 'count', 'itc')
_form([3216, 3217], 'count', 'multi')
_form(_ranges(3251, 3252, 5106, 5107, (6017, 6022), 6024, 6025, 9101, 9102), 'count', 'stream')
_form([9103], 'count_allends', 'stream')
_form([4374], 'count', 'ftp')
_form([6147], 'count', 'scomp')
_form([1724], 'c1724')
_form([9009], 'c9009')
_form([9010], 'c9010')
_form([9020, 9021, 9023, 9024], 'c9020')
_form([9110], 'copy32')
_form([9117, 20489], 'first_word')
_form(_ranges((3352, 3353), (3356, 3357), (3360, 3367), 4268, 5040, 5041, 6406, 6407), 'count', 'chgroup')
_form([3394, 3395], 'count', 'ioout')
_form([3349], 'count', 'mulgroup')
_form([3350, 3351], 'count', 'roi')
_form([3384, 3385], 'count', 'chidx')
_form([3253, 3254], 'count', 'gbt')
_form([5102], 'count', 'planinfo')
_form([5105], 'count', 'recinfo')
_form([1722, 1723, 6405], 'nocount', 'c28')
_form([3405, 3406, 3407, 3408], 'count', 'c3405')
_form([5027, 5028, 5035, 5036], 'count', 'c72')
_form([3117, 3118], 'count', 'rs485')
_form([3121, 3122], 'count', 'c3121')
_form([5099], 'count', 'c5099')
_form([2058, 2059], 'count', 'inputinfo')
_form([5074, 5075], 'count', 'c5074')
_form([3276, 3277], 'count', 'ptzlimit')
_form([3285, 3286], 'count', 'privacy')
_form([3403, 3404], 'count', 'alarmrel')
_form([1018], 'count', 'c1018')
_form([3126, 3127], 'count', 'c3126')
_form([5072, 5073], 'count', 'overlap')
_form([5058, 5059], 'count', 'cloud')
_form([6105], 'count', 'video')
_form([5081], 'count', 'c5081')
_form([5057], 'count', 'c5057')
_form([5022, 5023], 'count', 'vcactrl')
_form(_ranges((5203, 5214)), 'count', 'c5203')
_form([3224, 3225], 'count', 'ptzlist')
_form(_ranges((0x0FFFFFFB, 0x10000002)), 'count', 'testchan')
_form([6164], 'nocount', 'mrd')
_form([6165], 'nocount', 'access')
_form([6166, 6167], 'nocount', 'preview')


def block(cfg, count, cond, body_len, supd=0, supf=0, rv=0, need_cond=1):
    body = bytearray(body_len)
    try:
        if body_len == 0 or (cond is None and count != ALL and need_cond):
            raise Fail(17)
        if cfg not in FORMS:
            return -1, None, bytes(body)
        form, kind = FORMS[cfg]
        if form == 'nothing':
            pass
        elif form in ('count', 'count_allends', 'count_only', 'count_host'):
            if len(body) < 4:
                raise Fail(17)
            body[0:4] = struct.pack('<I', count) if form == 'count_host' else be32(count)
            if form == 'count' or (form == 'count_allends' and count != ALL):
                items(kind, count, cond, body, 4)
        elif form in ('first_after_all', 'first_after_all_opt'):
            if len(body) < 4:
                raise Fail(17)
            body[0:4] = be32(count)
            if count == ALL:
                if cond is None and form == 'first_after_all_opt':
                    return 0, None, bytes(body)
                need(cond, 4)
                if len(body) < 8:
                    raise Fail(17)
                body[4:8] = be32(le32(cond, 0))
            else:
                items(kind, count, cond, body, 4)
        elif form == 'vcs_one':
            if supf & 0x04:
                raise NotImplementedError('the video-control-system condition record')
        elif form == 'vcs_count':
            if len(body) < 4:
                raise Fail(17)
            body[0:4] = be32(count)
            if (supf & 0x04) or count != ALL:
                raise NotImplementedError('the video-control-system condition records')
        elif form == 'nocount':
            items(kind, count, cond, body, 0)
        elif form == 'one_chan':
            items('chan', 1, cond, body, 0)
        elif form == 'c1724':
            need(cond, 176)
            return c1724_block(cond, body)
        elif form == 'c9009':
            need(cond, 28)
            w = cond9009(cond, supd & 0x80)
            if len(body) < 8:   # the block is 8 bytes in either form
                raise Fail(17)
            body[0:len(w)] = w
        elif form == 'c9010':
            need(cond, 9)
            if len(body) < 9:
                raise Fail(17)
            body[0:9] = cond9010(cond)
        elif form == 'c9020':
            if len(body) < 4:
                raise Fail(17)
            body[0:4] = be32(count)
            if supd & 0x80:
                items('c9020', 1 if count == ALL else count, cond, body, 4)
            elif count != ALL:
                items('compat', count, cond, body, 4, cond9020_compat(cfg))
        elif form == 'copy32':
            need(cond, 32)
            if len(body) < 32:
                raise Fail(17)
            body[0:32] = cond[0:32]
        elif form == 'first_word':
            need(cond, 4)
            if len(body) < 4:
                raise Fail(17)
            body[0:4] = be32(le32(cond, 0))
        return 0, None, bytes(body)
    except Fail as f:
        return -1, f.error, bytes(body)


# ---- 1724: API 176 <-> wire 56 (the address as 20 wire bytes) ----

def ip_text_to_wire(api144):
    """IPv4 text at 0 (16), IPv6 text at 16 (128) -> IPv4 word (network order) + 16 IPv6 bytes."""
    import ipaddress
    v4 = api144[0:16].split(b'\0')[0].decode('latin-1')
    v6 = api144[16:144].split(b'\0')[0].decode('latin-1')
    try:
        w4 = ipaddress.IPv4Address(v4).packed if v4 else bytes(4)
    except ValueError:
        w4 = bytes(4)
    try:
        w6 = ipaddress.IPv6Address(v6).packed if v6 else bytes(16)
    except ValueError:
        w6 = bytes(16)
    return w4 + w6


def c1724_block(cond, body):
    if le32(cond, 0) != 176:
        return -1, 17, bytes(body)
    if len(body) < 56:
        return -1, 17, bytes(body)
    w = bytearray(56)
    w[0:4] = be32(56)
    w[4:8] = be32(le32(cond, 4))
    w[8:12] = be32(le32(cond, 8))
    w[12:32] = ip_text_to_wire(cond[12:156])
    w[36:38] = struct.pack('>H', le16(cond, 156))
    body[0:56] = w
    return 0, None, bytes(body)


# ---- the status list ----

def status_list(words):
    """device status words -> the caller's error numbers (STATUS_ERRORS gives the map)."""
    return words


# ---- remote configuration conditions ----

def cfg6202_set(api):
    w = bytearray(72)
    w[0:4] = be32(le32(api, 40))
    w[4:8] = be32(72)
    text = api[4:36].split(b'\0')[0]
    w[8:8 + len(text)] = text
    w[40] = api[36]
    return bytes(w)


def cfg6202_get(wire):
    a = bytearray(68)
    struct.pack_into('<I', a, 0, 68)
    text = wire[8:40].split(b'\0')[0]
    a[4:4 + len(text)] = text
    a[36] = wire[40]
    struct.pack_into('<I', a, 40, struct.unpack_from('>I', wire, 0)[0])
    return bytes(a)


def cfg3370(api):
    w = bytearray(68)
    w[0:4] = be32(68)
    w[4] = api[4]
    return bytes(w)
