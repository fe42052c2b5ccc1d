#!/usr/bin/env python3
"""The matrix, display, scene, platform and video-wall exports whose records go
through the configuration converters, described from the exports' layouts and
the records' own descriptions (flkmatrix). One request per line on stdin, one
answer line each (hex, "-" for no bytes):

  get EXPORT id=I seed=S [kind=K]  -> REQUEST REPLY RECORD   a single row read
  get EXPORT id=I seed=S bad=1     -> REQUEST REPLY ERROR    the same with a wrong length
  set EXPORT id=I seed=S [kind=K]  -> RECORD BODY            a single row sent
  bulk EXPORT count=N seed=S       -> ARRAY BODY             FLK_MatrixAddCamera/Monitor
  table EXPORT count=N seed=S      -> REQUEST REPLY ROWS     a whole-table read
  display EXPORT version=V type=T chan=C seed=S [b6=K] [sw=X] [wide=1]
        -> COMMAND REQUEST REPLY RECORD (Get) or COMMAND RECORD BODY (Set)
  sceneget version=V seed=S walls=W windows=N items=I
        -> REPLY HEAD WALLS WINDOWS ITEMS   (HEAD: the caller's first 56 bytes)
  sceneset version=V seed=S walls=W windows=N items=I
        -> HEAD WALLS WINDOWS ITEMS BODY
  wall EXPORT count=N seed=S [value=V] [version=V] -> REQUEST REPLY ENTRIES
  wallset EXPORT seed=S [a=A] [b=B] -> RECORD BODY [REPLY RESULT]
  sub EXPORT version=V seed=S      -> REPLY RECORD (Get) or RECORD BODY (Set)
  platget EXPORT seed=S            -> REPLY RECORD
  small EXPORT [arguments]         -> BODY, or REQUEST REPLY OUTPUT for a read
  (display, sub and platget reads with bad=1: the reply of the wrong length and
   the error, 6, in place of the reply and the record)

The caller's records are host order (little-endian), the wire big-endian."""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "config", "records"))

from flkmatrix import decoder as D  # noqa: E402
from flkmatrix import display as P  # noqa: E402
from flkmatrix import fields as F  # noqa: E402
from flkmatrix import objects as O  # noqa: E402
from flkmatrix import subsystem as S  # noqa: E402
from flkmatrix import vcs as V  # noqa: E402

NEWEST, V40_SPLIT = 0x04012E05, 0x040028C1


def hx(b):
    return bytes(b).hex() if b else "-"


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def rnd(rng, n):
    return bytearray(rng.randrange(256) for _ in range(n))


def chan_field(c, wide=False):
    # The display channel field: 32 bits big-endian on a device with the wide
    # channel capability (bit 0x40 of capability bits B), else one byte, three zeros.
    return be32(c) if wide else bytes([c & 0xFF, 0, 0, 0])


# ---- single rows (matrix tables) ----

# export: (record, command, id in front of the set body)
GETS = {
    "FLK_MatrixGetSingleCameraInfo": ("camera", 0x111502),
    "FLK_MatrixGetSingleMonitorInfo": ("monitor", 0x111507),
    "FLK_GetSingleMatrixInfo": ("matrix", 0x11150B),
    "FLK_MatrixGetUartParam": ("uart", 0x11150F),
    "FLK_MatrixGetUserInfo": ("user", 0x111513),
    "FLK_MatrixGetResourceInfo": ("resource", 0x111517),
    "FLK_MatrixGetUserGroupInfo": ("usergroup", 0x11151B),
    "FLK_MatrixGetTrunkInfo": ("trunk", 0x11151F),
}
SETS = {
    "FLK_MatrixModCameraInfo": ("camera", False),
    "FLK_MatrixModMonitorInfo": ("monitor", False),
    "FLK_AddMatrix": ("matrix", False),
    "FLK_ModMatrixInfo": ("matrix", False),
    "FLK_MatrixSetUartParam": ("uart", True),
    "FLK_MatrixAddUser": ("user", True),
    "FLK_MatrixModUserInfo": ("user", True),
    "FLK_MatrixAddResourceInfo": ("resource", True),
    "FLK_MatrixModResourceInfo": ("resource", True),
    "FLK_MatrixAddUserGroupInfo": ("usergroup", True),
    "FLK_MatrixModUserGroupInfo": ("usergroup", True),
    "FLK_MatrixAddTrunk": ("trunk", False),
    "FLK_MatrixModTrunkInfo": ("trunk", False),
}


