"""The data-carrying analysis record of 5027 / 5028: 136 bytes on the wire
and the data behind them; the caller's record is 136 bytes too and names the
caller's data buffer (its size at +24, the buffer itself at +32). Here the
record's fields and the data are described apart from that buffer."""

import struct

WIRE = 136
MAX_DATA = 0x80000


def decode(wire, buf_size):
    """(error or None, fields, data) for a reply of len(wire) bytes."""
    if len(wire) < WIRE:
        return 6, None, b''
    enable, kind = wire[4], wire[5]
    f = {'enable': enable, 'kind': kind, 'b8': 0, 'block': bytes(4), 'v12': 0, 'v16': 0, 'len': 0}
    if enable == 0:
        return None, f, b''
    if kind == 1:
        f['block'] = bytes(wire[8:12])
        return None, f, b''
    if kind != 2:
        return 17, None, b''
    n = struct.unpack_from('>I', wire, 20)[0]
    if n > MAX_DATA:
        return 63, None, b''
    if n > buf_size:
        return 43, None, b''
    if WIRE + n > len(wire):
        return 6, None, b''
    f['b8'] = wire[8]
    f['v12'], f['v16'] = struct.unpack_from('>II', wire, 12)
    f['len'] = n
    return None, f, bytes(wire[WIRE:WIRE + n])


def encode(enable, kind, block, b8, v12, v16, data):
    """(error or None, wire) for a caller's record and its data."""
    w = bytearray(WIRE)
    w[4], w[5] = enable, kind
    if enable == 0:
        return None, bytes(w)
    if kind == 1:
        w[8:12] = block
        return None, bytes(w)
    if kind != 2:
        return 11, None
    if len(data) > MAX_DATA:
        return 63, None
    w[8] = b8
    struct.pack_into('>III', w, 12, v12, v16, len(data))
    return None, bytes(w) + bytes(data)
