#!/usr/bin/env python3
"""The records and request bodies of the configuration exports' device tests,
from the record descriptions in farlink/tests/config/records (written apart from
the library): what the simulated device answers, the caller's record the export
must give back, and the request body it must send.

usage: config_export_vectors.py OUTFILE [SEED]

Cases ("case NAME", "KEY HEX" lines, "end"):
  get_<cmd>_<i>: channel, body (the request), wire (the device's reply), api
  set_<cmd>_<i>: channel, api (the caller's record), body (the request)
"""

import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'config', 'records'))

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


if __name__ == '__main__':
    main()
