// One recording with the maker's absolute times for each video codec, in a
// container that opens as a file and carries it to pictures: the maker's
// format for H.264, ORV264, MPEG-4 Part 2 and motion JPEG, the maker's
// program stream for MPEG-2. It plays in a play window, where two
// screenshots a second apart differ, and its play-list row shows a thumbnail
// and its duration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "EsPictures.h"
#include "Orv264Recording.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "languageparser.h"
#include "playlist.h"
#include "playwnd.h"

namespace {

gs::Bytes Clip(const char* name) { return gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/matrix/" + name); }

// The one-second clip three times over: 75 pictures, 2.96 s from first to
// last, the first at 09:00:00.
template <typename T>
std::vector<T> Thrice(const std::vector<T>& one) {
  std::vector<T> all;
  for (int i = 0; i < 3; ++i) all.insert(all.end(), one.begin(), one.end());
  return all;
}

gs::DateTime Nine() {
  gs::DateTime t;
  t.hour = 9;
  t.minute = 0;
  t.second = 0;
  t.ms = 0;
  return t;
}

// A recording of the maker's format.
gs::Bytes Groups(uint16_t code, const std::vector<gs::AccessUnit>& one) {
  gs::BuildOptions opt = gs::RecordingOptions();
  opt.width = 96;
  opt.height = 64;
  opt.start = Nine();
  gs::Recording rec(gs::MakeZqwbHeader(1, code));
  rec.AddStream(gs::BuildH264GroupStream(Thrice(one), opt));
  return rec.bytes();
}

struct Codec {
  const char* name;
  gs::Bytes (*write)();
};

const Codec kCodecs[] = {
    {"H264", [] { return Groups(0x100, gs::SplitAccessUnits(Clip("h264.264"))); }},
    {"Mpeg4", [] { return Groups(3, gs::SplitMpeg4Pictures(Clip("mpeg4.m4v"))); }},
    {"Mjpeg", [] { return Groups(4, gs::SplitJpegPictures(Clip("mjpeg.mjpeg"))); }},
    // The maker's frames made from x264's stream in their coding subset.
    {"Orv264",
     [] {
       const Orv264ConvertResult conv = ConvertX264ToOrv264(Clip("orv264.264"));
       EXPECT_TRUE(conv.ok) << conv.error;
       return Orv264RecordingBytes(Thrice(conv.frames), 96, 64, 0, nullptr, Nine());
     }},
    // The maker's program stream: media header, company mark, the date and
    // time of every key picture in its descriptors.
    {"Mpeg2",
     [] {
       gs::PsRecordingOptions opt;
       opt.videoType = 0x02;
       opt.videoCodec = 2;
       opt.startMs = 9 * 3600 * 1000;
       return gs::BuildPsRecording(Thrice(gs::SplitMpeg2Pictures(Clip("mpeg2.m2v"))), nullptr, opt);
     }},
};

void PrintTo(const Codec& c, std::ostream* os) { *os << c.name; }

std::string Write(gs::TempDir& dir, const Codec& c) {
  const std::string path = dir.File(std::string(c.name) + ".rec");
  EXPECT_TRUE(gs::WriteFileBytes(path, c.write()));
  return path;
}

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

QImage Grab(QLabel* label) {
  return QGuiApplication::primaryScreen()->grabWindow(label->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

class RecordingCodecs : public ::testing::TestWithParam<Codec> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
  }
};

}  // namespace

TEST_P(RecordingCodecs, PlaysInAPlayWindowAndFillsItsPlayListRow) {
  gs::TempDir dir;
  const QString path = QString::fromStdString(Write(dir, GetParam()));

  CPlayWnd wnd(0);
  wnd.resize(352, 288);
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  ASSERT_TRUE(wnd.OpenFile(path, QString()));
  ASSERT_TRUE(wnd.PlayNotSync(false));
  int w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] { return wnd.GetDisplaySize(&w, &h); }));
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  QLabel* label = wnd.GetDisplayWnd();
  QTest::qWait(300);  // the label takes the picture's shape first
  QImage first = Grab(label), second;
  // A second apart; a loaded machine may take a few seconds to show the next picture.
  bool moved = false;
  for (int i = 0; i < 10 && !moved; ++i) {
    QTest::qWait(1000);
    second = Grab(label);
    // The lower half: the time text at the top changes by itself.
    QRect both = first.rect().intersected(second.rect());
    both.setTop(both.height() / 2);
    moved = !both.isEmpty() && first.copy(both) != second.copy(both);
  }
  first.save((QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/codecs_")) + GetParam().name + QStringLiteral("_a.png"));
  second.save((QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/codecs_")) + GetParam().name + QStringLiteral("_b.png"));
  EXPECT_TRUE(moved) << "the picture did not move";
  ASSERT_TRUE(wnd.Close());

  CPlaylist list;
  list.resize(250, 200);
  list.show();
  OpenInfo o;
  o.strPath = path;
  ASSERT_TRUE(list.AddFile(&o));
  Item_FileInfo f;
  ASSERT_TRUE(WaitFor([&] {
    list.ItemWidget(0)->GetInfo(&f);
    return f.bInfoKnown;
  }));
  EXPECT_FALSE(f.bOpenFailed);
  EXPECT_EQ(f.nDuration, 2u);  // 2.96 s between the first and last picture
  EXPECT_EQ(f.stTimeRange.stStart.dwHour, 9);
  std::unique_ptr<QPixmap> pic(list.GetItemThumbnail(f.strFilePath));
  ASSERT_TRUE(pic);
  EXPECT_FALSE(pic->isNull());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingCodecs, testing::ValuesIn(kCodecs),
                         [](const testing::TestParamInfo<Codec>& i) { return std::string(i.param.name); });
