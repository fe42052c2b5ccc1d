#!/usr/bin/python3
"""GStreamer's RTSP server beside Streamhub in the fan-out benchmark.

Serves /live/bench from one shared media: RTP H.264 that arrives on a
loopback UDP port is depayloaded and payloaded again for every reader.
Prints "PORT <n>" once it listens; ends on SIGTERM or when its parent goes.
"""
import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--feed-port", type=int, required=True)
    args = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    # No session limit of its own; readers that go quiet are not our concern.
    server.get_session_pool().set_max_sessions(0)
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_shared(True)
    factory.set_launch(
        "( udpsrc address=127.0.0.1 port={} buffer-size=4194304 "
        "caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96\" ! "
        "rtph264depay ! rtph264pay name=pay0 pt=96 mtu=1400 config-interval=0 )".format(args.feed_port))
    server.get_mount_points().add_factory("/live/bench", factory)

    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("attach failed", file=sys.stderr)
        return 1
    print("PORT {}".format(server.get_bound_port()), flush=True)
    parent = os.getppid()

    def watch():
        if os.getppid() != parent:
            loop.quit()
            return False
        return True

    GLib.timeout_add(500, watch)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
