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


if __name__ == '__main__':
    main()
