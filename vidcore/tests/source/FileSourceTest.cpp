// The file source driven as the player drives it: open with the file-index
// callback, read the file through the maker's splitter to its end, seek by
// time and frame number on the index, export and import the index, read
// backwards by key-frame segments, and a sparse recording past 4 GiB.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "FrameCollector.h"
#include "RecordingFiles.h"
#include "demux/OrvGroupRules.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "source/FileSource.h"
#include "source/SourceBuffer.h"
#include "splitter/ByteOrder.h"

namespace {

std::string FileFixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/filesource/" + name; }

class Owner : public IModuleOwner {
public:
    Owner() { OS_InitLock(&m_cs); }
    ~Owner() override { OS_DeleteLock(&m_cs); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t, uint32_t) override { return 0; }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_cs; }

private:
    OS_CRITICAL_SECTION m_cs;
};

struct IndexCalls {
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> results;
    void* handle = nullptr;
    static void Cb(void* handle, uint32_t result, void* user)
    {
        IndexCalls* self = static_cast<IndexCalls*>(user);
        std::lock_guard<std::mutex> l(self->m);
        self->handle = handle;
        self->results.push_back(result);
        self->cv.notify_all();
    }
    bool WaitBuilt(int seconds = 60)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(seconds), [&] {
            return !results.empty() && results.back() == 0;
        });
    }
    std::vector<uint32_t> Results()
    {
        std::lock_guard<std::mutex> l(m);
        return results;
    }
};

// A player's chain up to the splitter, with a collector behind it.
struct Chain {
    Owner owner;
    CSource src{&owner, 0};
    CSplitter spl{&owner, 0};
    gs::CFrameCollector sink;
    IndexCalls calls;
    Chain(bool withIndex = true)
    {
        src.SetNextModule(&spl);
        spl.SetNextModule(&sink);
        if (withIndex)
            src.SetIndexCallback(IndexCalls::Cb, &calls);
    }
    CFileSource* File() { return static_cast<CFileSource*>(src.GetSourceObject(0)); }
    uint32_t Open(const std::string& path)
    {
        uint32_t n = 0;
        uint32_t r = src.OpenFile(path.c_str(), &n);
        if (r == 0) {
            EXPECT_EQ(n, 1u);
        }
        return r;
    }
    // Reads forward until the end of the file, as the decode thread does.
    uint32_t ReadToEnd()
    {
        uint32_t r = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            r = src.ReadData(0);
            for (int round = 0; round < 1000 && spl.ProcessStream() != QD_OK; ++round) {
            }
            if (r == QD_ERR_FILE_END)
                break;
        }
        return r;
    }
    std::vector<const gs::CollectedFrame*> Video() const { return sink.Of(0); }
};

void ExpectSameFrames(const std::vector<const gs::CollectedFrame*>& got, const gs::BuiltStream& built,
                      size_t from = 0)
{
    ASSERT_EQ(got.size(), built.frames.size() - from);
    for (size_t i = 0; i < got.size(); ++i) {
        const gs::ExpectedFrame& e = built.frames[from + i];
        SCOPED_TRACE("frame " + std::to_string(from + i));
        EXPECT_TRUE(got[i]->data == e.data);
        EXPECT_EQ(got[i]->video.stVideoPara.nFrameType, e.frameType);
        EXPECT_EQ(got[i]->video.stVideoPara.nFrameCounter, e.frameCounter);
        EXPECT_EQ(got[i]->video.stVideoPara.nWidth, 96);
        if (from == 0) {
            EXPECT_EQ(got[i]->video.stVideoPara.nTimeStamp, e.timeStamp);
            EXPECT_EQ(got[i]->video.stVideoPara.nFrameNum, e.frameNum);
        }
    }
}

// Index of the first built frame of a group (its first block).
size_t FirstFrameOfGroup(const gs::BuiltStream& b, uint64_t groupOffset)
{
    size_t f = 0;
    for (const gs::GroupMeta& g : b.groups) {
        if (g.offset == groupOffset)
            return f;
        f += g.blocks;
    }
    return SIZE_MAX;
}

std::vector<REF_VALUE_ITEM> Export(CSource& src)
{
    uint32_t size = 0;
    EXPECT_EQ(src.GetRefValue(nullptr, &size, 0), QD_ERR_PARAM);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(src.GetRefValue(bytes.data(), &size, 0), 0u);
    std::vector<REF_VALUE_ITEM> items(size / 48);
    for (size_t i = 0; i < items.size(); ++i)
        ReadRefValueItem(bytes.data() + i * 48, &items[i]);
    return items;
}

