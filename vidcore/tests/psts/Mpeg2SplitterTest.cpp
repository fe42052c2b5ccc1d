// The PS/TS splitter on FFmpeg's transport streams pushed through the stream
// source, and on program streams of the test writer with the maker's
// descriptors: frames, time stamps, B folding, decryption, private data.
#include <gtest/gtest.h>

#include <cstring>

#include "AesEncrypt.h"
#include "GroupStreamWriter.h"
#include "PstsSupport.h"
#include "graph/ErrorCodes.h"
#include "graph/Source.h"
#include "splitter/BlockHeader.h"
#include "splitter/StreamKeys.h"
#include "splitter/TsFrameGather.h"
#include "splitter/WatermarkDecrypt.h"

namespace {
using pst::Bytes;
using pst::Packet;

// Source, splitter and collector modules as a pushed stream runs them.
struct Chain {
    // The chain is built without ports of its own. Source, splitter and collector are members of
    // one object, so the module pointers set in the constructor stay valid as long as the Chain
    // lives.
    CSource src{nullptr, 0};
    CSplitter spl{nullptr, 0};
    gs::CFrameCollector sink;
    Chain()
    {
        src.SetNextModule(&spl);
        spl.SetNextModule(&sink);
    }
    // Pushes the header, then the stream in pieces of at most chunk bytes, and drains the source
    // after each piece. The gtest ASSERT macros return from the function they stand in, so a
    // failure here ends Run but not the test that called it. The caller's own checks on the
    // collected frames still run after it.
    void Run(const Bytes& header, const Bytes& stream, size_t chunk, bool queued)
    {
        // The first field tells the source what is pushed: 0 goes with the media header, 1 with
        // stream bytes. The structure takes a pointer to non-const bytes, hence the casts.
        QD_STREAM_DATA h{0, 40, const_cast<uint8_t*>(header.data())};
        uint32_t n = 0;
        ASSERT_EQ(src.OpenStream(&h, &n), QD_OK);
        for (size_t off = 0; off <= stream.size(); off += chunk) {
            if (off < stream.size()) {
                size_t len = std::min(chunk, stream.size() - off);
                QD_STREAM_DATA d{1, (int32_t)len, const_cast<uint8_t*>(stream.data() + off)};
                ASSERT_EQ(src.InputData(&d, 0), QD_OK);
            } else {
                // Length -1 with a null pointer stands for the end of the stream. It is sent when
                // off lands exactly on the stream's size, which is why the loop condition admits
                // equality.
                QD_STREAM_DATA end{1, -1, nullptr};
                src.InputData(&end, 0);
            }
            // The bound turns a source or splitter that makes no progress into failing checks
            // instead of a hanging test.
            for (int guard = 0; guard < 10000; ++guard) {
                // The result of the read is looked at only after the splitter has run. What the
                // last read before "need data" passed on is therefore still split before the next
                // piece is pushed.
                uint32_t r = src.ReadData(0);
                if (queued) {
                    // Two steps when queued: Split gathers frames, and OutputFrame is called until
                    // it has no more to give. ProcessStream in the other branch does the work in
                    // one call, and the tests expect the same frames from both ways.
                    spl.Split();
                    while (spl.OutputFrame() == QD_OK) {
                    }
                } else {
                    spl.ProcessStream();
                }
                if (r == QD_ERR_NEED_DATA || r == QD_ERR_STREAM_END)
                    break;
            }
        }
        // The last frame may wait for data that would show its end, and nothing follows it here.
        // Without the flush the collector would come out short by that frame.
        spl.FlushFrame();
    }
};

// One key serves both sides: the tests encrypt with it and hand it to SetDecryptKey. Its 16 bytes
// are the 128 bits named in that call.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// Turns 90 kHz ticks into whole milliseconds, rounding down. Expected stamps are written as Ms(a)
// - Ms(b) and not as Ms(a - b), because the two can differ by one: for 180 and 89 ticks the first
// gives 2 - 0 = 2, the second 91 / 90 = 1.
uint32_t Ms(int64_t pts) { return (uint32_t)(pts / 90); }

std::vector<Packet> Of(const std::vector<Packet>& v, int stream)
{
    std::vector<Packet> r;
    for (const Packet& p : v)
        if (p.stream == stream)
            r.push_back(p);
    return r;
}

// Audio frames are kept from the first video frame on: those whose PES
// starts behind the first video PES.
std::vector<Packet> AudioAfterFirstVideo(const std::vector<Packet>& v)
{
    // The least position among the video packets is searched, not the first one in the list, so
    // the result does not depend on the order of the packets. A position of -1, which marks a
    // packet that does not start a PES, fails the test against it below.
    int64_t first = -1;
    for (const Packet& p : v)
        if (p.stream == 0 && (first < 0 || p.pos < first))
            first = p.pos;
    std::vector<Packet> r;
    for (const Packet& p : v)
        if (p.stream == 1 && p.pos > first)
            r.push_back(p);
    return r;
}

// Compares the collected video with the packets in order. It expects the values of the 96 by 64
// fixtures at 40 ms a frame and knows just key and P pictures, so streams with B pictures or other
// descriptors need their own checks.
void ExpectVideo(const gs::CFrameCollector& sink, const std::vector<Packet>& want, uint32_t codec)
{
    auto got = sink.Of(0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("video frame " + std::to_string(i));
        const VIDEO_PARA& vp = got[i]->video.stVideoPara;
        EXPECT_EQ(got[i]->mediaType, codec);
        // A picture leaves with a 20-byte block header in front, so its size is the packet's plus
        // 20. This check must stop the function on failure, as the comparison below takes its
        // length from the packet and would otherwise read past a shorter frame.
        ASSERT_EQ(got[i]->data.size(), want[i].size + 20);
        EXPECT_TRUE(std::equal(want[i].data.begin(), want[i].data.end(), got[i]->data.begin() + 20));
        BLOCK_HEADER h;
        ReadBlockHeader(got[i]->data.data(), &h);
        EXPECT_EQ(h.dwLength, want[i].size);
        // The block type in the header and nFrameType say the same thing in two places. Both are
        // checked, so they cannot drift apart unnoticed.
        EXPECT_EQ(h.wBlockType, want[i].key ? 0x1003 : 0x1004);
        EXPECT_EQ(vp.nFrameType, want[i].key ? FRAME_TYPE_KEY : FRAME_TYPE_P);
        // Stamps count from the stream's first picture, which therefore has 0. With pictures 3600
        // ticks apart the second one has 40.
        EXPECT_EQ(vp.nTimeStamp, Ms(want[i].pts) - Ms(want[0].pts));
        EXPECT_EQ(vp.nWidth, 96);
        EXPECT_EQ(vp.nHeight, 64);
        EXPECT_EQ(got[i]->video.nFramePeriod, 40);
    }
}

// Audio leaves without a block header, so its bytes are compared as a whole. Its stamps count from
// the first audio frame handed out and not from the first picture.
void ExpectAudio(const gs::CFrameCollector& sink, const std::vector<Packet>& want, uint32_t codec)
{
    auto got = sink.Of(1);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("audio frame " + std::to_string(i));
        EXPECT_EQ(got[i]->mediaType, codec);
        EXPECT_EQ(got[i]->data, want[i].data);
        EXPECT_EQ(got[i]->audio.nTimeStamp, Ms(want[i].pts) - Ms(want[0].pts));
        EXPECT_EQ(got[i]->audio.nDuration, 40);
    }
}

