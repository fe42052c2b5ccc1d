#!/usr/bin/env python3
"""Writes the vectors of the search exports: the caller's arguments as the API
records hold them, the request body the device must receive, and wire records
with the records the next functions must give, post-processing included.

usage: search_export_vectors.py OUTFILE"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'query', 'records'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'config', 'records'))

import event_vectors  # noqa: E402
import log_vectors  # noqa: E402
import other_vectors  # noqa: E402
import make_search_vectors  # noqa: E402
from flkrecords import facedb, facepics, fields  # noqa: E402
from make_search_vectors import Out, broken_down, cstr, date_time, file_head, text  # noqa: E402

ALL_FROM = [1970, 1, 1, 0, 0, 0]
ALL_TO = [2150, 1, 1, 0, 0, 0]


def name_value(name):
    """The value of a file name's last two characters."""
    n = cstr(name, 100)
    if len(n) < 3:
        return 0
    return (10 * n[-2] + n[-1] + 240) % 256


def file_cond(rng, file_type):
    c = {'channel': rng.randint(1, 64), 'file_type': file_type, 'sel1': rng.getrandbits(32),
         'sel2': rng.choice((0, 1)), 'card': text(rng, rng.randint(0, 31)),
         'start': date_time(rng), 'stop': None}
    c['stop'] = [c['start'][0] + 1] + c['start'][1:]
    b = bytearray(96)
    struct.pack_into('<iIII', b, 0, c['channel'], file_type, c['sel1'], c['sel2'])
    b[16:16 + len(c['card'])] = c['card']
    struct.pack_into('<6I', b, 48, *c['start'])
    struct.pack_into('<6I', b, 72, *c['stop'])
    return c, bytes(b)


def v40_tail(rng, fourth):
    opt = bytes([rng.getrandbits(8), rng.getrandbits(8), rng.getrandbits(8), fourth])
    word, words, cond2 = rng.getrandbits(32), [rng.getrandbits(32) for _ in range(4)], [rng.getrandbits(32) for _ in range(2)]
    b = opt + struct.pack('<I4I2I', word, *(words + cond2))
    return b, opt, word, words, cond2


def v30_request(c, sent_type, tail=None):
    b = bytearray(148)
    struct.pack_into('>iIII', b, 0, c['channel'], sent_type, c['sel1'], c['sel2'])
    card = c['card'][:20]
    b[16:16 + len(card)] = card
    struct.pack_into('>6I', b, 36, *c['start'])
    struct.pack_into('>6I', b, 60, *c['stop'])
    if tail is not None:
        _, opt, word, words, cond2 = tail
        b[84:88] = opt
        struct.pack_into('>I', b, 88, word)
        b[92:108] = struct.pack('<4I', *words)
        if c['sel2'] == 4 and opt[3] == 1:
            # With the key kind 4 the request carries the first word's low byte and the second word.
            b[108] = cond2[0] & 0xFF
            struct.pack_into('>I', b, 112, cond2[1])
    return bytes(b)


def v30_push_request(c, sent_type):
    b = bytearray(88)
    struct.pack_into('>iIII', b, 0, c['channel'], sent_type, c['sel1'], c['sel2'])
    card = c['card'][:20]
    b[16:16 + len(card)] = card
    struct.pack_into('>6I', b, 36, *c['start'])
    struct.pack_into('>6I', b, 60, *c['stop'])
    return bytes(b)  # the session index at 84 is the session's own


NAMES = [b'ch01_20240101_17', b'ab', b'rec_007', b'x', b'video-19', b'video-05', b'ABC', b'nn99']


def v30_records(rng, out):
    for i, nm in enumerate(NAMES):
        name = nm.ljust(32, b'\0')
        start, stop, size = rng.randint(1, 2**31), rng.randint(1, 2**31), rng.getrandbits(32)
        card = text(rng, rng.choice((0, 5, 20))).ljust(32, b'\0')
        b76, b78 = rng.getrandbits(8), (0 if i % 2 == 0 else rng.randint(1, 255))
        wire = name + struct.pack('>III', start, stop, size) + card + bytes((b76, 0, b78, 0))
        v30 = file_head(name, start, stop, size)[:188]
        k = cstr(card, 32)
        v30[152:152 + len(k)] = k
        v30[184] = b76
        v30[185] = name_value(name)
        v40 = file_head(name, start, stop, size)
        v40[152:152 + len(k)] = k
        v40[184] = b76
        v40[186] = b78
        if b78 == 0:
            v40[185] = name_value(name)
        # The session's type filter reads a name shorter than 3 characters as 240.
        filt = name_value(name) if len(cstr(name, 32)) >= 3 else 240
        out.case('xrec_%d' % i, wire=wire, api=bytes(v30), api40=bytes(v40), value=name_value(name), filter=filt)


