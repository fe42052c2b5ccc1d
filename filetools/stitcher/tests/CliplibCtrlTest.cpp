// Stitcher's merge control and worker over the real Cliplib: a refused
// handle answers false everywhere; an output path too long for the 8-bit
// buffer ends the run without a merge; two merges share the handle and the
// worker, each reported once; deleting the worker waits for its merge.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "CliplibWatch.h"
#include "cliplibctrl.h"
#include "cliplibprothread.h"

namespace {

std::string Recording(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/cliplib/" + name; }

// One Qt application object for the program.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Static, because QCoreApplication keeps references to argc and argv, which must stay
        // valid as long as the object.
        static int argc = 1;
        static char name[] = "stitcher_merge_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QCoreApplication* m_app = nullptr;
};
// Registered while statics are initialised, before main runs the tests; GoogleTest then owns the
// environment and deletes it.
const testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Every test starts without a control; the control is made by its first use.
class CliplibCtrlTest : public testing::Test {
protected:
    void SetUp() override { CCliplibCtrl::ReleaseInstance(); }
    // Watch() is one object for the whole program, so a switch left set would reach the next test.
    // Its counters are not reset, which is why the tests compare differences.
    void TearDown() override
    {
        CCliplibCtrl::ReleaseInstance();
        Watch().refuseHandles = false;
        Watch().holdMerges = false;
    }
};

// Counts the worker's reports, on the worker's own thread.
struct Reports {
    std::atomic<int> count{0}, succeeded{0};
    // The direct connection runs the lambda on the thread that emits: the test thread sits in
    // wait() and handles no events, so a queued report would not arrive before the checks. The
    // lambda keeps this, so the worker's merge must have ended before the Reports object goes.
    void Connect(CCliplibProThread* t)
    {
        QObject::connect(
            t, &CCliplibProThread::SigMergeFinish, t,
            [this](bool ok) {
                ++count;
                succeeded += ok ? 1 : 0;
            },
            Qt::DirectConnection);
    }
};

// Replaces the control's list with the named recordings, in order. Stops at the first refusal,
// leaving those already added in the list.
bool Queue(CCliplibCtrl* ctrl, std::initializer_list<const char*> names)
{
    if (!ctrl->ClearMergeList())
        return false;
    for (const char* n : names) {
        std::string p = Recording(n);
        if (!ctrl->AddToMergeList(&p[0], 0, 1000))
            return false;
    }
    return true;
}

TEST_F(CliplibCtrlTest, ARefusedHandleAnswersFalseEverywhere)
{
    // Set before the control's first use, so that its single request for a handle is refused.
    Watch().refuseHandles = true;
    const int before = Watch().Calls();
    CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(CCliplibCtrl::GetInstance(), ctrl);
    std::string path = Recording("ps-a.mpg"), out = Recording("never.mp4");
    uint32_t percent = 7;
    EXPECT_FALSE(ctrl->ClearMergeList());
    EXPECT_FALSE(ctrl->AddToMergeList(&path[0], 0, 1000));
    EXPECT_FALSE(ctrl->MergeFileInList(&out[0]));
    EXPECT_FALSE(ctrl->Stop());
    EXPECT_FALSE(ctrl->GetPercent(&percent));
    EXPECT_EQ(percent, 7u);
    EXPECT_STREQ(ctrl->GetLastErrorText(), "");

    CCliplibProThread worker;
    Reports reports;
    reports.Connect(&worker);
    worker.SetOutputPath(QString::fromStdString(out));
    worker.start(QThread::InheritPriority);
    ASSERT_TRUE(worker.wait(30000));
    // A run that cannot merge still reports once, as a failure; the window needs that report to
    // leave its merging state.
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(reports.succeeded, 0);
    // Asked once for a handle, and nothing else.
    EXPECT_EQ(Watch().Calls() - before, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST_F(CliplibCtrlTest, AnOutputPathTooLongForItsBufferIsNotMerged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
    ASSERT_NE(ctrl, nullptr);
    // The limit is 1040 bytes with the terminating zero, counted in 8-bit text.
    const QString base = dir.path() + "/";
    // 1039 bytes and the zero fill the buffer exactly; 1040 do not fit. The third path tests bytes
    // against characters: with a base of 20 bytes, (1040 - 20 + 1) / 2 = 510 letters of two bytes
    // make 1020, so 1040 bytes in just 530 characters.
    struct Case {
        QString path;
        int merges;
    } cases[] = {
        {base + QString(1039 - base.size(), 'a'), 1},
        {base + QString(1040 - base.size(), 'a'), 0},
        {base + QString((1040 - base.size() + 1) / 2, QChar(0xE9)), 0}, // two bytes each
    };
    CCliplibProThread worker;
    Reports reports;
    reports.Connect(&worker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toUtf8().size());
        ASSERT_TRUE(Queue(ctrl, {"ps-a.mpg", "ps-b.mpg"}));
        const int merges = Watch().mergeEntered, count = reports.count;
        worker.SetOutputPath(c.path);
        worker.start(QThread::InheritPriority);
        ASSERT_TRUE(worker.wait(60000));
        EXPECT_EQ(reports.count - count, 1);
        // mergeEntered counts the calls that reach Cliplib, so 0 shows that the worker gave up
        // before calling it, and 1 that the call was made although it failed.
        EXPECT_EQ(Watch().mergeEntered - merges, c.merges);
    }
    // No name of that length can be made: every run failed.
    EXPECT_EQ(reports.succeeded, 0);
}

TEST_F(CliplibCtrlTest, TwoMergesShareTheHandleAndTheWorker)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int handles = Watch().createHandle;
    CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
    ASSERT_NE(ctrl, nullptr);
    CCliplibProThread worker;
    Reports reports;
    reports.Connect(&worker);
    const char* lists[2][2] = {{"ps-a.mpg", "ps-b.mpg"}, {"maker-a.mp4", "maker-b.mp4"}};
    CLIPLIB_HANDLE first = nullptr;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Queue(CCliplibCtrl::GetInstance(), {lists[i][0], lists[i][1]}));
        const QString out = dir.path() + QString("/merged%1.mp4").arg(i);
        worker.SetOutputPath(out);
        worker.start(QThread::InheritPriority);
        ASSERT_TRUE(worker.wait(60000));
        EXPECT_EQ(reports.count, i + 1);
        EXPECT_EQ(reports.succeeded, i + 1);
        EXPECT_TRUE(QFile::exists(out));
        if (i == 0)
            first = Watch().lastMergeHandle;
        else
            EXPECT_EQ(Watch().lastMergeHandle.load(), first);
        uint32_t percent = 0;
        EXPECT_TRUE(ctrl->GetPercent(&percent));
        EXPECT_EQ(percent, 100u);
    }
    // Without this, two null handles would pass as the same handle.
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(Watch().createHandle - handles, 1);
}