TEST(Mpeg2Splitter, TransportStreamOfFfmpegSplitsAsFfprobeSees)
{
    Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    std::vector<Packet> pk = pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", "h264_ts_audio.es");
    ASSERT_FALSE(pk.empty());
    // Checks the fixtures against each other before the splitter is judged by them: the key flag
    // in the packet list must agree with the picture type listed under the same time stamp.
    for (const Packet& p : Of(pk, 0))
        ASSERT_EQ(p.key, pst::PictureType("h264_ts_types.csv", p.pts) == 'I');
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "direct");
        Chain c;
        // Neither piece size is a multiple of the 188-byte transport packet: 1000 is five packets
        // and 60 bytes, 4096 is 21 packets and 148 bytes. Packets are thus cut at changing places
        // and have to be joined again across pushes.
        c.Run(gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 32000, 64000), ts, queued ? 1000 : 4096, queued);
        ExpectVideo(c.sink, Of(pk, 0), 0x100);
        ExpectAudio(c.sink, AudioAfterFirstVideo(pk), 0x2000);
        // No descriptors in FFmpeg's stream: no absolute times, and the
        // frames are counted from the first key frame.
        uint32_t n = 0;
        for (const auto* f : c.sink.Of(0)) {
            EXPECT_EQ(f->video.stVideoPara.nFrameNum, n++);
            EXPECT_EQ(f->video.stVideoPara.stAbsTime.wYear, 0);
        }
    }
}

// With the muxer's default PES size an audio PES holds several MPEG audio
// frames (288 bytes, 36 ms each here): each leaves on its own, stamped with
// its PES's time and the duration of the frames before it, directly, queued,
// and when the next module answers "full" in the middle of a PES.
TEST(Mpeg2Splitter, AudioPesOfSeveralFramesLeavesFrameByFrame)
{
    // The expected frames are built from the packet list in two steps: packets are first joined to
    // the PES they came in, then each PES is cut into its 288-byte frames with a time for each.
    Bytes ts = pst::ReadFile(pst::Fixture("h264_default.ts"));
    std::vector<Packet> pk = pst::ReadPackets("h264_default_packets.csv", "h264_default_video.es",
                                              "h264_default_audio.es");
    int64_t firstVideo = -1;
    for (const Packet& p : pk)
        if (p.stream == 0 && (firstVideo < 0 || p.pos < firstVideo))
            firstVideo = p.pos;
    std::vector<Packet> pes; // the packets of each kept PES joined
    bool keep = false;
    for (const Packet& p : pk) {
        if (p.stream != 1)
            continue;
        // A packet with a position starts a PES, and one with a negative position continues the
        // PES before it. The keep flag has to outlive the loop pass, since a continuation must
        // share the fate of its PES: if that lies before the first picture, both are left out.
        if (p.pos >= 0) {
            keep = p.pos > firstVideo;
            if (keep)
                pes.push_back(p);
        } else if (keep) {
            pst::Append(pes.back().data, p.data);
        }
    }
    ASSERT_GT(pes.size(), 2u);
    struct Want {
        Bytes data;
        uint32_t time;
    };
    std::vector<Want> want;
    size_t several = 0;
    for (const Packet& p : pes) {
        // Cutting at fixed steps is right only if each PES holds whole frames, so a PES with a
        // remainder ends the test before the loop below could run past its data.
        ASSERT_EQ(p.data.size() % 288, 0u);
        several += p.data.size() > 288;
        // Only the PES has a time stamp, so frame k gets the PES's time plus 36 ms for each frame
        // before it. The third frame of a PES at 500 ms is expected at 500 + 2 * 36 = 572.
        for (size_t at = 0, k = 0; at < p.data.size(); at += 288, ++k)
            want.push_back({Bytes(p.data.begin() + long(at), p.data.begin() + long(at + 288)),
                            Ms(p.pts) - Ms(pes[0].pts) + uint32_t(36 * k)});
    }
    // Guards the fixture: if its PES held one frame each, the rest of the test would pass without
    // trying what it is meant to try.
    ASSERT_GT(several, 2u);
    // A fullEvery of 0 lets the collector take everything, while 2 and 3 make it refuse at that
    // interval. Refusals then fall inside a PES, where a frame must be neither lost nor delivered
    // twice.
    struct Mode {
        const char* name;
        bool queued;
        uint32_t fullEvery;
    } modes[] = {{"direct", false, 0}, {"queued", true, 0}, {"direct, every third answer full", false, 3},
                 {"direct, every second answer full", false, 2}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        Chain c;
        c.sink.fullEvery = m.fullEvery;
        c.Run(gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 32000, 64000), ts, 4096, m.queued);
        // Run has flushed once already. The flush is repeated as long as it returns this code, at
        // most 100 times, so that frames still held back reach the collector before the counts are
        // compared.
        for (int guard = 0; guard < 100 && c.spl.FlushFrame() == 0x8000000f; ++guard) {
        }
        ExpectVideo(c.sink, Of(pk, 0), 0x100);
        auto got = c.sink.Of(1);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("audio frame " + std::to_string(i));
            EXPECT_EQ(got[i]->mediaType, 0x2000u);
            EXPECT_EQ(got[i]->data, want[i].data);
            EXPECT_EQ(got[i]->audio.nTimeStamp, want[i].time);
            EXPECT_EQ(got[i]->audio.nSampleRate, 32000);
        }
    }
}

// Frame by frame out of the caller's bytes, as the player's locate path
// asks: the same pictures, audio not handed out.
TEST(Mpeg2Splitter, SplitFrameHandsOutPicturesOneByOne)
{
    Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    // The third argument is the stream format, 3 for a transport stream and 2 for a program
    // stream, as in the rigs of the other tests. No source or next module is involved, since
    // SplitFrame works on the caller's buffer.
    CMPEG2Splitter sp(nullptr, 0, 3, 0);
    std::vector<Bytes> frames;
    std::vector<uint32_t> stamps;
    size_t off = 0;
    for (int guard = 0; guard < 10000 && off < ts.size(); ++guard) {
        // The splitter reports through used how many bytes it is done with, and the caller moves
        // on by just that much. Bytes not counted are offered again with the next call.
        uint32_t used = 0;
        SPLIT_INPUT in{ts.data() + off, (uint32_t)(ts.size() - off), &used};
        SPLIT_OUTPUT out{};
        uint32_t r = sp.SplitFrame(&in, &out);
        // A call may consume bytes without completing a picture, and pData then stays null. The
        // picture is copied out at once because the pointer leads to memory the test does not own.
        if (out.pData) {
            EXPECT_EQ(out.pPara, &sp.GetVideoInfo());
            frames.emplace_back(out.pData, out.pData + out.nLength);
            stamps.push_back(static_cast<VIDEO_FRAME_INFO*>(out.pPara)->stVideoPara.nTimeStamp);
        }
        // Needing data is the end only when nothing was consumed either. A call that asks for more
        // after consuming some bytes has made progress, and the next one may go on with the rest
        // of the buffer.
        if (r == QD_ERR_NEED_DATA && used == 0)
            break;
        off += used;
    }
    // The last picture waits for a unit behind it.
    ASSERT_EQ(frames.size(), video.size() - 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].size(), video[i].size + 20) << i;
        EXPECT_TRUE(std::equal(video[i].data.begin(), video[i].data.end(), frames[i].begin() + 20)) << i;
        EXPECT_EQ(stamps[i], Ms(video[i].pts) - Ms(video[0].pts)) << i;
    }
}

TEST(Mpeg2Splitter, Mpeg2TransportStreamKeepsItsPictureTypes)
{
    Bytes ts = pst::ReadFile(pst::Fixture("mpeg2.ts"));
    std::vector<Packet> pk = pst::ReadPackets("mpeg2_ts_packets.csv", "mpeg2_ts_video.es", nullptr);
    pst::Rig rig(3);
    rig.Feed(ts);
    // As many frames as packets are expected, so each picture leaves by itself.
    auto got = rig.sink.Of(0);
    ASSERT_EQ(got.size(), pk.size());
    for (size_t i = 0; i < got.size(); ++i) {
        char t = pst::PictureType("mpeg2_ts_types.csv", pk[i].pts);
        // MPEG-2 B pictures keep their own type and, by the check of nBCount below, are not folded
        // into the picture before them. The H.264 program stream with a B count in its descriptor
        // behaves differently, see BPicturesFoldIntoTheFrameBeforeThem.
        int32_t want = t == 'I' ? FRAME_TYPE_KEY : t == 'P' ? FRAME_TYPE_P : FRAME_TYPE_B;
        EXPECT_EQ(got[i]->video.stVideoPara.nFrameType, want) << i;
        EXPECT_EQ(got[i]->video.nBCount, 0);
        EXPECT_EQ(got[i]->mediaType, 2);
        EXPECT_TRUE(std::equal(pk[i].data.begin(), pk[i].data.end(), got[i]->data.begin() + 20)) << i;
        EXPECT_EQ(got[i]->video.stVideoPara.nTimeStamp, Ms(pk[i].pts) - Ms(pk[0].pts)) << i;
        EXPECT_EQ(got[i]->video.stVideoPara.nWidth, 96);
    }
}

