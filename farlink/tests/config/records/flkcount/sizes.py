"""Sizing of the counted configuration calls: what the selector derives from
the count and checks against the caller's buffers.

size(cmd, count, buf, cond_len, supports) -> dict of the context fields, or
{'error': n} for a refusal. buf is the caller's record buffer size (the output
buffer of a get, the input of a set); cond_len the condition list's size (the
body length the export starts from)."""

ALL = 0xFFFFFFFF

# api get/set: (config id, device command, api item, wire item, condition item, flags, extra)
# flags: all, zero1, le256, atleast, nocheck, sccs, nocond, ch, var, vr, rv=n
ROWS = {}


def row(cmds, devs, api, wire, cond, ids=None, **kw):
    for i, c in enumerate(cmds):
        if c is None:
            continue
        r = dict(kw)
        r.update(cmd=c, get=(i == 0) if len(cmds) == 2 else kw.get('get', True), dev=devs[i], api=api, wire=wire,
                 cond=cond, id=(ids[i] if ids else c))
        for k in ('get_', 'set_'):
            if (k == 'get_') == r['get'] and k in kw:
                r.update(kw[k])
        r.pop('get_', None)
        r.pop('set_', None)
        ROWS[c] = r


row((6210, 6211), (0x116210, 0x116211), 152, 152, 80)
row((9002, 9001), (0x111924, 0x111923), 56, 56, 4, ch=1, nocheck=1, get_=dict(all=1, body=lambda n: 4 * n + 4,
    reply=lambda n: 60 * n + 4, tbuf=lambda n: 56 * n + 4), set_=dict(body=lambda n: 60 * n + 4, reply=lambda n: 4 * n))
row((9003, 9004), (0x111926, 0x111925), 48, 48, 4, ch=1, nocheck=1, get_=dict(all=1, body=lambda n: 4 * n + 4,
    reply=lambda n: 52 * n + 4, tbuf=lambda n: 48 * n + 4), set_=dict(body=lambda n: 52 * n + 4))
row((9007, 9008), (0x11192C, 0x11192B), 116, 116, 4, ch=1, le256=1, atleast=1,
    get_=dict(all=1, all_api=3712, all_wire=3716, reply=lambda n: 120 * n))
row((9011, 9012), (0x11192A, 0x111929), 80, 80, 4, ch=1, le256=1, atleast=1, set_=dict(all80=1))
row((9111, 9112), (0x111938, 0x111939), 296, 296, 4, ch=1, get_=dict(all=1))
# With supportD bit 0x20 the device answers these; without it the selector does.
row((9113, None), (0x111940, 0), 52, 52, 4, ch=1, all=1, supd=0x20)
row((9114, None), (0x111941, 0), 108, 108, 4, ch=1, all=1, supd=0x20)
row((9115, None), (0x111942, 0), 4, 4, 4, ch=1, all=1, all_api=1024, all_wire=1028, supd=0x20)
row((9116, None), (0x111943, 0), 4, 4, 4, ch=1, all=1, all_api=1024, all_wire=1028, supd=0x20)
row((9117, None), (0x111944, 0), 4, 4, 4, ch=1, supd=0x20, body=lambda n: 4, reply=lambda n: 4, status=0)
row((20000, None), (0x200000, 0), 32, 32, 0, nocond=1, reply=lambda n: 36 * n, body=lambda n: 4)
row((3248, None), (0x113034, 0), 68, 68, 4, sccs=1, var=1, rv=0, vr=1)
row((3276, 3277), (0x11304B, 0x11304C), 128, 128, 72, get_=dict(reply=lambda n: 132 * n))
row((3285, 3286), (0x113055, 0x113056), 252, 212, 72)
row((3224, None), (0x11301B, 0), 48, 44, 20, fixed_cond=20, body=lambda n: 24)
row((3225, None), (0x11301C, 0), 1576, 1448, 20, fixed_cond=20, body=lambda n: 24)
row((3407, 3408), (0x113425, 0x113426), 1768, 1448, 72, zero1=1)
row((6019, 6020), (0x116019, 0x116020), 512, 512, 72)
row((3117, 3118), (0x113518, 0x113519), 148, 148, 28)
row((3121, 3122), (0x11351C, 0x11351D), 1284, 1204, 12)
row((3126, 3127), (0x11352E, 0x11352F), 232, 232, 4, rv=0)
row((3251, 3252), (0x113037, 0x113038), 324, 324, 72)
row((3253, 3254), (0x113039, 0x113040), 324, 324, 108)
row((3349, None), (0x113200, 0), 660, 660, 184)
row((3350, 3351), (0x113203, 0x113204), 568, 560, 152, get_=dict(reply=lambda n: 564 * n))
row((3352, 3353), (0x113205, 0x113206), 892, 892, 76)
row((3356, 3357), (0x113209, 0x11320A), 956, 956, 76)
row((3360, 3361), (0x113400, 0x113401), 1440, 1376, 76, var=1, get_=dict(atleast=1, reply=lambda n: 1380 * n),
    set_=dict(body=lambda n: 1452 * n + 4))