def kind_of(f):
    return int(f["kind"]) if "kind" in f else None


def single_get(name, f, rng):
    rec, _ = GETS[name]
    wire = O.random_wire(rec, rng, kind_of(f))
    if f.get("bad") == "1":
        # A wrong length: the record's own length word, or for the rows without
        # one a reply a byte short (a reply of the wrong length is 6).
        ws, as_, head, fl, err = O.RECORDS[rec]
        if head == "none":
            return [hx(be32(int(f["id"], 0))), hx(wire[:-1]), "6"]
        w = bytearray(wire)
        struct.pack_into(">I", w, 0, ws + 4)
        return [hx(be32(int(f["id"], 0))), hx(w), str(O.decode(rec, w)[0])]
    err, api = O.decode(rec, wire)
    assert err == 0
    return [hx(be32(int(f["id"], 0))), hx(wire), hx(api)]


def single_set(name, f, rng):
    rec, with_id = SETS[name]
    api = O.random_api(rec, rng, kind_of(f))
    err, wire = O.encode(rec, api)
    assert err == 0
    return [hx(api), hx((be32(int(f["id"], 0)) if with_id else b"") + wire)]


BULK = {"FLK_MatrixAddCamera": "camera", "FLK_MatrixAddMonitor": "monitor"}


def bulk(name, f, rng):
    rec = BULK[name]
    n = int(f["count"])
    rows = [O.random_api(rec, rng) for _ in range(n)]
    return [hx(b"".join(rows)), hx(be32(n) + b"".join(O.encode(rec, r)[1] for r in rows))]


# ---- whole-table reads ----

def camera_list_row(rng):
    """292 wire bytes: 40 as they come, then the camera's 252 (its size word first)."""
    ws, as_, fl = D.CAMERA
    w = rnd(rng, 40 + ws)
    cam = w[40:]
    struct.pack_into(">I", cam, 0, ws)
    F.fix_wire(fl, cam, rng)
    a = bytearray(40 + as_)
    a[:40] = w[:40]
    api = bytearray(as_)
    struct.pack_into("<I", api, 0, as_)
    F.run(fl, cam, api, True)
    a[40:] = api
    return bytes(w[:40] + cam), bytes(a)


# export: (record or None for the camera list, headed)
TABLES = {
    "FLK_MatrixGetAllCameraInfo": ("camera", False),
    "FLK_MatrixGetAllMonitorInfo": ("monitor", False),
    "FLK_MatrixGetAllMatrixInfo": ("matrix", False),
    "FLK_MatrixGetAllTrunkInfo": ("trunk", False),
    "FLK_GetCameraListInfo": (None, True),
}


def table(name, f, rng):
    rec, headed = TABLES[name]
    n = int(f["count"])
    wires, apis = [], []
    for k in range(n):
        if rec is None:
            w, a = camera_list_row(rng)
        else:
            w = O.random_wire(rec, rng, k % 4 if rec == "matrix" else None)
            a = O.decode(rec, w)[1]
        wires.append(w)
        apis.append(a)
    if headed:
        head = rnd(rng, 20)
        struct.pack_into(">I", head, 16, n)
        request = be32(int(f.get("a", "0"), 0)) + be32(int(f.get("b", "0"), 0))
    else:
        head = be32(n)
        request = b""
    return [hx(request), hx(bytes(head) + b"".join(wires)), hx(b"".join(apis))]


# ---- display configurations ----

def d48_wire(rng, sw):
    w = rnd(rng, 48)
    struct.pack_into(">I", w, 0, 48)
    w[47] = sw
    return bytes(w)


