"""The long-configuration items of the monitoring commands, device to caller:
(wire image) -> API image, or None when the converter refuses."""

import socket
import struct


def be32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def ipv6_list(wire):
    if len(wire) < 136:
        return None
    a = bytearray(136)
    struct.pack_into('<I', a, 0, 136)
    a[4] = wire[4]
    a[8:72] = wire[8:72]
    return bytes(a)


def vqd_plan(wire):
    if len(wire) < 292:
        return None
    a = bytearray(292)
    struct.pack_into('<I', a, 0, be32(wire, 0))
    a[4:36] = wire[4:36]
    a[36:260] = wire[36:260]
    a[260:272] = wire[260:272]
    return bytes(a)


def monitor_id(wire):
    if len(wire) < 72:
        return None
    a = bytearray(72)
    struct.pack_into('<I', a, 0, 72)
    a[4:36] = wire[4:36]
    struct.pack_into('<I', a, 36, be32(wire, 36))
    return bytes(a)


def nas_directory(wire):
    if len(wire) < 128:
        return None
    return bytes(wire[0:128]) + bytes(20)


def ect_channel_state(wire):
    if len(wire) < 308:
        return None
    a = bytearray(1028)
    struct.pack_into('<I', a, 0, 308)
    a[4:8] = wire[4:8]
    for o in (8, 12, 16):
        struct.pack_into('<I', a, o, be32(wire, o))
    for k in range(6):
        v = struct.unpack_from('<I', wire, 20 + 24 * k)[0]
        text = ('%u.%u.%u.%u' % (v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255)).encode()
        a[20 + 144 * k:20 + 144 * k + len(text)] = text
        six = socket.inet_ntop(socket.AF_INET6, bytes(wire[24 + 24 * k:40 + 24 * k])).encode()
        a[36 + 144 * k:36 + 144 * k + len(six)] = six
    struct.pack_into('<I', a, 884, be32(wire, 164))
    a[888] = wire[168]
    return bytes(a)


# device command: (converter, wire size, API size)
ITEMS = {
    0x113025: (ipv6_list, 136, 136),
    0x115077: (ect_channel_state, 308, 1028),
    0x115109: (vqd_plan, 292, 292),
    0x115114: (monitor_id, 72, 72),
    0x116281: (nas_directory, 128, 148),
}
