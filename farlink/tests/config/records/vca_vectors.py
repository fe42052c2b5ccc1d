"""The analysis record cases of the configuration vectors (file vca.vec), made by
flkrecords.vca."""

import random
import struct

from flkrecords import vca
from flkrecords import pdcrule
from flkrecords import vca5040
from flkrecords import vcactrl
from flkrecords import vcadata
from flkrecords import vcaword
from flkrecords import vcasmall
from flkrecords import vcamask
from flkrecords.fields import f32


def _floats(rng, n, edge=None):
    a = bytearray(n)
    for o in range(0, n - 3, 4):
        struct.pack_into('<f', a, o, vca.random_float(rng))
    return a


def _rand(rng, n):
    return bytearray(rng.getrandbits(8) for _ in range(n))


def block_cases(out, rng):
    blocks = (('poly', 44, 84, vca.polygon_dec, vca.polygon_enc),
              ('line', 8, 16, vca.line_dec, vca.line_enc),
              ('calib', 16, 24, vca.calib_dec, vca.calib_enc),
              ('sf', 20, 36, vca.size_filter_dec, vca.size_filter_enc))
    for name, wn, an, dec, enc in blocks:
        for i in range(4):
            w = _rand(rng, wn)
            if name == 'sf' or name == 'calib':
                w[2:4] = b'\0\0' if name == 'sf' else w[2:4]
            a = bytearray(an)
            dec(w, 0, a, 0)
            out.case('%s_get_%d' % (name, i), wire=w, api=a)
        for i in range(4):
            a = _floats(rng, an)
            if name in ('calib', 'sf'):
                a[0] = rng.getrandbits(8)
            if name == 'sf':
                a[1] = rng.getrandbits(8)
            if name == 'poly':
                struct.pack_into('<I', a, 0, rng.choice([3, 10, 11, 0xFFFFFFFF]))
            w = bytearray(wn)
            enc(a, 0, w, 0)
            out.case('%s_set_%d' % (name, i), api=a, wire=w)
    # Coordinates at the rounding digit, and size-filter widths at the limit.
    a = bytearray(16)
    struct.pack_into('<4f', a, 0, 0.0005, 0.0004, 65.535, 1.2345)
    w = bytearray(8)
    vca.line_enc(a, 0, w, 0)
    out.case('line_set_digits', api=a, wire=w)
    for tag, width, refused in (('ok', 65.535, False), ('wide', 65.536, True), ('neg', -0.001, True)):
        a = _floats(rng, 36)
        struct.pack_into('<f', a, 20 + 8, f32(width))
        w = bytearray(20)
        try:
            vca.size_filter_enc(a, 0, w, 0)
        except vca.Refused:
            out.case('sf_refused_%s' % tag, api=a)
        else:
            assert not refused
            out.case('sf_set_%s' % tag, api=a, wire=w)


def event_cases(out, rng):
    # The type map both ways for every row value and the values with no row.
    rows = []
    for bit in [b for b, _ in vca.EVENT_ROWS] + [0x20000, 0x40000, 0x8000000, 0x3]:
        rows.append('%x:%x' % (bit, vca.number_of(bit, 0xBEEF)))
    out.case('evmap_get', rows=','.join(rows))
    rows = []
    for num in list(range(0, 34)) + [0xFFFF]:
        rows.append('%x:%x' % (num, vca.bit_of(num, 0xDEADBEEF)))
    out.case('evmap_set', rows=','.join(rows))
    for num in range(0, 34):
        w = _rand(rng, 60)
        a = bytearray(92)
        vca.union_dec(vca.member_by_number(num), w, 0, a, 0)
        a2 = _floats(rng, 92)
        w2 = bytearray(60)
        vca.union_enc(vca.member_by_number(num), a2, 0, w2, 0)
        out.case('union_num_%d' % num, key='%x' % num, wire=w, api=a, api_in=a2, wire_out=w2)
    for bit in vca.EVENT_BITS:
        w = _rand(rng, 60)
        a = bytearray(92)
        vca.union_dec(vca.member_by_bit(bit), w, 0, a, 0)
        a2 = _floats(rng, 92)
        w2 = bytearray(60)
        vca.union_enc(vca.member_by_bit(bit), a2, 0, w2, 0)
        out.case('union_bit_%x' % bit, key='%x' % bit, wire=w, api=a, api_in=a2, wire_out=w2)


