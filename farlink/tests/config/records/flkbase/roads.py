"""The older roads with extra exchanges: the 1000/1001 road through the 376-byte
network record (the fourth address pair in the 680-byte record of 0x20110, the
block and address of the 264-byte record of 0x20100 on a set), and the server
list of 1010/1011 from the 196-byte, 692-byte and network records."""

import struct

from . import addr


def _host_text(b4):
    return addr.ipv4_word_to_text(b4)


def _host_word(t16):
    return addr.ipv4_text_to_word(t16)


def _net_text(b4):
    return addr.text_field('%d.%d.%d.%d' % tuple(b4[:4]), 16)


def _net_word(t16):
    return bytes(reversed(addr.ipv4_text_to_word(t16)))


def _moves4174():
    m = []
    for k in range(2):
        o, n = 4 + 44 * k, 4 + 304 * k
        m += [(o, n, 16), (o + 16, n + 144, 16), (o + 32, n + 288, 4), (o + 36, n + 292, 2), (o + 38, n + 296, 6)]
    m += [(92, 900, 16), (108, 1048, 2), (110, 1340, 16), (126, 1408, 16), (142, 1552, 16), (304, 1696, 4),
          (308, 1700, 32), (340, 1732, 16), (356, 1748, 16), (372, 1406, 2)]
    return m


def up4174(older, port680):
    newer = bytearray(1956)
    struct.pack_into('<I', newer, 0, 1956)
    for o, n, ln in _moves4174():
        newer[n:n + ln] = older[o:o + ln]
    for k in range(2):
        struct.pack_into('<H', newer, 4 + 304 * k + 294, 1500)
    newer[1050] = 255
    struct.pack_into('<H', newer, 1404, 7070)
    newer[1052:1068] = _host_text(port680[4:8])
    return bytes(newer)


def down4174(newer, port680, net264):
    """(older record sent with 103, the 680-byte record stored with 0x20111)."""
    older = bytearray(376)
    struct.pack_into('<I', older, 0, 376)
    for o, n, ln in _moves4174():
        older[o:o + ln] = newer[n:n + ln]
    port = bytearray(port680)
    port[4:8] = _host_word(newer[1052:1068])
    older[174:302] = net264[76:204]
    older[158:174] = _host_text(net264[72:76])
    return bytes(older), bytes(port)


def entry(e):
    return 4 + 188 * e


def up4208(older196):
    """(error, 1900-byte record) from the 196-byte record."""
    e = older196[0]
    if e >= 10:
        return 6, None
    rec = bytearray(1900)
    rec[1], rec[0] = e, older196[1]
    b = entry(e)
    rec[b + 176:b + 178] = older196[2:4]
    rec[b:b + 32] = older196[4:36]
    rec[b + 32:b + 48] = older196[36:52]
    rec[b + 48:b + 112] = older196[52:116]
    rec[b + 112:b + 176] = older196[116:180]
    return 0, bytes(rec)


def down4208(rec):
    e = rec[1]
    if e >= 10:
        return 17, None
    o = bytearray(196)
    o[0], o[1] = e, rec[0]
    b = entry(e)
    o[2:4] = rec[b + 176:b + 178]
    o[4:36] = rec[b:b + 32]
    o[36:52] = rec[b + 32:b + 48]
    o[52:116] = rec[b + 48:b + 112]
    o[116:180] = rec[b + 112:b + 176]
    return 0, bytes(o)


def server_up(rec, older692):
    rec = bytearray(rec)
    b = entry(2)
    rec[0], rec[1] = older692[212], 2
    rec[b:b + 32] = older692[100:132]
    rec[b + 32:b + 48] = older692[132:148]
    rec[b + 48:b + 112] = older692[148:212]
    rec[b + 112:b + 128] = older692[4:20]
    return bytes(rec)


def server_down(rec, older692):
    o = bytearray(older692)
    b = entry(2)
    o[212] = rec[0]
    o[100:132] = rec[b:b + 32]
    o[132:148] = rec[b + 32:b + 48]
    o[148:212] = rec[b + 48:b + 112]
    o[4:20] = rec[b + 112:b + 128]
    return bytes(o)


def address_up(rec, net264):
    rec = bytearray(rec)
    if net264[60:64] != bytes(4):
        rec[0], rec[1] = 1, 0
        rec[116:180] = _net_text(net264[60:64]) + bytes(48)
        struct.pack_into('<H', rec, 180, 7070)
    return bytes(rec)


def address_down(rec, net264):
    n = bytearray(net264)
    n[60:64] = _net_word(rec[116:132])
    return bytes(n)
