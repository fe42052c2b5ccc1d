#!/usr/bin/env python3
"""Reads the recorders' containers the conversion library writes, apart from
its C++ code, and extracts their elementary streams.

  read_recording.py orv FILE VIDEO_OUT AUDIO_OUT
      The maker's group stream: a 40-byte media header ("ZQWB", system
      format 1), then groups. A group header is twelve little-endian 32-bit
      words: start word 1, 0x1000 + frame number, clock (1/64 s), standard
      (0x1000 video, 0x1001 audio), 0x1000 + block count (at most 16), size
      code, group type, 0x1000 + frame rate (0x1000 or 0 for sound), a time
      word (bit 15 set, milliseconds in bits 5..14, below 1000) and a
      millisecond word, 8 reserved bytes and the packed absolute time. Each
      block has a 20-byte header: block type (0x1001 sound, 0x1003 key, 0x1004
      P, 0x1005 B), then 7, 0, flags, 15, 2, 0 and the data length (below
      1,024,001). Every header is checked; the video and audio blocks are
      written out in file order.
  read_recording.py rtp FILE VIDEO_PT h264|mp4v VIDEO_OUT AUDIO_OUT
      An RTP recording: a 40-byte media header of system format 4, then each
      packet behind its 4-byte little-endian length. Every packet is version
      2 with no padding or extension; per payload type the sequence numbers
      rise by one. The sound's time stamps never fall; a picture's packets
      share a time stamp, which changes only after a packet with the marker
      bit (and so does the last packet), and no two pictures share one (B
      pictures make them fall in decoding order). H.264 (VIDEO_PT) is rebuilt
      by RFC 6184 (single NAL units, STAP-A, FU-A) into an Annex B stream,
      MPEG-4 by joining the payloads; the other payload type's data is the
      audio. Prints the pictures' time span in 90 kHz counts.
  read_recording.py pes FILE AUDIO_OUT
      A program stream (packs from 0x000001BA, behind a media header of
      system format 2) or a transport stream (188-byte packets): the payload
      of the audio PES packets (stream id 0xC0), in order.

Prints "ok" and counts on success; prints "bad: <reason>" and exits with 1
otherwise.
"""
import struct
import sys


class Bad(Exception):
    pass


def check(cond, why):
    if not cond:
        raise Bad(why)


def media_header(data, system):
    check(len(data) >= 40, "no media header")
    check(data[:4] == b"ZQWB", "media header tag")
    (fmt,) = struct.unpack_from("<H", data, 8)
    check(fmt == system, "system format %d" % fmt)


def read_orv(path, video_out, audio_out):
    data = open(path, "rb").read()
    media_header(data, 1)
    at, groups, pictures, sounds = 40, 0, 0, 0
    video, audio = bytearray(), bytearray()
    while at < len(data):
        check(at + 48 <= len(data), "group header cut at %d" % at)
        w = struct.unpack_from("<8I", data, at)
        time_word, ms_word = struct.unpack_from("<2H", data, at + 32)
        check(w[0] == 1, "start word at %d" % at)
        check(w[1] >= 0x1000, "frame number word at %d" % at)
        check(w[3] in (0x1000, 0x1001), "standard word at %d" % at)
        blocks = w[4] - 0x1000
        check(1 <= blocks <= 16, "block count at %d" % at)
        is_video = w[3] == 0x1000
        if is_video:
            check(w[7] > 0x1000, "frame rate word at %d" % at)
        check(time_word & 0x8000, "time word at %d" % at)
        ms = (time_word >> 5) & 0x3FF
        check(ms < 1000 and ms == ms_word, "milliseconds at %d" % at)
        at += 48
        for _ in range(blocks):
            check(at + 20 <= len(data), "block header cut at %d" % at)
            btype, w2, w4, flags, b12, b13, w14, length = struct.unpack_from("<HHIIBBHI", data, at)
            check(w2 == 7 and w4 == 0 and b12 == 15 and b13 == 2 and w14 == 0, "block header words at %d" % at)
            check(length < 1024001, "block length at %d" % at)
            if is_video:
                check(btype in (0x1003, 0x1004, 0x1005), "video block type 0x%x at %d" % (btype, at))
            else:
                check(btype == 0x1001, "sound block type 0x%x at %d" % (btype, at))
            at += 20
            check(at + length <= len(data), "block data cut at %d" % at)
            (video if is_video else audio).extend(data[at:at + length])
            if is_video:
                pictures += 1
            else:
                sounds += 1
            at += length
        groups += 1
    open(video_out, "wb").write(video)
    open(audio_out, "wb").write(audio)
    print("ok groups %d pictures %d sound %d" % (groups, pictures, sounds))