def rule_cases(out, rng):
    for i in range(4):
        w = vca.random_rule_cfg_wire(rng)
        out.case('rulecfg_get_%d' % i, wire=w, api=vca.rule_cfg_dec(w))
    for i in range(4):
        a = vca.random_rule_cfg_api(rng)
        w, after = vca.rule_cfg_enc(a)
        out.case('rulecfg_set_%d' % i, api=a, wire=w, api_after=after)
    # A refused rectangle in the last rule: the whole set is refused.
    a = vca.random_rule_cfg_api(rng)
    struct.pack_into('<f', a, 12 + 7 * 392 + 136 + 4 + 8, f32(65.536))
    try:
        vca.rule_cfg_enc(a)
        raise AssertionError('not refused')
    except vca.Refused:
        out.case('rulecfg_refused', api=a)
    for sf in (0, 1):
        for i in range(4):
            w = vca.random_rule_cfg_wire(rng, True)
            out.case('rulecfgv41_get_%d_%d' % (sf, i), support=sf, wire=w, api=vca.rule_cfg_v41_dec(w, sf))
        for i in range(4):
            a = vca.random_rule_cfg_api(rng, True)
            w, after = vca.rule_cfg_v41_enc(a, sf)
            out.case('rulecfgv41_set_%d_%d' % (sf, i), support=sf, api=a, wire=w, api_after=after)


def vca_cases(out, rng):
    block_cases(out, rng)
    event_cases(out, rng)
    rule_cases(out, rng)
    rule_record_cases(out, rng)
    small_record_cases(out, rng)
    mask_record_cases(out, rng)
    scene_cases(out, rng)
    widening_cases(out, rng)
    face_cases(out, rng)
    face_request_cases(out, rng)
    face_picture_cases(out, rng)
    pdc_cases(out, rng)
    cfg5040_cases(out, rng)
    ctrl_cases(out, rng)
    data_cases(out, rng)
    word_cases(out, rng)
    head16_cases(out)
    item_record_cases(out)
    ability_record_cases(out)
    ctrl_info_cases(out)


def rule_record_cases(out, shared):
    for cid in sorted(vca.RULE_RECORDS):
        # A stream of its own for the later record, so the cases after it keep theirs.
        rng = random.Random(cid) if cid in (8209, 8224, 8227, 8229, 8232, 8233, 8242, 8243, 8244) else shared
        for i in range(3):
            w = vca.random_rule_record_wire(rng, cid)
            out.case('rr%d_get_%d' % (cid, i), wire=w, api=vca.rule_record_dec(cid, w))
        for i in range(3):
            a = vca.random_rule_record_api(rng, cid)
            out.case('rr%d_set_%d' % (cid, i), api=a, wire=vca.rule_record_enc(cid, a))


def small_record_cases(out, _rng):
    # A stream of its own, so the files made after this one keep theirs. The
    # caller's record starts as other bytes: what a record leaves alone stays.
    rng = random.Random(8212)
    for cid in sorted(vcasmall.SIZES):
        wn, an = vcasmall.SIZES[cid]
        for i in range(3):
            w = _rand(rng, wn)
            if cid == 8214 and i < 2:
                vca._put_be(w, 0, 4, 24)
            before = _rand(rng, an)
            try:
                a = vcasmall.dec(cid, w, bytearray(before))
                out.case('sm%d_get_%d' % (cid, i), wire=w, before=before, api=a)
            except vca.BadLength:
                out.case('sm%d_get_%d' % (cid, i), wire=w, before=before, error=6)
        for i in range(3):
            a = vcasmall.random_api(rng, cid)
            before = _rand(rng, wn)
            out.case('sm%d_set_%d' % (cid, i), api=a, before=before, wire=vcasmall.enc(cid, a, bytearray(before)))