class Gather:
    """Keeps the cases of the query description, to pick and write some of them."""

    def __init__(self):
        self.cases = []

    def case(self, name, **kv):
        self.cases.append((name, kv))


def passthrough_cases(out, rng):
    """The starts that send the caller's condition: IP-SAN, PC recorder (size word 368),
    event (UTC, 8-bit lists) and smart search (valid times), with their records."""
    g = Gather()
    other_vectors.request_cases(g, rng)
    other_vectors.record_cases(g, rng)
    event_vectors.request_cases(g, rng)
    event_vectors.record_cases(g, rng)
    for name, kv in g.cases:
        if name.startswith('rec_116003_'):
            # FLK_FindNextFile_PCNVR writes the name's value into byte 193.
            api = bytearray(kv['api'])
            api[193] = name_value(bytes(api))
            out.case('q' + name, wire=kv['wire'], api=bytes(api))
        elif name.startswith('req_1110F0_') or name.startswith('rec_'):
            out.case('q' + name, **kv)
        elif name.startswith('req_116003_'):
            cond = bytearray(kv['cond'])
            struct.pack_into('<I', cond, 0, 368)  # the size word is not sent
            out.case('q' + name, cond=bytes(cond), request=kv['request'])
        elif name.startswith('evreq_') and kv['tz'] == 'UTC0' and kv['bits16'] == 0:
            out.case('q' + name, cond=kv['cond'], request=kv['request'])
    g = Gather()
    make_search_vectors.record_cases(g, rng)
    for name, kv in g.cases:
        if name.startswith('rec_30D06_'):
            out.case('q' + name, **kv)
    out.case('qinquest', request=bytes(80))
    out.case('qinquest30', room=bytes([0x2A]) + bytes(rng.getrandbits(8) for _ in range(23)),
             request=bytes([0x2A]) + bytes(23))
    for i in range(3):
        start = date_time(rng)
        stop = [start[0] + 1] + start[1:]
        cond = bytearray(6208)
        cond[0] = rng.getrandbits(8)
        cond[1] = 7
        struct.pack_into('<12I', cond, 4, *(start + stop))
        req = bytearray(832)
        req[0], req[1] = cond[0], 7
        struct.pack_into('>12I', req, 4, *(start + stop))
        out.case('qsmart_%d' % i, cond=bytes(cond), request=bytes(req))


def picture_label_cases(out, rng):
    """The picture search (0x111148) and the record label search (0x111158): the
    caller's condition, the request, and wire records with the caller's records."""
    for i in range(3):
        cond = bytearray(rng.getrandbits(8) for _ in range(140))
        start = date_time(rng)
        stop = [start[0] + 1] + start[1:]
        struct.pack_into('<6I', cond, 52, *start)
        struct.pack_into('<6I', cond, 76, *stop)
        req = bytearray(140)
        struct.pack_into('>II', req, 0, 140, struct.unpack_from('<I', cond, 4)[0])
        req[8], req[9] = cond[8], cond[9]
        req[12:52] = cond[12:52]
        struct.pack_into('>15I', req, 52, *struct.unpack_from('<15I', cond, 52))
        req[112] = cond[112]
        out.case('picreq_%d' % i, cond=bytes(cond), request=bytes(req))
    for i in range(5):
        name = text(rng, rng.choice((0, 5, 63, 64))).ljust(64, b'\0')
        secs = 0 if i == 1 else rng.randint(1, 2**31)
        size = rng.getrandbits(32)
        mid = bytes(rng.getrandbits(8) for _ in range(40))
        tail = bytes(rng.getrandbits(8) for _ in range(32))
        wire = name + struct.pack('>II', secs, size) + mid + tail
        api = bytearray(164)
        api[0:64] = name
        struct.pack_into('<6I', api, 64, *broken_down(secs))
        struct.pack_into('<I', api, 88, size)
        api[92:132] = mid
        api[132], api[133] = tail[0], tail[1]
        out.case('picrec_%d' % i, wire=wire, api=bytes(api))
    for i in range(3):
        cond = bytes(rng.getrandbits(8) for _ in range(136))
        req = bytearray(136)
        struct.pack_into('>II', req, 0, 136, struct.unpack_from('<I', cond, 4)[0])
        struct.pack_into('>12I', req, 8, *struct.unpack_from('<12I', cond, 8))
        req[56:96] = cond[56:96]
        req[96] = cond[96]
        out.case('labreq_%d' % i, cond=cond, request=bytes(req))
    for i in range(5):
        head = bytes(rng.getrandbits(8) for _ in range(40))
        secs = 0 if i == 2 else rng.randint(1, 2**31)
        ident = bytes(rng.getrandbits(8) for _ in range(64))
        # The record is 148 bytes; nothing after the identifier is read.
        wire = head + struct.pack('>I', secs) + ident + bytes(rng.getrandbits(8) for _ in range(40))
        api = bytearray(168)
        api[0:40] = head
        struct.pack_into('<6I', api, 40, *broken_down(secs))
        api[64:128] = ident
        out.case('labrec_%d' % i, wire=wire, api=bytes(api))


