// Merge of recordings of the maker's format, whole and by range: the result
// numbers its frames on across the files, holds all their frames, plays in
// the engine with FFmpeg's pictures, and the merge callback speaks once.
// Refusals, a file that fails to open mid-merge, and stopping.
#include <gtest/gtest.h>

#include <atomic>

#include "ClipSupport.h"

namespace {

struct MergeSeen {
    std::mutex mx;
    std::condition_variable cv;
    std::vector<std::string> texts;
    void* owner = nullptr;
    static int Cb(void* owner, const char* text, void* user)
    {
        MergeSeen* s = static_cast<MergeSeen*>(user);
        std::lock_guard<std::mutex> lock(s->mx);
        s->owner = owner;
        s->texts.push_back(text);
        s->cv.notify_all();
        return 0;
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return !texts.empty(); });
    }
};

// Frame i of the merge's source files, in merge order, as display indexes of
// the clip.
struct Part {
    std::string path;
    bool ranged;
    FM_RANGE range;
    int first, last;
};

TEST(FileMerge, ThreeRecordingsRunOnAndPlay)
{
    gs::TempDir dir;
    // Different numbers and clocks in each, one clock passing 2^32 ms.
    const std::string a = clip::MakeRecording(dir, "a.rec", 5000, gs::kRecorderClock);
    const std::string b = clip::MakeRecording(dir, "b.rec", 100, 64000);
    const std::string c = clip::MakeRecording(dir, "c.rec", 77777, 0x00123456);

    const std::vector<std::vector<Part>> merges = {
        {{a, false, {}, 0, 19}, {b, false, {}, 0, 19}, {c, false, {}, 0, 19}},
        {{a, true, {300, 0, 500, 0}, 5, 12}, {b, false, {}, 0, 19}, {c, true, {0, 0, 150, 0}, 0, 3}},
    };
    int n = 0;
    for (const std::vector<Part>& parts : merges) {
        SCOPED_TRACE(n);
        const std::string out = dir.File("merged" + std::to_string(n++) + ".rec");
        FM_HANDLE fm = nullptr;
        ASSERT_EQ(FM_Create(&fm), FM_OK);
        MergeSeen seen;
        ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &MergeSeen::Cb, &seen), FM_OK);
        size_t expected = 0;
        for (const Part& p : parts) {
            ASSERT_EQ(FM_AddMergeFile(fm, p.path.c_str(), p.ranged ? &p.range : nullptr), FM_OK);
            expected += p.last - p.first + 1;
        }
        ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
        // Progress while it runs: never above 100.
        float progress = 0;
        for (int i = 0; i < 100000; ++i) {
            ASSERT_EQ(FM_GetProgress(fm, 2, &progress), FM_OK);
            EXPECT_LE(progress, 100.0f);
            std::lock_guard<std::mutex> lock(seen.mx);
            if (!seen.texts.empty())
                break;
        }
        ASSERT_TRUE(seen.Wait());
        ASSERT_EQ(FM_GetProgress(fm, 2, &progress), FM_OK);
        EXPECT_EQ(progress, 100.0f);
        FM_Destroy(fm);
        {
            std::lock_guard<std::mutex> lock(seen.mx);
            EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Done!!"});
            EXPECT_EQ(seen.owner, fm);
        }

        std::vector<clip::Frame> all = clip::ReadFrames(out);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].kind, (uint32_t)DEMUX_KIND_HEADER);
        std::vector<clip::Frame> video = clip::VideoOf(all);
        ASSERT_EQ(video.size(), expected);
        for (size_t i = 1; i < video.size(); ++i) {
            EXPECT_EQ(video[i].number, video[0].number + i) << i;
            EXPECT_GT((int32_t)(video[i].time - video[i - 1].time), 0) << i;
            EXPECT_LE(video[i].time - video[i - 1].time, 47u) << i;
        }

        clip::Played played;
        ASSERT_TRUE(clip::PlayFile(out, &played));
        EXPECT_EQ(played.totalFrames, (int)expected);
        std::lock_guard<std::mutex> lock(played.mx);
        ASSERT_EQ(played.pictures.size(), expected);
        size_t k = 0;
        for (const Part& p : parts)
            for (int i = p.first; i <= p.last; ++i, ++k)
                EXPECT_TRUE(played.pictures[k] == clip::ReferencePicture(i)) << "picture " << k;
    }
}