TEST(Mpeg2Splitter, KeyPictureWithoutSequenceHeaderKeepsTypeAndSize)
{
    std::vector<Packet> pk = pst::ReadPackets("mpeg2_ts_packets.csv", "mpeg2_ts_video.es", nullptr);
    Bytes ps = pst::PackHeader(0);
    pst::Append(ps, pst::ProgramStreamMap({}, {{0x02, 0xE0, {}}}));
    size_t stripped = 0;
    for (size_t i = 0; i < pk.size(); ++i) {
        Bytes f = pk[i].data;
        // Later I pictures lose their sequence header: only the picture is left.
        if (i > 0 && pst::PictureType("mpeg2_ts_types.csv", pk[i].pts) == 'I') {
            // Looks for the picture start code, 00 00 01 00, and drops what stands before it. The
            // bound at + 4 keeps the four bytes compared inside the frame.
            size_t at = 0;
            while (at + 4 < f.size() && !(f[at] == 0 && f[at + 1] == 0 && f[at + 2] == 1 && f[at + 3] == 0))
                ++at;
            f.erase(f.begin(), f.begin() + at);
            ++stripped;
        }
        pst::AppendFrame(ps, 0xE0, pk[i].pts, f, false);
    }
    ASSERT_GT(stripped, 0u);
    pst::Rig rig(2);
    rig.Feed(ps);
    auto got = rig.sink.Of(0);
    ASSERT_EQ(got.size(), pk.size());
    for (size_t i = 0; i < got.size(); ++i) {
        char t = pst::PictureType("mpeg2_ts_types.csv", pk[i].pts);
        EXPECT_EQ(got[i]->video.stVideoPara.nFrameType == FRAME_TYPE_KEY, t == 'I') << i;
        EXPECT_EQ(got[i]->video.stVideoPara.nWidth, 96) << i;
        EXPECT_EQ(got[i]->video.stVideoPara.nHeight, 64) << i;
    }
}

// Frames with the end-of-frame bit leave at once; H.264 units of one time
// stamp form one frame.
TEST(Mpeg2Splitter, FrameEndsByFlagOrByTimeStamp)
{
    // Cuts two frames out of an MPEG-4 elementary stream at the VOP start code, 00 00 01 B6. The
    // first one reaches from the start of the file to the second VOP and so keeps the headers
    // before the first VOP. Three VOPs are needed because the third marks the end of the second
    // frame.
    Bytes m4v = pst::ReadFile(pst::Fixture("clip.m4v"));
    std::vector<size_t> vops;
    for (size_t i = 0; i + 4 <= m4v.size(); ++i)
        if (m4v[i] == 0 && m4v[i + 1] == 0 && m4v[i + 2] == 1 && m4v[i + 3] == 0xB6)
            vops.push_back(i);
    ASSERT_GE(vops.size(), 3u);
    Bytes f0(m4v.begin(), m4v.begin() + vops[1]), f1(m4v.begin() + vops[1], m4v.begin() + vops[2]);
    Bytes pd = pst::DateDescriptor(pst::Date{});
    Bytes ps = pst::PackHeader(0, 0);
    pst::Append(ps, pst::ProgramStreamMap(pd, {{0x10, 0xE0, pst::VideoDescriptor(96, 64, 0, 0, 3600)}}));
    pst::AppendFrame(ps, 0xE0, 90000, f0, true, 0, 400);
    pst::AppendFrame(ps, 0xE0, 93600, f1, true, 0, 400);
    pst::Rig m(2);
    // Fed without the closing flush. The second frame has nothing behind it, so it can only be in
    // the collector if the flag itself ended it.
    m.Feed(ps, false, false);
    auto got = m.sink.Of(0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->mediaType, 3);
    EXPECT_EQ(got[0]->video.stVideoPara.nFrameType, FRAME_TYPE_KEY);
    EXPECT_EQ(got[1]->video.stVideoPara.nFrameType, FRAME_TYPE_P);
    EXPECT_TRUE(std::equal(f1.begin(), f1.end(), got[1]->data.begin() + 20));

    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    Bytes hs = pst::PackHeader(0, 0);
    pst::Append(hs, pst::ProgramStreamMap(pd, {{0x1B, 0xE0, {}}}));
    // The first two pictures are given the same time stamp on purpose, whatever theirs were. They
    // carry the flag as well, yet for H.264 it is the new stamp 93600 of the third picture that
    // completes the frame of the first two.
    pst::AppendFrame(hs, 0xE0, 90000, video[0].data, true);
    pst::AppendFrame(hs, 0xE0, 90000, video[1].data, true);
    pst::AppendFrame(hs, 0xE0, 93600, video[2].data, true);
    pst::Rig h(2);
    h.Feed(hs, false, false);
    auto one = h.sink.Of(0);
    // The third picture is still held back here, as nothing with another time stamp has followed
    // it. The flush further down brings it out and makes two.
    ASSERT_EQ(one.size(), 1u);
    Bytes both = video[0].data;
    pst::Append(both, video[1].data);
    EXPECT_TRUE(std::equal(both.begin(), both.end(), one[0]->data.begin() + 20));
    // The joined units get one block header together, so 20 bytes are added once and not for each
    // unit.
    EXPECT_EQ(one[0]->data.size(), both.size() + 20);
    h.sp.FlushFrame();
    EXPECT_EQ(h.sink.Of(0).size(), 2u);
}

// The maker's transport stream: descriptors in the PMT, the flag byte and
// scrambling control in each PES; the program number numbers the frames.
TEST(Mpeg2Splitter, TransportStreamWithTheMakersDescriptors)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    Bytes pd = pst::DateDescriptor(pst::Date{});
    pst::TsWriter w;
    // The descriptor says 320 by 240 although the pictures are coded as 96 by 64. The sizes
    // checked below can therefore only come from the descriptor.
    w.Tables(3, pd, {{0x1E0, 0x1B, pst::VideoDescriptor(320, 240, 0, 1, 1800)},
                     {0x1C0, 0x91, pst::AudioDescriptor(2, 16000, 128000)}});
    std::vector<Bytes> audio;
    for (size_t i = 0; i < 8; ++i) {
        Bytes enc = video[i].data;
        // Works on a copy, since the plain packet is still needed for the comparison. The 2 passed
        // to the PES marks the ten-round encryption. The sound is sent in the clear and marked
        // with 0, so one key setting has to serve both kinds of PES.
        pst::EncryptNalUnits(enc, kKey, 10);
        w.Packets(0x1E0, pst::Pes(0xE0, video[i].pts, enc.data(), enc.size(), 0xFE, 2));
        audio.push_back(Bytes(160, (uint8_t)(0x10 + i)));
        w.Packets(0x1C0, pst::Pes(0xC0, video[i].pts, audio.back().data(), 160, 0xFE, 0));
        // Repeats the tables with the same content in mid-stream, as broadcast streams do. The
        // frames behind the repetition are expected to look like those before it.
        if (i == 4)
            w.Tables(3, pd, {{0x1E0, 0x1B, pst::VideoDescriptor(320, 240, 0, 1, 1800)},
                             {0x1C0, 0x91, pst::AudioDescriptor(2, 16000, 128000)}});
    }
    pst::Rig rig(3);
    ASSERT_EQ(rig.sp.SetDecryptKey(1, 128, kKey), QD_OK);
    rig.Feed(w.out);
    auto got = rig.sink.Of(0);
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const VIDEO_FRAME_INFO& f = got[i]->video;
        EXPECT_TRUE(std::equal(video[i].data.begin(), video[i].data.end(), got[i]->data.begin() + 20));
        EXPECT_EQ(f.stVideoPara.nFrameNum, 0u);
        EXPECT_EQ(f.stVideoPara.nFrameCounter, 3u);
        EXPECT_EQ(f.stVideoPara.nWidth, 320);
        EXPECT_EQ(f.stVideoPara.nHeight, 240);
        EXPECT_EQ(f.nInterlace, 1);
        // A frame takes 1800 ticks according to the descriptor: 90000 / 1800 gives 50 frames a
        // second and 1800 / 90 gives 20 ms.
        EXPECT_FLOAT_EQ(f.stVideoPara.fFrameRate, 50.0f);
        EXPECT_EQ(f.nFramePeriod, 20);
        EXPECT_EQ(f.stVideoPara.stAbsTime.wYear, 2014);
    }
    auto a = rig.sink.Of(1);
    ASSERT_EQ(a.size(), 8u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->mediaType, 0x7110);
        EXPECT_EQ(a[i]->data, audio[i]);
        EXPECT_EQ(a[i]->audio.nChannels, 2);
        EXPECT_EQ(a[i]->audio.nSampleRate, 16000);
        EXPECT_EQ(a[i]->audio.nBitRate, 128000);
    }
}

