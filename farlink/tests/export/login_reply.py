#!/usr/bin/env python3
"""The device information a client makes of a device's login reply body: the 80-byte
record, byte by byte, as the login exchange describes it. Reads one body a line in
hex on standard input and writes the 80 bytes of each in hex."""

import sys


def stream(code, main):
    if main and code < 0x10:
        code = 0x0F
    if code == 0x0F:
        return 0
    if code == 0xF0:
        return 1
    if 0xF1 <= code <= 0xFE:
        return 2
    return 0


def device_info(body):
    n = len(body)
    b = (body[:92] + bytes(92))[:92]
    longb = 61 <= n <= 79 or 81 <= n <= 92 or n > 92
    eighty = n == 80
    out = bytearray(80)
    out[0:48] = b[4:52]
    out[48], out[49], out[50] = b[55], b[56], b[57]
    out[51] = b[52]
    out[52], out[53] = b[53], b[54]
    if n <= 60:
        out[54] = 1
    elif eighty:
        out[54] = b[66]
    else:
        out[54] = b[59]
    out[55] = b[60] if longb else 0
    out[56] = b[62] if longb else 0
    cap_a = b[63] if (eighty or longb) else 0
    cap_b = b[62] if eighty else (b[64] if longb else 0)
    cap_e = b[61] if eighty else (b[65] if longb else 0)
    cap_f = b[73] if longb else 0
    if n > 58:
        sub = b[61] if longb else b[59]
        if cap_f & 1:
            out[57] = out[58] = 2
        else:
            out[57] = stream(b[58], True)
            out[58] = stream(sub, False)
    out[59], out[60], out[61] = cap_a, cap_b, cap_e
    if b[52] != 0:
        dev16 = b[52]
    elif eighty:
        dev16 = (b[64] << 8) | b[65]
    elif longb:
        dev16 = (b[66] << 8) | b[67]
    else:
        dev16 = 0
    out[62] = dev16 & 0xFF
    out[63] = dev16 >> 8
    out[64] = b[68] if longb else 0
    out[65] = (b[69] if longb else 0) ^ 0xC0
    if b[70] != 0:
        out[66] = b[70]
    else:
        v = out[55]
        out[66] = 0 if v == 0 else (33 if v < 64 else 1)
    out[67], out[68] = b[71], b[72]
    out[69] = cap_f
    out[70] = b[75] if longb else 0
    if longb:
        out[73], out[74] = b[78], b[79]
    return bytes(out)


for line in sys.stdin:
    line = line.strip()
    if line:
        print(device_info(bytes.fromhex(line)).hex())