def display(name, f, rng):
    version, dtype, chan = int(f["version"], 0), int(f["type"]), int(f["chan"], 0)
    sw = int(f.get("sw", "0"), 0)
    kind = int(f.get("b6", "0"), 0) if dtype == 201 else 0
    wide = f.get("wide") == "1"

    def chan_field_of(c):
        return chan_field(c, wide)
    if name == "FLK_MatrixGetDisplayCfg_V40":
        if version < V40_SPLIT:
            w = d48_wire(rng, sw)
            return ["4053b", hx(chan_field_of(chan)), hx(w), hx(P.v40_from_inter(P.d48_decode(w)))]
        w = rnd(rng, 212)
        struct.pack_into(">I", w, 0, 212)
        w[31] = sw
        return ["111324", hx(chan_field_of(chan)), hx(w), hx(P.v40ex_decode(w))]
    if name == "FLK_MatrixSetDisplayCfg_V40":
        v = rnd(rng, 312)
        struct.pack_into("<I", v, 0, 312)
        v[31] = sw
        if version < V40_SPLIT:
            return ["4053c", hx(v), hx(chan_field_of(chan) + P.d48_encode(P.inter_from_v40(v)))]
        return ["111325", hx(v), hx(chan_field_of(chan) + P.v40ex_encode(v))]
    if name == "FLK_MatrixGetDisplayCfg_V41":
        if version >= NEWEST:
            w = rnd(rng, 296)
            struct.pack_into(">I", w, 0, 296)
            w[55] = sw
            return ["111904", hx(chan_field_of(chan)), hx(w), hx(P.v41item(w, True))]
        if version == V40_SPLIT:
            w = rnd(rng, 212)
            struct.pack_into(">I", w, 0, 212)
            w[31] = sw
            w[6] = rng.randrange(39)
            return ["111324", hx(chan_field_of(chan)), hx(w), hx(P.v41_from_v40(P.v40ex_decode(w)))]
        w = bytearray(d48_wire(rng, sw))
        w[6] = rng.randrange(39)
        return ["4053b", hx(chan_field_of(chan)), hx(w), hx(P.v41_from_v40(P.v40_from_inter(P.d48_decode(w))))]
    if name == "FLK_MatrixSetDisplayCfg_V41":
        s = rnd(rng, 296)
        struct.pack_into("<I", s, 0, 296)
        s[55] = sw
        if "b6" in f:
            s[6] = int(f["b6"], 0)
        code = rng.choice([c for c, col in sorted(P.CODE_TO_INDEX.items()) if kind == 0 or col[kind - 1] is not None])
        struct.pack_into("<I", s, 8, code)
        if version >= NEWEST:
            return ["111905", hx(s), hx(chan_field_of(chan) + P.v41item(s, False))]
        v40 = P.v40_from_v41(s, kind)
        if version == V40_SPLIT:
            return ["111325", hx(s), hx(chan_field_of(chan) + P.v40ex_encode(v40))]
        return ["4053c", hx(s), hx(chan_field_of(chan) + P.d48_encode(P.inter_from_v40(v40)))]
    raise SystemExit("unknown display export " + name)


# ---- scenes ----

def scene_counts(f):
    return int(f["walls"]), int(f["windows"]), int(f["items"])


def wall_wire(rng):
    w = rnd(rng, 2516)
    for k in range(32):
        struct.pack_into(">I", w, 4 + 40 * k, 40)
    struct.pack_into(">I", w, 1284, 1232)
    return bytes(w)


def wall_api(rng):
    a = rnd(rng, 2516)
    for k in range(32):
        struct.pack_into("<I", a, 4 + 40 * k, 40)
    struct.pack_into("<I", a, 1284, 1232)
    return bytes(a)


def layout_kind(b4, before):
    if 1 <= b4 <= 8:
        return 1
    if 25 <= b4 <= 28:
        return 2
    if b4 >= 29:
        return 3
    return before


def sceneget(f, rng):
    version = int(f["version"], 0)
    nw, nn, ni = scene_counts(f)
    head = rnd(rng, 56)
    struct.pack_into(">I", head, 0, 56)
    head[36] = nw
    struct.pack_into(">HH", head, 40, nn, ni)
    api_head = bytearray(56)
    struct.pack_into("<I", api_head, 0, 80)
    F.run(P.HEAD, head, api_head, True)
    walls = [wall_wire(rng) for _ in range(nw)]
    wins = []
    for k in range(nn):
        w = rnd(rng, 2000)
        w[0] = (1, 2, 3)[k % 3]
        F.fix_wire(P.WIN_ARMS.get(w[0], []), w, rng)
        wins.append(bytes(w))
    items, api_items = [], []
    for k in range(ni):
        w = rnd(rng, 140)
        if version < NEWEST:
            struct.pack_into(">I", w, 12, rng.randrange(39))
        items.append(bytes(w))
        a = bytearray(P.tail(w, True))
        if version < NEWEST:
            struct.pack_into("<I", a, 12, P.index_to_code(struct.unpack_from("<I", a, 12)[0]))
        api_items.append(bytes(a))
    reply = bytes(head) + b"".join(walls) + b"".join(wins) + b"".join(items)
    return [hx(reply), hx(api_head), hx(b"".join(P.wall(w, True) for w in walls)),
            hx(b"".join(P.win(w, True) for w in wins)), hx(b"".join(api_items))]