// Recorders interleave the packets of one stream's PES with another
// stream's: every frame is gathered across the other stream's packets,
// whether its PES says its length or not and with the maker's end-of-frame
// bit, and a PES whose first packet was lost is dropped alone.
TEST(Mpeg2Splitter, InterleavedPesPacketsAreGatheredStreamByStream)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    const Bytes es = pst::ReadFile(pst::Fixture("h264_ts_audio.es"));
    const size_t n = 12;
    ASSERT_GE(video.size(), n);
    ASSERT_GE(es.size(), n * 288);
    // Cut to the pictures really sent, because ExpectVideo compares the whole list.
    video.resize(n);
    struct Row {
        const char* name;
        bool videoSized;  // false: PES length 0, as video in a transport stream may have
        bool makers;      // the maker's descriptors and flag byte (end of frame on every PES)
        int lostSound;    // the sound PES whose first packet is missing, or -1
    } rows[] = {
        {"PES lengths said", true, false, -1},
        {"video PES without a length", false, false, -1},
        {"the maker's end-of-frame bit", false, true, -1},
        {"the first packet of a sound PES lost", false, false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pst::TsWriter w;
        w.Tables(1, row.makers ? pst::DateDescriptor(pst::Date{}) : Bytes{},
                 {{0x1E0, 0x1B, row.makers ? pst::VideoDescriptor(96, 64, 0, 0, 3600) : Bytes{}},
                  {0x1C0, 0x03, row.makers ? pst::AudioDescriptor(1, 32000, 64000) : Bytes{}}});
        // Borrows the writer's output as scratch space: the PES is written at its end, copied out
        // in pieces of 188 bytes, and the output is cut back to its old length. The caller gets
        // the packets one by one and can put them in an order the writer itself would not produce.
        auto packetsOf = [&w](uint16_t pid, const Bytes& pes) {
            const size_t at = w.out.size();
            w.Packets(pid, pes);
            std::vector<Bytes> r;
            for (size_t k = at; k < w.out.size(); k += 188)
                r.emplace_back(w.out.begin() + long(k), w.out.begin() + long(k + 188));
            w.out.resize(at);
            return r;
        };
        std::vector<Packet> sound;
        Bytes tail;
        size_t cut = 0;
        for (size_t i = 0; i < n; ++i) {
            Bytes vp = pst::Pes(0xE0, video[i].pts, video[i].data.data(), video[i].data.size(), row.makers ? 0xFE : -1);
            // Bytes 4 and 5 of a PES are its length field. With 0 in it the splitter cannot count
            // its way to the end of the picture.
            if (!row.videoSized)
                vp[4] = vp[5] = 0;
            std::vector<Bytes> v = packetsOf(0x1E0, vp);
            Packet a;
            a.pts = video[i].pts;
            a.data.assign(es.begin() + long(i * 288), es.begin() + long((i + 1) * 288));
            std::vector<Bytes> s = packetsOf(0x1C0, pst::Pes(0xC0, a.pts, a.data.data(), 288, row.makers ? 0xFE : -1));
            // A transport packet has room for at most 184 bytes, so a sound frame of 288 with its
            // PES head takes two. The interleaving below relies on there being a second packet to
            // hold back.
            ASSERT_EQ(s.size(), 2u);
            // The second packet stays in the stream without the start of its PES. Nothing is added
            // to the expected sound for it, and the frames on either side must still arrive whole.
            if (int(i) == row.lostSound)
                s.erase(s.begin());
            else
                sound.push_back(a);
            // The picture's first packet, the rest of the sound before,
            // this sound's first packet, the rest of the picture: each
            // sound PES is cut by the next picture, a picture of several
            // packets by its sound.
            pst::Append(w.out, v[0]);
            pst::Append(w.out, tail);
            tail.clear();
            // The first packet goes out now and the others wait in tail until the next picture's
            // first packet has been written. After a lost first packet the one left over goes out
            // at once and tail stays empty.
            for (size_t k = 0; k < s.size(); ++k)
                pst::Append(k == 0 ? w.out : tail, s[k]);
            for (size_t k = 1; k < v.size(); ++k)
                pst::Append(w.out, v[k]);
            // Counts pictures of more than one packet. If there were none, no picture would be cut
            // by sound and the test would prove nothing for video.
            cut += v.size() > 1;
        }
        pst::Append(w.out, tail);
        ASSERT_GT(cut, 0u);
        for (bool queued : {false, true}) {
            SCOPED_TRACE(queued ? "queued" : "direct");
            pst::Rig rig(3);
            rig.Feed(w.out, queued);
            ExpectVideo(rig.sink, video, 0x100);
            ExpectAudio(rig.sink, sound, 0x2000);
        }
    }
}

// A PES that never ends holds back no more than the gather's bound: its
// frame is taken as complete and the frames behind it leave.
TEST(Mpeg2Splitter, EndlessPesIsBounded)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    const Bytes es = pst::ReadFile(pst::Fixture("h264_ts_audio.es"));
    ASSERT_GE(es.size(), 288u);
    pst::TsWriter w;
    w.Tables(1, {}, {{0x1E0, 0x1B, {}}, {0x1C0, 0x03, {}}});
    Bytes vp = pst::Pes(0xE0, video[0].pts, video[0].data.data(), video[0].data.size());
    // The picture has no length and no further packet follows on its PID, so nothing in the stream
    // ever tells that it is complete.
    vp[4] = vp[5] = 0;
    w.Packets(0x1E0, vp);
    // Taken from the splitter's own bound and not written as a number, so the test still passes
    // the bound when that is changed. The 40 beyond it are frames that must flow again once the
    // picture has been let go.
    const size_t sounds = CTsFrameGather::MAX_FRAMES + 40;
    for (size_t i = 0; i < sounds; ++i)
        w.Packets(0x1C0, pst::Pes(0xC0, video[0].pts + 2592 * int64_t(i), es.data(), 288));
    pst::Rig rig(3);
    // Fed without the closing flush, which would bring the picture out in any case. That it is
    // there afterwards shows that the bound released it.
    rig.Feed(w.out, false, false);
    auto v = rig.sink.Of(0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(std::equal(video[0].data.begin(), video[0].data.end(), v[0]->data.begin() + 20));
    // All but the last sound frame, which waits for what follows it.
    EXPECT_EQ(rig.sink.Of(1).size(), sounds - 1);
    rig.sp.FlushFrame();
    EXPECT_EQ(rig.sink.Of(1).size(), sounds);
}