struct Fixture {
    gs::TempDir dir;
    gs::BuiltStream clip = gs::BuildClip(2);
    gs::Recording rec{gs::MakeZqwbHeader(1, 0x100)};
    std::string path;
    explicit Fixture(const char* name = "clip.rec")
    {
        rec.AddStream(clip);
        path = dir.File(name);
        EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    }
    uint32_t RelMs(const gs::GroupMeta& g) const { return g.Ms() - rec.KeyGroups()[0].Ms(); }
};

} // namespace

TEST(FileSource, OpensIndexesAndPlaysToTheEnd)
{
    Fixture fx;
    Chain c;
    ASSERT_EQ(c.Open(fx.path), 0u);
    ASSERT_TRUE(c.calls.WaitBuilt());
    EXPECT_EQ(c.calls.handle, (void*)&c.owner);
    EXPECT_EQ(c.src.HasIndex(), 1);

    STREAM_INFO info{};
    ASSERT_EQ(c.src.GetStreamInfo(&info), 0u);
    EXPECT_EQ(info.nSystemFormat, 1u);
    ASSERT_NE(info.pVideo[0], nullptr);
    const STREAM_VIDEO_INFO& v = *info.pVideo[0];
    EXPECT_EQ(v.nCodec, 0x100u);
    // What the player shows: duration and frame count.
    const gs::GroupMeta& last = fx.rec.groups().back();
    EXPECT_EQ(v.nEndTimeLow - v.nStartTimeLow, last.Ms() + (last.blocks - 1) * 40 - fx.rec.KeyGroups()[0].Ms());
    EXPECT_NEAR(v.nEndTimeLow - v.nStartTimeLow, (fx.clip.frames.size() - 1) * 40.0, 16);
    EXPECT_EQ(v.nLastFrameLow - v.nFirstFrameLow + 1, fx.clip.frames.size());
    EXPECT_EQ(info.nAudioCount, 0u); // "ZQWB" without an audio codec
    uint32_t w = 0, h = 0;
    EXPECT_EQ(c.src.GetPictureSize(&w, &h, 0), 0u);
    EXPECT_EQ(w, 96u);
    EXPECT_EQ(h, 64u);

    std::vector<REF_VALUE_ITEM> items = Export(c.src);
    std::vector<gs::GroupMeta> keys = fx.rec.KeyGroups();
    ASSERT_EQ(items.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].nOffset, keys[i].offset);
        EXPECT_EQ(items[i].nFrameNum, keys[i].frameNum - 5000);
        EXPECT_EQ(items[i].nTime, fx.RelMs(keys[i]));
        QD_SYSTEM_TIME d;
        OrvUnpackDate(keys[i].absTime, &d);
        EXPECT_EQ(items[i].nYear, d.wYear);
        EXPECT_EQ(items[i].nSecond, d.wSecond);
    }

    EXPECT_EQ(c.ReadToEnd(), QD_ERR_FILE_END);
    ExpectSameFrames(c.Video(), fx.clip);
    uint32_t cap = 0;
    EXPECT_EQ(c.src.GetBufferValue(0, &cap, 0), 0u);
    EXPECT_EQ(cap, 0x100000u); // the maker's files read through 1 MiB
    float pos = 0;
    EXPECT_EQ(c.src.GetPosition(0, &pos), 0u);
    EXPECT_FLOAT_EQ(pos, 1.0f);
    c.src.ReleaseSources();
    EXPECT_EQ(c.calls.Results(), std::vector<uint32_t>{0});
}