def rand(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def face_search_cases(out, rng):
    """The black-list and snapshot searches (recording table) and the face-match
    alarm search (log table): conditions, requests, wire records and the caller's."""
    for i in range(3):
        cond = rand(rng, 140)
        out.case('blreq_%d' % i, cond=cond, request=bytes(facedb.black_list_cond(bytearray(cond))) + bytes(40))
    for i in range(4):
        wire = rand(rng, 176)
        api = bytearray(176)
        facedb.black_list_info(bytearray(wire), 0, api, 0, True)
        out.case('blrec_%d' % i, wire=wire, api=bytes(api))
    for i in range(3):
        cond = rand(rng, 64)
        out.case('snapreq_%d' % i, cond=cond, request=bytes(facedb.search_cond_encode(bytearray(cond))) + bytes(12))
    for i, length in enumerate((100, 0, 6144, 10000)):
        wire = bytearray(rand(rng, 6196))
        struct.pack_into('>I', wire, 4, length)
        out.case('snaprec_%d' % i, wire=bytes(wire), api=bytes(facedb.search_result_decode(bytes(wire))))
    for i, kind in enumerate((0, 1, 2)):
        cond = bytearray(rand(rng, 124))
        struct.pack_into('<I', cond, 76, kind)
        if kind == 0:
            struct.pack_into('<4f', cond, 88, *[rng.randint(0, 1000) / 1000.0 for _ in range(4)])
        w = bytearray(120)
        for k in range(13):
            struct.pack_into('>I', w, 4 * k, struct.unpack_from('<I', cond, 4 * k)[0])
        w[52] = cond[52]
        struct.pack_into('>I', w, 76, kind)
        if kind == 0:
            facedb.face_model(w, 80, cond, 80, False)
        elif kind == 1:
            struct.pack_into('>I', w, 80, struct.unpack_from('<I', cond, 80)[0])
        out.case('advreq_%d' % i, cond=bytes(cond), request=bytes(w))
    for i in range(3):
        cond = bytearray(rand(rng, 64))
        start = date_time(rng)
        stop = [start[0] + 1] + start[1:]
        struct.pack_into('<6I', cond, 4, *start)
        struct.pack_into('<6I', cond, 28, *stop)
        out.case('fmreq_%d' % i, cond=bytes(cond),
                 request=bytes(facedb.search_cond_encode(bytearray(cond))) + bytes(12))
    for i in range(5):
        wire = bytearray(rand(rng, 328))
        struct.pack_into('>I', wire, 0, 328 if i != 3 else 327)
        ip = log_vectors.ip_wire(rng)
        wire[20:40] = ip
        api = bytearray(448)
        if i != 3:
            struct.pack_into('<If', api, 0, 448, fields.milli_to_float(struct.unpack('>H', wire[4:6])[0]))
            for o in (8, 12, 16):
                struct.pack_into('<I', api, o, struct.unpack_from('>I', wire, o)[0])
            # The device address block: the two addresses as text (the IPv4 word read
            # in host order, its fourth byte first), the port, two bytes.
            api[20:164] = log_vectors.ip_text(ip[3::-1] + ip[4:])
            struct.pack_into('<H', api, 164, struct.unpack_from('>H', wire, 44)[0])
            api[166], api[167] = wire[46], wire[47]
            facedb.black_list_info(wire, 68, api, 188, True)
            struct.pack_into('<I', api, 364, struct.unpack_from('>I', wire, 244)[0])
        out.case('fmrec_%d' % i, wire=bytes(wire), api=bytes(api), error=0 if i != 3 else 6)


def face_db_cases(out, rng):
    """The face database exports: the black-list request with its pictures, the
    replies with pictures (and one announcing more than arrived), the database list."""
    api = bytearray(rand(rng, 704))
    struct.pack_into('<I', api, 0, 704)
    for i in range(10):
        y = 184 + facepics.DESC_API * i
        struct.pack_into('<II', api, y, *((1000, 1000) if i == 0 else (0, 0)))
        api[y + 32:y + 48] = bytes(16)   # the pointers, set by the test
    pic1, pic2 = rand(rng, 1000), rand(rng, 1000)
    list_id = rng.getrandbits(31)
    request = struct.pack('>I', list_id) + bytes(facepics.black_list_para_encode(api)) + pic1 + pic2
    assert len(request) == 2508
    out.case('fdb_addbl', api=bytes(api), pic1=pic1, pic2=pic2, id=list_id, request=request)

    lengths = [0] * 20
    lengths[0], lengths[5], lengths[6], lengths[7] = 100, 500, 30, 40   # entry 2 holds 0 and 500
    reply = facepics.random_reply(rng, 'blackpic', lengths)
    local, _ = facepics.black_list_picture(bytes(reply))
    out.case('fdb_blpic', reply=bytes(reply), head=bytes(local[:32]), pics=bytes(reply[308:]),
             lengths=','.join(map(str, lengths)))
    # The last picture announced two bytes longer than what arrived.
    short = bytearray(reply[:-2])
    out.case('fdb_blpic_short', reply=bytes(short))
    reply = facepics.random_reply(rng, 'matchpic', [20, 30])
    out.case('fdb_matchpic', reply=bytes(reply), pics=bytes(reply[32:]))
    reply = facepics.random_reply(rng, 'findmatch', [50])
    out.case('fdb_findmatch', reply=bytes(reply), pics=bytes(reply[84:]))
    cond = rand(rng, 16)
    out.case('fdb_dbreq', cond=cond, request=struct.pack('>I', struct.unpack('<I', cond[:4])[0]) + bytes(12))


def face_search_session_cases(out, rng):
    """The database search sessions: the inquire requests of the face (type 1)
    and snapshot (type 3) databases and their hits, as the callback gets them
    (the data pointer's 8 bytes left zero here: the test checks where it points)."""
    cond = rand(rng, 204)
    w = bytearray(204)
    struct.pack_into('>I', w, 0, struct.unpack_from('<I', cond, 0)[0])
    facedb.record_key(bytearray(cond), 4, w, 4)
    out.case('fs1_req', cond=cond, request=bytes(w))
    for i, n in enumerate((40, 0)):
        wire = bytearray(rand(rng, 304))
        struct.pack_into('>I', wire, 0, 304)
        struct.pack_into('>I', wire, 220, n)
        data = rand(rng, n)
        api = bytearray(312 + n)
        struct.pack_into('<III', api, 0, 312, struct.unpack_from('>I', wire, 4)[0], struct.unpack_from('>I', wire, 8)[0])
        facedb.pic_info(wire, 12, api, 12, True)
        api[120:216] = wire[120:216]
        struct.pack_into('<II', api, 216, struct.unpack_from('>I', wire, 216)[0], n)
        api[312:] = data
        out.case('fs1_hit_%d' % i, wire=bytes(wire) + data, api=bytes(api), datalen=n)
    value = rng.getrandbits(31)
    cond = rand(rng, 152)
    w = bytearray(156)
    struct.pack_into('>I', w, 0, value)
    facedb.snap_key(bytearray(cond), 0, w, 4)
    out.case('fs3_req', cond=cond, value=value, request=bytes(w))
    wire = bytearray(rand(rng, 212))
    struct.pack_into('>I', wire, 0, 212)
    struct.pack_into('>I', wire, 128, 10)
    data = rand(rng, 10)
    api = bytearray(224 + 10)
    struct.pack_into('<I', api, 0, 224)
    for o in (4, 8, 12, 16, 20, 24, 28, 32, 124, 128):
        struct.pack_into('<I', api, o, struct.unpack_from('>I', wire, o)[0])
    api[36] = wire[36]
    api[40:124] = wire[40:124]
    api[224:] = data
    out.case('fs3_hit', wire=bytes(wire) + data, api=bytes(api), datalen=10)


def main():
    rng = random.Random(112)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    out = Out(sys.argv[1])
    for i, ft in enumerate((0, 1, 2, 255)):
        c, cond = file_cond(rng, ft)
        out.case('v30_%d' % i, cond=cond, request=v30_request(c, ft))
        tail = v40_tail(rng, 1 if i % 2 else 0)
        out.case('v40_%d' % i, cond=cond + tail[0], request=v30_request(c, ft, tail), push=v30_push_request(c, ft))
    # The key kind 4 with and without the conditional words.
    for i, fourth in enumerate((1, 0)):
        c, cond = file_cond(rng, 1)
        c['sel2'] = 4
        cond = cond[:12] + struct.pack('<I', 4) + cond[16:]
        tail = v40_tail(rng, fourth)
        out.case('v40_key4_%d' % i, cond=cond + tail[0], request=v30_request(c, 1, tail))
    # The special-type rewrite: (file type, device type, type sent).
    for ft, dev, sent in ((13, 40, 255), (19, 40, 255), (19, 51, 19), (13, 51, 255)):
        c, cond = file_cond(rng, ft)
        out.case('special_%d_%d' % (ft, dev), cond=cond, devtype=dev, request=v30_request(c, sent))
    # FLK_FindFile: 80 bytes of 0x30100.
    c, _ = file_cond(rng, 2)
    b = bytearray(80)
    struct.pack_into('>iII', b, 0, c['channel'], 2, 0)
    struct.pack_into('>6I', b, 32, *c['start'])
    struct.pack_into('>6I', b, 56, *c['stop'])
    out.case('findfile', channel=c['channel'], filetype=2, start=struct.pack('<6I', *c['start']),
             stop=struct.pack('<6I', *c['stop']), request=bytes(b))
    # FLK_FindFileByCard with the flag set: the card number as the key.
    card = b'CARD-0042'
    b = bytearray(80)
    struct.pack_into('>iII', b, 0, c['channel'], 1, 0)
    b[12:12 + len(card)] = card
    struct.pack_into('>6I', b, 32, *c['start'])
    struct.pack_into('>6I', b, 56, *c['stop'])
    out.case('bycard', channel=c['channel'], filetype=1, card=card, start=struct.pack('<6I', *c['start']),
             stop=struct.pack('<6I', *c['stop']), request=bytes(b))
    v30_records(rng, out)
    # Log requests (56 bytes): select mode 1 with major type 0, and the people count of channel 5.
    start = date_time(rng)
    stop = [start[0] + 1] + start[1:]
    out.case('log_mode1', start=struct.pack('<6I', *start), stop=struct.pack('<6I', *stop),
             request=struct.pack('>14I', *([0xFFFF, 0x50] + ALL_FROM + ALL_TO)))
    out.case('log_mode3', start=struct.pack('<6I', *start), stop=struct.pack('<6I', *stop),
             request=struct.pack('>14I', *([0x7A, 0xFFFF] + start + stop)))
    out.case('pdc_5', start=struct.pack('<6I', *start), stop=struct.pack('<6I', *stop),
             request=struct.pack('>14I', *([11, 5] + start + stop)))
    extra = bytes(rng.getrandbits(8) for _ in range(56))
    out.case('log_matrix', start=struct.pack('<6I', *start), stop=struct.pack('<6I', *stop), extra=extra,
             request=struct.pack('>14I', *([3, 0xFFFF] + start + stop)) + extra)
    log_vectors.record_cases(out, rng)
    passthrough_cases(out, rng)
    picture_label_cases(out, rng)
    face_search_cases(out, rng)
    face_db_cases(out, rng)
    face_search_session_cases(out, rng)
    out.f.close()


if __name__ == '__main__':
    main()