row((3362, 3363), (0x113402, 0x113403), 1696, 1376, 76, var=1, get_=dict(atleast=1, reply=lambda n: 1380 * n),
    set_=dict(body=lambda n: 1452 * n + 4))
row((3364, 3365), (0x113404, 0x113405), 364, 364, 76, var=1, get_=dict(atleast=1))
row((3366, 3367), (0x113406, 0x113407), 920, 952, 76, var=1, get_=dict(reply=lambda n: 956 * n))
row((3385, 3384), (0x113415, 0x113414), 100, 100, 76, var=1, get_=dict(atleast=1, reply=lambda n: 104 * n),
    set_=dict(body=lambda n: 176 * n + 4))
row((3394, 3395), (0x113416, 0x113417), 264, 264, 68, var=1, rv=0)
row((5074, 5075), (0x115078, 0x115079), 4388, 3188, 76, get_=dict(reply=lambda n: 3192 * n))
row((5085, 5084), (0x113533, 0x113532), 824, 680, 36, rv=0)
row((5099, None), (0x113541, 0), 68, 68, 72)
row((6147, None), (0x11612B, 0), 1296, 1296, 44, reply=lambda n: 1296 * n, status=0)
row((6406, 6407), (0x116230, 0x116231), 984, 956, 76, get_=dict(reply=lambda n: 960 * n))
# One record behind one condition, no count word, no status word; 6165's
# 300-byte condition is sent as 180 bytes, the set 6167 has no reply.
row((6164, None), (0x116284, 0), 68, 68, 112, fixed_cond=112, var=1, one=1, status=0,
    body=lambda n: 112, reply=lambda n: 68)
row((6165, None), (0x116285, 0), 104, 104, 300, fixed_cond=300, var=1, one=1, status=0,
    body=lambda n: 180, reply=lambda n: 104)
row((6166, 6167), (0x116286, 0x116287), 168, 168, 8, fixed_cond=8, var=1, one=1, status=0,
    get_=dict(body=lambda n: 8, reply=lambda n: 168), set_=dict(body=lambda n: 176, reply=lambda n: 0))
row((3017, 3018), (0x113509, 0x11350A), 4640, 3496, 28, zero1=1)
row((0xFFFFFFB, 0xFFFFFFC), (0xFFFFFF5, 0xFFFFFF6), 40, 40, 40, rv=0, get_=dict(vr=1, reply=lambda n: 44 * n))
row((0xFFFFFFD, 0xFFFFFFE), (0xFFFFFF5, 0xFFFFFF6), 76, 76, 40, rv=1, get_=dict(vr=1, reply=lambda n: 80 * n))
row((0xFFFFFFF, 0x10000000), (0xFFFFFF5, 0xFFFFFF6), 112, 112, 40, rv=2, get_=dict(vr=1, reply=lambda n: 116 * n))
row((0x10000001, 0x10000002), (0xFFFFFF7, 0xFFFFFF8), 40, 40, 40, rv=0, get_=dict(vr=1, reply=lambda n: 44 * n))
row((1749, None), (0x111A04, 0), 680, 560, 4, le256=1, atleast=1, reply=lambda n: 564 * n)
row((5022, 5023), (0x11503E, 0x11503F), 92, 92, 140, zero1=1)
row((5057, None), (0x11507A, 0), 292, 292, 24)
row((5058, 5059), (0x113539, 0x11353A), 508, 388, 72)
row((5072, 5073), (0x11506C, 0x11506D), 1560, 1560, 28, zero1=1)
row((5081, None), (0x115076, 0), 1336, 1096, 264, zero1=1)
for (g, s), (dg, ds), a in (((5031, 5032), (0x11508B, 0x11508C), 68), ((5033, 5034), (0x11508D, 0x11508E), 3588),
                            ((5201, 5202), (0x115201, 0x115202), 1260), ((5215, 5216), (0x11520F, 0x115210), 516),
                            ((5217, 5218), (0x115211, 0x115212), 28)):
    row((g, s), (dg, ds), a, a, 4, sccs=1)
row((5035, 5036), (0x11508F, 0x115090), 660, 580, 72, sccs=1)
# 5205 / 5206 carry the calibration record, whose kind blocks have no usable
# layout: those rows refuse before anything is sent.
for k, (a, w) in enumerate(((700, 380), (260, 260), (700, 380), (1196, 812), (5868, 4780), (4228, 3140))):
    if k != 1:
        row((5203 + 2 * k, 5204 + 2 * k), (0x115203 + 2 * k, 0x115204 + 2 * k), a, w, 60, sccs=1)
