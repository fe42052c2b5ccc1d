#!/usr/bin/python3
"""Sends raw bytes to an RTSP server and reads its replies with GStreamer's
RTSP message parser, so a reply that a real client cannot read fails.

Usage: rtsp_probe.py PORT SPEC, where SPEC is JSON:
  {"send": [["hex", "4f50..."], ["sleep", 50], ...], "expect": N,
   "close_wait": MS}
Prints "reply I code=C reason=R", "header I NAME=VALUE" for the headers the
tests read, "body I LENGTH", then "closed=True|False"; a reply that does not
parse prints "error=..." and ends the output.
"""
import json
import socket
import sys
import threading
import time

import gi
gi.require_version('GstRtsp', '1.0')
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GstRtsp  # noqa: E402

HEADERS = ['CSeq', 'X-Method', 'X-Path', 'X-Params', 'X-Raw-Length',
           'X-Raw-Audio', 'X-Raw-Encrypt', 'X-Body-Length', 'Content-Length']

port = int(sys.argv[1])
spec = json.loads(sys.argv[2])

server = socket.create_connection(('127.0.0.1', port), timeout=10)
server.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

# The parser reads the server's bytes through a loopback pair of its own.
# It checks that a reply's CSeq is not above the requests it sent itself,
# so it first sends requests of its own into the pair, where they are
# dropped.
lsn = socket.socket()
lsn.bind(('127.0.0.1', 0))
lsn.listen(1)
near = socket.create_connection(lsn.getsockname(), timeout=10)
far, _ = lsn.accept()
far.settimeout(10)
lsn.close()
ok, conn = GstRtsp.RTSPConnection.create_from_socket(
    Gio.Socket.new_from_fd(near.fileno()), '127.0.0.1', 0, '')


def drop_own_requests():
    far.settimeout(0.2)
    try:
        while far.recv(65536):
            pass
    except (socket.timeout, OSError):
        pass
    far.settimeout(10)


drain = threading.Thread(target=drop_own_requests)
drain.start()
for _ in range(1000):
    ok, m = GstRtsp.rtsp_message_new_request(GstRtsp.RTSPMethod.OPTIONS, 'rtsp://127.0.0.1/')
    conn.send_usec(m, 1000000)
drain.join()

state = {'closed': False}


def relay():
    while True:
        try:
            data = server.recv(65536)
        except socket.timeout:
            continue
        except OSError:
            data = b''
        if not data:
            state['closed'] = True
            far.shutdown(socket.SHUT_WR)
            return
        far.sendall(data)


threading.Thread(target=relay, daemon=True).start()

for kind, value in spec['send']:
    if kind == 'sleep':
        time.sleep(value / 1000.0)
    else:
        try:
            server.sendall(bytes.fromhex(value))
        except OSError:
            break

for i in range(spec.get('expect', 1)):
    res, msg = conn.receive_usec(10000000)
    if res != GstRtsp.RTSPResult.OK:
        print('error=%s' % res.value_nick)
        break
    if msg.get_type() != GstRtsp.RTSPMsgType.RESPONSE:
        print('error=type %s' % msg.get_type().value_nick)
        break
    r, code, reason, version = msg.parse_response()
    print('reply %d code=%d reason=%s' % (i, int(code), reason))
    for h in HEADERS:
        r, v = msg.get_header_by_name(h, 0)
        if r == GstRtsp.RTSPResult.OK:
            print('header %d %s=%s' % (i, h, v))
    r, body = msg.get_body()
    print('body %d %d' % (i, max(len(body) - 1, 0) if body else 0))

deadline = time.time() + spec.get('close_wait', 0) / 1000.0
while not state['closed'] and time.time() < deadline:
    time.sleep(0.01)
print('closed=%s' % state['closed'])
sys.stdout.flush()
