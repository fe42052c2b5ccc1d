// The continuous-capture queue and its writer thread with the engine's own
// picture conversions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "concapthread.h"
#include "playwnd.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

VCX_DISPLAY_INFO Frame(std::vector<char>& yuv, int w, int h) {
  yuv.assign(static_cast<size_t>(w * h * 3 / 2), 100);
  return VCX_DISPLAY_INFO{0, yuv.data(), static_cast<int32_t>(yuv.size()), w, h, 0, 3, nullptr};
}

}  // namespace

TEST(ConCapList, KeepsOrderAndDropsOneWindowsJobs) {
  CConCapList list;
  EXPECT_FALSE(list.AddNode(nullptr));
  ConCapNode* out = nullptr;
  EXPECT_FALSE(list.TakeFirstNode(&out));
  EXPECT_FALSE(list.TakeFirstNode(nullptr));
  std::vector<ConCapNode*> nodes;
  for (int i = 0; i < 6; ++i) {
    nodes.push_back(new ConCapNode{VCX_DISPLAY_INFO{}, QString::number(i), 0, i % 2 ? 5 : 3});
    ASSERT_TRUE(list.AddNode(nodes.back()));
  }
  EXPECT_TRUE(list.DelNode(nodes[5]));
  EXPECT_FALSE(list.DelNode(nodes[5]));
  delete nodes[5];
  EXPECT_TRUE(list.DelNodeByWndIndex(3));
  ASSERT_EQ(list.GetNodeCount(), 2);
  for (const char* want : {"1", "3"}) {
    ASSERT_TRUE(list.TakeFirstNode(&out));
    EXPECT_EQ(out->strFilePath, QString(want));
    EXPECT_EQ(out->nWndIndex, 5);
    delete out;
  }
}

TEST(ConCapThread, WritesValidJobsDropsBadOnesAndReportsFailedWrites) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CConCapThread worker;
  std::vector<int> failed;
  QObject::connect(&worker, &CConCapThread::Sig_ConCapPicFail, &worker,
                   [&](int index) {
                     failed.push_back(index);
                     // As the window does: its waiting jobs go.
                     worker.DelNodeByWndIndex(index);
                   },
                   Qt::QueuedConnection);
  std::vector<char> yuv;
  VCX_DISPLAY_INFO good = Frame(yuv, 704, 576);
  ASSERT_EQ(good.nBufLen, 608256);
  const QString ok = dir.path() + "/ok.bmp";
  const QString missing = dir.path() + "/no/such/folder/";
  // Window 3 fails on its first job; its later ones are dropped, window 5's stay.
  ASSERT_TRUE(worker.AddConCapData(&good, missing + "a.bmp", 0, 3));
  ASSERT_TRUE(worker.AddConCapData(&good, dir.path() + "/w5a.jpeg", 1, 5));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.AddConCapData(&good, dir.path() + QString("/w3_%1.bmp").arg(i), 0, 3));
  ASSERT_TRUE(worker.AddConCapData(&good, dir.path() + "/w5b.bmp", 0, 5));
  VCX_DISPLAY_INFO shortFrame = good;
  shortFrame.nBufLen -= 1;
  VCX_DISPLAY_INFO wrongType = good;
  wrongType.nType = 1;
  ASSERT_TRUE(worker.AddConCapData(&shortFrame, dir.path() + "/short.bmp", 0, 7));
  ASSERT_TRUE(worker.AddConCapData(&wrongType, dir.path() + "/type.bmp", 0, 7));
  ASSERT_TRUE(worker.AddConCapData(&good, dir.path() + "/type2.bmp", 2, 7));
  ASSERT_TRUE(worker.AddConCapData(&good, ok, 0, 8));
  EXPECT_FALSE(worker.AddConCapData(nullptr, ok, 0, 8));
  worker.start();
  // Done when nothing is queued and no job still reads the picture.
  ASSERT_TRUE(WaitFor([&]() {
    return worker.GetNodeCount() == 0 && !worker.IsDataInUse(yuv.data(), static_cast<int>(yuv.size()));
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(failed, std::vector<int>{3});
  QImage bmp(ok), jpeg(dir.path() + "/w5a.jpeg");
  EXPECT_EQ(bmp.size(), QSize(704, 576));
  EXPECT_EQ(jpeg.size(), QSize(704, 576)) << QDir(dir.path()).entryList(QDir::Files).join(",").toStdString();
  EXPECT_TRUE(QFile::exists(dir.path() + "/w5b.bmp"));
  // Window 3's jobs after its failure were written at most once before the
  // failure reached the GUI; the bad frames never.
  for (const char* name : {"short.bmp", "type.bmp", "type2.bmp"}) EXPECT_FALSE(QFile::exists(dir.path() + "/" + name));
  // Stopping wakes the idle worker at once.
  worker.Stop();
  EXPECT_TRUE(worker.wait(10000));
}

TEST(ConCapThread, DroppingAWindowsJobsFreesItsPictureBytes) {
  CConCapThread worker;  // not started: jobs stay queued
  std::vector<char> yuv;
  VCX_DISPLAY_INFO f = Frame(yuv, 64, 48);
  ASSERT_TRUE(worker.AddConCapData(&f, "/tmp/x.bmp", 0, 4));
  EXPECT_TRUE(worker.IsDataInUse(yuv.data() + 10, 4));
  EXPECT_FALSE(worker.IsDataInUse(yuv.data() + yuv.size(), 4));
  ASSERT_TRUE(worker.DropWndJobs(4));
  EXPECT_FALSE(worker.IsDataInUse(yuv.data(), static_cast<int>(yuv.size())));
}

TEST(Snapshot, BufferAndFreeSpaceNeeds) {
  struct Case {
    int w, h;
    quint64 bytes;
  } cases[] = {{704, 576, 2027520}, {704, 288, 2027520}, {704, 240, 1689600}, {352, 288, 506880}, {0, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(CPlayWnd::SnapshotBufferSize(c.w, c.h), c.bytes) << c.w << "x" << c.h;
}

TEST(Snapshot, DefaultFolderIsBesideTheProgramWhenWritable) {
  const QString folder = CPlayWnd::DefaultCaptureFolder();
  EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/Screenshot/");
  EXPECT_TRUE(QDir(folder).exists());
}