def mask_record_cases(out, _rng):
    # A stream of its own, so the files made after this one keep theirs; a head
    # that is not the record's size is read all the same.
    rng = random.Random(8198)
    for cid in sorted(vcamask.SIZES):
        wn, an = vcamask.SIZES[cid]
        for i in range(2):
            w = _rand(rng, wn)
            out.case('mk%d_get_%d' % (cid, i), wire=w, api=vcamask.dec(cid, w))
        for i in range(2):
            a = vcamask.random_api(rng, cid)
            out.case('mk%d_set_%d' % (cid, i), api=a, wire=vcamask.enc(cid, a))
    for i in range(2):
        w = _rand(rng, vcamask.SIZE_8199[0])
        out.case('mk8199_get_%d' % i, wire=w, api=vcamask.dec8199(w))
        a = vcamask.random_api8199(rng)
        out.case('mk8199_set_%d' % i, api=a, wire=vcamask.enc8199(a))


def scene_cases(out, rng):
    for i in range(2):
        w = vca.random_scene_cfg_wire(rng)
        out.case('scene_get_%d' % i, wire=w, api=vca.scene_cfg_dec(w))
        a = vca.random_scene_cfg_api(rng)
        out.case('scene_set_%d' % i, api=a, wire=vca.scene_cfg_enc(a))


def widening_cases(out, rng):
    for cmd, spec in sorted(vca.WIDENINGS.items()):
        for i in range(2):
            old = _rand(rng, spec[1])
            out.case('widen%d_%d' % (cmd, i), old=old, new=vca.widen(cmd, old))
            new = _rand(rng, spec[0])
            if cmd == 153:
                for r in range(8):   # half the rules name their event by number
                    new[12 + 620 * r + 5] = r % 2
                    struct.pack_into('<H', new, 12 + 620 * r + 6, rng.choice(vca.EVENT_NUMBERS))
            out.case('narrow%d_%d' % (cmd, i), new=new, old=vca.narrow(cmd, new))


def pdc_cases(out, _rng):
    # A stream of its own, so the files made after this one keep theirs.
    rng = random.Random(3405)
    for i in range(2):
        old = _rand(rng, pdcrule.OLD_SIZE)
        out.case('pdcwiden_%d' % i, old=old, new=pdcrule.widen(old))
        new = _rand(rng, pdcrule.NEW_SIZE)
        out.case('pdcnarrow_%d' % i, new=new, old=pdcrule.narrow(new))


def cfg5040_cases(out, _rng):
    rng = random.Random(5040)
    size = vca5040.SIZE

    def get(name, count, wire, level=0):
        e, api = vca5040.decode(count, wire, level, bytes(size * count))
        out.case('c5040_get_' + name, count=count, level=level, wire=wire, api=api, error=e or 0)

    def put(name, count, api, level=0):
        e, wire = vca5040.encode(count, api, level, bytes(size * count))
        out.case('c5040_set_' + name, count=count, level=level, api=api, wire=wire, error=e or 0)

    for n in (1, 3):
        w = _rand(rng, size * n)
        for i in range(n):
            struct.pack_into('>HB', w, size * i, size, 0)
        get('%d' % n, n, w)
        a = _rand(rng, size * n)
        for i in range(n):
            struct.pack_into('<I', a, size * i, size)
        put('%d' % n, n, a)
    # A newer record version may be longer than the level-0 record.
    w = _rand(rng, size)
    struct.pack_into('>HB', w, 0, size + 40, 2)
    get('v2', 1, w)
    # The second record's head is wrong: the first stays converted.
    w = _rand(rng, size * 2)
    struct.pack_into('>HB', w, 0, size, 0)
    struct.pack_into('>HB', w, size, size + 1, 0)
    get('badlen', 2, w)
    w = _rand(rng, size)
    struct.pack_into('>HB', w, 0, size - 1, 1)
    get('short_v1', 1, w)
    a = _rand(rng, size * 2)
    struct.pack_into('<I', a, 0, size)
    struct.pack_into('<I', a, size, size - 4)
    put('badsize', 2, a)
    # Above level 0 the size word is not checked, the level is the version.
    a = _rand(rng, size)
    put('level1', 1, a, 1)


