"""Disk-list entries, device-discovery items and the discovery update
condition, in the caller's (host, little-endian) and the device's form."""

import base64
import ipaddress
import struct

V6 = ["2001:db8::5", "fe80::1:2", "2001:db8:0:1::9", "ff02::1"]


def ip_api(v4, v6):
    return v4.encode().ljust(16, b"\0") + v6.encode().ljust(128, b"\0")


def ip_wire(v4, v6):
    # The IPv4 word as the host-order integer, first part most significant.
    return struct.pack("<I", int(ipaddress.IPv4Address(v4))) + ipaddress.IPv6Address(v6).packed + bytes(4)


def rand_v4(rng):
    return "%d.%d.%d.%d" % tuple(rng.randrange(1, 255) for _ in range(4))


def disk_pair(rng):
    a, b = rng.getrandbits(32), rng.getrandbits(32)
    name = bytes(rng.randrange(256) for _ in range(32))
    wire = struct.pack(">I", a) + name + struct.pack(">I", b) + bytes(12)
    api = struct.pack("<I", a) + name + struct.pack("<I", b) + bytes(12)
    return wire, api


def wisp_pair(rng):
    ips = [(rand_v4(rng), rng.choice(V6)) for _ in range(5)]
    h = [rng.getrandbits(16) for _ in range(3)]
    blob48 = bytes(rng.randrange(256) for _ in range(48))
    words = bytes(rng.randrange(256) for _ in range(16))
    b4 = bytes(rng.randrange(256) for _ in range(4))
    b2 = bytes(rng.randrange(256) for _ in range(2))
    u1, u2 = rng.randrange(256), rng.randrange(256)
    wire = bytearray(256)
    wire[0:24] = ip_wire(*ips[0])
    wire[24:28] = struct.pack(">HH", h[0], h[1])
    wire[28:76] = blob48
    wire[76:92] = words
    wire[92:94] = struct.pack(">H", h[2])
    wire[94:98] = b4
    wire[98:100] = b2
    for i in range(4):
        wire[100 + 24 * i:124 + 24 * i] = ip_wire(*ips[1 + i])
    wire[196], wire[197] = u1, u2
    api = bytearray(956)
    api[0:144] = ip_api(*ips[0])
    api[144:148] = struct.pack("<HH", h[0], h[1])
    api[148:196] = blob48
    api[196:212] = words
    api[212:214] = struct.pack("<H", h[2])
    api[214:218] = b4
    api[218:220] = b2
    for i in range(4):
        api[220 + 144 * i:364 + 144 * i] = ip_api(*ips[1 + i])
    api[796], api[797] = u1, u2
    return bytes(wire), bytes(api)


def cond_pair(rng, text):
    v4, v6 = rand_v4(rng), rng.choice(V6)
    port = rng.getrandbits(16)
    api = bytearray(162)
    api[0:len(text)] = text
    api[16:160] = ip_api(v4, v6)
    api[160:162] = struct.pack("<H", port)
    wire = bytearray(104)
    # At most 16 bytes of text; its Base64 form cut to the 16 bytes before the address.
    wire[0:16] = base64.b64encode(text[:16])[:16].ljust(16, b"\0")
    wire[16:40] = ip_wire(v4, v6)
    wire[40:42] = struct.pack(">H", port)
    return bytes(wire), bytes(api)