TEST(FileMerge, RefusalsLeaveTheListAsItWas)
{
    gs::TempDir dir;
    const std::string a = clip::MakeRecording(dir, "a.rec", 10, 64000);
    const std::string mpeg4 = clip::MakeRecording(dir, "m.rec", 10, 64000, 3);
    const std::string out = dir.File("out.rec");
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    EXPECT_EQ(FM_ClearMergeList(fm), FM_ERR_PARAM); // no list yet
    EXPECT_EQ(FM_AddMergeFile(nullptr, a.c_str(), nullptr), FM_ERR_HANDLE);
    EXPECT_EQ(FM_AddMergeFile(fm, nullptr, nullptr), FM_ERR_PARAM);
    EXPECT_EQ(FM_AddMergeFile(fm, dir.File("missing.rec").c_str(), nullptr), FM_ERR_FILE);
    FM_RANGE backwards{500, 0, 100, 0};
    EXPECT_EQ(FM_AddMergeFile(fm, a.c_str(), &backwards), FM_ERR_PARAM);
    const std::string junk = dir.File("junk.rec");
    ASSERT_TRUE(gs::WriteFileBytes(junk, gs::Bytes(2000, 0x5A)));
    EXPECT_EQ(FM_AddMergeFile(fm, junk.c_str(), nullptr), FM_ERR_FORMAT);

    // Without its callback a merge would end unheard: refused, nothing made.
    ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
    EXPECT_EQ(FM_StartMerge(fm, out.c_str()), FM_ERR_NO_CALLBACK);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    MergeSeen seen;
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &MergeSeen::Cb, &seen), FM_OK);
    EXPECT_EQ(FM_StartMerge(fm, nullptr), FM_ERR_PARAM);
    // Another video codec does not join; the list keeps its one file.
    EXPECT_EQ(FM_AddMergeFile(fm, mpeg4.c_str(), nullptr), FM_ERR_FORMAT);
    ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
    ASSERT_TRUE(seen.Wait());
    EXPECT_EQ(FM_StopMerge(fm), FM_OK);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Done!!"});
    EXPECT_EQ(clip::VideoOf(clip::ReadFrames(out)).size(), (size_t)clip::kClipFrames);

    // After clearing, an MPEG-4 file starts a list of its own.
    ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
    EXPECT_EQ(FM_ClearMergeList(fm), FM_OK);
    EXPECT_EQ(FM_AddMergeFile(fm, mpeg4.c_str(), nullptr), FM_OK);
    // The target may not be one of the files merged.
    {
        std::lock_guard<std::mutex> lock(seen.mx);
        seen.texts.clear();
    }
    const gs::Bytes before = gs::ReadFile(mpeg4);
    ASSERT_EQ(FM_StartMerge(fm, mpeg4.c_str()), FM_OK);
    ASSERT_TRUE(seen.Wait());
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Failed!!"});
    EXPECT_EQ(gs::ReadFile(mpeg4), before);
    FM_Destroy(fm);
}

TEST(FileMerge, FileThatFailsMidMergeEndsItWithAnErrorAndNoTarget)
{
    gs::TempDir dir;
    const std::string a = clip::MakeRecording(dir, "a.rec", 10, 64000);
    const std::string b = clip::MakeRecording(dir, "b.rec", 10, 64000);
    const std::string c = clip::MakeRecording(dir, "c.rec", 10, 64000);
    const std::string out = dir.File("out.rec");
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    MergeSeen seen;
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &MergeSeen::Cb, &seen), FM_OK);
    for (const std::string& p : {a, b, c})
        ASSERT_EQ(FM_AddMergeFile(fm, p.c_str(), nullptr), FM_OK);
    // The second file goes bad after it was queued.
    ASSERT_TRUE(gs::WriteFileBytes(b, gs::Bytes(100, 0)));
    ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
    ASSERT_TRUE(seen.Wait());
    EXPECT_EQ(FM_StopMerge(fm), FM_OK);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Failed!!"});
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    float progress = -1;
    EXPECT_EQ(FM_GetProgress(fm, 2, &progress), FM_OK);
    EXPECT_LT(progress, 100.0f);
    // The records came back: the list starts empty again.
    ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
    {
        std::lock_guard<std::mutex> lock(seen.mx);
        seen.texts.clear();
    }
    ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
    ASSERT_TRUE(seen.Wait());
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Done!!"});
    FM_Destroy(fm);
    EXPECT_EQ(clip::VideoOf(clip::ReadFrames(out)).size(), (size_t)clip::kClipFrames);
}

TEST(FileMerge, StoppedOrDestroyedMidWay)
{
    gs::TempDir dir;
    const std::string a = clip::MakeRecording(dir, "a.rec", 10, 64000);
    const std::string out = dir.File("out.rec");
    for (int destroy = 0; destroy < 2; ++destroy) {
        FM_HANDLE fm = nullptr;
        ASSERT_EQ(FM_Create(&fm), FM_OK);
        MergeSeen seen;
        ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &MergeSeen::Cb, &seen), FM_OK);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
        ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
        // Whichever wins, a stopped merge leaves no target and a finished
        // one its whole file with one callback.
        if (destroy)
            FM_Destroy(fm);
        else
            EXPECT_EQ(FM_StopMerge(fm), FM_OK);
        std::lock_guard<std::mutex> lock(seen.mx);
        if (seen.texts.empty()) {
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Done!!"});
            EXPECT_EQ(clip::VideoOf(clip::ReadFrames(out)).size(), 50u * clip::kClipFrames);
        }
        if (!destroy)
            FM_Destroy(fm);
        unlink(out.c_str());
    }
}

// The caller that learns of the end may release the manager from inside
// the callback; the merge thread still runs in it then.
TEST(FileMerge, DestroyedFromItsOwnDoneCallback)
{
    gs::TempDir dir;
    const std::string a = clip::MakeRecording(dir, "a.rec", 10, 64000);
    const std::string out = dir.File("out.rec");
    struct Seen : MergeSeen {
        static int DestroyingCb(void* owner, const char* text, void* user)
        {
            EXPECT_EQ(FM_Destroy(owner), FM_OK);
            return Cb(owner, text, user);
        }
    } seen;
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    ASSERT_EQ(FM_SetIndexCallback(fm, FM_CB_MERGE_DONE, &Seen::DestroyingCb, &seen), FM_OK);
    ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
    ASSERT_EQ(FM_AddMergeFile(fm, a.c_str(), nullptr), FM_OK);
    ASSERT_EQ(FM_StartMerge(fm, out.c_str()), FM_OK);
    ASSERT_TRUE(seen.Wait());
    std::lock_guard<std::mutex> lock(seen.mx);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"Merge Files Done!!"});
    EXPECT_EQ(clip::VideoOf(clip::ReadFrames(out)).size(), 2u * clip::kClipFrames);
}

} // namespace