def ctrl_cases(out, _rng):
    rng = random.Random(5024)
    for cmd, n in sorted(vcactrl.SIZES.items()):
        for i in range(2):
            a = _rand(rng, n)
            struct.pack_into('<I', a, 0, n)
            e, w = vcactrl.encode(cmd, a)
            out.case('ctrl%d_set_%d' % (cmd, i), cmd=cmd, api=a, wire=w, error=e or 0)
            w = _rand(rng, n)
            struct.pack_into('>H' if cmd == 5039 else '>I', w, 0, n)
            e, a = vcactrl.decode(cmd, w)
            out.case('ctrl%d_get_%d' % (cmd, i), cmd=cmd, wire=w, api=a, error=e or 0)
        a = _rand(rng, n)
        struct.pack_into('<I', a, 0, n + 1)
        e, w = vcactrl.encode(cmd, a)
        out.case('ctrl%d_set_badsize' % cmd, cmd=cmd, api=a, wire=w, error=e)
        w = _rand(rng, n)
        struct.pack_into('>H' if cmd == 5039 else '>I', w, 0, n - 1)
        e, a = vcactrl.decode(cmd, w)
        out.case('ctrl%d_get_badlen' % cmd, cmd=cmd, wire=w, api=a, error=e)


def data_cases(out, _rng):
    rng = random.Random(5027)

    def get(name, wire, buf_size):
        e, f, data = vcadata.decode(wire, buf_size)
        fields = {} if f is None else {k: v for k, v in f.items() if k != 'block'}
        if f is not None:
            fields['block'] = f['block']
        out.case('data_get_' + name, wire=wire, bufsize=buf_size, error=e or 0, data=data, **fields)

    def put(name, enable, kind, data, block=b'\1\2\3\4'):
        b8, v12, v16 = rng.getrandbits(8), rng.getrandbits(32), rng.getrandbits(32)
        e, w = vcadata.encode(enable, kind, block, b8, v12, v16, data)
        out.case('data_set_' + name, enable=enable, kind=kind, block=block, b8=b8, v12=v12, v16=v16,
                 data=data, error=e or 0, wire=w or b'')

    def head(kind, n, enable=1):
        w = _rand(rng, vcadata.WIRE)
        w[4], w[5] = enable, kind
        struct.pack_into('>I', w, 20, n)
        return w

    get('kind1', head(1, 7), 0)
    get('kind2', head(2, 40) + _rand(rng, 40), 64)
    get('kind2_extra', head(2, 3) + _rand(rng, 10), 3)
    get('off', head(7, 9, 0), 0)
    get('kind3', head(3, 0), 0)
    get('big', head(2, 524289), 0x100000)
    get('over_buffer', head(2, 41) + _rand(rng, 41), 40)
    get('past_reply', head(2, 50) + _rand(rng, 49), 64)
    get('short', head(1, 0)[:135], 0)
    put('kind1', 1, 1, b'')
    put('kind2', 1, 2, bytes(_rand(rng, 33)))
    put('off', 0, 2, b'')
    put('kind5', 1, 5, b'')


def word_cases(out, _rng):
    rng = random.Random(5031)
    for cid, (size, head16) in sorted(vcaword.FORMS.items()):
        for n in (1, 3):
            w = _rand(rng, size * n)
            for i in range(n):
                struct.pack_into('>H' if head16 else '>I', w, size * i, size + (4 if head16 and i == 1 else 0))
            e, a = vcaword.decode(cid, n, w)
            out.case('word%d_get_%d' % (cid, n), cid=cid, count=n, wire=w, api=a, error=e or 0)
            a = _rand(rng, size * n)
            for i in range(n):
                struct.pack_into('<I', a, size * i, size)
            e, w = vcaword.encode(cid, n, a)
            out.case('word%d_set_%d' % (cid, n), cid=cid, count=n, api=a, wire=w, error=e or 0)
        w = _rand(rng, size * 2)
        struct.pack_into('>H' if head16 else '>I', w, 0, size)
        struct.pack_into('>H' if head16 else '>I', w, size, size - 1)
        e, a = vcaword.decode(cid, 2, w)
        out.case('word%d_get_bad' % cid, cid=cid, count=2, wire=w, api=a, error=e)
        a = _rand(rng, size * 2)
        struct.pack_into('<I', a, 0, size)
        struct.pack_into('<I', a, size, size + 1)
        e, w = vcaword.encode(cid, 2, a)
        out.case('word%d_set_bad' % cid, cid=cid, count=2, api=a, wire=w, error=e)