// Where the sound parameters come from: the maker's audio descriptor first,
// then the media header's sound fields when they name channels, rate and
// bit rate, then the MPEG audio frame's own header (FFmpeg's stream: 32 kHz,
// one channel, 64 kbit/s).
TEST(Mpeg2Splitter, SoundParametersByDescriptorHeaderOrFrame)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    // Its MPEG audio frames are 288 bytes long.
    const Bytes es = pst::ReadFile(pst::Fixture("h264_ts_audio.es"));
    ASSERT_GE(es.size(), 8u * 288);
    std::vector<Bytes> sound;
    for (size_t i = 0; i < 8; ++i)
        sound.emplace_back(es.begin() + long(i * 288), es.begin() + long((i + 1) * 288));
    // The maker's transport stream of the same frames, with or without an
    // audio descriptor behind the program's date descriptor.
    auto makers = [&](bool audioDescriptor) {
        pst::TsWriter w;
        w.Tables(1, pst::DateDescriptor(pst::Date{}),
                 {{0x1E0, 0x1B, pst::VideoDescriptor(96, 64, 0, 0, 3600)},
                  {0x1C0, 0x03, audioDescriptor ? pst::AudioDescriptor(2, 16000, 128000) : Bytes{}}});
        for (size_t i = 0; i < 8; ++i) {
            w.Packets(0x1E0, pst::Pes(0xE0, video[i].pts, video[i].data.data(), video[i].data.size(), 0xFE));
            // Not flagged as the frame's end: a frame of two TS packets stays whole.
            w.Packets(0x1C0, pst::Pes(0xC0, video[i].pts, sound[i].data(), sound[i].size(), 0xFF));
        }
        return w.out;
    };
    const Bytes ffmpeg = pst::ReadFile(pst::Fixture("h264.ts"));
    // Within a row the possible sources name different values, so the result shows which one was
    // used. The header without a bit rate says 2 channels and 48000 Hz, yet 1 and 32000 are
    // expected: an incomplete header is passed over as a whole and not mixed with the frame's
    // values.
    struct Row {
        const char* name;
        Bytes stream;
        Bytes header;  // empty: fed without a header
        int channels, bits, rate, bitRate;
    } rows[] = {
        {"frame header, no media header", ffmpeg, {}, 1, 16, 32000, 64000},
        {"frame header, header without sound fields", ffmpeg, gs::MakeZqwbHeader(3, 0x100, 0x2000), 1, 16, 32000,
         64000},
        {"frame header, header without a bit rate", ffmpeg, gs::MakeZqwbHeader(3, 0x100, 0x2000, 2, 16, 48000, 0), 1,
         16, 32000, 64000},
        {"header's fields", ffmpeg, gs::MakeZqwbHeader(3, 0x100, 0x2000, 2, 8, 48000, 128000), 2, 8, 48000, 128000},
        {"descriptor over the header", makers(true), gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 8000, 8000), 2, 16,
         16000, 128000},
        {"marked stream without audio descriptor: header", makers(false),
         gs::MakeZqwbHeader(3, 0x100, 0x2000, 2, 16, 48000, 96000), 2, 16, 48000, 96000},
        {"marked stream without audio descriptor: frame header", makers(false), {}, 1, 16, 32000, 64000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pst::Rig rig(3);
        // The header is put in front of the stream and fed as its first bytes, unlike in Chain,
        // which hands it over separately. An empty header leaves the stream as it is.
        Bytes in = row.header;
        pst::Append(in, row.stream);
        rig.Feed(in);
        auto a = rig.sink.Of(1);
        // The checks stand in a loop over the frames and would pass on an empty list, so some
        // frames are demanded first.
        ASSERT_GE(a.size(), 4u);
        for (const auto* f : a) {
            EXPECT_EQ(f->audio.nChannels, row.channels);
            EXPECT_EQ(f->audio.nBitsPerSample, row.bits);
            EXPECT_EQ(f->audio.nSampleRate, row.rate);
            EXPECT_EQ(f->audio.nBitRate, row.bitRate);
            // The duration is expected to be 40 in each row, whatever rate and bit rate the row
            // names.
            EXPECT_EQ(f->audio.nDuration, 40);
        }
    }
}

// The fixture's pictures and sound are present, but no program stream map says what the stream ids
// carry. The splitter is expected to hand out nothing rather than to guess.
TEST(Mpeg2Splitter, ProgramStreamWithoutMapYieldsNothing)
{
    pst::Rig rig(2);
    rig.Feed(pst::ReadFile(pst::Fixture("mpeg2.vob")));
    EXPECT_TRUE(rig.sink.frames.empty());
}

// The map of the maker's program streams: date and device descriptors for
// the program, video, audio and two private streams.
Bytes MakerMap(int bFrames)
{
    // The program's descriptors are joined in one block and the video stream's in another, since a
    // map entry takes its descriptors as a single run of bytes.
    Bytes pd = pst::DateDescriptor(pst::Date{});
    uint32_t words[4] = {1, 2, 3, 4};
    pst::Append(pd, pst::DeviceDescriptor(words));
    // bFrames tells the splitter how many B pictures to fold into each P picture: with 0 pictures
    // leave one by one, with 2 a P waits for two of them. The 9 and 10 of the display descriptor
    // come back in dwDescriptor.
    Bytes vd = pst::VideoDescriptor(96, 64, bFrames, 0, 3600);
    pst::Append(vd, pst::DisplayDescriptor(9, 10, 96, 64));
    std::vector<pst::MapEntry> e = {{0x1B, 0xE0, vd}, {0x90, 0xC0, pst::AudioDescriptor(1, 8000, 64000)},
                                    {0x00, 0xBD, {}}, {0x00, 0xBF, {}}};
    return pst::ProgramStreamMap(pd, e);
}

TEST(Mpeg2Splitter, ProgramStreamWithTheMakersDescriptors)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    Bytes alaw = pst::ReadFile(pst::Fixture("g711a.raw"));
    ASSERT_GE(alaw.size(), 320u * 8);
    int64_t base = video[0].pts;
    // The second number of a pack header is the frame counter. The first picture uses this one,
    // later pictures get their own, which gives 5000 + i for picture i.
    Bytes ps = pst::PackHeader(0, 5000);
    pst::Append(ps, MakerMap(0));
    size_t a = 0;
    for (size_t i = 0; i < video.size(); ++i) {
        int64_t pts = video[i].pts;
        if (i > 0)
            pst::Append(ps, pst::PackHeader((uint64_t)pts, 5000 + (int64_t)i));
        pst::AppendFrame(ps, 0xE0, pts, video[i].data, true, 0, 700);
        // 40 ms of A-law behind each picture, time stamped 10 ms after it.
        if (a + 320 <= alaw.size()) {
            // A-law at 8000 samples a second has one byte a sample, so 320 bytes last 40 ms. The
            // sound may run out before the pictures do, so the number of chunks is taken from a /
            // 320 below.
            Bytes chunk(alaw.begin() + a, alaw.begin() + a + 320);
            pst::AppendFrame(ps, 0xC0, pts + 900, chunk, true);
            a += 320;
        }
    }
    pst::Rig rig(2);
    rig.Feed(ps);
    auto got = rig.sink.Of(0);
    ASSERT_EQ(got.size(), video.size());
    // Remembers the last key picture. Its absolute time is the date of the descriptor, and the
    // pictures behind it are expected at that date plus the milliseconds since the key picture.
    QD_SYSTEM_TIME keyTime{};
    uint32_t keyStamp = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const VIDEO_FRAME_INFO& f = got[i]->video;
        const VIDEO_PARA& vp = f.stVideoPara;
        EXPECT_TRUE(std::equal(video[i].data.begin(), video[i].data.end(), got[i]->data.begin() + 20));
        EXPECT_EQ(got[i]->data.size(), video[i].size + 20);
        EXPECT_EQ(vp.nFrameType, video[i].key ? FRAME_TYPE_KEY : FRAME_TYPE_P);
        EXPECT_EQ(vp.nTimeStamp, Ms(video[i].pts) - Ms(base));
        EXPECT_EQ(vp.nFrameNum, i);
        EXPECT_EQ(vp.nFrameCounter, 5000 + i);
        EXPECT_FLOAT_EQ(vp.fFrameRate, 25.0f);
        EXPECT_EQ(vp.nFlags, 4u);
        EXPECT_EQ(f.dwDescriptor[0], 9u);
        EXPECT_EQ(f.dwDescriptor[1], 10u);
        EXPECT_EQ(f.nFramePeriod, 40);
        if (video[i].key) {
            keyTime = vp.stAbsTime;
            keyStamp = vp.nTimeStamp;
            EXPECT_EQ(vp.stAbsTime.wYear, 2014);
            EXPECT_EQ(vp.stAbsTime.wMonth, 4);
            EXPECT_EQ(vp.stAbsTime.wDay, 30);
            EXPECT_EQ(vp.stAbsTime.wHour, 11);
            EXPECT_EQ(vp.stAbsTime.wMinute, 5);
            EXPECT_EQ(vp.stAbsTime.wSecond, 57);
            EXPECT_EQ(vp.stAbsTime.wMilliseconds, 769);
        } else {
            QD_SYSTEM_TIME t = keyTime;
            CMPEG2Splitter::AdvanceTime(&t, vp.nTimeStamp - keyStamp);
            EXPECT_EQ(std::memcmp(&t, &vp.stAbsTime, sizeof(t)), 0);
        }
    }
    auto audio = rig.sink.Of(1);
    ASSERT_EQ(audio.size(), a / 320);
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i]->mediaType, 0x7111);
        EXPECT_TRUE(std::equal(audio[i]->data.begin(), audio[i]->data.end(), alaw.begin() + 320 * i));
        EXPECT_EQ(audio[i]->audio.nChannels, 1);
        EXPECT_EQ(audio[i]->audio.nBitsPerSample, 16);
        EXPECT_EQ(audio[i]->audio.nSampleRate, 8000);
        EXPECT_EQ(audio[i]->audio.nBitRate, 64000);
        // Both sides contain the 900 ticks by which the sound trails its picture, so the offset
        // drops out and the first sound frame has stamp 0.
        EXPECT_EQ(audio[i]->audio.nTimeStamp, Ms(video[i].pts + 900) - Ms(video[0].pts + 900));
    }
}