def sceneset(f, rng):
    version = int(f["version"], 0)
    nw, nn, ni = scene_counts(f)
    head = rnd(rng, 56)
    struct.pack_into("<I", head, 0, 80)
    head[36] = nw
    struct.pack_into("<HH", head, 40, nn, ni)
    wire_head = bytearray(56)
    struct.pack_into(">I", wire_head, 0, 56)
    F.run(P.HEAD, wire_head, head, False)
    walls = [wall_api(rng) for _ in range(nw)]
    wins = []
    for k in range(nn):
        a = rnd(rng, 5840)
        a[0] = (1, 2, 3)[k % 3]
        F.fix_api(P.WIN_ARMS.get(a[0], []), a, rng)
        wins.append(bytes(a))
    items, wire_items = [], []
    kind = 0
    for k in range(ni):
        a = rnd(rng, 140)
        a[4] = (2, 0, 12, 26, 30, 5)[k % 6]
        kind = layout_kind(a[4], kind)
        cands = [c for c, col in sorted(P.CODE_TO_INDEX.items()) if kind == 0 or col[kind - 1] is not None]
        code = rng.choice(cands)
        struct.pack_into("<I", a, 12, code)
        items.append(bytes(a))
        b = bytearray(a)
        if version < NEWEST:
            ix = P.code_to_index(code, kind)
            struct.pack_into("<I", b, 12, (code if ix == "keep" else ix) & 0xFF)
        wire_items.append(P.tail(b, False))
    body = (be32(int(f.get("scene", "7"), 0)) + bytes(wire_head) + b"".join(P.wall(w, False) for w in walls) +
            b"".join(P.win(w, False) for w in wins) + b"".join(wire_items))
    return [hx(head), hx(b"".join(walls)), hx(b"".join(wins)), hx(b"".join(items)), hx(body)]


# ---- video wall ----

def vcs_wire(name, rng):
    ws, as_, fl, src = V.RECORDS[name]
    w = rnd(rng, ws)
    struct.pack_into(">I", w, 0, ws)
    F.fix_wire(V.all_fields(name), w, rng)
    if src:
        struct.pack_into(">I", w, src[0], 252)
    if name == "plan":
        w[5] = rng.choice([1, 2, 3])
    return bytes(w)


def vcs_api(name, rng):
    ws, as_, fl, src = V.RECORDS[name]
    a = rnd(rng, as_)
    struct.pack_into("<I", a, 0, as_)
    F.fix_api(V.all_fields(name), a, rng)
    if src:
        struct.pack_into("<I", a, src[1], 492)
    return bytes(a)


def dev_wire(k, rng):
    w = rnd(rng, 1780)
    struct.pack_into(">I", w, 0, 1780)
    F.fix_wire(V.DEV, w, rng)
    w[14] = (0, 4, 5)[k % 3]
    if w[14] == 5:
        F.fix_wire(F.shift(V.all_fields("net"), 320, 1040), w, rng)
        struct.pack_into(">I", w, 320, 352)
    else:
        for i in range(16):
            struct.pack_into(">I", w, 320 + 88 * i, 88)
    return bytes(w)


def wall(name, f, rng):
    n = int(f["count"])
    if name == "FLK_GetAllValidWinInfo":
        ents = [vcs_wire("win", rng) for _ in range(n)]
        return [hx(struct.pack(">HH", int(f["value"], 0), 0)), hx(be32(n) + b"".join(ents)),
                hx(b"".join(V.decode("win", e)[1] for e in ents))]
    if name == "FLK_GetScreenInputStatus":
        ents = [bytes(rnd(rng, 80)) for _ in range(n)]
        return [hx(bytes(4)), hx(be32(n) + b"".join(ents)), hx(b"".join(V.screen_status(e) for e in ents))]
    if name == "FLK_GetInputSignalList":
        ents = [vcs_wire("input", rng) for _ in range(n)]
        return [hx(be32(int(f["value"], 0))), hx(be32(n) + b"".join(ents)),
                hx(b"".join(V.decode("input", e)[1] for e in ents))]
    if name == "FLK_GetPlanList":
        ents = [vcs_wire("plan", rng) for _ in range(n)]
        return [hx(bytes([int(f["value"], 0) & 0xFF, 0, 0, 0])), hx(be32(n) + b"".join(ents)),
                hx(b"".join(V.decode("plan", e)[1] for e in ents))]
    if name == "FLK_GetDevList":
        ents = [dev_wire(k, rng) for k in range(n)]
        return [hx(b""), hx(be32(n) + b"".join(ents)), hx(b"".join(V.dev_info(e)[1] for e in ents))]
    raise SystemExit("unknown wall export " + name)


