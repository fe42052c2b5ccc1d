#!/usr/bin/env python3
"""Runs ffmpeg with RTP outputs on loopback and records what arrives.

usage: rtp_capture.py OUT.rtp OUT.sdp -- ffmpeg args with {port0}, {port1}...

Each {portN} is replaced by the RTP port of one receiving socket. Every
datagram is written to OUT.rtp as a 4-byte little-endian length and the
packet, in arrival order. Bounded: ffmpeg gets 30 s, the drain 0.5 s.
"""
import random
import select
import socket
import struct
import subprocess
import sys
import time


def bind_pair():
    for _ in range(200):
        port = random.randrange(20000, 60000, 2)
        socks = []
        try:
            for p in (port, port + 1):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
                s.bind(("127.0.0.1", p))
                socks.append(s)
            return port, socks
        except OSError:
            for s in socks:
                s.close()
    raise SystemExit("no free port pair on loopback")


def main():
    out, sdp = sys.argv[1], sys.argv[2]
    args = sys.argv[sys.argv.index("--") + 1:]
    count = sum(a.count("{port") for a in args)
    rtp, rtcp, ports = [], [], []
    for _ in range(count):
        port, (a, b) = bind_pair()
        ports.append(port)
        rtp.append(a)
        rtcp.append(b)
    args = [a.format(**{"port%d" % i: p for i, p in enumerate(ports)}) for a in args]
    proc = subprocess.Popen(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args + ["-sdp_file", sdp],
                            stdin=subprocess.DEVNULL)
    started = time.monotonic()
    with open(out, "wb") as f:
        done_at = None
        while True:
            if time.monotonic() - started > 30:
                proc.kill()
                proc.wait()
                raise SystemExit("ffmpeg took too long")
            ready, _, _ = select.select(rtp + rtcp, [], [], 0.05)
            for s in ready:
                data = s.recv(70000)
                if s in rtp:
                    f.write(struct.pack("<I", len(data)) + data)
            if proc.poll() is not None:
                if done_at is None:
                    done_at = time.monotonic()
                elif not ready and time.monotonic() - done_at > 0.5:
                    break
    if proc.returncode != 0:
        raise SystemExit("ffmpeg failed")


if __name__ == "__main__":
    main()