TEST(Mpeg2Splitter, BPicturesFoldIntoTheFrameBeforeThem)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(pst::ReadFile(pst::Fixture("bframes.264")));
    ASSERT_GE(aus.size(), 10u);
    // Display times: a P shows after the B pictures that follow it.
    std::vector<int64_t> pts(aus.size());
    int64_t d = 0;
    for (size_t i = 0; i < aus.size();) {
        size_t k = i + 1;
        while (k < aus.size() && aus[k].type == 'B')
            ++k;
        size_t bs = k - i - 1;
        pts[i] = 126000 + 3600 * (d + (int64_t)bs);
        for (size_t j = 0; j < bs; ++j)
            pts[i + 1 + j] = 126000 + 3600 * (d + (int64_t)j);
        d += (int64_t)bs + 1;
        i = k;
    }
    Bytes ps = pst::PackHeader(0, 0);
    pst::Append(ps, MakerMap(2));
    for (size_t i = 0; i < aus.size(); ++i) {
        pst::Append(ps, pst::PackHeader((uint64_t)pts[i], (int64_t)i));
        pst::AppendFrame(ps, 0xE0, pts[i], aus[i].bytes, true);
    }
    pst::Rig rig(2);
    rig.Feed(ps);
    // Expected: each I alone; each P with exactly two B pictures behind it
    // as one 0x1005 frame; a P with fewer never completes.
    struct Want {
        std::vector<size_t> parts;
        int32_t type;
    };
    std::vector<Want> want;
    for (size_t i = 0; i < aus.size(); ++i) {
        // Walks the units with the same rule the splitter must follow. B pictures get no entry of
        // their own, as they appear only as parts of a P entry. The test of i + 2 keeps the look
        // ahead inside the list.
        if (aus[i].type == 'I')
            want.push_back({{i}, FRAME_TYPE_KEY});
        else if (aus[i].type == 'P' && i + 2 < aus.size() && aus[i + 1].type == 'B' && aus[i + 2].type == 'B')
            want.push_back({{i, i + 1, i + 2}, FRAME_TYPE_P_B2});
    }
    auto got = rig.sink.Of(0);
    ASSERT_EQ(got.size(), want.size());
    size_t folded = 0;
    for (size_t n = 0; n < got.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const VIDEO_FRAME_INFO& f = got[n]->video;
        EXPECT_EQ(f.stVideoPara.nFrameType, want[n].type);
        EXPECT_EQ(f.nBCount, want[n].type == FRAME_TYPE_P_B2 ? 2 : 0);
        Bytes expect;
        // Each part keeps its own block header in front. The P inside the folded frame is headed
        // as a plain P, and only the frame as a whole has the type FRAME_TYPE_P_B2.
        for (size_t k = 0; k < want[n].parts.size(); ++k) {
            const Bytes& au = aus[want[n].parts[k]].bytes;
            BLOCK_HEADER h = MakeBlockHeader(k == 0 ? (want[n].type == FRAME_TYPE_KEY ? FRAME_TYPE_KEY : FRAME_TYPE_P)
                                                    : FRAME_TYPE_B,
                                             0x100, (uint32_t)au.size());
            uint8_t hb[20];
            WriteBlockHeader(h, hb);
            expect.insert(expect.end(), hb, hb + 20);
            pst::Append(expect, au);
        }
        EXPECT_TRUE(got[n]->data == expect);
        // Stamp and frame counter come from the part that arrived last. With the last B at 133200
        // and the start at 126000 that is 1480 - 1400 = 80 ms, and less one period of 40 the
        // folded frame is expected at 40.
        size_t last = want[n].parts.back();
        uint32_t stamp = Ms(pts[last]) - Ms(pts[0]);
        if (want[n].type == FRAME_TYPE_P_B2) {
            ++folded;
            stamp -= 40; // one frame period before the second B picture
        }
        EXPECT_EQ(f.stVideoPara.nTimeStamp, stamp);
        EXPECT_EQ(f.stVideoPara.nFrameCounter, last);
    }
    // Makes sure the fixture really has enough P pictures with two B pictures behind them, so the
    // folding above was tried several times.
    EXPECT_GE(folded, 3u);
}

struct Reports {
    std::vector<QD_ENCRYPT_INFO> seen;
    // Plain function with a user pointer, through which it finds the list to fill. The report is
    // copied, so the list does not depend on how long the caller keeps its structure.
    static void Cb(void*, QD_ENCRYPT_INFO* info, void* user, int32_t)
    {
        static_cast<Reports*>(user)->seen.push_back(*info);
    }
};

TEST(Mpeg2Splitter, EncryptedFramesAreDecryptedAndReported)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    ASSERT_GE(video.size(), 6u);
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE("report mode " + std::to_string(mode));
        Bytes ps = pst::PackHeader(0, 0);
        pst::Append(ps, MakerMap(0));
        std::vector<Bytes> plainAudio;
        for (size_t i = 0; i < 6; ++i) {
            // Frames 0-2 use 3 rounds (type 1), 3-5 ten (type 2).
            uint8_t type = i < 3 ? 1 : 2;
            // The type in the PES has to match the number of rounds used here, since it is what
            // tells the splitter how to decrypt. It changes in mid-stream while the key stays the
            // same.
            int rounds = type == 1 ? 3 : 10;
            Bytes enc = video[i].data;
            pst::EncryptNalUnits(enc, kKey, rounds);
            pst::AppendFrame(ps, 0xE0, video[i].pts, enc, true, type);
            Bytes au(320);
            // The index i makes the pattern differ from frame to frame, so frames delivered twice
            // or in the wrong order would show. The plain bytes are stored before the encryption,
            // which overwrites au in place. Its 320 bytes are 20 whole AES blocks.
            for (size_t k = 0; k < au.size(); ++k)
                au[k] = (uint8_t)(k * 3 + i);
            plainAudio.push_back(au);
            gs::AesEncrypt(au.data(), (uint32_t)au.size(), kKey, rounds);
            pst::AppendFrame(ps, 0xC0, video[i].pts + 900, au, true, type);
        }
        pst::Rig rig(2);
        Reports rep;
        // Callback and key are set before the first byte is fed, so the very first report can
        // already say that a key is there.
        rig.sp.RegisterEncryptTypeCB(mode, &Reports::Cb, &rep);
        ASSERT_EQ(rig.sp.SetDecryptKey(1, 128, kKey), QD_OK);
        rig.Feed(ps);
        auto got = rig.sink.Of(0);
        ASSERT_EQ(got.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(std::equal(video[i].data.begin(), video[i].data.end(), got[i]->data.begin() + 20)) << i;
            EXPECT_EQ(got[i]->video.stVideoPara.nFrameType, video[i].key ? FRAME_TYPE_KEY : FRAME_TYPE_P);
        }
        auto audio = rig.sink.Of(1);
        ASSERT_EQ(audio.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(audio[i]->data, plainAudio[i]) << i;
        if (mode == 0) {
            // Video to 1, audio to 1, video to 2, audio to 2.
            ASSERT_EQ(rep.seen.size(), 4u);
            EXPECT_EQ(rep.seen[0].nVideoType, 1u);
            EXPECT_EQ(rep.seen[1].nAudioType, 1u);
            EXPECT_EQ(rep.seen[2].nVideoType, 2u);
            EXPECT_EQ(rep.seen[3].nAudioType, 2u);
        } else {
            // Mode 1 is content with two reports for the same stream. The second one has the types
            // of video and sound together, and the later change to type 2 brings no further
            // report.
            ASSERT_EQ(rep.seen.size(), 2u);
            EXPECT_EQ(rep.seen[1].nVideoType, 1u);
            EXPECT_EQ(rep.seen[1].nAudioType, 1u);
        }
        EXPECT_EQ(rep.seen[0].nKeySet, 1u);
    }
}