def wallset(name, f, rng):
    if name == "FLK_ScreenWinCtrl":
        a = vcs_api("win", rng)
        return [hx(a), hx(be32(int(f["a"], 0)) + be32(int(f["b"], 0)) + V.encode("win", a)[1])]
    if name == "FLK_ScreenCtrl":
        a = rnd(rng, 80)
        struct.pack_into("<II", a, 0, 80, int(f["b"], 0))
        return [hx(a), hx(be32(int(f["a"], 0)) + V.screen_ctrl(a)[1])]
    if name == "FLK_AddNetSignal":
        ws, as_, fl, src = V.RECORDS["net"]
        a = rnd(rng, as_)
        struct.pack_into("<I", a, 0, as_)
        F.fix_api(V.all_fields("net"), a, rng)
        reply = rnd(rng, 104)
        struct.pack_into(">I", reply, 0, 104)
        if f.get("bad") == "1":
            struct.pack_into(">I", reply, 0, 100)
            return [hx(a), hx(V.encode("net", a)[1]), hx(reply), str(V.decode("result", reply)[0])]
        return [hx(a), hx(V.encode("net", a)[1]), hx(reply), hx(V.decode("result", reply)[1])]
    raise SystemExit("unknown wall export " + name)


# ---- video platform ----

def sub_entry_plain():
    """The sub-system table's entry as the platform's own table gives it: the
    addresses are IPv4 only (the 128-byte IPv6 text behind each is not sent)."""
    return [("raw", 0, 0, 8), ("v4t", 8, 8), ("u16", 32, 152), ("raw", 34, 154, 4), ("r16", 38, 158),
            ("v4t", 40, 160), ("v4t", 64, 304), ("raw", 88, 448, 32), ("raw", 120, 480, 16), ("raw", 136, 496, 64),
            ("raw", 200, 560, 64), ("raw", 264, 624, 48)]


def sub_plain_fields():
    return F.repeat(sub_entry_plain(), 80, 312, 672, 4, 4) + [("r32", 24964, 53764), ("r32", 24968, 53768)]


def sub(name, f, rng):
    version = int(f["version"], 0)
    if name == "FLK_MatrixGetSubSystemInfo":
        w = rnd(rng, 24972)
        struct.pack_into(">I", w, 0, 24972)
        a = bytearray(53772)
        struct.pack_into("<I", a, 0, 53772)
        F.run(sub_plain_fields(), w, a, True)
        return [hx(w), hx(a)]
    if name == "FLK_MatrixSetSubSystemInfo":
        a = rnd(rng, 53772)
        struct.pack_into("<I", a, 0, 53772)
        F.fix_api([fl for fl in sub_plain_fields() if fl[0] == "v4t"], a, rng)
        w = bytearray(24972)
        struct.pack_into(">I", w, 0, 24972)
        F.run(sub_plain_fields(), w, a, False)
        return [hx(a), hx(w)]
    form = "v40ex" if version >= V40_SPLIT else "v40"
    ws, as_, n, we, ae = S.FORMS[form]
    if name == "FLK_MatrixGetSubSystemInfo_V40":
        w = rnd(rng, ws)
        struct.pack_into(">I", w, 0, ws)
        for k in range(n):
            if rng.random() < 0.3:
                w[4 + we * k] = 0
        err, a = S.decode(form, w)
        if form == "v40":
            a = S.adapt_up(a, bytes(87852))
        return [hx(w), hx(a)]
    if name == "FLK_MatrixSetSubSystemInfo_V40":
        a = rnd(rng, 87852)
        struct.pack_into("<I", a, 0, 87852)
        F.fix_api(S.fields("v40ex"), a, rng)
        src = a if form == "v40ex" else S.adapt_down(a, bytes(53772))
        return [hx(a), hx(S.encode(form, src)[1])]
    raise SystemExit("unknown platform export " + name)


