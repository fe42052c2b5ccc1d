"""The video quality diagnosis and monitoring records of the counted calls.
Every function returns (result, error, image); error None leaves the last
error as it was."""

import struct

DATA_AREA = 716800
HEAD_API = 80   # the entry head: size, stream id, data length, a byte, the data pointer


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def plan_to_wire(api):
    w = bytearray(292)
    w[0:4] = struct.pack('>I', le32(api, 0))
    w[4:36] = api[4:36]
    w[36:260] = api[36:260]
    w[260:272] = api[260:272]
    return bytes(w)


def stream_to_wire(api):
    w = bytearray(72)
    w[0:4] = struct.pack('>I', 72)
    w[4:36] = api[4:36]
    w[36:40] = struct.pack('>I', le32(api, 36))
    return bytes(w)


def items(count):
    return 1 if count == 0 else count


def vqd_stream_list(count, api):
    """5102 records, caller to device."""
    n = items(count)
    w = bytearray(72 * n)
    for i in range(n):
        a = api[72 * i:72 * (i + 1)]
        if le32(a, 0) != 72:
            return -1, 17, bytes(w)
        w[72 * i:72 * (i + 1)] = stream_to_wire(a)
    return 0, None, bytes(w)


def monitor_plan(count, api):
    """5103/5108 records, caller to device."""
    n = items(count)
    w = bytearray(292 * n)
    for i in range(n):
        a = api[292 * i:292 * (i + 1)]
        if le32(a, 0) != 292:
            return -1, 17, bytes(w)
        w[292 * i:292 * (i + 1)] = plan_to_wire(a)
    return 0, None, bytes(w)


def monitor_vqd_get(count, wire):
    n = items(count)
    a = bytearray(68 * n)
    for i in range(n):
        w = wire[68 * i:68 * (i + 1)]
        if be32(w, 0) != 68:
            return -1, 6, bytes(a)
        struct.pack_into('<I', a, 68 * i, 68)
        a[68 * i + 4:68 * i + 15] = w[4:15]
    return 0, None, bytes(a)


def monitor_vqd_set(count, api):
    n = items(count)
    w = bytearray(68 * n)
    for i in range(n):
        x = api[68 * i:68 * (i + 1)]
        if le32(x, 0) != 68:
            return -1, 17, bytes(w)
        w[68 * i:68 * i + 4] = struct.pack('>I', 68)
        w[68 * i + 4:68 * i + 15] = x[4:15]
    return 0, None, bytes(w)


def monitor_record_info(wire):
    """5105, device to caller: the API entry without its pointer (bytes 72..79 zero)
    and the data; the data length must lie in the data area and in the reply."""
    if be32(wire, 0) != 72:
        return -1, 6, None
    length = be32(wire, 36)
    if length > DATA_AREA or length > len(wire) - 76:
        return -1, 6, None
    a = bytearray(HEAD_API + DATA_AREA)
    struct.pack_into('<I', a, 0, HEAD_API)
    a[4:36] = wire[4:36]
    struct.pack_into('<I', a, 36, length)
    a[40] = wire[40]
    a[HEAD_API:HEAD_API + length] = wire[76:76 + length]
    return 0, None, bytes(a)


def plan_info_cond(api):
    """The one plan of 5102's condition."""
    if le32(api, 0) != 292:
        return -1, 17, bytes(292)
    return 0, None, plan_to_wire(api)


def record_info_cond(count, api):
    """5105's conditions: a stream identifier and 256 raw bytes each."""
    n = items(count)
    w = bytearray(360 * n)
    for i in range(n):
        a = api[360 * i:360 * (i + 1)]
        if le32(a, 0) != 72:
            return -1, 17, bytes(w)
        w[360 * i:360 * i + 72] = stream_to_wire(a)
        w[360 * i + 72:360 * i + 328] = a[72:328]
    return 0, None, bytes(w)