TEST(Mpeg2Splitter, PrivateDataIsUnwrapped)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    Bytes ps = pst::PackHeader(0, 0);
    pst::Append(ps, MakerMap(0));
    int64_t t0 = video[0].pts, t1 = video[1].pts;
    pst::AppendFrame(ps, 0xE0, t0, video[0].data, true);
    Bytes ivs = {1, 2, 3, 4, 5, 6, 7, 8};
    pst::AppendFrame(ps, 0xBD, t0, pst::PrivateFrame(3, 1, 0x12345678, ivs), true);
    Bytes text(32);
    std::memcpy(text.data(), "camera 7 / gate north ...........", 32);
    Bytes oem = pst::PrivateFrame(7, 1, 0, text);
    // The 32 bytes of text start behind the 12-byte head of the private frame, which itself stays
    // readable. Sub type 1 is encrypted with ten rounds and sub type 2, further down, with three.
    gs::AesEncrypt(oem.data() + 12, 32, reinterpret_cast<const uint8_t*>(OEM_TEXT_KEY), 10);
    pst::AppendFrame(ps, 0xBD, t0 + 90, oem, true);
    Bytes oem3 = pst::PrivateFrame(7, 2, 0, text);
    gs::AesEncrypt(oem3.data() + 12, 32, reinterpret_cast<const uint8_t*>(OEM_TEXT_KEY), 3);
    pst::AppendFrame(ps, 0xBD, t0 + 135, oem3, true);
    Bytes grid = {9, 9, 9, 9, 8, 8, 8, 8};
    // This kind has a head of just 4 bytes: the kind, 8, and the number of 4-byte words that
    // follow, 2 for the 8 bytes of grid.
    Bytes g = {0, 8, 0, 2};
    pst::Append(g, grid);
    pst::AppendFrame(ps, 0xBD, t0 + 180, g, true);
    // Refused: shorter than its head, and a word count that does not match.
    pst::AppendFrame(ps, 0xBD, t0 + 270, Bytes{0, 3, 0, 1, 0, 1, 0, 0}, true);
    Bytes wrong = pst::PrivateFrame(4, 1, 0, ivs);
    // Byte 3 is the low byte of the word count. The frame has 20 bytes, so (20 - 4) / 4 = 4 would
    // match and 9 does not.
    wrong[3] = 9;
    pst::AppendFrame(ps, 0xBD, t0 + 360, wrong, true);
    pst::AppendFrame(ps, 0xE0, t1, video[1].data, true);
    // Private stream 2 20 ms after the picture: an audio PES gives that time.
    Bytes au(160, 0xD5);
    pst::AppendFrame(ps, 0xC0, t1 + 1800, au, true);
    // The -1 leaves this PES without a time stamp of its own.
    pst::AppendFrame(ps, 0xBF, -1, pst::PrivateFrame(5, 2, 7, ivs), true);

    pst::Rig rig(2);
    rig.Feed(ps);
    auto got = rig.sink.Of(2);
    // Seven private frames were sent and two of them are refused.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0]->mediaType, CODEC_PRIVATE_DATA);
    EXPECT_EQ(got[0]->priv.nKind, 3);
    EXPECT_EQ(got[0]->priv.nSubType, 1);
    EXPECT_EQ(got[0]->priv.nValue, 0x12345678);
    EXPECT_EQ(got[0]->priv.nTimeStamp, 0u);
    EXPECT_EQ(got[0]->data, ivs);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(got[k]->priv.nKind, 7);
        EXPECT_EQ(got[k]->priv.nSubType, k);
        EXPECT_EQ(got[k]->priv.nValue, -1);
        // Gives back the times used above: t0 + 90 for k = 1 and t0 + 135 for k = 2. The stamps
        // count from the first picture and not from the first private frame.
        EXPECT_EQ(got[k]->priv.nTimeStamp, Ms(t0 + 45 + 45 * k) - Ms(t0));
        EXPECT_EQ(got[k]->data, text);
    }
    EXPECT_EQ(got[3]->priv.nKind, 8);
    EXPECT_EQ(got[3]->priv.nTimeStamp, 2u);
    EXPECT_EQ(got[3]->data, grid);
    EXPECT_EQ(got[4]->priv.nKind, 5);
    EXPECT_EQ(got[4]->priv.nValue, 7);
    // The frame had no time stamp and is expected with that of the picture before it, although the
    // sound PES in between lies 20 ms later.
    EXPECT_EQ(got[4]->priv.nTimeStamp, Ms(t1) - Ms(t0));
    // A refused frame leaves no trace in the collector. That it was turned down shows in the
    // results the rig recorded while feeding.
    bool refused = false;
    for (uint32_t r : rig.results)
        refused = refused || r == QD_ERR_PARAM;
    EXPECT_TRUE(refused);
}

// Does nothing, as the test reads the unwrapped mark from the collector and needs the function
// merely to have one to register.
void WatermarkCb() {}