def platget(name, f, rng):
    if name == "FLK_GetUnitedMatrixInfo":
        w = rnd(rng, 608)
        struct.pack_into(">I", w, 0, 608)
        a = bytearray(2168)
        struct.pack_into("<I", a, 0, 2168)
        for k in range(13):
            e = bytearray(w[4 + 43 * k:4 + 43 * (k + 1)])
            F.fix_wire(O.RECORDS["united"][3], e, rng)
            w[4 + 43 * k:4 + 43 * (k + 1)] = e
            a[4 + 163 * k:4 + 163 * (k + 1)] = O.decode("united", e)[1]
        a[2136:2168] = w[576:608]
        return [hx(w), hx(a)]
    if name == "FLK_MatrixGetEncodeJoint":
        w = bytearray(O.random_wire("encodejoint", rng))
        return [hx(w), hx(O.decode("encodejoint", w)[1])]
    if name in ("FLK_MatrixGetCodeSplitter", "FLK_GetCodeSplitterAssociate"):
        # The code splitter's reply: IPv4 word at 4, 16-bit value at 28, blocks.
        assoc = name == "FLK_GetCodeSplitterAssociate"
        w = rnd(rng, 100)
        struct.pack_into(">I", w, 0, 100)
        a = bytearray(220)
        struct.pack_into("<I", a, 0, 220)
        a[4:20] = F.v4t_to_text(w[4:8])
        struct.pack_into("<H", a, 148, struct.unpack_from(">H", w, 28)[0])
        moves = [(150, 30, 4), (154, 34, 2), (156, 36, 32), (188, 68, 16)]
        moves += [(204, 84, 1), (205, 85, 14), (219, 99, 1)] if assoc else [(204, 84, 2), (206, 86, 12), (218, 98, 2)]
        for ao, wo, n in moves:
            a[ao:ao + n] = w[wo:wo + n]
        return [hx(w), hx(a)]
    if name == "FLK_MatrixGetAlarmShowMode":
        w = rnd(rng, 20)
        struct.pack_into(">I", w, 0, 20)
        a = bytearray(20)
        struct.pack_into("<I", a, 0, 20)
        a[4] = w[4]
        struct.pack_into("<H", a, 6, struct.unpack_from(">H", w, 6)[0])
        a[8:16] = w[8:16]
        a[16] = w[16]
        return [hx(w), hx(a)]
    if name == "FLK_MatrixGetUnitedMatrixInfo":
        w = rnd(rng, 2692)
        struct.pack_into(">I", w, 0, 2692)
        a = bytearray(5572)
        struct.pack_into("<I", a, 0, 5572)
        for k in range(8):
            ae, we = 4 + 692 * k, 4 + 332 * k
            a[ae:ae + 12] = w[we:we + 12]
            for ao, wo in ((12, 12), (164, 44), (308, 68)):
                a[ae + ao:ae + ao + 16] = F.v4t_to_text(w[we + wo:we + wo + 4])
            struct.pack_into("<H", a, ae + 156, struct.unpack_from(">H", w, we + 36)[0])
            for ao, wo, n in ((158, 38, 4), (162, 42, 2), (452, 92, 32), (484, 124, 16), (500, 140, 64),
                              (564, 204, 64), (628, 268, 48), (676, 316, 16)):
                a[ae + ao:ae + ao + n] = w[we + wo:we + wo + n]
        a[5540:5572] = w[2660:2692]
        return [hx(w), hx(a)]
    if name == "FLK_MatrixGetLoopPlanArray":
        w = rnd(rng, 16152)
        struct.pack_into(">I", w, 0, 16152)
        a = bytearray(31512)
        struct.pack_into("<I", a, 0, 31512)
        struct.pack_into("<I", a, 4, struct.unpack_from(">I", w, 4)[0])
        for k in range(64):
            ae, we = 8 + 492 * k, 8 + 252 * k
            struct.pack_into("<I", a, ae, struct.unpack_from(">I", w, we)[0])
            for ao, wo in ((8, 8), (224, 104)):
                a[ae + ao:ae + ao + 16] = F.v4t_to_text(w[we + wo:we + wo + 4])
            for ao, wo in ((152, 32), (368, 128)):
                struct.pack_into("<H", a, ae + ao, struct.unpack_from(">H", w, we + wo)[0])
            for ao, wo, n in ((4, 4, 4), (154, 34, 70), (370, 130, 5), (378, 138, 2), (444, 204, 32),
                              (476, 236, 16)):
                a[ae + ao:ae + ao + n] = w[we + wo:we + wo + n]
        a[31496:31512] = w[16136:16152]
        return [hx(w), hx(a)]
    raise SystemExit("unknown platform export " + name)


