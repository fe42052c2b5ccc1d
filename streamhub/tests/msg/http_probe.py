#!/usr/bin/python3
"""Talks to the HTTP echo server with Python's http.client and prints what
it saw, one "key=value" line each."""
import http.client
import socket
import sys

port = int(sys.argv[1])


def closed_by_server(sock):
    sock.settimeout(5)
    try:
        return sock.recv(1) == b''
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


# HTTP/1.1, kept alive: two requests on one socket.
c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
c.request('GET', '/one?set=X-Probe:1', headers={'Connection': 'Keep-Alive'})
r = c.getresponse()
body = r.read().decode()
first = c.sock
print('v11.status=%d' % r.status)
print('v11.version=%d' % r.version)
print('v11.xprobe=%s' % r.getheader('X-Probe'))
print('v11.connection=%s' % r.getheader('Connection'))
print('v11.echo.version=%s' % ('version=HTTP/1.1' in body))
c.request('GET', '/two?empty', headers={'Connection': 'Keep-Alive'})
r = c.getresponse()
print('v11.empty.length=%s' % r.getheader('Content-Length'))
print('v11.empty.body=%r' % r.read())
print('v11.same.socket=%s' % (c.sock is first and c.sock is not None))
c.close()

# HTTP/1.0 without Keep-Alive: answered in its version, then closed.
c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
c._http_vsn = 10
c._http_vsn_str = 'HTTP/1.0'
c.connect()
sock = c.sock.dup()  # http.client closes its own once it reads the reply
c.request('GET', '/old')
r = c.getresponse()
body = r.read().decode()
print('v10.status=%d' % r.status)
print('v10.version=%d' % r.version)
print('v10.echo.version=%s' % ('version=HTTP/1.0' in body))
print('v10.closed=%s' % closed_by_server(sock))
sock.close()
c.close()

# A form whose second parameter has no value.
c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
c.request('POST', '/form?q=1', body='name=cam1&flag',
          headers={'Content-Type': 'application/x-www-form-urlencoded'})
r = c.getresponse()
body = r.read().decode()
print('form.status=%d' % r.status)
for line in body.split('\n'):
    if line.startswith('p:'):
        print('form.%s' % line)
c.close()