def read_rtp(path, video_pt, codec, video_out, audio_out):
    data = open(path, "rb").read()
    media_header(data, 4)
    at, last_seq, last_ts, marked = 40, {}, {}, {}
    video, audio = bytearray(), bytearray()
    frames, packets, shown = 0, 0, set()
    fu = None
    start = b"\x00\x00\x00\x01"
    while at < len(data):
        check(at + 4 <= len(data), "length cut at %d" % at)
        (n,) = struct.unpack_from("<I", data, at)
        at += 4
        check(12 <= n and at + n <= len(data), "packet length at %d" % at)
        p = data[at:at + n]
        at += n
        packets += 1
        check(p[0] >> 6 == 2, "version at %d" % at)
        check(p[0] & 0x3F == 0, "padding, extension or sources at %d" % at)
        pt, marker = p[1] & 0x7F, p[1] >> 7
        seq, ts = struct.unpack_from(">HI", p, 2)
        if pt in last_seq:
            check(seq == (last_seq[pt] + 1) & 0xFFFF, "sequence of type %d at %d" % (pt, at))
            if pt != video_pt:
                check(ts >= last_ts[pt], "time stamp of type %d falls at %d" % (pt, at))
            elif ts != last_ts[pt]:
                check(marked[pt], "picture ends without a marker at %d" % at)
            else:
                check(not marked[pt], "a picture after a marker keeps its time at %d" % at)
        if pt == video_pt and (pt not in last_ts or ts != last_ts[pt]):
            check(ts not in shown, "two pictures at time %d" % ts)
            shown.add(ts)
        last_seq[pt], last_ts[pt], marked[pt] = seq, ts, marker
        payload = p[12:]
        if pt != video_pt:
            audio.extend(payload)
            continue
        if marker:
            frames += 1
        if codec == "mp4v":
            video.extend(payload)
            continue
        kind = payload[0] & 0x1F
        if 1 <= kind <= 23:
            video.extend(start + payload)
        elif kind == 24:
            i = 1
            while i + 2 <= len(payload):
                (size,) = struct.unpack_from(">H", payload, i)
                i += 2
                check(size and i + size <= len(payload), "STAP-A unit at %d" % at)
                video.extend(start + payload[i:i + size])
                i += size
        elif kind == 28:
            check(len(payload) >= 2, "FU-A at %d" % at)
            s, e = payload[1] & 0x80, payload[1] & 0x40
            if s:
                fu = bytearray([(payload[0] & 0xE0) | (payload[1] & 0x1F)])
            check(fu is not None, "FU-A without its start at %d" % at)
            fu.extend(payload[2:])
            if e:
                video.extend(start + fu)
                fu = None
        else:
            raise Bad("NAL unit type %d at %d" % (kind, at))
    check(video_pt in marked and marked[video_pt], "the last picture has no marker")
    open(video_out, "wb").write(video)
    open(audio_out, "wb").write(audio)
    print("ok packets %d pictures %d span %d" % (packets, frames, max(shown) - min(shown)))


def pes_payloads(chunks):
    """Audio PES payloads from the PES packets of stream id 0xC0."""
    out = bytearray()
    for pes in chunks:
        if len(pes) >= 9 and pes[:3] == b"\x00\x00\x01" and pes[3] == 0xC0:
            out.extend(pes[9 + pes[8]:])
    return out


def read_pes(path, audio_out):
    data = open(path, "rb").read()
    if data[:4] == b"ZQWB":
        media_header(data, 2)
        data = data[40:]
    chunks = []
    if data[:1] == b"\x47":
        check(len(data) % 188 == 0, "transport stream length")
        pmt, audio_pid, pes = None, None, None
        for at in range(0, len(data), 188):
            p = data[at:at + 188]
            check(p[0] == 0x47, "sync byte at %d" % at)
            pid = (p[1] & 0x1F) << 8 | p[2]
            unit_start = p[1] & 0x40
            off = 4 + (1 + p[4] if p[3] & 0x20 else 0)
            if not p[3] & 0x10 or off >= 188:
                continue
            body = p[off:]
            if pid == 0 and unit_start:
                sec = body[1 + body[0]:]
                pmt = (sec[10] & 0x1F) << 8 | sec[11]
            elif pid == pmt and unit_start and audio_pid is None:
                sec = body[1 + body[0]:]
                end = 3 + ((sec[1] & 0x0F) << 8 | sec[2]) - 4
                i = 12 + ((sec[10] & 0x0F) << 8 | sec[11])
                while i + 5 <= end:
                    st, epid = sec[i], (sec[i + 1] & 0x1F) << 8 | sec[i + 2]
                    if st not in (0x01, 0x02, 0x10, 0x1B, 0xB1):
                        audio_pid = epid
                    i += 5 + ((sec[i + 3] & 0x0F) << 8 | sec[i + 4])
            elif pid == audio_pid:
                if unit_start:
                    if pes:
                        chunks.append(bytes(pes))
                    pes = bytearray(body)
                elif pes is not None:
                    pes.extend(body)
        if pes:
            chunks.append(bytes(pes))
    else:
        check(data[:4] == b"\x00\x00\x01\xba", "pack header")
        at = 0
        while at + 6 <= len(data):
            check(data[at:at + 3] == b"\x00\x00\x01", "start code at %d" % at)
            sid = data[at + 3]
            if sid == 0xBA:
                check(at + 14 <= len(data), "pack header cut at %d" % at)
                at += 14 + (data[at + 13] & 7)
                continue
            if sid == 0xB9:
                break
            (length,) = struct.unpack_from(">H", data, at + 4)
            check(at + 6 + length <= len(data), "PES cut at %d" % at)
            chunks.append(data[at:at + 6 + length])
            at += 6 + length
    audio = pes_payloads(chunks)
    check(audio, "no audio PES")
    open(audio_out, "wb").write(audio)
    print("ok pes %d bytes %d" % (len(chunks), len(audio)))


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "orv":
            read_orv(argv[2], argv[3], argv[4])
        elif len(argv) == 7 and argv[1] == "rtp" and argv[4] in ("h264", "mp4v"):
            read_rtp(argv[2], int(argv[3]), argv[4], argv[5], argv[6])
        elif len(argv) == 4 and argv[1] == "pes":
            read_pes(argv[2], argv[3])
        else:
            print("bad: usage")
            return 2
    except (Bad, IndexError, ValueError, struct.error) as e:
        print("bad: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
