// The pushed stream's queue on its own: the maker's group stream cut into
// frames by the engine's demultiplexer, held within its bound by dropping up
// to the next key frame, and ended so that what was queued is still given.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PushQueue.h"
#include "demux/IFileDemux.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

bool IsVideo(uint32_t kind) { return kind == DEMUX_KIND_KEY || kind == DEMUX_KIND_VIDEO_P || kind == DEMUX_KIND_VIDEO_B; }

// Every frame the queue gives, the input handed in 5000 bytes at a time.
std::vector<rcl::MakerFrame> Frames(const std::vector<uint8_t>& rec, size_t limit, uint64_t* dropped = nullptr)
{
    rcl::PushQueue q(limit);
    std::vector<rcl::MakerFrame> out;
    if (q.SetHeader(rec.data(), 1) != 0)
        return out;
    for (size_t at = 40; at < rec.size(); at += 5000)
        if (q.Input(rec.data() + at, (uint32_t)std::min<size_t>(5000, rec.size() - at)) != 0)
            return out;
    if (dropped)
        *dropped = q.DroppedFrames();
    EXPECT_LE(q.QueuedBytes(), limit);
    q.EndInput();
    rcl::MakerFrame f;
    while (q.Pop(&f))
        out.push_back(std::move(f));
    return out;
}

TEST(RecastPushQueue, AFullQueueDropsUpToTheNextKeyFrame)
{
    const std::vector<uint8_t> rec = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/recastlib/maker_push.mp4");
    ASSERT_GT(rec.size(), 1u << 20);
    const std::vector<rcl::MakerFrame> all = Frames(rec, 64u << 20);
    ASSERT_GT(all.size(), 100u);
    uint64_t dropped = 0;
    const std::vector<rcl::MakerFrame> kept = Frames(rec, 256u << 10, &dropped);
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(kept.size(), all.size());
    // What is kept comes in order; a picture after a dropped one is a key frame.
    size_t k = 0;
    bool gap = false;
    for (const rcl::MakerFrame& f : all) {
        const bool same = k < kept.size() && kept[k].kind == f.kind && kept[k].timeMs == f.timeMs && kept[k].data == f.data;
        if (!same) {
            gap = gap || IsVideo(f.kind);
            continue;
        }
        if (IsVideo(f.kind)) {
            if (gap) {
                EXPECT_EQ(f.kind, (uint32_t)DEMUX_KIND_KEY) << k;
            }
            gap = false;
        }
        ++k;
    }
    EXPECT_EQ(k, kept.size());
}

TEST(RecastPushQueue, AnEndedInputGivesWhatWasQueuedAndKeepsWhatComesLater)
{
    const std::vector<uint8_t> rec = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/recastlib/probe/maker_h264_g711u.mp4");
    ASSERT_GT(rec.size(), 40u);
    rcl::PushQueue q;
    EXPECT_NE(q.Input(rec.data(), 10), 0); // no header yet
    ASSERT_EQ(q.SetHeader(rec.data(), 1), 0);
    const size_t half = rec.size() / 2;
    ASSERT_EQ(q.Input(rec.data() + 40, (uint32_t)(half - 40)), 0);
    rcl::MakerFrame key;
    ASSERT_TRUE(q.PeekKey(&key));
    EXPECT_EQ(key.kind, (uint32_t)DEMUX_KIND_KEY);
    q.EndInput();
    ASSERT_EQ(q.Input(rec.data() + half, (uint32_t)(rec.size() - half)), 0);
    rcl::MakerFrame f;
    size_t before = 0;
    while (q.Pop(&f))
        ++before;
    EXPECT_GT(before, 0u);
    EXPECT_GT(q.QueuedBytes(), 0u); // the second half waits for the next reader
    q.Reopen();
    ASSERT_TRUE(q.PeekKey(&key));
    EXPECT_TRUE(q.Pop(&f));
}

// The stream cut inside a group and begun again behind its header, as a
// live view gives it after a reconnection: the cut group is dropped, the new
// stream's first frame is marked, and all its frames follow as in the
// recording.
TEST(RecastPushQueue, TheHeaderAgainDropsTheCutFrameAndMarksTheRestart)
{
    const std::vector<uint8_t> rec = ReadAll(std::string(SUITE_FIXTURE_DIR) + "/recastlib/maker_push.mp4");
    ASSERT_GT(rec.size(), 1u << 20);
    const std::vector<rcl::MakerFrame> all = Frames(rec, 64u << 20);
    ASSERT_GT(all.size(), 100u);
    rcl::PushQueue q(64u << 20);
    ASSERT_EQ(q.SetHeader(rec.data(), 1), 0);
    // The first 40 frames whole, then half of the next one.
    size_t cut = 40;
    for (size_t i = 0; i < 40; ++i)
        cut += all[i].data.size();
    cut += all[40].data.size() / 2;
    ASSERT_EQ(q.Input(rec.data() + 40, (uint32_t)(cut - 40)), 0);
    ASSERT_EQ(q.Input(rec.data(), 40), 0);
    for (size_t at = 40; at < rec.size(); at += 5000)
        ASSERT_EQ(q.Input(rec.data() + at, (uint32_t)std::min<size_t>(5000, rec.size() - at)), 0);
    q.EndInput();
    std::vector<rcl::MakerFrame> got;
    rcl::MakerFrame f;
    while (q.Pop(&f))
        got.push_back(std::move(f));
    ASSERT_EQ(got.size(), 40 + all.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const rcl::MakerFrame& want = all[i < 40 ? i : i - 40];
        EXPECT_EQ(got[i].data, want.data);
        EXPECT_EQ(got[i].timeMs, want.timeMs);
        EXPECT_EQ(got[i].restart, i == 40);
    }
}

} // namespace