def face_cases(out, rng):
    from flkrecords import facedb
    for name in sorted(facedb.RECORDS):
        for i in range(3):
            w = facedb.random_wire(rng, name)
            out.case('face_%s_get_%d' % (name, i), wire=w, api=facedb.decode(name, w))
            a = facedb.random_api(rng, name)
            out.case('face_%s_set_%d' % (name, i), api=a, wire=facedb.encode(name, a))
    a = _rand(rng, 52)
    out.case('face_searchcond', api=a, wire=facedb.search_cond_encode(a))
    # claimed lengths: none, within what arrived, more than arrived, more than the room
    for tag, claimed, extra in (('none', 0, 40), ('some', 100, 300), ('short', 500, 200),
                                ('huge', 10000, 7000), ('wrap', 0xFFFFFFFF, 10)):
        w = _rand(rng, 52 + extra)
        struct.pack_into('>I', w, 4, claimed)
        out.case('face_searchres_%s' % tag, wire=w, api=facedb.search_result_decode(w))


def face_request_cases(out, rng):
    from flkrecords import facedb
    a = _rand(rng, 152)
    w = bytearray(152)
    facedb.snap_key(a, 0, w, 0)
    out.case('freq_snapkey', api=a, wire=w)
    for kind in (0, 1, 2):
        a = _rand(rng, 102)
        struct.pack_into('<I', a, 0, kind)
        out.case('freq_delface_%d' % kind, api=a, wire=facedb.del_request(a, 98, facedb.record_key))
        a = _rand(rng, 156)
        struct.pack_into('<I', a, 0, kind)
        out.case('freq_delsnap_%d' % kind, api=a, wire=facedb.del_request(a, 152, facedb.snap_key))
    a = _rand(rng, 100)
    out.case('freq_blackcond', api=a, wire=facedb.black_list_cond(a))
    a = _rand(rng, 36)
    struct.pack_into('<I', a, 0, 36)
    out.case('freq_matchpic', api=a, wire=facedb.match_pic_cond(a, 36, True))
    a = _rand(rng, 80)
    out.case('freq_findmatch', api=a, wire=facedb.match_pic_cond(a, 80, False))
    # A generator of its own, so that the cases before keep their bytes.
    own = random.Random(124)
    for kind in (0, 1, 2):
        a = _rand(own, 124)
        struct.pack_into('<I', a, 76, kind)
        for k in range(4):
            struct.pack_into('<f', a, 88 + 4 * k, own.randrange(0, 65000) / 1000.0)
        out.case('freq_facematch_%d' % kind, api=a, wire=facedb.face_match_cond(a))


def face_picture_cases(out, rng):
    """Replies with pictures behind them: pointers as API:wire offsets, and the
    same reply cut one byte into its last picture (refused with 11)."""
    from flkrecords import facepics
    for name in sorted(facepics.REPLIES):
        for i in range(3):
            w = facepics.random_reply(rng, name, [0] * len(facepics.REPLIES[name][2]) if i == 0 else None)
            a, ptrs = facepics.REPLIES[name][1](w)
            out.case('fpic_%s_%d' % (name, i), wire=w, api=a, ptrs=facepics.ptr_text(ptrs),
                     cut=len(w) - 1 if ptrs else 0)
    # The third descriptor 0 and 500: a null first pointer, the second after the earlier pictures.
    lengths = [3, 5, 11, 0, 0, 500] + [0] * 14
    w = facepics.random_reply(rng, 'blackpic', lengths)
    a, ptrs = facepics.black_list_picture(w)
    assert (32 + 2 * 48 + 40, 308 + 19) in ptrs and all(p[0] != 32 + 2 * 48 + 32 for p in ptrs)
    out.case('fpic_blackpic_third', wire=w, api=a, ptrs=facepics.ptr_text(ptrs), cut=len(w) - 1)
    for i in range(3):
        a = bytearray(rng.getrandbits(8) for _ in range(704))
        vca._put_le(a, 0, 4, 704)
        out.case('fpic_blackparaset_%d' % i, api=a, wire=facepics.black_list_para_encode(a))
    local = bytearray(rng.getrandbits(8) for _ in range(512))
    caller = bytearray(rng.getrandbits(8) for _ in range(512))
    out.case('fpic_blackpiccond', api=local, caller=caller,
             after=facepics.black_list_picture_cond(local, caller))