TEST(FileSource, SeeksToKeyFramesByTimeAndFrameNumber)
{
    Fixture fx;
    Chain c;
    ASSERT_EQ(c.Open(fx.path), 0u);
    ASSERT_TRUE(c.calls.WaitBuilt());
    std::vector<gs::GroupMeta> keys = fx.rec.KeyGroups();
    ASSERT_GE(keys.size(), 4u);
    const gs::GroupMeta& k1 = keys[1];
    const gs::GroupMeta& k2 = keys[2];

    struct Case { uint32_t type, value; } cases[] = {
        {1, fx.RelMs(k1) + 200}, {2, k1.frameNum - 5000 + 5}, {1, fx.RelMs(k1)}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.value);
        QD_FRAME_POS p{};
        ASSERT_EQ(c.src.GetKeyFramePos(cs.type, cs.value, &p, 0), 0u);
        EXPECT_EQ(p.nFilePos, k1.offset);
        EXPECT_EQ(p.nFrameNum, k1.frameNum - 5000);
        EXPECT_EQ(p.nTimeStamp, fx.RelMs(k1));
        ASSERT_EQ(c.src.GetNextKeyFramePos(cs.type, cs.value, &p, 0), 0u);
        EXPECT_EQ(p.nFilePos, k2.offset);

        c.sink.frames.clear();
        ASSERT_EQ(c.src.SetPosition(cs.type, cs.value), 0u);
        c.spl.Reset();
        c.ReadToEnd();
        ExpectSameFrames(c.Video(), fx.clip, FirstFrameOfGroup(fx.clip, k1.offset));
    }
    QD_FRAME_POS p{};
    EXPECT_EQ(c.src.GetNextKeyFramePos(1, fx.RelMs(keys.back()) + 10, &p, 0), QD_ERR_NO_NEXT_KEY);
    EXPECT_EQ(c.src.GetKeyFramePos(3, 0, &p, 0), QD_ERR_PARAM);
    EXPECT_EQ(c.src.GetKeyFramePos(1, 0, nullptr, 0), QD_ERR_PARAM);

    FIND_KEY_FRAME_RESULT f{};
    ASSERT_EQ(c.src.FindKeyFrame(1, fx.RelMs(k2) + 30, reinterpret_cast<QD_FRAME_POS*>(&f), 0), 1u);
    EXPECT_EQ(f.nFound, 1u);
    EXPECT_EQ(f.nTime, fx.RelMs(k2));
    EXPECT_EQ(f.nDistance, 30u);
    EXPECT_EQ(c.src.FindKeyFrame(2, 3, reinterpret_cast<QD_FRAME_POS*>(&f), 0), 0u);

    // By fraction of the file; before the data start it is the data start.
    float half = 0.5f, pos = 0;
    uint32_t bits;
    std::memcpy(&bits, &half, 4);
    ASSERT_EQ(c.src.SetPosition(0, bits), 0u);
    c.src.GetPosition(0, &pos);
    EXPECT_NEAR(pos, 0.5f, 0.001f);
    EXPECT_EQ(c.src.SetPosition(7, 0), QD_ERR_PARAM);
}