TEST(Mpeg2Splitter, WatermarkBlockOfTheSampledPicture)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    const Packet& p = video[1]; // a P picture: its slice follows a 4-byte start code
    // Twenty bytes stand in front of the picture like the block header of a finished frame, so the
    // search for the slice begins at 20.
    Bytes frame(20, 0);
    pst::Append(frame, p.data);
    size_t at = 0;
    for (size_t i = 20; i + 5 <= frame.size(); ++i)
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 1 &&
            ((frame[i + 4] & 0x1F) == 1 || (frame[i + 4] & 0x1F) == 5)) {
            // Points at the byte behind the start code, where the slice's NAL unit begins. Unit
            // types 1 and 5 are the two slice types accepted, so parameter sets before the slice
            // are passed over.
            at = i + 4;
            break;
        }
    ASSERT_GT(at, 0u);
    // A short picture: what lies behind the slice start fills both halves.
    uint8_t sample[64] = {};
    // The sample is 32 bytes from the slice start and the last 32 bytes of the frame. With fewer
    // than 32 bytes left, say 20, those fill bytes 0 to 19 and 32 to 51, and the remainder keeps
    // the zeros it was set to.
    size_t rest = frame.size() - at;
    if (rest < 32) {
        std::memcpy(sample, frame.data() + at, rest);
        std::memcpy(sample + 32, frame.data() + at, rest);
    } else {
        std::memcpy(sample, frame.data() + at, 32);
        std::memcpy(sample + 32, frame.data() + frame.size() - 32, 32);
    }
    uint8_t key[16];
    // The key is made of 12 fixed bytes and the checksum of the sample, lowest byte first. It thus
    // depends on the picture, and a mark can be decrypted only with the picture it was made for.
    std::memcpy(key, WATERMARK_KEY_STRING, 12);
    uint32_t crc = Crc32Mpeg2(sample, 64);
    for (int k = 0; k < 4; ++k)
        key[12 + k] = (uint8_t)(crc >> (8 * k));
    // Six bytes of head, four letters and the length 26 with its low byte first, and 26 bytes of
    // text make 32, which is two whole AES blocks.
    Bytes mark = {'Z', 'W', 'M', 'I', 26, 0};
    for (int k = 0; k < 26; ++k)
        mark.push_back((uint8_t)('a' + k));
    ASSERT_EQ(mark.size(), 32u);
    Bytes enc = mark;
    gs::AesEncrypt(enc.data(), 32, key, 3);
    // Wraps the encrypted mark in a private frame with a 16-byte head. The word count leaves out
    // the first 4 bytes: (48 - 4) / 4 = 11. The length field is a parameter so that a case can
    // make it disagree with the 32 bytes that follow.
    auto block = [&](uint16_t lenField) {
        Bytes b(16, 0);
        pst::Append(b, enc);
        uint16_t words = (uint16_t)((b.size() - 4) / 4);
        b[1] = 2;
        b[2] = (uint8_t)(words >> 8);
        b[3] = (uint8_t)words;
        b[5] = 1;
        b[14] = (uint8_t)(lenField >> 8);
        b[15] = (uint8_t)lenField;
        return b;
    };
    // The first case fits in time and length. The second is stamped 40 ms behind the sampled
    // picture, and the third claims 255 bytes where 32 follow. Both must be refused with the
    // parameter error.
    struct {
        int64_t pts;
        uint16_t len;
        size_t frames;
        uint32_t error;
    } cases[] = {{p.pts, 32, 1, 0}, {p.pts + 3600, 32, 0, QD_ERR_PARAM}, {p.pts, 0x0FF, 0, QD_ERR_PARAM}};
    for (const auto& c : cases) {
        Bytes ps = pst::PackHeader(0, 0);
        pst::Append(ps, MakerMap(0));
        pst::AppendFrame(ps, 0xE0, video[0].pts, video[0].data, true);
        pst::AppendFrame(ps, 0xE0, p.pts, p.data, true);
        pst::AppendFrame(ps, 0xBD, c.pts, block(c.len), true);
        pst::Rig rig(2);
        ASSERT_EQ(rig.sp.RegisterWatermarkCB(&WatermarkCb, nullptr), QD_OK);
        rig.Feed(ps);
        auto got = rig.sink.Of(2);
        ASSERT_EQ(got.size(), c.frames);
        if (c.frames) {
            EXPECT_EQ(got[0]->priv.nKind, 2);
            EXPECT_EQ(got[0]->priv.nSubType, 1);
            EXPECT_EQ(got[0]->priv.nTimeStamp, Ms(p.pts) - Ms(video[0].pts));
            // The six bytes of head are taken off, and only the text is handed out.
            EXPECT_EQ(got[0]->data, Bytes(mark.begin() + 6, mark.end()));
        } else {
            bool seen = false;
            for (uint32_t r : rig.results)
                seen = seen || r == c.error;
            EXPECT_TRUE(seen);
        }
        // A refused mark must not cost a picture: both leave in each case.
        EXPECT_EQ(rig.sink.Of(0).size(), 2u);
    }
}

TEST(Mpeg2Splitter, SkipFlagsUnknownTypesAndTheModule)
{
    std::vector<Packet> video = Of(pst::ReadPackets("h264_ts_packets.csv", "h264_ts_video.es", nullptr), 0);
    Bytes ps = pst::PackHeader(0, 0);
    // The map has no descriptors of the maker, and the second stream is of a type the splitter
    // does not hand out. Its packets still have to be consumed, so that the H.264 pictures between
    // them are not disturbed.
    pst::Append(ps, pst::ProgramStreamMap({}, {{0x1B, 0xE0, {}}, {0x01, 0xE1, {}}}));
    for (size_t i = 0; i < 4; ++i) {
        pst::AppendFrame(ps, 0xE0, video[i].pts, video[i].data, false);
        pst::AppendFrame(ps, 0xE1, video[i].pts, Bytes(100, 0x11), false);
    }
    // Directly and through the frame queue alike.
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "direct");
        pst::Rig plain(2);
        plain.Feed(ps, queued);
        EXPECT_EQ(plain.sink.Of(0).size(), 4u); // MPEG-1 video is gathered and dropped
        EXPECT_EQ(plain.sink.frames.size(), 4u);
        pst::Rig skipped(2);
        skipped.sp.SetFlag(SPLIT_FLAG_SKIP_VIDEO, 1);
        skipped.Feed(ps, queued);
        EXPECT_TRUE(skipped.sink.frames.empty());
    }
    pst::Rig skip(2);
    // 8 is the value of a fresh splitter. Release has to bring it back after a flag was set, which
    // the check further down shows.
    EXPECT_EQ(skip.sp.GetSkipFlags(), 8u);
    skip.sp.SetFlag(SPLIT_FLAG_SKIP_VIDEO, 1);
    // The refused calls come in two kinds: what the splitter does not offer, such as this flag or
    // a key of 256 bits, and arguments it cannot use, such as a null pointer. Each kind has its
    // own error code.
    EXPECT_EQ(skip.sp.SetFlag(4, 1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(skip.sp.SetDecryptKey(1, 256, kKey), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(skip.sp.SetDecryptKey(1, 128, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(skip.sp.SetPreRecord(1, nullptr), QD_ERR_PARAM);
    skip.sp.Release();
    EXPECT_EQ(skip.sp.GetSkipFlags(), 8u);

    CSplitter module(nullptr, 0);
    // The module picks the splitter by format, and both the program stream and the transport
    // stream format lead to the same class.
    for (uint32_t format : {2u, 3u})
        EXPECT_NE(dynamic_cast<CMPEG2Splitter*>(module.CreateSplitter(format, 0)), nullptr);
}

TEST(Mpeg2Splitter, AbsoluteTimeCarriesIntoTheDate)
{
    // The fields are year, month, day of the week, day, hour, minute, second and millisecond. The
    // day of the week is 0 throughout and is expected to stay so, as it is not worked out anew.
    struct {
        QD_SYSTEM_TIME from;
        uint32_t ms;
        QD_SYSTEM_TIME to;
    } cases[] = {
        {{2014, 4, 0, 30, 11, 5, 57, 769}, 40, {2014, 4, 0, 30, 11, 5, 57, 809}},
        {{2014, 4, 0, 30, 23, 59, 59, 990}, 40, {2014, 5, 0, 1, 0, 0, 0, 30}},
        {{2024, 2, 0, 28, 23, 59, 59, 999}, 1, {2024, 2, 0, 29, 0, 0, 0, 0}},
        {{2023, 2, 0, 28, 23, 59, 59, 999}, 1, {2023, 3, 0, 1, 0, 0, 0, 0}},
        {{1900, 2, 0, 28, 23, 59, 59, 999}, 1, {1900, 3, 0, 1, 0, 0, 0, 0}},
        {{2026, 12, 0, 31, 23, 59, 59, 500}, 2500, {2027, 1, 0, 1, 0, 0, 2, 0}},
        {{2026, 13, 0, 31, 23, 59, 59, 500}, 500, {2026, 13, 0, 32, 0, 0, 0, 0}},
    };
    // The cases run from a plain addition, 769 + 40 = 809, to carries through the whole date. 2024
    // has a 29 February, while 2023 and 1900 do not, the latter because a century must be
    // divisible by 400. Adding 2500 ms to 59.500 s gives 62 s and so second 2 of the new year.
    // Month 13 has no length to compare with, so its day simply goes on to 32.
    for (const auto& c : cases) {
        QD_SYSTEM_TIME t = c.from;
        CMPEG2Splitter::AdvanceTime(&t, c.ms);
        EXPECT_EQ(std::memcmp(&t, &c.to, sizeof(t)), 0) << c.from.wYear << "-" << c.from.wMonth << " +" << c.ms;
    }
}
} // namespace
