// The stream-type probe on files without a media header: FFmpeg's transport
// stream and MP4, a program stream with a stream map, the maker's older block
// format, and the header forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "PsWriter.h"
#include "RecordingFiles.h"
#include "source/StreamProbe.h"

namespace {
std::string FileFixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/filesource/" + name; }

STREAM_PROBE_INFO ProbeFile(const std::string& path, uint32_t* result)
{
    STREAM_PROBE_INFO p;
    std::memset(&p, 0xCD, sizeof(p));
    *result = StreamProbe_File(path.c_str(), &p);
    return p;
}

std::string FfprobeCodecs(const std::string& path)
{
    std::string cmd = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, f))
            out += buf;
        pclose(f);
    }
    return out;
}

ps::Bytes MakerMap(bool marked, uint32_t channels = 2, uint32_t rate = 16000)
{
    ps::Bytes prog = ps::DateDescriptor(marked ? "ZQ" : "AB");
    return ps::StreamMap(prog, {{0x1B, 0xE0, {}}, {0x90, 0xC0, ps::AudioDescriptor(channels, rate, 32000)}});
}
} // namespace

TEST(StreamProbe, TransportStreamFromFfmpeg)
{
    uint32_t r;
    STREAM_PROBE_INFO p = ProbeFile(FileFixture("clip.ts"), &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(p.wSystemFormat, 3);
    EXPECT_EQ(p.wVideoCodec, 0x100);
    EXPECT_EQ(p.wAudioCodec, 0x2000);
    EXPECT_EQ(p.byChannels, 0); // no maker's descriptors
    // Of several video entries the last one counts (MPEG-2 after H.264).
    p = ProbeFile(FileFixture("two_video.ts"), &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(p.wSystemFormat, 3);
    EXPECT_EQ(p.wVideoCodec, 2);
}

TEST(StreamProbe, Mp4FromFfmpegIsRecognisedWithoutItsAac)
{
    uint32_t r;
    STREAM_PROBE_INFO p = ProbeFile(FileFixture("clip.mp4"), &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(p.wSystemFormat, 5);
    EXPECT_EQ(p.wVideoCodec, 0x100);
    EXPECT_EQ(p.wAudioCodec, 0);
}

TEST(StreamProbe, HeaderlessProgramStream)
{
    gs::TempDir dir;
    std::vector<gs::AccessUnit> aus = gs::ClipUnits();
    struct Case { bool marked; uint8_t channels; uint32_t rate; } cases[] = {{true, 2, 16000}, {false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        std::string path = dir.File(c.marked ? "maker.ps" : "plain.ps");
        ASSERT_TRUE(gs::WriteFileBytes(path, ps::ClipProgramStream(aus, MakerMap(c.marked))));
        // FFmpeg reads our writer's stream as H.264 in a program stream.
        EXPECT_EQ(FfprobeCodecs(path).substr(0, 4), "h264");
        uint32_t r;
        STREAM_PROBE_INFO p = ProbeFile(path, &r);
        ASSERT_EQ(r, 0u);
        EXPECT_EQ(p.wSystemFormat, 2);
        EXPECT_EQ(p.wVideoCodec, 0x100);
        EXPECT_EQ(p.wAudioCodec, 0x7111);
        EXPECT_EQ(p.byChannels, c.channels);
        EXPECT_EQ(p.byBitsPerSample, c.marked ? 16 : 0);
        EXPECT_EQ(p.dwSampleRate, c.rate);
    }
}

TEST(StreamProbe, ProgramStreamRules)
{
    ps::Bytes map = MakerMap(true);
    ps::Bytes pes;
    uint8_t data[100] = {0, 0, 0, 1, 0x65};
    ps::Pes(pes, 0xE0, 90000, data, sizeof data);
    STREAM_PROBE_INFO p{};
    // A map before any pack header is passed over; the one after counts.
    ps::Bytes s1 = map;
    s1.insert(s1.end(), pes.begin(), pes.end());
    ps::Bytes pack = ps::PackHeader();
    s1.insert(s1.end(), pack.begin(), pack.end());
    ps::Bytes map2 = ps::StreamMap({}, {{0x10, 0xE0, {}}});
    s1.insert(s1.end(), map2.begin(), map2.end());
    ASSERT_TRUE(ProbeProgramStream(s1.data(), (uint32_t)s1.size(), &p));
    EXPECT_EQ(p.wVideoCodec, 3);
    // An MPEG-1 pack header is not one.
    ps::Bytes s2 = ps::PackHeader(false);
    s2.insert(s2.end(), map.begin(), map.end());
    p = STREAM_PROBE_INFO{};
    EXPECT_FALSE(ProbeProgramStream(s2.data(), (uint32_t)s2.size(), &p));
}

TEST(StreamProbe, BlockFormatWithoutHeader)
{
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(1);
    gs::Recording rec(gs::Bytes(17, 0xAA)); // something that is no header
    rec.AddAudioGroup(1000, 0, 2, 640);
    rec.AddStream(clip);
    std::string path = dir.File("blocks.bin");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    uint32_t r;
    STREAM_PROBE_INFO p = ProbeFile(path, &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(p.wSystemFormat, 1);
    EXPECT_EQ(p.wVideoCodec, 0x100);
    EXPECT_EQ(p.wAudioCodec, 0x7110);
    EXPECT_EQ(p.dwSampleRate, 8000u);
    EXPECT_EQ(p.byChannels, 1);
    // The same through the buffer entry point.
    std::memset(&p, 0xCD, sizeof p);
    EXPECT_EQ(StreamProbe_Buffer(rec.bytes().data(), (uint32_t)rec.bytes().size(), &p), 0u);
    EXPECT_EQ(p.wVideoCodec, 0x100);
}

TEST(StreamProbe, HeaderForms)
{
    STREAM_PROBE_INFO p{};
    gs::Bytes z = gs::MakeZqwbHeader(2, 0x100, 0x7221, 1, 16, 16000, 16000);
    EXPECT_FALSE(ProbeHeader(z.data(), 39, &p));
    ASSERT_TRUE(ProbeHeader(z.data(), 40, &p));
    EXPECT_EQ(p.wSystemFormat, 2);
    EXPECT_EQ(p.wAudioCodec, 0x7221);
    struct Case { const char* tag; uint32_t audioCode; uint16_t video, audio; } cases[] = {
        {"4WQB", 0x1012, 3, 0x7221}, {"4ZQB", 0x1014, 1, 0x2000}, {"2WVB", 0x7110, 2, 0x7110}, {"4WVB", 0x9999, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        gs::Bytes h = gs::MakeOlderHeader(c.tag, 0x20040309, 0x1001, 0x1001, 16, 8000, 0x1001, c.audioCode, 0);
        p = STREAM_PROBE_INFO{};
        ASSERT_TRUE(ProbeHeader(h.data(), 40, &p));
        EXPECT_EQ(p.wSystemFormat, 1);
        EXPECT_EQ(p.wVideoCodec, c.video);
        EXPECT_EQ(p.wAudioCodec, c.audio);
        EXPECT_EQ(p.byChannels, 1); // low byte of 0x1001
        EXPECT_EQ(p.dwSampleRate, 8000u);
    }
}

TEST(StreamProbe, BadArgumentsAndUnknownData)
{
    STREAM_PROBE_INFO p;
    uint8_t junk[4096];
    for (size_t i = 0; i < sizeof junk; ++i)
        junk[i] = (uint8_t)(i * 7 + 3);
    EXPECT_EQ(StreamProbe_Buffer(nullptr, 10, &p), 0x80000001u);
    EXPECT_EQ(StreamProbe_Buffer(junk, 0, &p), 0x80000001u);
    EXPECT_EQ(StreamProbe_Buffer(junk, 10, nullptr), 0x80000001u);
    EXPECT_EQ(StreamProbe_Buffer(junk, sizeof junk, &p), 1u);
    EXPECT_EQ(StreamProbe_File(nullptr, &p), 0x80000001u);
    EXPECT_EQ(StreamProbe_File("/nonexistent/file", &p), 0x80000002u);
    gs::TempDir dir;
    std::string path = dir.File("junk.bin");
    ASSERT_TRUE(gs::WriteFileBytes(path, gs::Bytes(junk, junk + sizeof junk)));
    EXPECT_EQ(StreamProbe_File(path.c_str(), &p), 1u);
}