TEST(FileSource, WithoutTheCallbackThereIsNoIndex)
{
    Fixture fx;
    Chain c(false);
    ASSERT_EQ(c.Open(fx.path), 0u);
    EXPECT_EQ(c.src.HasIndex(), 0);
    EXPECT_EQ(c.src.SetPosition(1, 5000), QD_ERR_STATE);
    QD_FRAME_POS p{};
    EXPECT_EQ(c.src.GetKeyFramePos(1, 0, &p, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.src.ReadDataBackward(0), QD_ERR_STATE);
    uint32_t size = 0;
    EXPECT_EQ(c.src.GetRefValue(nullptr, &size, 0), QD_ERR_STATE);
    // Half the file, then back to the start: everything again.
    c.ReadToEnd();
    EXPECT_EQ(c.src.SetPosition(1, 0), 0u);
    c.sink.frames.clear();
    c.spl.Reset();
    c.ReadToEnd();
    ExpectSameFrames(c.Video(), fx.clip);
}

TEST(FileSource, ExportedIndexImportsOnAFreshPort)
{
    Fixture fx;
    std::vector<uint8_t> stored;
    {
        Chain c;
        ASSERT_EQ(c.Open(fx.path), 0u);
        ASSERT_TRUE(c.calls.WaitBuilt());
        uint32_t size = 0;
        c.src.GetRefValue(nullptr, &size, 0);
        EXPECT_EQ(size, fx.rec.KeyGroups().size() * 48);
        stored.resize(size);
        ASSERT_EQ(c.src.GetRefValue(stored.data(), &size, 0), 0u);
        uint32_t small = size - 1;
        EXPECT_EQ(c.src.GetRefValue(stored.data(), &small, 0), QD_ERR_PARAM);
        EXPECT_EQ(small, size);
    }
    // The stored bytes: 64-bit offset, time, frame number, then the date.
    const gs::GroupMeta k1 = fx.rec.KeyGroups()[1];
    EXPECT_EQ(ReadLE32(&stored[48]), (uint32_t)k1.offset);
    EXPECT_EQ(ReadLE32(&stored[52]), 0u);
    EXPECT_EQ(ReadLE32(&stored[56]), fx.RelMs(k1));
    EXPECT_EQ(ReadLE32(&stored[60]), k1.frameNum - 5000);
    EXPECT_EQ(ReadLE32(&stored[64]), 2026u);
    EXPECT_EQ(ReadLE32(&stored[68]), 12u);

    // A fresh port opens without indexing and takes the stored index.
    Chain fresh(false);
    ASSERT_EQ(fresh.Open(fx.path), 0u);
    ASSERT_EQ(fresh.src.SetRefValue(stored.data(), (uint32_t)stored.size(), 0), 0u);
    EXPECT_EQ(fresh.src.HasIndex(), 1);
    EXPECT_EQ(fresh.src.SetRefValue(stored.data(), (uint32_t)stored.size(), 0), QD_ERR_STATE);
    std::vector<uint8_t> again(stored.size());
    uint32_t size = (uint32_t)again.size();
    ASSERT_EQ(fresh.src.GetRefValue(again.data(), &size, 0), 0u);
    for (size_t i = 0; i < again.size(); i += 48)
        EXPECT_EQ(std::memcmp(&again[i], &stored[i], 44), 0) << i / 48;
    ASSERT_EQ(fresh.src.SetPosition(1, fx.RelMs(k1) + 1), 0u);
    fresh.ReadToEnd();
    ExpectSameFrames(fresh.Video(), fx.clip, FirstFrameOfGroup(fx.clip, k1.offset));

    // Imported before opening: the opening runs no index thread.
    Owner owner;
    CSource mod(&owner, 0);
    CSplitter next(&owner, 0);
    mod.SetNextModule(&next);
    CFileSource fs(&mod, 0, 0);
    IndexCalls calls;
    ASSERT_EQ(fs.SetIndexCallback(IndexCalls::Cb, &calls), 0u);
    EXPECT_EQ(fs.SetIndexCallback(IndexCalls::Cb, &calls), QD_ERR_STATE);
    EXPECT_EQ(fs.SetRefValue(stored.data(), 47), QD_ERR_PARAM);
    ASSERT_EQ(fs.SetRefValue(stored.data(), (uint32_t)stored.size()), 0u);
    uint32_t n = 0;
    ASSERT_EQ(fs.OpenFile(fx.path.c_str(), &n), 0u);
    EXPECT_EQ(fs.GetIndexState(), CFileSource::INDEX_BUILT);
    EXPECT_EQ(fs.GetIndexCount(), fx.rec.KeyGroups().size());
    QD_FRAME_POS p{};
    ASSERT_EQ(fs.GetKeyFramePos(1, fx.RelMs(k1) + 1, &p), 0u);
    EXPECT_EQ(p.nFilePos, k1.offset);
    fs.Close();
    EXPECT_TRUE(calls.Results().empty());
}

TEST(FileSource, FrameNumberFallsReviseTheIndex)
{
    gs::TempDir dir;
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(gs::BuildClip(1, 5000));
    rec.AddStream(gs::BuildClip(1, 10, gs::kRecorderClock + 64 * 10));
    rec.AddStream(gs::BuildClip(1, 20, gs::kRecorderClock + 64 * 20));
    std::string path = dir.File("falls.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    Chain c;
    ASSERT_EQ(c.Open(path), 0u);
    ASSERT_TRUE(c.calls.WaitBuilt());
    EXPECT_EQ(c.calls.Results(), (std::vector<uint32_t>{QD_ERR_FILE_END, QD_ERR_FILE_END, 0}));
    // The index was completed after the revisions and serves.
    std::vector<REF_VALUE_ITEM> items = Export(c.src);
    EXPECT_EQ(items.size(), rec.KeyGroups().size());
}

TEST(FileSource, ReadsBackwardsOneKeyFrameSegmentAtATime)
{
    Fixture fx;
    std::vector<gs::GroupMeta> keys = fx.rec.KeyGroups();
    struct Case { uint32_t anchor; size_t firstKey; } cases[] = {
        {fx.RelMs(keys.back()) + 100, keys.size() - 1}, {fx.RelMs(keys[2]), 2}, {0, 0}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.anchor);
        Chain c;
        ASSERT_EQ(c.Open(fx.path), 0u);
        ASSERT_TRUE(c.calls.WaitBuilt());
        ASSERT_EQ(c.src.SetReversePosition(1, cs.anchor, 0), 0u);
        ASSERT_EQ(c.src.ResetBuffer(0), 0u);
        uint32_t r = 0;
        std::vector<uint32_t> segmentStarts; // the key frame each segment opens with
        for (int guard = 0; guard < 10000; ++guard) {
            size_t before = c.sink.frames.size();
            r = c.src.ReadDataBackward(0);
            for (int round = 0; round < 1000 && c.spl.ProcessStream() != QD_OK; ++round) {
            }
            if (r == QD_ERR_FILE_END)
                break;
            for (size_t i = before; i < c.sink.frames.size(); ++i) {
                const VIDEO_PARA& vp = c.sink.frames[i].video.stVideoPara;
                if (vp.nFrameType == 0x1001 && (segmentStarts.empty() || vp.nFrameCounter < segmentStarts.back()))
                    segmentStarts.push_back(vp.nFrameCounter);
            }
        }
        EXPECT_EQ(r, QD_ERR_FILE_END);
        std::vector<uint32_t> want;
        for (size_t k = cs.firstKey + 1; k-- > 0;)
            want.push_back(keys[k].frameNum);
        EXPECT_EQ(segmentStarts, want);
    }
}

TEST(FileSource, BufferSizeAndAudioReport)
{
    gs::TempDir dir;
    struct Case { uint16_t audioCodec; uint32_t audioCount; } cases[] = {{0, 0}, {0x7110, 1}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.audioCodec);
        gs::Recording rec(gs::MakeZqwbHeader(1, 0x100, cs.audioCodec, 1, 16, 8000, 64000));
        rec.AddAudioGroup(gs::kRecorderClock, 0, 2);
        rec.AddStream(gs::BuildClip(1));
        std::string path = dir.File("audio" + std::to_string(cs.audioCodec));
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        Chain c(false);
        ASSERT_EQ(c.Open(path), 0u);
        STREAM_INFO info{};
        ASSERT_EQ(c.src.GetStreamInfo(&info), 0u);
        EXPECT_EQ(info.nAudioCount, cs.audioCount);
        EXPECT_EQ(info.pAudio[0] != nullptr, cs.audioCount == 1);
        c.src.ReadData(0);
        ASSERT_EQ(c.src.SetBufferSize(0, 1000, 0), 0u);
        uint32_t cap = 0;
        c.src.GetBufferValue(0, &cap, 0);
        EXPECT_EQ(cap, 0x200000u);
        EXPECT_EQ(c.src.GetBufferValue(1, &cap, 0), QD_ERR_NOT_SUPPORTED);
    }
}