# ---- the small bodies ----

def small(name, f, rng):
    """The small requests: BODY, and for the reads REPLY OUTPUT (the caller's
    output as it holds it afterwards)."""
    i = lambda k: int(f[k], 0)
    if name == "FLK_LogoSwitch":
        return [hx(chan_field(i("chan"), f.get("wide") == "1") + be32(i("value")))]
    if name == "FLK_AlarmJoinedRecord":
        return [hx(b"".join(be32(i(k)) for k in "abcd"))]
    if name in ("FLK_MatrixAlarmShowControl", "FLK_MatrixAlarmTurn"):
        # The platform's byte form whatever the capability bits.
        return [hx(chan_field(i("chan")) + be32(i("value")))]
    if name == "FLK_MatrixSpanSwitch":
        span = rnd(rng, 64)
        body = bytearray(span)
        body[32] = i("value") & 0xFF
        return [hx(span), hx(body)]
    if name == "FLK_MatrixSetConfigFile":
        data = f["data"].encode()
        head = be32(i("v1")) + be32(i("v2")) + bytes([i("b"), 0, 0, 0]) + be32(len(data))
        return [hx(head), hx(data)]
    if name == "FLK_MatrixGetConfigFile":
        return [hx(be32(i("v1")) + be32(i("v2")) + bytes([i("b"), 0, 0, 0]))]
    if name == "FLK_GetGlobalNum":
        reply = rnd(rng, 8)
        return ["-", hx(reply), hx(struct.pack("<II", *struct.unpack(">II", reply)))]
    if name == "FLK_MatrixTrunkStatusQuery":
        reply = rnd(rng, 4)
        return [hx(be32(i("id"))), hx(reply), hx(reply[3:4])]
    if name == "FLK_MatrixGetCurrentSceneMode":
        reply = rnd(rng, 4)
        return ["-", hx(reply), hx(struct.pack("<I", struct.unpack(">I", reply)[0]))]
    raise SystemExit("unknown small export " + name)


def wrong_length(reply_hex, error):
    """The reply with its length word 4 more than it is: the row's error."""
    w = bytearray.fromhex(reply_hex)
    struct.pack_into(">I", w, 0, struct.unpack_from(">I", w, 0)[0] + 4)
    return [hx(w), str(error)]


def answer(words):
    kind, f = words[0], dict(w.split("=", 1) for w in words[1:] if "=" in w)
    name = words[1] if len(words) > 1 and "=" not in words[1] else ""
    if f.get("bad") == "1" and kind in ("sub", "platget", "display"):
        good = answer([w for w in words if w != "bad=1"])
        if kind == "display":
            if len(good[2]) == 96:
                # The oldest form has no use for its length word: a reply a byte short.
                return good[:2] + [good[2][:-2], "6"]
            return good[:2] + wrong_length(good[2], 6)
        return wrong_length(good[0], 6)
    rng = random.Random("%s %s" % (kind, " ".join(words[1:])))
    if kind == "get":
        return single_get(name, f, rng)
    if kind == "set":
        return single_set(name, f, rng)
    if kind == "bulk":
        return bulk(name, f, rng)
    if kind == "table":
        return table(name, f, rng)
    if kind == "display":
        return display(name, f, rng)
    if kind == "sceneget":
        return sceneget(f, rng)
    if kind == "sceneset":
        return sceneset(f, rng)
    if kind == "wall":
        return wall(name, f, rng)
    if kind == "wallset":
        return wallset(name, f, rng)
    if kind == "sub":
        return sub(name, f, rng)
    if kind == "platget":
        return platget(name, f, rng)
    if kind == "small":
        return small(name, f, rng)
    raise SystemExit("unknown request " + kind)


for line in sys.stdin:
    words = line.split()
    if words:
        print(" ".join(answer(words)))
