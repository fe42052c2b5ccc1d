#!/usr/bin/env python3
"""Writes the alarm record vectors the alarm tests read, from the independent
description in alarmrecords.py.

usage: make_alarm_vectors.py OUTDIR [SEED]

alarm.vec holds cases
    case NAME
    road channel|listen|own
    kind N              (alarm kind or listener type)
    command N
    wire HEX            (the device record(s) and the parts behind them)
    api HEX             (each expected application record, pointer slots zero)
    parts HEX           (what follows the record in the delivered block)
    pointers OFF:LEN,.. (slots naming the parts' copies, in block order, with their lengths)
    loose OFF,...       (slots not compared)
    each N              (listener records that repeat: device record size)
    list OFF:HEX        (the slot naming a list outside the block, and the list)
    confirm HEX         (what the SDK writes back to the device after the delivery)
    confirm_push HEX    (the same on the socket of a push-mode device)
    short HEX           (fragments: the record delivered when a piece is missing)
    end
fragments cases hold a record (wire) whose picture (parts) is sent in pieces.
"""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import alarmrecords as ar  # noqa: E402

# Local times in the records are broken down in this zone, eight hours east of
# UTC; the tests that read the vectors run in it too.
os.environ['TZ'] = 'CST-8'
time.tzset()

ROUNDS = 12


def write(f, name, road, kind, command, case, each=None, apis=None):
    f.write('case %s\n' % name)
    f.write('road %s\nkind %d\ncommand %d\n' % (road, kind, command))
    f.write('wire %s\n' % case.wire.hex())
    for a in (apis or [case.api]):
        f.write('api %s\n' % a.hex())
    f.write('parts %s\n' % case.parts.hex())
    f.write('pointers %s\n' % ','.join('%d:%d' % p for p in case.pointers))
    f.write('loose %s\n' % ','.join(str(p) for p in case.loose))
    if each:
        f.write('each %d\n' % each)
    if getattr(case, 'list', None):
        f.write('list %d:%s\n' % (case.list[0], case.list[1].hex()))
    if getattr(case, 'confirm', None):
        f.write('confirm %s\n' % case.confirm.hex())
    if getattr(case, 'confirm_push', None) and road == 'channel':
        f.write('confirm_push %s\n' % case.confirm_push.hex())
    if getattr(case, 'short', None):
        f.write('short %s\n' % case.short.hex())
    f.write('end\n')


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 101
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'alarm.vec.tmp'), 'w') as f:
        for kind, (command, make) in sorted(ar.CHANNEL.items()):
            for i in range(ROUNDS):
                write(f, 'channel-%d-%d' % (kind, i), 'channel', kind, command, make(rng))
        more = random.Random(seed + 21109)
        for kind, (command, make) in sorted(ar.MORE_CHANNEL.items()):
            for i in range(ROUNDS):
                write(f, 'channel-%d-%d' % (kind, i), 'channel', kind, command, make(more))
        for kind, (command, make, each) in sorted(ar.LISTEN.items()):
            for i in range(ROUNDS):
                if each:
                    # Two or three records one after another, and a stub that does not fit.
                    cases = [make(rng) for _ in range(rng.randrange(2, 4))]
                    wire = b''.join(c.wire for c in cases) + bytes(rng.randrange(each))
                    joined = ar.Case('', wire, cases[0].api)
                    write(f, 'listen-%d-%d' % (kind, i), 'listen', kind, command, joined, each,
                          [c.api for c in cases])
                else:
                    write(f, 'listen-%d-%d' % (kind, i), 'listen', kind, command, make(rng))
        for kind, (command, make, each) in sorted(ar.MORE_LISTEN.items()):
            for i in range(ROUNDS):
                if each:
                    cases = [make(more) for _ in range(more.randrange(2, 4))]
                    wire = b''.join(c.wire for c in cases) + bytes(more.randrange(each))
                    joined = ar.Case('', wire, cases[0].api)
                    write(f, 'listen-%d-%d' % (kind, i), 'listen', kind, command, joined, each,
                          [c.api for c in cases])
                else:
                    write(f, 'listen-%d-%d' % (kind, i), 'listen', kind, command, make(more))
        for kind, (command, make) in sorted(ar.OWN_LENGTH.items()):
            for i in range(ROUNDS):
                made = [make(rng) for _ in range(rng.randrange(1, 4))]
                wire = b''.join(w for w, _ in made)
                write(f, 'own-%d-%d' % (kind, i), 'own', kind, command, ar.Case('', wire, made[0][1]), None,
                      [a for _, a in made])
        last = random.Random(seed + 23147)
        for kind, (command, make) in sorted(ar.LAST_CHANNEL.items()):
            for i in range(ROUNDS):
                write(f, 'channel-%d-%d' % (kind, i), 'channel', kind, command, make(last))
        # The longest list the channel still takes.
        big = ar.with_list(lambda r: ar.defend_dev(r, 0xFFFE))(last)
        write(f, 'channel-144-longest', 'channel', 144, 0x4004, big)
        for kind, (command, make, each) in sorted(ar.LAST_LISTEN.items()):
            for i in range(ROUNDS):
                write(f, 'listen-%d-%d' % (kind, i), 'listen', kind, command, make(last))
        for i in range(ROUNDS):
            c, short = ar.snap_fragmented(last)
            c.short = short
            write(f, 'fragments-23-%d' % i, 'fragments', 23, 0x2800, c)
    os.replace(os.path.join(out, 'alarm.vec.tmp'), os.path.join(out, 'alarm.vec'))


if __name__ == '__main__':
    main()
