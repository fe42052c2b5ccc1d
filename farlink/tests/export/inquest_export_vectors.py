#!/usr/bin/env python3
"""Vectors of the interrogation-room one-shots, from the table of their
commands and bodies written here and the record layouts of the inquest
converters' description (make_inquest_vectors.py). Each case names the export,
the device version, the caller's room byte, value and record, the command and
request body the device must get, the reply it gives, and the record the caller
must get back.

usage: inquest_export_vectors.py OUTFILE"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'inquest'))
import make_inquest_vectors as rec  # noqa: E402

MAIN = 0x0300209C
LONG_PIP = 0x04012E05
OLD = 0x0300209B
MIDDLE = 0x04012E04
ROOM_HEADER = 24

# The records by converter: wire size, api size, fields(to_api, src), extra.
R = rec.RECORDS


def to_wire(name, api):
    wsize, asize, fields, extra, _ = R[name]
    w = rec.convert(api, wsize, fields(False, api), False)
    if extra:
        extra(w, False)
    return bytes(w)


def to_api(name, wire):
    wsize, asize, fields, extra, _ = R[name]
    a = rec.convert(wire, asize, fields(True, wire), True)
    if extra:
        extra(a, True)
    return bytes(a)


def room_header(room):
    return bytes([room]) + bytes(ROOM_HEADER - 1)


def api_record(rnd, name):
    size = R[name][1]
    a = bytearray(rnd.getrandbits(8) for _ in range(size))
    if name == 'ConvertInquestFileList':
        a[0:4] = struct.pack('<L', 1 + rnd.randrange(20))
    if name == 'ConvertInquestPIPStatusV40':
        a[0:2] = struct.pack('<H', 744)
    if name == 'ConvertInquestSystemInfo':
        a[233] = 1
    return bytes(a)


def wire_reply(rnd, name):
    size = R[name][0]
    w = bytearray(rnd.getrandbits(8) for _ in range(size))
    if name == 'ConvertInquestPIPStatusV40':
        w[0:2] = struct.pack('>H', 744)
    if name == 'ConvertInquestSystemInfo':
        w[233] = 0
    return bytes(w)


def cases(rnd):
    out = []

    def setter(export, version, command, conv, room=None, header=False):
        api = api_record(rnd, conv)
        body = (room_header(room) if header else b'') + to_wire(conv, api)
        out.append(dict(export=export, version=version, room=room or 0, record=api, command=command,
                        body=body, reply=b'', want=b''))

    def getter(export, version, command, conv, room=None, header=False, long_form=None):
        reply = wire_reply(rnd, conv)
        want = to_api(long_form or conv, reply)
        out.append(dict(export=export, version=version, room=room or 0, record=b'', command=command,
                        body=room_header(room) if header else b'', reply=reply, want=want))

    def long_setter(export, version, command, room, header):
        # The long API record, sent in its short wire form.
        api = api_record(rnd, 'ConvertInquestPIPStatusV40')
        body = (room_header(room) if header else b'') + to_wire('ConvertInquestPIPStatusV30ToV40', api)
        out.append(dict(export=export, version=version, room=room, record=api, command=command, body=body,
                        reply=b'', want=b''))

    for v in (OLD, MAIN):
        getter('GetCDRWScheme', v, 0x20C00, 'ConvertInquestCDRWScheme')
        setter('SetCDRWScheme', v, 0x20C01, 'ConvertInquestCDRWScheme')
        setter('DeleteFile', v, 0x30D0A, 'ConvertInquestFileList')
        setter('CDWByFile', v, 0x30D0B, 'ConvertInquestFileList')
        getter('GetCDWState', v, 0x30D0D, 'ConvertInquestCDWState')
        getter('GetPIPStatus', v, 0x30D0E, 'ConvertInquestPIPStatus')
        setter('SetPIPStatus', v, 0x30D0F, 'ConvertInquestPIPStatus')
        setter('SetSecretKey', v, 0x30E14, 'ConvertInquestSecretKey')
        getter('GetSystemInfo', v, 0x30D25, 'ConvertInquestSystemInfo')
        setter('SetSystemInfo', v, 0x30D26, 'ConvertInquestSystemInfo')
    room = 5
    setter('DeleteFile_V30', OLD, 0x30D0A, 'ConvertInquestFileList', room)
    setter('DeleteFile_V30', MAIN, 0x30D22, 'ConvertInquestFileList', room, True)
    getter('GetPIPStatus_V30', OLD, 0x30D0E, 'ConvertInquestPIPStatus', room)
    getter('GetPIPStatus_V30', MAIN, 0x30D23, 'ConvertInquestPIPStatus', room, True)
    setter('SetPIPStatus_V30', OLD, 0x30D0F, 'ConvertInquestPIPStatus', room)
    setter('SetPIPStatus_V30', MAIN, 0x30D24, 'ConvertInquestPIPStatus', room, True)
    getter('GetPIPStatus_V40', OLD, 0x30D0E, 'ConvertInquestPIPStatus', room,
           long_form='ConvertInquestPIPStatusV30ToV40')
    getter('GetPIPStatus_V40', MIDDLE, 0x30D23, 'ConvertInquestPIPStatus', room, True,
           long_form='ConvertInquestPIPStatusV30ToV40')
    getter('GetPIPStatus_V40', LONG_PIP, 0x30D2D, 'ConvertInquestPIPStatusV40', room, True)
    long_setter('SetPIPStatus_V40', OLD, 0x30D0F, room, False)
    long_setter('SetPIPStatus_V40', MIDDLE, 0x30D24, room, True)
    setter('SetPIPStatus_V40', LONG_PIP, 0x30D2E, 'ConvertInquestPIPStatusV40', room, True)
    getter('GetCDWState_V30', OLD, 0x30D0D, 'ConvertInquestCDWState', room)
    getter('GetCDWState_V30', MAIN, 0x30D2B, 'ConvertInquestCDWState', room, True)

    # The value forms: host order for the old commands, network order behind the header.
    value = 0x01020304
    for export, old, new in (('StartCDW', 0x30D03, 0x30D29), ('StopCDW', 0x30D04, 0x30D2A)):
        for v in (OLD, MAIN):
            out.append(dict(export=export, version=v, room=0, record=b'', value=value, command=old,
                            body=struct.pack('<L', value), reply=b'', want=b''))
        out.append(dict(export=export + '_V30', version=OLD, room=room, record=b'', value=value, command=old,
                        body=struct.pack('<L', value), reply=b'', want=b''))
        out.append(dict(export=export + '_V30', version=MAIN, room=room, record=b'', value=value, command=new,
                        body=room_header(room) + struct.pack('>L', value), reply=b'', want=b''))
    out.append(dict(export='StreamEncrypt', version=MAIN, room=0, record=b'', value=value, value2=7,
                    command=0x30E11, body=struct.pack('>LL', value, 7), reply=b'', want=b''))
    out.append(dict(export='GetEncryptState', version=MAIN, room=0, record=b'', value=3, command=0x30E12,
                    body=struct.pack('>L', 3), reply=struct.pack('>L', 0xA1B2C3D4),
                    want=struct.pack('<L', 0xA1B2C3D4)))
    out.append(dict(export='CheckSecretKey', version=MAIN, room=0, record=b'', command=0x30E13, body=b'',
                    reply=struct.pack('>L', 1), want=struct.pack('<L', 1)))
    message = bytes(rnd.getrandbits(8) | 1 for _ in range(44))
    out.append(dict(export='SendMessage', version=MAIN, room=room, record=message, command=0x30D05,
                    body=room_header(room) + message + bytes(90 - 44), reply=b'', want=b''))
    version_reply = bytes([3, 7, 9, 11]) + bytes(rnd.getrandbits(8) for _ in range(60))
    out.append(dict(export='GetDeviceVersion', version=MAIN, room=0, record=b'', command=0x30D28, body=b'',
                    reply=version_reply, want=version_reply[:4]))
    return out


def main():
    rnd = random.Random(0x30D2)
    lines = []
    for i, c in enumerate(cases(rnd)):
        lines.append('case %s/%08X/%d' % (c['export'], c['version'], i))
        lines.append('export ' + c['export'])
        lines.append('version 0x%08X' % c['version'])
        lines.append('room %d' % c['room'])
        lines.append('value 0x%08X' % c.get('value', 0))
        lines.append('value2 0x%08X' % c.get('value2', 0))
        lines.append('record ' + c['record'].hex())
        lines.append('command 0x%X' % c['command'])
        lines.append('body ' + c['body'].hex())
        lines.append('reply ' + c['reply'].hex())
        lines.append('want ' + c['want'].hex())
        lines.append('end')
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
