// One recording of the maker's format, with its absolute times, for each
// video codec that such a recording carries to pictures (H.264, MPEG-4 Part
// 2, motion JPEG): it plays in a play window, where two screenshots a second
// apart differ, and its play-list row shows a thumbnail and its duration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "RecordingFiles.h"
#include "languageparser.h"
#include "playlist.h"
#include "playwnd.h"

namespace {

gs::Bytes Clip(const char* name) { return gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/matrix/" + name); }

std::vector<gs::AccessUnit> Cut(const gs::Bytes& es, const std::vector<size_t>& starts, const std::vector<char>& types) {
  std::vector<gs::AccessUnit> v;
  for (size_t i = 0; i < starts.size(); ++i) {
    gs::AccessUnit au;
    au.bytes.assign(es.begin() + long(starts[i]), es.begin() + long(i + 1 < starts.size() ? starts[i + 1] : es.size()));
    au.type = types[i];
    v.push_back(au);
  }
  return v;
}

std::vector<gs::AccessUnit> Mpeg4(const gs::Bytes& es) {
  std::vector<size_t> starts;
  std::vector<char> types;
  for (size_t i = 0; i + 4 < es.size(); ++i)
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB6) {
      starts.push_back(starts.empty() ? 0 : i);
      types.push_back((es[i + 4] >> 6) == 0 ? 'I' : 'P');
    }
  return Cut(es, starts, types);
}

std::vector<gs::AccessUnit> Jpeg(const gs::Bytes& es) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 2 < es.size(); ++i)
    if (es[i] == 0xFF && es[i + 1] == 0xD8 && es[i + 2] == 0xFF) starts.push_back(i);
  return Cut(es, starts, std::vector<char>(starts.size(), 'I'));
}

struct Codec {
  const char* name;
  uint16_t code;
  std::vector<gs::AccessUnit> (*units)();
};

const Codec kCodecs[] = {
    {"H264", 0x100, [] { return gs::SplitAccessUnits(Clip("h264.264")); }},
    {"Mpeg4", 3, [] { return Mpeg4(Clip("mpeg4.m4v")); }},
    {"Mjpeg", 4, [] { return Jpeg(Clip("mjpeg.mjpeg")); }},
};

void PrintTo(const Codec& c, std::ostream* os) { *os << c.name; }

// The one-second clip three times over: 75 pictures, 2.96 s from first to last.
std::string Write(gs::TempDir& dir, const Codec& c) {
  std::vector<gs::AccessUnit> one = c.units(), all;
  for (int i = 0; i < 3; ++i) all.insert(all.end(), one.begin(), one.end());
  gs::BuildOptions opt = gs::RecordingOptions();
  opt.width = 96;
  opt.height = 64;
  opt.start.hour = 9;
  opt.start.minute = 0;
  opt.start.second = 0;
  gs::Recording rec(gs::MakeZqwbHeader(1, c.code));
  rec.AddStream(gs::BuildH264GroupStream(all, opt));
  const std::string path = dir.File(std::string(c.name) + ".rec");
  EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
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
  first.save(QStringLiteral(SUITE_TEST_BIN_DIR "/codecs_") + GetParam().name + QStringLiteral("_a.png"));
  second.save(QStringLiteral(SUITE_TEST_BIN_DIR "/codecs_") + GetParam().name + QStringLiteral("_b.png"));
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