def head16_cases(out):
    """The 16-bit-head records: both ways, a longer reply of a later version,
    a total one byte short and a caller's size word one off."""
    from flkrecords import vcahead16 as h16
    rng = random.Random(5029)
    for cid in (5029, 5037, 5042, 3261):
        wn, an = h16.RECORDS[cid][0], h16.RECORDS[cid][1]
        for i in range(3):
            w = h16.random_wire(rng, cid)
            out.case('h16_%d_get_%d' % (cid, i), wire=w, api=h16.dec(cid, bytes(w)))
            a = h16.random_api(rng, cid)
            out.case('h16_%d_set_%d' % (cid, i), api=a, wire=h16.enc(cid, bytes(a)))
        w = h16.random_wire(rng, cid, version=1, extra=12)
        out.case('h16_%d_get_later' % cid, wire=w, api=h16.dec(cid, bytes(w)))
        w = h16.random_wire(rng, cid, extra=-1)
        out.case('h16_%d_get_short' % cid, wire=w, error=6)
        a = h16.random_api(rng, cid)
        struct.pack_into('<I', a, 0, an + 1)
        out.case('h16_%d_set_badsize' % cid, api=a, error=17)


def item_record_cases(out):
    """The sixteen-item count-based records: one and three records both ways,
    5033 with a longer head of version 1, heads one off, a kind 3 in the
    second record and a caller's size word one off in the second record."""
    from flkrecords import vcaitems
    rng = random.Random(5033)
    for cid in (5033, 5034, 5201, 5202, 5215, 5216):
        for n in (1, 3):
            w = vcaitems.random_image(rng, cid, n, True)
            e, a = vcaitems.dec(cid, n, bytes(w))
            out.case('vi%d_get_%d' % (cid, n), count=n, wire=w, api=a, error=e)
            a = vcaitems.random_image(rng, cid, n, False)
            e, w = vcaitems.enc(cid, n, bytes(a))
            out.case('vi%d_set_%d' % (cid, n), count=n, api=a, wire=w, error=e)
        size = vcaitems.SIZES[vcaitems._key(cid)][0]
        w = bytearray(vcaitems.random_image(rng, cid, 2, True))
        if size == 3588:
            struct.pack_into('>H', w, size, size - 1)
        else:
            struct.pack_into('>I', w, size, size + 1)
        e, a = vcaitems.dec(cid, 2, bytes(w))
        out.case('vi%d_get_badhead' % cid, count=2, wire=w, api=a, error=e)
        a = bytearray(vcaitems.random_image(rng, cid, 2, False))
        struct.pack_into('<I', a, size, size - 1)
        e, w = vcaitems.enc(cid, 2, bytes(a))
        out.case('vi%d_set_badsize' % cid, count=2, api=a, wire=w, error=e)
    # A later version: length 3600 and version 1 are read as the known 3588 bytes.
    w = vcaitems.random_image(rng, 5033, 1, True, version=1, total=3600)
    e, a = vcaitems.dec(5033, 1, bytes(w))
    assert e == 0
    out.case('vi5033_get_later', count=1, wire=w, api=a, error=e)
    for cid in (5033, 5034):
        w = bytearray(vcaitems.random_image(rng, cid, 2, True))
        w[3588 + 4 + 220 * 5] = 3
        e, a = vcaitems.dec(cid, 2, bytes(w))
        out.case('vi%d_get_kind3' % cid, count=2, wire=w, api=a, error=e)
        a = bytearray(vcaitems.random_image(rng, cid, 2, False))
        a[3588 + 4 + 220 * 5] = 0
        e, w = vcaitems.enc(cid, 2, bytes(a))
        out.case('vi%d_set_kind0' % cid, count=2, api=a, wire=w, error=e)

    # 5035/5036: count records with the 16-bit head rule; a bad second record
    # after a converted first.
    from flkrecords import vcahead16 as h16
    for n in (1, 3):
        w = b''.join(bytes(h16.random_wire(rng, 5035, version=k % 2, extra=4 * (k % 2))) for k in range(n))
        e, a = h16.dec_count(5035, n, w)
        out.case('h16c_5035_get_%d' % n, count=n, wire=w, api=a, error=e)
        a = b''.join(bytes(h16.random_api(rng, 5035)) for _ in range(n))
        e, w = h16.enc_count(5035, n, a)
        out.case('h16c_5035_set_%d' % n, count=n, api=a, wire=w, error=e)
    w = bytearray(b''.join(bytes(h16.random_wire(rng, 5035)) for _ in range(2)))
    struct.pack_into('>H', w, 580, 579)
    e, a = h16.dec_count(5035, 2, bytes(w))
    out.case('h16c_5035_get_badhead', count=2, wire=w, api=a, error=e)
    a = bytearray(b''.join(bytes(h16.random_api(rng, 5035)) for _ in range(2)))
    struct.pack_into('<I', a, 660, 580)
    e, w = h16.enc_count(5035, 2, bytes(a))
    out.case('h16c_5035_set_badsize', count=2, api=a, wire=w, error=e)


