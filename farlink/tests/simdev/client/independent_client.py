#!/usr/bin/env python3
"""An independent client of the simulated device: logs in to the profiles old (A),
challenge (B) and cipher (C) over 127.0.0.2, sends a keep-alive and a logout, and checks
each answer. Written with struct, hashlib, hmac and base64; DES comes from the openssl
command line. Usage: independent_client.py <simdev program> <profile dir>"""

import base64
import hashlib
import hmac
import os
import socket
import struct
import subprocess
import sys

LOGIN, LOGIN_CIPHER, LOGOUT, KEEPALIVE = 0x10000, 0x10010, 0x10100, 0x10200
LOGIN_WORD = 0x04013049
USER, PASSWORD = b"admin", b"12345"
MAC = bytes([0x02, 0x11, 0x22, 0x33, 0x44, 0x55])


def read_values(path):
    v = {}
    for line in open(path):
        line = line.split("#")[0].split()
        if line:
            v[line[0]] = "".join(line[1:])
    return v


def client_ipv4(sock):
    a, b, c, d = (int(x) for x in sock.getsockname()[0].split("."))
    return struct.pack("<I", (a << 24) | (b << 16) | (c << 8) | d)


def login_head(sock, command, version_byte, body):
    return (struct.pack(">IBB6xI", 36 + len(body), version_byte, 0, command)
            + struct.pack(">I4x", LOGIN_WORD) + client_ipv4(sock) + MAC + b"\x03\x00")


def command_head(sock, command, session, body):
    return (struct.pack(">IBBB5xI", 32 + len(body), 90, 0, 0, command) + client_ipv4(sock)
            + struct.pack(">I", session) + MAC + b"\x00\x00")


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            raise RuntimeError("device closed after %d of %d bytes" % (len(data), n))
        data += more
    return data


def exchange(sock, head, body):
    sock.sendall(head + body)
    h = recv_exact(sock, 16)
    total, status, value = struct.unpack(">I4xII", h)
    raw_word = struct.unpack("<I", h[4:8])[0]
    return status, value, raw_word, recv_exact(sock, total - 16)


def byte_sum(status, value, body):
    return (sum(struct.pack(">II", status, value)) + sum(body)) & 0xFFFFFFFF


def swapped(w):
    return struct.unpack("<I", struct.pack(">I", w))[0]


def scramble(text, values):
    s = 0
    for i, c in enumerate(text, 1):
        c = c - 256 if c >= 128 else c
        s = (s + (((i * c) & 0xFFFFFFFF) ^ i)) & 0xFFFFFFFF
    product = (s * int(values["scramble-multiplier"], 0)) & 0xFFFFFFFF
    table = values["digit-table"]
    return "".join(table[int(d)] for d in str(product)).encode()


def openssl_des(key8, data, decrypt):
    cmd = ["openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
           "-K", key8.hex()]
    if decrypt:
        cmd.append("-d")
    return subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout


def double_width(key16, block):
    k1, k2 = key16[:8], key16[8:]
    b = openssl_des(k1, block, False)
    b = b[:4] + b[8:12] + b[4:8] + b[12:]
    b = openssl_des(k2, b, True)
    b = b[:4] + b[8:12] + b[4:8] + b[12:]
    return openssl_des(k1, b, False)


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what)


def keepalive_and_logout(addr, session):
    for command, want in ((KEEPALIVE, 1), (LOGOUT, 1), (KEEPALIVE, 30)):
        with socket.create_connection(addr, timeout=5, source_address=("127.0.0.2", 0)) as s:
            status = exchange(s, command_head(s, command, session, b""), b"")[0]
            check(status == want, "command %#x of session %#x gives status %d" % (command, session, want))


