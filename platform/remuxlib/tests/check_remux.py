#!/usr/bin/env python3
"""Checks what a Remuxlib handle delivered, against FFmpeg and GStreamer.

The records file holds, per detail record: data type (u16), frame kind
(u16), time stamp (u32), length (u32), then the bytes; little-endian.

usage:
  check_remux.py rtp RECORDS SOURCE PASSES AUDIO   (AUDIO: none, pcmu, pcma)
  check_remux.py ts RECORDS SOURCE PASSES AUDIO    (AUDIO: none, aac, mp2)
SOURCE is a file FFmpeg reads (its video and audio are the reference).
Exit status 0 when every check holds; each failure is printed.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

FAIL = []


def fail(msg):
    FAIL.append(msg)
    print("FAIL:", msg)


def read_records(path):
    recs = []
    with open(path, "rb") as f:
        d = f.read()
    i = 0
    while i + 12 <= len(d):
        t, k, ts, n = struct.unpack_from("<HHII", d, i)
        recs.append((t, k, ts, d[i + 12:i + 12 + n]))
        i += 12 + n
    return recs


def nals(annexb):
    out, i, n = [], 0, len(annexb)
    starts = []
    while i + 3 <= n:
        if annexb[i] == 0 and annexb[i + 1] == 0 and annexb[i + 2] == 1:
            starts.append(i + 3)
            i += 3
        else:
            i += 1
    for j, s in enumerate(starts):
        e = starts[j + 1] - 3 if j + 1 < len(starts) else n
        nal = annexb[s:e].rstrip(b"\x00") if j + 1 < len(starts) else annexb[s:e]
        if nal:
            out.append(bytes(nal))
    return out


def ffprobe_packets(src, sel):
    info = json.loads(subprocess.check_output(
        ["ffprobe", "-v", "error", "-select_streams", sel, "-show_packets", "-show_data", "-of", "json", src]))
    pk = []
    for p in info.get("packets", []):
        data = bytearray()
        for line in p.get("data", "").splitlines():
            line = line.strip()
            if line:
                data += bytes.fromhex(line.split(":", 1)[1].strip()[:39].replace(" ", ""))
        pts = p.get("pts")
        pk.append((int(pts) if pts not in (None, "N/A") else None, bytes(data)))
    return pk


VIDEO = "h264"


def expected_frames(src):
    """MPEG-4 Part 2: the source's frames as they are; a key frame starts
    with its configuration (FFmpeg writes it before every one)."""
    out = []
    for pts, data in ffprobe_packets(src, "v:0"):
        i = data.find(b"\x00\x00\x01\xb6")
        key = i >= 0 and i + 4 < len(data) and data[i + 4] >> 6 == 0
        out.append((pts, key, [data]))
    while out and not out[0][1]:
        out.pop(0)
    return out


def expected_aus(src):
    if VIDEO == "mp4v":
        return expected_frames(src)
    """The source's access units as the output must carry them: no access
    unit delimiters; a key frame with the latest SPS and PPS first."""
    sps = pps = None
    out = []
    for pts, data in ffprobe_packets(src, "v:0"):
        ns = nals(data)
        for x in ns:
            if x[0] & 0x1F == 7:
                sps = x
            elif x[0] & 0x1F == 8:
                pps = x
        key = any(x[0] & 0x1F == 5 for x in ns)
        if key:
            ns = [sps, pps] + [x for x in ns if x[0] & 0x1F not in (7, 8, 9)]
        else:
            ns = [x for x in ns if x[0] & 0x1F != 9]
        out.append((pts, key, ns))
    while out and not out[0][1]:
        out.pop(0)
    return out


def check_order(recs):
    if not recs or recs[0][0] != 1 or len(recs[0][3]) != 40 or recs[0][3][:4] != b"ZQWB":
        fail("the first record is not the 40-byte stream header")
    if sum(1 for r in recs if r[0] == 1) != 1:
        fail("not exactly one header record")


def gst_depay(packets, caps, depay, outcaps):
    import gi
    gi.require_version("Gst", "1.0")
    from gi.repository import Gst
    Gst.init(None)
    pipe = Gst.parse_launch(
        "appsrc name=src format=time caps=\"%s\" ! %s ! %s appsink name=sink sync=false" %
        (caps, depay, (outcaps + " !") if outcaps else ""))
    src, sink = pipe.get_by_name("src"), pipe.get_by_name("sink")
    pipe.set_state(Gst.State.PLAYING)
    for i, p in enumerate(packets):
        b = Gst.Buffer.new_wrapped(p)
        b.pts = i * 1000
        src.emit("push-buffer", b)
    src.emit("end-of-stream")
    out = []
    while True:
        s = sink.emit("try-pull-sample", 5 * Gst.SECOND)
        if s is None:
            break
        buf = s.get_buffer()
        ok, m = buf.map(Gst.MapFlags.READ)
        out.append(bytes(m.data))
        buf.unmap(m)
    pipe.set_state(Gst.State.NULL)
    return out


def check_rtp(recs, src, passes, audio):
    """src: the video reference; for audio, the file named by $REMUX_AUDIO_REF or src."""
    check_order(recs)
    if len(recs) < 2 or recs[1][0] != 5:
        fail("the second record is not the codec information")
        return
    info = recs[1][3]
    vpt, apt, n = struct.unpack_from("<III", info, 0)
    sps = info[12:12 + n]
    (m,) = struct.unpack_from("<I", info, 12 + n)
    pps = info[16 + n:16 + n + m]
    if vpt != 96:
        fail("video payload type %d" % vpt)
    want_apt = {"none": 0xFFFFFFFF, "pcmu": 0, "pcma": 8, "other": 0xFFFFFFFF}[audio]
    if apt != want_apt:
        fail("audio payload type %d" % apt)
    exp = expected_aus(src)
    if VIDEO == "mp4v" and (n or m):
        fail("parameter sets in the codec information of MPEG-4 video")
    if VIDEO == "h264" and exp and (len(sps) < 5 or sps[:4] != b"\x00\x00\x00\x01" or sps[4] & 0x1F != 7):
        fail("the SPS is not behind a start code")
    if VIDEO == "h264" and exp and (not pps or pps[:4] != b"\x00\x00\x00\x01" or pps[4] & 0x1F != 8):
        fail("the PPS is not behind a start code")
    pk = recs[2:]
    if any(r[0] not in (2, 3) for r in pk):
        fail("records other than packets after the codec information")
    video = [r for r in pk if r[0] == 2]
    aud = [r for r in pk if r[0] == 3]
    # RTP headers.
    seqs = {}
    for t, k, ts, p in pk:
        if len(p) > 1412:
            fail("packet of %d bytes" % len(p))
        if len(p) < 12 or p[0] >> 6 != 2:
            fail("not an RTP version 2 packet")
            return
        pt = p[1] & 0x7F
        if t == 2 and pt != 96 or t == 3 and pt != want_apt:
            fail("payload type %d in a record of type %d" % (pt, t))
        seq = struct.unpack_from(">H", p, 2)[0]
        ssrc = struct.unpack_from(">I", p, 8)[0]
        key = (pt, ssrc)
        if key in seqs and (seqs[key] + 1) & 0xFFFF != seq:
            fail("sequence gap %d -> %d (payload type %d)" % (seqs[key], seq, pt))
            break
        seqs[key] = seq
    if len({s for (pt, s) in seqs if pt == 96}) > 1:
        fail("more than one video SSRC")
    if audio in ("none", "other") and aud:
        fail("audio packets from a source whose audio has no RTP form here")
    # Access units by time stamp; the marker on the last packet of each.
    aus = []
    for t, k, ts, p in video:
        rts = struct.unpack_from(">I", p, 4)[0]
        if not aus or aus[-1][0] != rts or aus[-1][3]:
            aus.append([rts, [], k, False, ts])
        aus[-1][1].append(p)
        aus[-1][3] = bool(p[1] & 0x80)
    for i, a in enumerate(aus):
        if not a[3]:
            fail("access unit %d has no marker at its end" % i)
            break
        if any(q[1] & 0x80 for q in a[1][:-1]):
            fail("marker inside access unit %d" % i)
            break
    want = [e for _ in range(passes) for e in exp]
    # Frame kind 3: on the SPS packet of every key frame, nowhere else.
    for i, a in enumerate(aus):
        first = a[1][0]
        iskey = i < len(want) and want[i][1]
        if iskey and (a[2] != 3 or (VIDEO == "h264" and first[12] & 0x1F != 7)):
            fail("key frame %d does not begin with its SPS packet marked 3" % i)
            break
    if sum(1 for r in video if r[1] == 3) != sum(1 for e in want if e[1]):
        fail("%d packets of kind 3 for %d key frames" % (sum(1 for r in video if r[1] == 3),
                                                          sum(1 for e in want if e[1])))
    # Clock: 90 kHz, the source's presentation times, continued across rewinds.
    if exp and len(aus) == len(want) and all(e[0] is not None for e in exp):
        span = (exp[-1][0] - exp[0][0]) + (exp[1][0] - exp[0][0] if len(exp) > 1 else 3600)
        dts_step = sorted(e[0] for e in exp)
        step = dts_step[1] - dts_step[0]
        span = sorted(e[0] for e in exp)[-1] - dts_step[0] + step
        for i, a in enumerate(aus):
            p, j = divmod(i, len(exp))
            w = (aus[0][0] + p * span + exp[j][0] - exp[0][0]) & 0xFFFFFFFF
            if a[0] != w:
                fail("access unit %d has RTP time %d, not %d" % (i, a[0], w))
                break
    # GStreamer's depayloader gives the source's access units.
    if VIDEO == "mp4v":
        got = gst_depay([q for a in aus for q in a[1]],
                        "application/x-rtp,media=video,clock-rate=90000,encoding-name=MP4V-ES,payload=96",
                        "rtpmp4vdepay", "")
        got_n = [[g] for g in got]
    else:
        got = gst_depay([q for a in aus for q in a[1]],
                        "application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96",
                        "rtph264depay", "video/x-h264,stream-format=byte-stream,alignment=au")
        got_n = [[x for x in nals(g) if x[0] & 0x1F != 9] for g in got]
    want_n = [e[2] for e in want]
    if got_n != want_n:
        firstdiff = next((i for i, (a, b) in enumerate(zip(got_n, want_n)) if a != b), min(len(got_n), len(want_n)))
        fail("depayloaded %d access units, %d expected; first difference at %d" % (len(got_n), len(want_n), firstdiff))
    # Pacing by the type 2 time stamps, as the publisher sleeps.
    ref, waits = 0, []
    for t, k, ts, p in video:
        d = (ts - ref) & 0xFFFFFFFF
        waits.append(d if 0 < d < 1000 else 0)
        ref = ts
    per = len(exp)
    npk = [len(a[1]) for a in aus]
    if len(aus) > per:
        # From the first packet to the first of the next pass: one pass.
        n1 = sum(npk[:per])
        total = sum(waits[1:n1 + 1])
        dur = 40 * per
        if abs(total - dur) > 40:
            fail("the pacing waits of one pass add up to %d ms, the source lasts %d ms" % (total, dur))
    # Audio.
    if audio in ("pcmu", "pcma"):
        # 8 kHz: each packet's time stamp is the one before plus its samples;
        # at a rewind the line may move on, never back.
        prev, moved = None, 0
        for t, k, ts, p in aud:
            rts = struct.unpack_from(">I", p, 4)[0]
            if prev:
                d = (rts - prev[0]) & 0xFFFFFFFF
                if d & 0x80000000:
                    fail("audio time stamps step back")
                    break
                if d != prev[1]:
                    moved += 1
            prev = (rts, len(p) - 12)
        if moved > passes - 1:
            fail("audio time stamps leave the 8 kHz sample count %d times" % moved)
        name = audio.upper()
        got = b"".join(gst_depay([r[3] for r in aud],
                                 "application/x-rtp,media=audio,clock-rate=8000,encoding-name=%s,payload=%d" %
                                 (name, want_apt), "rtp%sdepay" % audio, ""))
        ref_audio = b"".join(d for _, d in ffprobe_packets(os.environ.get("REMUX_AUDIO_REF", src), "a:0"))
        full = ref_audio * passes
        k = len(full) - len(got)
        if k < 0 or k > 8000 or full[k:] != got:
            fail("depayloaded audio (%d bytes) is not the source's (%d bytes) from its first second" %
                 (len(got), len(full)))


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def framemd5(path):
    r = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"])
    md5 = [l.split(",")[-1].strip() for l in r.stdout.decode().splitlines() if l and not l.startswith("#")]
    return md5, r.stderr.decode().strip()


def check_ts(recs, src, passes, audio):
    if any(r[0] == 1 for r in recs):
        fail("a header record in transport-stream output")
    data = [r for r in recs if r[0] != 1]
    if any(r[0] != 2 for r in data):
        fail("records of another type than 2")
    if not data or data[0][1] != 3:
        fail("the first record is not a key frame")
    for t, k, ts, d in data:
        if len(d) % 188 or any(d[i] != 0x47 for i in range(0, len(d), 188)):
            fail("a record is not whole 188-byte packets")
            return
        if k == 3:
            pid0 = ((d[1] & 0x1F) << 8) | d[2]
            pid1 = ((d[189] & 0x1F) << 8) | d[190] if len(d) > 376 else -1
            if pid0 != 0 or pid1 != 0x1000:
                fail("a key-frame record does not begin with PAT then PMT")
                break
    tmp = tempfile.mkdtemp()
    out = os.path.join(tmp, "out.ts")
    with open(out, "wb") as f:
        for r in data:
            f.write(r[3])
    # Continuity counters, read here as well: one more per PID per packet
    # with payload, across every record.
    cc = {}
    whole = b"".join(r[3] for r in data)
    for i in range(0, len(whole) - 187, 188):
        pid = ((whole[i + 1] & 0x1F) << 8) | whole[i + 2]
        if whole[i + 3] & 0x10:
            c = whole[i + 3] & 0x0F
            if pid in cc and c != (cc[pid] + 1) & 0x0F:
                fail("continuity counter of PID 0x%x goes %d -> %d" % (pid, cc[pid], c))
                break
            cc[pid] = c
    probe = json.loads(subprocess.check_output(
        ["ffprobe", "-v", "error", "-show_streams", "-show_packets", "-of", "json", out]))
    names = sorted(s["codec_name"] for s in probe["streams"])
    want = sorted([{"h264": "h264", "mp4v": "mpeg4"}[VIDEO]] + ([audio] if audio in ("aac", "mp2") else []))
    if names != want:
        fail("streams %s, expected %s" % (names, want))
    vindex = next((st["index"] for st in probe["streams"] if st["codec_type"] == "video"), 0)
    last = {}
    for p in probe["packets"]:
        s = p["stream_index"]
        t = int(p.get("dts", p.get("pts")))
        if s in last and t <= last[s]:
            fail("times of stream %d do not rise (%d after %d)" % (s, t, last[s]))
            break
        last[s] = t
    # Presentation times: a picture the source stamps is shown at the same
    # distance from the pass's first as in the source, and each pass shows
    # its pictures once each, evenly spaced.
    src_pts = [p.get("pts") for p in json.loads(subprocess.check_output(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "json", src]))["packets"]]
    out_pts = [int(p["pts"]) for p in probe["packets"] if p["stream_index"] == vindex and "pts" in p]
    n = len(src_pts)
    if n and src_pts[0] is not None and len(out_pts) == n * passes:
        for k in range(passes):
            part = out_pts[k * n:(k + 1) * n]
            bad = next((i for i in range(n) if src_pts[i] is not None
                        and part[i] - part[0] != int(src_pts[i]) - int(src_pts[0])), None)
            if bad is not None:
                fail("pass %d: picture %d shown at %d, the source at %d" % (
                    k, bad, part[bad] - part[0], int(src_pts[bad]) - int(src_pts[0])))
                break
            steps = set(b - a for a, b in zip(sorted(part), sorted(part)[1:]))
            if len(steps) > 1:
                fail("pass %d: presentation times not evenly spaced (steps %s)" % (k, sorted(steps)))
                break
    elif len(out_pts) != n * passes:
        fail("%d video packets, expected %d" % (len(out_pts), n * passes))
    # One decode of everything: FFmpeg's warnings name continuity errors,
    # its errors anything broken; the frames against the source's.
    r = run(["ffmpeg", "-nostdin", "-v", "warning", "-i", out, "-fps_mode", "passthrough", "-f", "framemd5", "-"])
    err = r.stderr.decode()
    if "ontinuity" in err or "corrupt" in err.lower() or "rror" in err:
        fail("FFmpeg reports: " + err[:300])
    got = [l.split(",")[-1].strip() for l in r.stdout.decode().splitlines() if l and not l.startswith("#")
           and l.split(",")[0].strip() == str(vindex)]
    ref, _ = framemd5(src)
    if got != ref * passes:
        fail("%d frames decoded, %d expected; first difference at %s" % (
            len(got), len(ref) * passes,
            next((i for i, (a, b) in enumerate(zip(got, ref * passes)) if a != b), "the end")))
    # Each piece cut at frame kind 3 decodes on its own.
    pieces, cur = [], None
    for t, k, ts, d in data:
        if k == 3:
            cur = bytearray()
            pieces.append(cur)
        if cur is not None:
            cur += d
    # Where each piece starts among the frames: the video PES before it.
    allref = ref * passes
    vid_per_piece = []
    cur = None
    for t, k, ts, d in data:
        if k == 3:
            vid_per_piece.append(0)
        if vid_per_piece and any(((d[i + 1] & 0x1F) << 8 | d[i + 2]) == 0x100 and d[i + 1] & 0x40
                                 for i in range(0, len(d), 188)):
            vid_per_piece[-1] += 1
    first = [sum(vid_per_piece[:i]) for i in range(len(pieces))]
    # A few pieces, among them the first of the next pass, keep the run short.
    # Every piece of the first pass, and the first of the next one.
    pick = sorted(set(range(len(pieces) // passes)) | ({len(pieces) // passes} & set(range(len(pieces)))))
    for i in pick:
        seg = os.path.join(tmp, "seg%d.ts" % i)
        with open(seg, "wb") as f:
            f.write(pieces[i])
        m, e = framemd5(seg)
        at = first[i]
        if e or not m or allref[at:at + len(m)] != m:
            fail("piece %d does not decode on its own as frames %d.. (%s)" % (i, at, e[:200]))
            break
    times = [r[2] for r in data]
    if any(b < a for a, b in zip(times, times[1:])) and audio == "none":
        fail("record time stamps step back")


def main():
    global VIDEO
    kind, records, src, passes, audio = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    if len(sys.argv) > 6:
        VIDEO = sys.argv[6]
    recs = read_records(records)
    if kind == "rtp":
        check_rtp(recs, src, passes, audio)
    else:
        check_ts(recs, src, passes, audio)
    sys.exit(1 if FAIL else 0)


if __name__ == "__main__":
    main()