def ability_record_cases(out):
    """The version, draw-mode, track-mode and channel-ability records, each
    way they travel; the track mode for every block and a mode without one."""
    from flkrecords import vcaability as ab
    from flkrecords.fields import milli_to_float
    rng = random.Random(272)

    def rnd(n):
        return bytes(rng.getrandbits(8) for _ in range(n))
    for i in range(2):
        w = rnd(12)
        out.case('ab_version_get_%d' % i, wire=w, api=ab.version_dec(w))
        a = rnd(12)
        out.case('ab_version_set_%d' % i, api=a, wire=ab.version_enc(a))
        w = rnd(12)
        out.case('ab_draw_get_%d' % i, wire=w, api=ab.draw_mode_dec(w))
        for name, size, word, n in (('chan', 20, 20, 3), ('chanex', 10, 4, 2)):
            w = rnd(size)
            out.case('ab_%s_get_%d' % (name, i), wire=w, api=ab.chan_ability(w, size, word, n, True))
            a = rnd(size)
            out.case('ab_%s_set_%d' % (name, i), api=a, wire=ab.chan_ability(a, size, word, n, False))
    for mode in (0, 1, 2, 3, 9):
        w = bytearray(rnd(20))
        w[4] = mode
        out.case('ab_track_get_mode%d' % mode, wire=w, api=ab.track_dec(bytes(w)))
        a = bytearray(rnd(24))
        struct.pack_into('<I', a, 0, 24)
        a[4] = mode
        for k in range(2):
            struct.pack_into('<f', a, 8 + 4 * k, milli_to_float(rng.randrange(65536)))
        out.case('ab_track_set_mode%d' % mode, api=a, wire=ab.track_enc(bytes(a)))


def ctrl_info_cases(out):
    from flkrecords import vcaitems
    rng = random.Random(5022)
    for n in (0, 1, 3):
        w = bytearray(rng.getrandbits(8) for _ in range(92 * max(n, 1)))
        a = bytearray(rng.getrandbits(8) for _ in range(92 * max(n, 1)))
        for i in range(max(n, 1)):
            struct.pack_into('>I', w, 92 * i, 92)
            struct.pack_into('<I', a, 92 * i, 92)
        for cid, src, dec in ((5022, w, True), (5023, a, False)):
            e, d = vcaitems.ctrl_info(n, bytes(src), dec)
            out.case('vc%d_%s_%d' % (cid, 'get' if dec else 'set', n), count=n, src=src, dst=d, error=e)
    w = bytearray(rng.getrandbits(8) for _ in range(184))
    struct.pack_into('>I', w, 0, 92)
    struct.pack_into('>H', w, 92, 92)   # a 16-bit head is not the record's
    e, d = vcaitems.ctrl_info(2, bytes(w), True)
    out.case('vc5022_get_head16', count=2, src=w, dst=d, error=e)
    a = bytearray(rng.getrandbits(8) for _ in range(184))
    struct.pack_into('<I', a, 0, 92)
    struct.pack_into('<I', a, 92, 93)
    e, d = vcaitems.ctrl_info(2, bytes(a), False)
    out.case('vc5023_set_badsize', count=2, src=a, dst=d, error=e)
