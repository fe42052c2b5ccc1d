// Pre-record on the PS/TS splitter: the pieces handed out form a program
// stream that FFmpeg reads and decodes to the frames of the source.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "PsWriter.h"
#include "PstsSupport.h"
#include "graph/ErrorCodes.h"
#include "source/StreamInfo.h"
#include "splitter/PreRecord.h"

namespace {

struct Pieces {
    std::mutex m;
    std::vector<uint32_t> types;
    std::vector<uint32_t> lengths;
    pst::Bytes stream;
    size_t videos = 0;
};

void OnPiece(void*, QD_RECORD_DATA_INFO* info, void* user, int32_t)
{
    Pieces* p = static_cast<Pieces*>(user);
    std::lock_guard<std::mutex> lock(p->m);
    p->types.push_back(info->nType);
    p->lengths.push_back(info->nLength);
    if (info->nType >= 2)
        p->stream.insert(p->stream.end(), info->pData, info->pData + info->nLength);
    if (info->nType == 2)
        ++p->videos;
}

std::string Shell(const std::string& cmd)
{
    std::string s;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        pclose(f);
    }
    return s;
}

std::vector<std::string> Md5s(const std::string& text)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] != '#')
            v.push_back(line.substr(line.rfind(',') + 1));
    }
    return v;
}

// Feeds a stream of the format through a splitter with pre-record on and
// checks the pieces: the media header first, then program-stream pieces that
// FFmpeg reads with the expected streams and decodes to the video's frames.
void CheckPreRecord(uint32_t format, const pst::Bytes& input, STREAM_INFO* info, const char* name,
                    std::vector<const char*> streams, const std::string& videoEs)
{
    pst::Rig rig(format);
    EXPECT_EQ(rig.sp.RegisterPreRecordCB(reinterpret_cast<QD_CALLBACK>(&OnPiece), nullptr, 0), QD_ERR_STATE);
    EXPECT_EQ(rig.sp.SetPreRecord(1, nullptr), QD_ERR_PARAM);
    ASSERT_EQ(rig.sp.SetPreRecord(1, info), QD_OK);
    Pieces got;
    ASSERT_EQ(rig.sp.RegisterPreRecordCB(reinterpret_cast<QD_CALLBACK>(&OnPiece), &got, 0), QD_OK);
    // Fed in small steps so the pre-record queue is not outrun.
    for (size_t off = 0; off < input.size(); off += 188 * 20) {
        size_t end = std::min(input.size(), off + 188 * 20);
        rig.Feed(pst::Bytes(input.begin() + off, input.begin() + end), true, end == input.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t frames = rig.sink.Of(0).size();
    ASSERT_GT(frames, 10u);
    for (int i = 0; i < 10000; ++i) {
        {
            std::lock_guard<std::mutex> lock(got.m);
            if (got.videos + 1 >= frames)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(rig.sp.SetPreRecord(0, nullptr), QD_OK);
    ASSERT_FALSE(got.types.empty());
    EXPECT_EQ(got.types[0], 1u);
    EXPECT_EQ(got.lengths[0], 40u);
    EXPECT_EQ(got.types[1], 2u);
    // The stream's last frame leaves by the flush, not through the queue.
    EXPECT_GE(got.videos + 1, frames);

    std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/prerecord_ps";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string path = dir + "/" + name + "_prerecord.mpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(got.stream.data(), 1, got.stream.size(), f);
    std::fclose(f);
    std::string seen = Shell("ffprobe -v error -show_entries stream=id,codec_name -of csv=p=0 '" + path + "'");
    for (const char* s : streams)
        EXPECT_NE(seen.find(s), std::string::npos) << s << " in " << seen;
    auto ref = Md5s(Shell("ffmpeg -nostdin -v error -i '" + videoEs + "' -map 0:v -f framemd5 -"));
    auto out = Md5s(Shell("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -fps_mode passthrough -f framemd5 -"));
    ASSERT_EQ(out.size(), got.videos);
    ASSERT_LE(out.size(), ref.size());
    EXPECT_EQ(out, std::vector<std::string>(ref.begin(), ref.begin() + (long)out.size()));
}

TEST(PreRecord, TransportStreamRepackagesIntoADecodableProgramStream)
{
    pst::Bytes ts = pst::ReadFile(pst::Fixture("h264.ts"));
    ASSERT_FALSE(ts.empty());
    STREAM_AUDIO_INFO audio{0x2000, 1, 16, 32000, 64000, 0, nullptr, nullptr};
    STREAM_INFO info{};
    info.nSystemFormat = SYSTEM_FORMAT_TS;
    info.nAudioCount = 1;
    info.pAudio[0] = &audio;
    CheckPreRecord(3, ts, &info, "ts", {"h264,0x1e0", "mp2,0x1c0"}, pst::Fixture("h264_ts_video.es"));
}

// A program stream of the same H.264 pictures, one pack and PES each, a map
// before every IDR picture.
TEST(PreRecord, ProgramStreamRepackagesIntoADecodableProgramStream)
{
    const std::string es = pst::Fixture("h264_ts_video.es");
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(pst::ReadFile(es));
    ASSERT_GT(aus.size(), 10u);
    pst::Bytes map = ps::StreamMap({}, {{0x1B, 0xE0, {}}});
    pst::Bytes input = ps::ClipProgramStream(aus, map);
    STREAM_INFO info{};
    info.nSystemFormat = SYSTEM_FORMAT_PS;
    CheckPreRecord(2, input, &info, "ps", {"h264,0x1e0"}, es);
}

TEST(PreRecord, StreamTypesKeepG726Apart)
{
    EXPECT_EQ(CPreRecord::StreamTypeOfCodec(0x7260), 0x96u);
    EXPECT_EQ(CPreRecord::StreamTypeOfCodec(0x7262), 0x98u);
    EXPECT_EQ(CPreRecord::StreamTypeOfCodec(0x100), 0x1Bu);
    EXPECT_EQ(CPreRecord::StreamTypeOfCodec(0x1234), 0u);
    EXPECT_EQ(CMPEG2Splitter::CodecOfStreamType(0x96), 0x7260u);
    EXPECT_EQ(CMPEG2Splitter::CodecOfStreamType(0x98), 0x7262u);
}

} // namespace
