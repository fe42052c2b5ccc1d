"""The face and snapshot database searches: the start records of the four types
with the request bodies the device must receive, and the hits (wire record and
data) with the records the callback must get, from this description alone.

The callback record is the natural in-memory layout: the wire fields, then an
8-byte data pointer (left zero here; the test checks where it points), then the
data. Its size word is its own size (312, 320, 224, 224)."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'config', 'records'))

from flkrecords import facedb, fields  # noqa: E402


def rand(rng, n):
    return bytearray(rng.getrandbits(8) for _ in range(n))


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def model_floats(rng, cond, at):
    """A face model (two words, four floats) of sane thousandths."""
    struct.pack_into('<4f', cond, at + 8, *[fields.milli_to_float(rng.randrange(1000)) for _ in range(4)])


def put_model(rng, cond, req, at_cond, at_req, kind):
    struct.pack_into('<I', cond, at_cond - 4, kind)
    struct.pack_into('>I', req, at_req - 4, kind)
    if kind == 0:
        model_floats(rng, cond, at_cond)
        facedb.face_model(req, at_req, cond, at_cond, False)
    elif kind == 1:
        for k in range(3):
            struct.pack_into('>I', req, at_req + 4 * k, le32(cond, at_cond + 4 * k))


def request_cases(out, rng):
    user = 0  # the test puts its user index into the first word
    # Type 1: +0 the condition's first word, +4 the face record key.
    for i in range(2):
        cond = rand(rng, 204)
        req = bytearray(204)
        struct.pack_into('>I', req, 0, le32(cond, 0))
        facedb.record_key(cond, 4, req, 4)
        out.case('fsreq_1_%d' % i, type=1, command='0x115018', record=struct.pack('<i', user) + cond, request=req)
    # Type 2: the key, the model kind and the model, a word and a 16-bit value.
    for i, kind in enumerate((0, 1, 0, 2)):
        cond = rand(rng, 328)
        req = bytearray(328)
        struct.pack_into('>I', req, 0, le32(cond, 0))
        facedb.record_key(cond, 4, req, 4)
        put_model(rng, cond, req, 128, 128, kind)
        struct.pack_into('>I', req, 244, le32(cond, 244))
        struct.pack_into('>H', req, 248, struct.unpack_from('<H', cond, 248)[0])
        out.case('fsreq_2_%d' % i, type=2, command='0x11501B', record=struct.pack('<i', user) + cond,
                 request=req if kind in (0, 1) else b'')
    # Type 3: the caller's value, then the 152-byte snapshot key.
    for i in range(2):
        value = rng.getrandbits(32)
        cond = rand(rng, 152)
        req = bytearray(156)
        struct.pack_into('>I', req, 0, value)
        facedb.snap_key(cond, 0, req, 4)
        out.case('fsreq_3_%d' % i, type=3, command='0x115022',
                 record=struct.pack('<iI', user, value) + cond, request=req)
    # Type 4: fourteen words, a byte, 84 bytes as they are, the model, a word and a 16-bit value.
    for i, kind in enumerate((1, 0, 5)):
        cond = rand(rng, 348)
        req = bytearray(348)
        for k in range(14):
            struct.pack_into('>I', req, 4 * k, le32(cond, 4 * k))
        req[56] = cond[56]
        req[60:144] = cond[60:144]
        put_model(rng, cond, req, 148, 148, kind)
        struct.pack_into('>I', req, 264, le32(cond, 264))
        struct.pack_into('>H', req, 268, struct.unpack_from('<H', cond, 268)[0])
        out.case('fsreq_4_%d' % i, type=4, command='0x115024', record=struct.pack('<i', user) + cond,
                 request=req if kind in (0, 1) else b'')


# type: (wire size, data-length offset, callback size)
HITS = {1: (304, 220, 312), 2: (308, 224, 320), 3: (212, 128, 224), 4: (220, 132, 224)}


def hit(rng, kind, n, similarity):
    wsize, at, asize = HITS[kind]
    wire = rand(rng, wsize)
    struct.pack_into('>I', wire, 0, wsize)
    struct.pack_into('>I', wire, at, n)
    data = bytes(rand(rng, n))
    api = bytearray(asize)
    struct.pack_into('<III', api, 0, asize, struct.unpack_from('>I', wire, 4)[0], struct.unpack_from('>I', wire, 8)[0])
    if kind in (1, 2):
        facedb.pic_info(wire, 12, api, 12, True)
        api[120:216] = wire[120:216]
        if kind == 1:
            struct.pack_into('<I', api, 216, struct.unpack_from('>I', wire, 216)[0])
        else:
            struct.pack_into('>H', wire, 216, similarity)
            struct.pack_into('<fI', api, 216, fields.milli_to_float(similarity), struct.unpack_from('>I', wire, 220)[0])
    else:
        for k in range(6):
            struct.pack_into('<I', api, 12 + 4 * k, struct.unpack_from('>I', wire, 12 + 4 * k)[0])
        api[36] = wire[36]
        api[40:124] = wire[40:124]
        if kind == 3:
            struct.pack_into('<I', api, 124, struct.unpack_from('>I', wire, 124)[0])
        else:
            struct.pack_into('>H', wire, 124, similarity)
            struct.pack_into('<fI', api, 124, fields.milli_to_float(similarity), struct.unpack_from('>I', wire, 128)[0])
    struct.pack_into('<I', api, at, n)
    return bytes(wire) + data, bytes(api) + data


def record_cases(out, rng):
    for kind in (1, 2, 3, 4):
        for i, n in enumerate((40, 0, 1000)):
            similarity = 950 if i == 0 else rng.randrange(1001)
            wire, api = hit(rng, kind, n, similarity)
            out.case('fshit_%d_%d' % (kind, i), type=kind, wire=wire, api=api, datalen=n, similarity=similarity)