TEST_F(CliplibCtrlTest, DeletingTheWorkerWaitsForItsMerge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Queue(CCliplibCtrl::GetInstance(), {"ps-b.mpg", "ps-a.mpg", "ps-b.mpg"}));
    const QString out = dir.path() + "/merged.mp4";
    // Cleared before merges are held, or a release left from earlier would let this one through at
    // once.
    Watch().release = false;
    Watch().holdMerges = true;
    auto* worker = new CCliplibProThread;
    Reports reports;
    reports.Connect(worker);
    worker->SetOutputPath(out);
    const int returned = Watch().mergeReturned;
    worker->start(QThread::InheritPriority);
    {
        std::unique_lock<std::mutex> lock(Watch().mx);
        ASSERT_TRUE(Watch().cv.wait_for(lock, std::chrono::seconds(30), [] { return Watch().mergeEntered > 0; }));
    }
    // The merge goes on once the deletion has begun.
    std::atomic<bool> deleting{false};
    // A second thread must let the merge go, because this one blocks in delete until the worker
    // ends. The flag is raised just before the delete, so the merge is not released until the
    // deletion is about to begin.
    std::thread releaser([&] {
        while (!deleting)
            std::this_thread::yield();
        Watch().Release();
    });
    deleting = true;
    delete worker;
    releaser.join();
    // Checked right after the delete: the merge had returned and been reported by then, so the
    // destructor waited for it.
    EXPECT_EQ(Watch().mergeReturned - returned, 1);
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(reports.succeeded, 1);
    EXPECT_TRUE(QFile::exists(out));
}

} // namespace