TEST(FileSource, FilesItCannotOpen)
{
    gs::TempDir dir;
    std::string tiny = dir.File("tiny");
    ASSERT_TRUE(gs::WriteFileBytes(tiny, gs::Bytes(39, 1)));
    Chain c(false);
    EXPECT_EQ(c.Open("/nonexistent/rec"), QD_ERR_FILE_END);
    EXPECT_EQ(c.Open(tiny), QD_ERR_FILE_END);
    // Transport streams have a pair of their own now.
    EXPECT_EQ(c.Open(FileFixture("clip.ts")), QD_OK);
    EXPECT_EQ(c.src.OpenFile(nullptr, nullptr), QD_ERR_PARAM);
    CFileSource fs(nullptr, 0, 0);
    QD_STREAM_DATA d{0, 0, nullptr};
    uint32_t n;
    EXPECT_EQ(fs.OpenStream(&d, &n), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(fs.InputData(&d), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(fs.ReadData(), QD_ERR_PARAM);
    float f;
    EXPECT_EQ(fs.GetPosition(0, &f), QD_ERR_STATE);
    EXPECT_EQ(fs.IsFileSource(), 1);
}

// A recording past 4 GiB (sparse: two clips with a hole between them) opens,
// indexes and seeks with 64-bit offsets; the 32-bit position record reports
// a key frame it cannot hold as a failure.
TEST(FileSource, SparseRecordingPastFourGiB)
{
    gs::TempDir dir(true);
    gs::BuiltStream a = gs::BuildClip(1, 5000), b = gs::BuildClip(1, 5100, gs::kRecorderClock + 64 * 10);
    gs::Recording near(gs::MakeZqwbHeader(1, 0x100));
    near.AddStream(a);
    gs::Recording far({}, (1ull << 32) + 4096);
    far.AddStream(b);
    std::string path = dir.File("big.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&near, &far}));

    Chain c;
    ASSERT_EQ(c.Open(path), 0u);
    ASSERT_TRUE(c.calls.WaitBuilt(120));
    std::vector<gs::GroupMeta> keys = near.KeyGroups(), farKeys = far.KeyGroups();
    keys.insert(keys.end(), farKeys.begin(), farKeys.end());
    std::vector<REF_VALUE_ITEM> items = Export(c.src);
    ASSERT_EQ(items.size(), keys.size());
    uint32_t firstMs = keys[0].Ms();
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].nOffset, keys[i].offset);
        EXPECT_EQ(items[i].nTime, keys[i].Ms() - firstMs);
        EXPECT_EQ(items[i].nFrameNum, keys[i].frameNum - 5000);
    }
    STREAM_INFO info{};
    c.src.GetStreamInfo(&info);
    EXPECT_EQ(info.pVideo[0]->nLastFrameLow, far.groups().back().frameNum + far.groups().back().blocks - 1);

    const gs::GroupMeta& k = farKeys[1];
    QD_FRAME_POS p{};
    EXPECT_EQ(c.src.GetKeyFramePos(1, k.Ms() - firstMs, &p, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.src.GetNextKeyFramePos(1, near.KeyGroups().back().Ms() - firstMs, &p, 0), QD_ERR_NOT_SUPPORTED);
    ASSERT_EQ(c.src.GetKeyFramePos(1, near.KeyGroups()[1].Ms() - firstMs, &p, 0), 0u);
    EXPECT_EQ(p.nFilePos, near.KeyGroups()[1].offset);
    FIND_KEY_FRAME_RESULT f{};
    EXPECT_EQ(c.src.FindKeyFrame(1, k.Ms() - firstMs, reinterpret_cast<QD_FRAME_POS*>(&f), 0), 1u);
    EXPECT_EQ(f.nTime, k.Ms() - firstMs);

    ASSERT_EQ(c.src.SetPosition(1, k.Ms() - firstMs + 1), 0u);
    c.ReadToEnd();
    size_t from = FirstFrameOfGroup(b, k.offset - far.base() + 40);
    ExpectSameFrames(c.Video(), b, from);
    float pos = 0;
    c.src.GetPosition(0, &pos);
    EXPECT_FLOAT_EQ(pos, 1.0f);
}

namespace {
// A caller that takes the index from inside the file-index callback, as a
// player exporting it at once would.
struct ExportingCaller {
    CSource* src = nullptr;
    std::mutex m;
    std::condition_variable cv;
    uint32_t result = 1;
    uint32_t bytes = 0;
    bool called = false;
    static void Cb(void*, uint32_t r, void* user)
    {
        ExportingCaller* self = static_cast<ExportingCaller*>(user);
        if (r != 0)
            return;
        uint32_t size = 0;
        self->src->GetRefValue(nullptr, &size, 0);
        std::vector<uint8_t> buf(size);
        uint32_t got = self->src->GetRefValue(buf.data(), &size, 0);
        std::lock_guard<std::mutex> l(self->m);
        self->result = got;
        self->bytes = size;
        self->called = true;
        self->cv.notify_all();
    }
};
} // namespace

// Loading the index lets the file manager go; from inside the callback that
// must wait until the index thread has left it.
TEST(FileSource, IndexTakenInsideTheCallback)
{
    Fixture fx;
    Chain c(false);
    ExportingCaller caller;
    caller.src = &c.src;
    c.src.SetIndexCallback(ExportingCaller::Cb, &caller);
    ASSERT_EQ(c.Open(fx.path), 0u);
    {
        std::unique_lock<std::mutex> l(caller.m);
        ASSERT_TRUE(caller.cv.wait_for(l, std::chrono::seconds(60), [&] { return caller.called; }));
    }
    EXPECT_EQ(caller.result, 0u);
    EXPECT_EQ(caller.bytes, fx.rec.KeyGroups().size() * 48);
    QD_FRAME_POS p{};
    EXPECT_EQ(c.src.GetKeyFramePos(2, 0, &p, 0), 0u);
    c.ReadToEnd();
    ExpectSameFrames(c.Video(), fx.clip);
    c.src.ReleaseSources();
}

// Closing while the index thread runs stops it and waits for it.
TEST(FileSource, CloseWhileIndexing)
{
    gs::TempDir dir(true);
    gs::Recording near(gs::MakeZqwbHeader(1, 0x100));
    near.AddStream(gs::BuildClip(1));
    gs::Recording far({}, 1ull << 31);
    far.AddStream(gs::BuildClip(1, 6000));
    std::string path = dir.File("long.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&near, &far}));
    for (int i = 0; i < 3; ++i) {
        Chain c;
        ASSERT_EQ(c.Open(path), 0u);
        c.src.ReleaseSources();
        for (uint32_t r : c.calls.Results())
            EXPECT_EQ(r, 0u);
    }
}