def profile_old(addr, values):
    body = scramble(USER, values).ljust(32, b"\0") + scramble(PASSWORD, values).ljust(16, b"\0")
    with socket.create_connection(addr, timeout=5) as s:
        status, value, raw, reply = exchange(s, login_head(s, LOGIN, 90, body), body)
    check(status == 1 and len(reply) == 60, "A: status 1 with a 60-byte body")
    session = struct.unpack(">I", reply[:4])[0]
    check(0x10000 <= session <= 0x1007F, "A: session %#x in 0x10000..0x1007F" % session)
    check(value < 0x02011A0E, "A: version %#x below 0x02011A0E" % value)
    check(raw == byte_sum(status, value, reply), "A: check word is the byte sum")
    bad = scramble(USER, values).ljust(32, b"\0") + scramble(b"wrong", values).ljust(16, b"\0")
    with socket.create_connection(addr, timeout=5) as s:
        check(exchange(s, login_head(s, LOGIN, 90, bad), bad)[0] == 3, "A: wrong password gives status 3")
    keepalive_and_logout(addr, session)


def profile_challenge(addr, values):
    pads = bytes.fromhex(values["hmac-pads"])
    check(pads == b"\x36\x5c", "B: standard HMAC pads, so the hmac module applies")
    body = scramble(USER, values).ljust(32, b"\0") + scramble(PASSWORD, values).ljust(16, b"\0")
    with socket.create_connection(addr, timeout=5) as s:
        status, value, raw, reply = exchange(s, login_head(s, LOGIN, 90, body), body)
        check(status == 100 and value >= 0x0300209C, "B: status 100 with version %#x" % value)
        challenge = base64.b64decode(reply).split(b"\0")[0]
        mac_user = hmac.new(challenge, USER, hashlib.md5).digest()
        mac_pass = hmac.new(challenge, PASSWORD, hashlib.md5).digest()
        body = mac_user.ljust(32, b"\0") + mac_pass
        status, value, raw, reply = exchange(s, login_head(s, LOGIN, 99, body), body)
    check(status == 1 and len(reply) == 80, "B: HMAC-MD5 answer logs in with an 80-byte body")
    keepalive_and_logout(addr, struct.unpack(">I", reply[:4])[0])


def profile_cipher(addr, values):
    body = scramble(USER, values).ljust(32, b"\0") + scramble(PASSWORD, values).ljust(16, b"\0")
    with socket.create_connection(addr, timeout=5) as s:
        status, value, raw, reply = exchange(s, login_head(s, LOGIN, 90, body), body)
    total = byte_sum(status, value, reply)
    check(status == 39 and raw in (total, swapped(total)), "C: status 39 with a valid sum")
    key = bytes.fromhex(values["login-key"])
    body = (double_width(key, USER.ljust(16, b"\0")).ljust(32, b"\0")
            + double_width(key, PASSWORD.ljust(16, b"\0")))
    with socket.create_connection(addr, timeout=5) as s:
        status, value, raw, reply = exchange(s, login_head(s, LOGIN_CIPHER, 90, body), body)
    total = byte_sum(status, value, reply)
    check(status == 1 and reply[52] == 0x42, "C: command 0x10010 logs in, device type 0x42")
    check(raw in (total, swapped(total)), "C: check word matches")
    keepalive_and_logout(addr, struct.unpack(">I", reply[:4])[0])


def main():
    program, profiles = sys.argv[1], sys.argv[2]
    values = read_values(os.path.join(profiles, "protocol-values.txt"))
    for name, run in (("old", profile_old), ("challenge", profile_challenge), ("cipher", profile_cipher)):
        dev = subprocess.Popen([program, "serve", "--profile", name, "--listen", "127.0.0.2:0"],
                               stdout=subprocess.PIPE, text=True)
        try:
            words = dev.stdout.readline().split()
            port = int(words[2].rsplit(":", 1)[1])
            run(("127.0.0.2", port), values)
        finally:
            dev.terminate()
            dev.wait(timeout=10)
    print("all profiles agree")


if __name__ == "__main__":
    main()