row((6105, None), (0x11612D, 0), 36, 36, 44, reply=lambda n: 40 * n)
row((1734, 1733), (0x1119F5, 0x1119F4), 100, 100, 4, le256=1, atleast=1, var=1, rv=0,
    get_=dict(all=1, reply=lambda n: 104 * n + 4, tbuf=lambda n: 100 * n + 4))
row((1735, 1736), (0x1119F6, 0x1119F7), 104, 104, 4, le256=1, atleast=1, var=1, rv=0,
    get_=dict(all=1, reply=lambda n: 108 * n + 4, tbuf=lambda n: 104 * n + 4),
    set_=dict(reply=lambda n: 8 * n, aux=lambda n: 4 * n))
row((6017, 6018), (0x116017, 0x116018), 304, 260, 72, set_=dict(all_none=1))
# 5105's entry holds a pointer to its data area: an 80-byte head before the 716800 bytes.
row((5105, None), (0x115112, 0), 716880, 72, 360, tbuf=lambda n: 716800 + 72 * n, reply=lambda n: 716800 + 76 * n)
row((None, 5103), (0, 0x115115), 292, 292, 0, nocond=1, body=lambda n: 292 * n + 4)
row((None, 5108), (0, 0x115110), 292, 292, 0, nocond=1, body=lambda n: 292 * n + 4)
row((None, 5102), (0, 0x115116), 72, 72, 292, fixed_cond=292, body=lambda n: 292 + 72 * n + 4)
row((5027, 5028), (0x115087, 0x115088), 136, 136, 72, sccs=1, get_=dict(wire=524424),
    set_=dict(datalen=1))
row((3403, 3404), (0x11340E, 0x11340F), 2312, 2188, 76, var=1, rv=0, get_=dict(reply=lambda n: 2192 * n),
    set_=dict(idlist=1))
row((5106, 5107), (0x115105, 0x115106), 68, 68, 72, get_=dict(reply=lambda n: 72 * n))


def size(cmd, count, buf, cond_len, record=True, rec=b''):
    r = ROWS[cmd]
    get = r['get']
    out = {'dev': r['dev'], 'id': r['id']}
    for k in ('ch', 'var', 'vr'):
        if r.get(k):
            out[k] = 1
    if 'rv' in r:
        out['rv'] = r['rv']
    if count == ALL:
        if r.get('all_none'):
            out.update(api=0, tbuf=0, reply=0, body=4, status=0, need=0, all=1)
            return out
        if r.get('all80'):
            out.update(api=80, body=88, tbuf=80)
            return out
        if not r.get('all'):
            return {'error': 17}
        out.update(api=r.get('all_api', 0x40000), tbuf=r.get('all_wire', 0x40004), reply=r.get('all_wire', 0x40004),
                   body=8 if cmd == 1735 else 4, status=0, need=0, all=1)
        return out
    n = count
    if r.get('sccs') or (r.get('zero1') and n == 0):
        n = max(n, 1)
    if r.get('one') and n != 1:
        return {'error': 17}
    if r.get('le256') and (n > 256 or cond_len < 4 * n or not record):
        return {'error': 17}
    api, wire, cnd = r['api'], r['wire'], r['cond']
    if 'fixed_cond' in r and cond_len != r['fixed_cond']:
        return {'error': 17}
    if not r.get('nocheck'):
        ok = buf >= n * api if r.get('atleast') else buf == n * api
        if not (r.get('sccs') or r.get('nocond') or r.get('le256') or 'fixed_cond' in r) and cond_len != n * cnd:
            ok = False
        if not ok:
            return {'error': 17}
    if r.get('datalen'):
        # 5028: the data behind the record, named by the record itself
        dl = int.from_bytes(rec[20:24], 'little') if rec[5] == 2 else 0
        if dl > 0x80000:
            return {'error': 63}
        r = dict(r, tbuf=lambda n, dl=dl: 136 + dl, body=lambda n, dl=dl: 72 + 136 + dl + 4)
    if r.get('idlist') and not get:
        total = 0
        for i in range(n):
            item = rec[i * api:(i + 1) * api]
            ids = [int.from_bytes(item[8 + 4 * k:12 + 4 * k], 'little', signed=True) for k in range(512)]
            total += 140 + 4 * sum(1 for v in ids if v != -1)
        r = dict(r, tbuf=lambda n, t=total: t, body=lambda n, t=total: t + 76 * n + 4)
    out['api'] = n * api
    out['tbuf'] = r['tbuf'](n) if 'tbuf' in r else n * wire
    if get:
        out['reply'] = r['reply'](n) if 'reply' in r else n * (wire + 4)
        out['body'] = r['body'](n) if 'body' in r else n * cnd + 4
    else:
        out['reply'] = r['reply'](n) if 'reply' in r else 4 * n
        out['body'] = r['body'](n) if 'body' in r else n * (cnd + wire) + 4
    out['status'] = 0 if r.get('status', None) == 0 else 4 * n
    if 'aux' in r:
        out['aux'] = r['aux'](n)
    if r.get('nocond'):
        out['need'] = 0
    return out
