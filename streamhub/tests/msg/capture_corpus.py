#!/usr/bin/python3
"""Captures what real clients send, as seeds of the message-layer fuzz.

Usage: capture_corpus.py DIR

Writes into DIR (the corpus folder beside this script):
  http-ffmpeg-get.txt, http-gstreamer-get.txt: the first request of ffmpeg's
    and GStreamer's HTTP clients;
  rtsp-ffmpeg-session.bin, rtsp-gstreamer-session.bin: every byte that
    ffmpeg and rtspsrc sent on one RTSP connection over TCP (OPTIONS, DESCRIBE,
    SETUP, PLAY, their RTCP reports as interleaved frames, keep-alives and
    TEARDOWN), played from a scripted server that relays RTP made by
    ffmpeg and x264.
Run by hand when the clients change; the tests only read the files.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

out_dir = sys.argv[1]


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('127.0.0.1', 0))
    s.listen(1)
    s.settimeout(20)
    return s, s.getsockname()[1]


def head_end(buf):
    at = buf.find(b'\r\n\r\n')
    if at < 0:
        return -1
    m = re.search(rb'(?im)^content-length:\s*(\d+)', buf[:at])
    need = at + 4 + (int(m.group(1)) if m else 0)
    return need if len(buf) >= need else -1


def capture_http(name, cmd_of_url):
    s, port = listener()
    proc = subprocess.Popen(cmd_of_url('http://127.0.0.1:%d/live/cam.m3u8' % port),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conn, _ = s.accept()
    conn.settimeout(10)
    buf = b''
    while head_end(buf) < 0:
        data = conn.recv(65536)
        if not data:
            break
        buf += data
    conn.sendall(b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
    conn.close()
    s.close()
    proc.wait(timeout=20)
    with open(os.path.join(out_dir, name), 'wb') as f:
        f.write(buf[:head_end(buf)])


def capture_rtsp(name, cmd_of_url):
    tmp = tempfile.mkdtemp()
    sdp_path = os.path.join(tmp, 'a.sdp')
    rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rtp.bind(('127.0.0.1', 0))
    up = rtp.getsockname()[1]
    rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rtcp.bind(('127.0.0.1', up + 1))
    sender = subprocess.Popen(
        ['ffmpeg', '-nostdin', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i',
         'testsrc=size=160x120:rate=10', '-t', '12', '-c:v', 'libx264', '-g', '10',
         '-f', 'rtp', '-sdp_file', sdp_path, 'rtp://127.0.0.1:%d?rtcpport=%d' % (up, up + 1)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(sdp_path) and os.path.getsize(sdp_path) > 0:
            break
        time.sleep(0.05)
    time.sleep(0.2)
    sdp = open(sdp_path).read().replace('\r\n', '\n').strip().split('\n')
    body = '\r\n'.join(sdp[:sdp.index(next(l for l in sdp if l.startswith('m=')))] + ['a=control:*'] +
                       sdp[sdp.index(next(l for l in sdp if l.startswith('m='))):] +
                       ['a=control:trackID=0']) + '\r\n'

    s, port = listener()
    url = 'rtsp://127.0.0.1:%d/live/cam?encrypt=yes' % port
    proc = subprocess.Popen(cmd_of_url(url), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conn, _ = s.accept()
    conn.settimeout(0.2)
    lock = threading.Lock()
    playing = threading.Event()
    done = threading.Event()

    def relay(sock, channel):
        sock.settimeout(0.2)
        while not done.is_set():
            try:
                pkt = sock.recv(65536)
            except socket.timeout:
                continue
            if playing.is_set():
                with lock:
                    try:
                        conn.sendall(b'$' + bytes([channel]) + len(pkt).to_bytes(2, 'big') + pkt)
                    except OSError:
                        return

    threads = [threading.Thread(target=relay, args=(rtp, 0)), threading.Thread(target=relay, args=(rtcp, 1))]
    for t in threads:
        t.start()

    stream = b''
    buf = b''
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            data = conn.recv(65536)
        except socket.timeout:
            if proc.poll() is not None:
                break
            continue
        except OSError:
            break
        if not data:
            break
        stream += data
        buf += data
        while buf:
            if buf[:1] == b'$':
                if len(buf) < 4 or len(buf) < 4 + int.from_bytes(buf[2:4], 'big'):
                    break
                buf = buf[4 + int.from_bytes(buf[2:4], 'big'):]
                continue
            end = head_end(buf)
            if end < 0:
                break
            req, buf = buf[:end].decode('latin-1'), buf[end:]
            method = req.split(' ', 1)[0]
            cseq = re.search(r'(?im)^cseq:\s*(\d+)', req).group(1)
            reply = 'RTSP/1.0 200 OK\r\nCSeq: %s\r\n' % cseq
            if method == 'OPTIONS':
                reply += 'Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN\r\n\r\n'
            elif method == 'DESCRIBE':
                reply += ('Content-Base: %s/\r\nContent-Type: application/sdp\r\nContent-Length: %d\r\n\r\n%s'
                          % (url.split('?')[0], len(body), body))
            elif method == 'SETUP':
                reply += 'Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 5A3B0C11;timeout=60\r\n\r\n'
            elif method == 'PLAY':
                reply += 'Session: 5A3B0C11\r\nRange: npt=0.000-\r\n\r\n'
            else:
                reply += 'Session: 5A3B0C11\r\n\r\n'
            try:
                with lock:
                    conn.sendall(reply.encode('latin-1'))
            except OSError:
                break  # a client may leave without reading its TEARDOWN reply
            if method == 'PLAY':
                playing.set()
    done.set()
    for t in threads:
        t.join()
    conn.close()
    s.close()
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    sender.kill()
    sender.wait()
    with open(os.path.join(out_dir, name), 'wb') as f:
        f.write(stream)


capture_http('http-ffmpeg-get.txt', lambda u: ['ffmpeg', '-nostdin', '-loglevel', 'quiet', '-i', u, '-f', 'null', '-'])
capture_http('http-gstreamer-get.txt', lambda u: ['timeout', '10', 'gst-launch-1.0', '-q', 'souphttpsrc',
                                                  'location=' + u, 'retries=0', '!', 'fakesink'])
capture_rtsp('rtsp-ffmpeg-session.bin',
             lambda u: ['ffmpeg', '-nostdin', '-loglevel', 'quiet', '-rtsp_transport', 'tcp', '-i', u,
                        '-t', '7', '-f', 'null', '-'])
capture_rtsp('rtsp-gstreamer-session.bin',
             lambda u: ['timeout', '-s', 'INT', '8', 'gst-launch-1.0', '-q', '-e', 'rtspsrc', 'location=' + u,
                        'protocols=tcp', 'do-rtsp-keep-alive=true', '!', 'fakesink'])
