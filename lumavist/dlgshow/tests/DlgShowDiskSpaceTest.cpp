// Snapshots and continuous capture against a real, nearly full file system:
// a small tmpfs mounted in this test program's own mount namespace, so the
// mount is seen by nothing else and goes with the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingFiles.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"

namespace {

// Before main, while the process has one thread: a mount namespace of our
// own whose mounts do not travel back to the machine's.
const bool g_privateMounts = [] {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

const quint64 kThreshold = 2027520;  // 704 x 576 x 5, and 704 x 288 x 10

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

quint64 FreeBytes(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return 0;
  return static_cast<quint64>(st.f_bavail) * st.f_frsize;
}

// A tmpfs of a few megabytes, filled up to leave a chosen number of bytes.
class SmallFs {
 public:
  SmallFs() {
    char pattern[] = "/tmp/lumavist-smallfs-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_dir = pattern;
    m_mounted = mount("tmpfs", m_dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=6m,mode=0700") == 0;
  }
  ~SmallFs() {
    if (m_mounted) umount2(m_dir.c_str(), MNT_DETACH);
    if (!m_dir.empty()) rmdir(m_dir.c_str());
  }
  bool Mounted() const { return m_mounted; }
  const std::string& Dir() const { return m_dir; }
  // Grows or shrinks the filler file until exactly `bytes` are free.
  bool LeaveFree(quint64 bytes) {
    const std::string filler = m_dir + "/filler";
    const quint64 now = FreeBytes(m_dir);
    struct stat st {};
    const quint64 size = ::stat(filler.c_str(), &st) == 0 ? static_cast<quint64>(st.st_size) : 0;
    const quint64 want = size + now - bytes;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, 0) == 0;
    std::vector<char> block(4096, 'x');
    for (quint64 left = want; ok && left > 0;) {
      const size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
      ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
      left -= n;
    }
    ::close(fd);
    return ok && FreeBytes(m_dir) == bytes;
  }

 private:
  std::string m_dir;
  bool m_mounted = false;
};

std::string WriteBigRecording(gs::TempDir& dir, int width, int height) {
  const std::string clip =
      std::string(SUITE_FIXTURE_DIR) + "/dlgshow/clip_" + std::to_string(width) + "x" + std::to_string(height) + ".264";
  std::vector<gs::AccessUnit> units = gs::SplitAccessUnits(gs::ReadFile(clip)), all;
  for (int i = 0; i < 10; ++i) all.insert(all.end(), units.begin(), units.end());
  gs::BuildOptions o = gs::RecordingOptions();
  o.width = static_cast<uint32_t>(width);
  o.height = static_cast<uint32_t>(height);
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(all, o));
  const std::string path = dir.File("big.rec");
  EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
  return path;
}

class DlgShowDiskSpace : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    if (!g_privateMounts) GTEST_SKIP() << "no mount namespace of our own here (needs CAP_SYS_ADMIN)";
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
    fs = std::make_unique<SmallFs>();
    if (!fs->Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    area = std::make_unique<CDlgShow>();
    area->resize(360, 240);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }
  void TearDown() override {
    area.reset();
    fs.reset();
  }

  gs::TempDir dir;
  std::unique_ptr<SmallFs> fs;
  std::unique_ptr<CDlgShow> area;
};

TEST_P(DlgShowDiskSpace, SnapshotAndCaptureRefuseANearlyFullDisk) {
  const int width = GetParam().first, height = GetParam().second;
  OpenInfo info;
  info.nMediaType = 1;
  info.strPath = QString::fromStdString(WriteBigRecording(dir, width, height));
  ASSERT_TRUE(area->OpenFileInWnd(0, &info));
  CPlayWnd* w = area->GetPlayWnd(0);
  ASSERT_TRUE(WaitFor([w]() { return w->GetCurrentFrameNum() >= 1; }));
  ASSERT_TRUE(area->Pause());
  int pw = 0, ph = 0;
  ASSERT_TRUE(w->GetImageSize(&pw, &ph));
  ASSERT_EQ(CPlayWnd::SnapshotBufferSize(pw, ph), kThreshold) << pw << "x" << ph;

  // Exactly the threshold free is not enough (into a folder still to be
  // made); one page more is, and the picture is written whole.
  const QString folder = QString::fromStdString(fs->Dir() + "/shots/deeper");
  ASSERT_TRUE(fs->LeaveFree(kThreshold));
  EXPECT_EQ(area->CapPic(0, folder), 2);
  EXPECT_EQ(w->GetOSDText(), QString("No enough space."));
  EXPECT_FALSE(QFileInfo::exists(folder));
  ASSERT_TRUE(fs->LeaveFree(kThreshold + 4096));
  QString path;
  ASSERT_EQ(w->CapPic(0, folder, &path), 1);
  QImage shot(path);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), pw);

  // Continuous capture stops when no more than width x height x 4 bytes
  // are left: the run ends with the same text and nothing is queued.
  w->SetDisplayCallBack(false);
  const quint64 capLimit = static_cast<quint64>(width) * height * 4;
  ASSERT_TRUE(fs->LeaveFree(capLimit));
  ASSERT_TRUE(area->ConCapPic(true, 1, 0, 10, folder, 0));
  std::vector<char> yuv(static_cast<size_t>(width * height * 3 / 2), 80);
  VCX_DISPLAY_INFO pic{w->GetPort(), yuv.data(), static_cast<int32_t>(yuv.size()), width, height, 0, 3, w};
  EXPECT_FALSE(w->PostConCapData(&pic));
  EXPECT_FALSE(w->IsConCapturing());
  EXPECT_EQ(area->GetConCapThread()->GetNodeCount(), 0);
  EXPECT_TRUE(WaitFor([w]() { return w->GetOSDText() == QString("No enough space."); })) << w->GetOSDText().toStdString();
  // A page more and the same picture is queued.
  ASSERT_TRUE(fs->LeaveFree(capLimit + 4096));
  ASSERT_TRUE(area->ConCapPic(true, 1, 0, 10, folder, 0));
  EXPECT_TRUE(w->PostConCapData(&pic));
  EXPECT_TRUE(w->IsConCapturing());
  ASSERT_TRUE(area->ConCapPic(false, 1, 0, 10, folder, 0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DlgShowDiskSpace,
                         ::testing::Values(std::make_pair(704, 576), std::make_pair(704, 288)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& p) {
                           return std::to_string(p.param.first) + "x" + std::to_string(p.param.second);
                         });

}  // namespace
