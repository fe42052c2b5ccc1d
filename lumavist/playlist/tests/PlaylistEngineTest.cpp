// The play list's worker reading real recordings of the maker's format
// through the engine: information, durations and thumbnails in the rows, and
// the time search over the ranges it read.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>

#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "downsample.h"
#include "languageparser.h"
#include "playlist.h"
#include "themedcontrols.h"

namespace {

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/playlist/" + name; }

// 50 pictures of the 320 x 240 clip at 25 a second from the given time of day.
std::string Write(gs::TempDir& dir, const char* name, int hour, const uint8_t* key = nullptr) {
  std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264"))), all;
  for (int i = 0; i < 5; ++i) all.insert(all.end(), one.begin(), one.end());
  gs::BuildOptions opt = gs::RecordingOptions();
  opt.width = 320;
  opt.height = 240;
  opt.start.hour = hour;
  opt.start.minute = 0;
  opt.start.second = 0;
  opt.key = key;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(all, opt));
  std::string path = dir.File(name);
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

Item_FileInfo Info(CPlaylist& list, int row) {
  Item_FileInfo f;
  list.ItemWidget(row)->GetInfo(&f);
  return f;
}

// The row picture the first source picture should give: scaled like the
// worker does, then drawn into the row's frame.
QImage ExpectedRowPicture(const char* first = "first.yuv") {
  const gs::Bytes yuv = gs::ReadFile(Fixture(first));
  std::vector<unsigned char> src(yuv.begin(), yuv.end()), small(96 * 64 * 3 / 2);
  // FFmpeg writes U before V; the engine's YV12 pictures hold V first.
  const size_t luma = 320 * 240, chroma = luma / 4;
  if (src.size() == luma + 2 * chroma)
    std::swap_ranges(src.begin() + luma, src.begin() + luma + chroma, src.begin() + luma + chroma);
  ORVDS_DOWNSMP_PARAM p{src.data(), 320, 240, small.data(), 96, 64};
  if (src.size() != 320 * 240 * 3 / 2 || ORVDS_DownSmpOneFrame(&p) != 1) return QImage();
  std::vector<char> bmp(96 * 64 * 5);
  int length = 0;
  if (!Vcx_ConvertToBmp(reinterpret_cast<char*>(small.data()), 9216, 96, 64, 3, bmp.data(), (int)bmp.size(), &length))
    return QImage();
  QImage thumb;
  thumb.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), length, "BMP");
  QImage row(QStringLiteral(":/Resources/playlist_clip_bg.png"));
  QPainter painter(&row);
  painter.drawImage(QRect(2, 2, 64, 48), thumb);
  return row.convertToFormat(QImage::Format_RGB32);
}

double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * area.width() * area.height());
}

class PlaylistEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
  }
};

}  // namespace

TEST_F(PlaylistEngine, RowsShowWhatTheWorkerReadAndTimeSearchUsesIt) {
  gs::TempDir dir;
  const QString morning = QString::fromStdString(Write(dir, "morning.rec", 10));
  const QString noon = QString::fromStdString(Write(dir, "noon.rec", 12));
  const QString missing = QString::fromStdString(dir.File("missing.rec"));
  CPlaylist list;
  list.resize(250, 400);
  list.show();
  for (const QString& p : {morning, noon, missing}) {
    OpenInfo o;
    o.strPath = p;
    ASSERT_TRUE(list.AddFile(&o));
  }
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 0; i < 3; ++i)
      if (!Info(list, i).bInfoKnown) return false;
    return true;
  }));

  const QImage expected = ExpectedRowPicture();
  ASSERT_FALSE(expected.isNull());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Item_FileInfo f = Info(list, i);
    EXPECT_EQ(f.nMediaType, 1);
    EXPECT_FALSE(f.bOpenFailed);
    EXPECT_FALSE(f.bEncrypted);
    EXPECT_EQ(f.nSize, static_cast<quint64>(QFileInfo(f.strFilePath).size()));
    EXPECT_EQ(f.nDuration, 1u);  // 1.96 s between the first and last picture
    EXPECT_EQ(f.stTimeRange.stStart.dwHour, i == 0 ? 10 : 12);
    QStringList texts;
    for (TextLabel* l : list.ItemWidget(i)->findChildren<TextLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("00:00:01"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(CPlaylistItem::SizeText(f.nSize)));
    std::unique_ptr<QPixmap> pic(list.GetItemThumbnail(f.strFilePath));
    ASSERT_TRUE(pic);
    const QImage got = pic->toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), expected.size());
    // The decoded picture, not the source: close, not equal.
    EXPECT_LT(MeanDifference(got, expected, QRect(2, 2, 64, 48)), 8.0);
  }
  const Item_FileInfo gone = Info(list, 2);
  EXPECT_TRUE(gone.bOpenFailed);
  EXPECT_EQ(gone.nMediaType, 0);

  auto shown = [&] {
    QString s;
    for (int i = 0; i < list.count(); ++i) s += list.item(i)->isHidden() ? '-' : '+';
    return s;
  };
  VCX_SYSTEM_TIME t{2026, 12, 15, 10, 0, 1, 0};
  ASSERT_TRUE(list.On_SearchByGlobalTime(&t));
  EXPECT_EQ(shown(), QStringLiteral("+--"));
  t.dwHour = 12;
  ASSERT_TRUE(list.On_SearchByGlobalTime(&t));
  EXPECT_EQ(shown(), QStringLiteral("-+-"));
  t.dwHour = 11;
  ASSERT_TRUE(list.On_SearchByGlobalTime(&t));
  EXPECT_EQ(shown(), QStringLiteral("---"));
  FILE_INFO_SYNC range{};
  EXPECT_TRUE(list.GetItemInfoByPath(noon, &range));
  EXPECT_EQ(range.stStart.dwHour, 12);
}

TEST_F(PlaylistEngine, AnEncryptedProgramStreamIsMarkedEncrypted) {
  // The program stream names its encryption in each PES header's scrambling
  // control (the maker's group stream reports none); the row follows the
  // engine's report. Plain and scrambled copies of one recording.
  const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264")));
  gs::PsRecordingOptions opt;
  opt.width = 320;
  opt.height = 240;
  const gs::Bytes plain = gs::BuildPsRecording(aus, nullptr, opt);
  ASSERT_FALSE(plain.empty());
  gs::Bytes scrambled = plain;
  int marked = 0;
  for (size_t i = 0; i + 6 < scrambled.size(); ++i) {
    if (scrambled[i] == 0 && scrambled[i + 1] == 0 && scrambled[i + 2] == 1 && scrambled[i + 3] == 0xE0 &&
        (scrambled[i + 6] & 0xC0) == 0x80) {
      scrambled[i + 6] = static_cast<uint8_t>((scrambled[i + 6] & ~0x30) | 0x10);  // AES, 3 rounds
      ++marked;
    }
  }
  ASSERT_GT(marked, 0);
  gs::TempDir dir;
  const QString open = QString::fromStdString(dir.File("open.mpg"));
  const QString locked = QString::fromStdString(dir.File("locked.mpg"));
  ASSERT_TRUE(gs::WriteFileBytes(open.toStdString(), plain));
  ASSERT_TRUE(gs::WriteFileBytes(locked.toStdString(), scrambled));
  CPlaylist list;
  for (const QString& path : {open, locked}) {
    OpenInfo o;
    o.strPath = path;
    ASSERT_TRUE(list.AddFile(&o));
  }
  ASSERT_TRUE(WaitFor([&] { return Info(list, 0).bInfoKnown && Info(list, 1).bInfoKnown; }));
  bool encrypted = true;
  ASSERT_TRUE(list.GetItemFlagByPath(open, &encrypted));
  EXPECT_FALSE(encrypted);
  EXPECT_FALSE(Info(list, 0).bEncrypted);
  ASSERT_TRUE(list.GetItemFlagByPath(locked, &encrypted));
  EXPECT_TRUE(encrypted);
  EXPECT_TRUE(Info(list, 1).bEncrypted);
}

// A program stream of another maker carries no absolute times the engine can
// read, yet plays: its row is not "Invalid", it has its duration and the
// thumbnail of its first picture, and its range stays all zero, so a time
// search hides it. Read again after it played, it stays valid.
TEST_F(PlaylistEngine, ARecordingWithoutAbsoluteTimeIsNotInvalid) {
  std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264"))), aus;
  for (int i = 0; i < 5; ++i) aus.insert(aus.end(), one.begin(), one.end());
  gs::PsRecordingOptions opt;
  opt.mark = false;
  opt.width = 320;
  opt.height = 240;
  const gs::Bytes ps = gs::BuildPsRecording(aus, nullptr, opt);
  ASSERT_FALSE(ps.empty());
  gs::TempDir dir;
  const QString foreign = QString::fromStdString(dir.File("foreign.mpg"));
  ASSERT_TRUE(gs::WriteFileBytes(foreign.toStdString(), ps));
  FILE_INFO_SYNC none{};
  ASSERT_FALSE(CPlayHelper::GetFileGlobalTimeRange(foreign, &none)) << "the fixture must lack absolute times";

  CPlaylist list;
  list.resize(250, 400);
  list.show();
  OpenInfo o;
  o.strPath = foreign;
  ASSERT_TRUE(list.AddFile(&o));
  ASSERT_TRUE(WaitFor([&] { return Info(list, 0).bInfoKnown; }));
  const QImage expected = ExpectedRowPicture();
  ASSERT_FALSE(expected.isNull());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Item_FileInfo f = Info(list, 0);
    EXPECT_FALSE(f.bOpenFailed);
    EXPECT_EQ(f.nMediaType, 1);
    EXPECT_EQ(f.nDuration, 1u);
    const FILE_INFO_SYNC zero{};
    EXPECT_EQ(std::memcmp(&f.stTimeRange, &zero, sizeof zero), 0);
    std::unique_ptr<QPixmap> pic(list.GetItemThumbnail(f.strFilePath));
    ASSERT_TRUE(pic);
    const QImage got = pic->toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_LT(MeanDifference(got, expected, QRect(2, 2, 64, 48)), 8.0);
    if (round == 0) {
      // The play window reports a good open: the row is read again.
      ASSERT_TRUE(list.SetItemOpenResult(foreign, false));
      Item_FileInfo cleared = Info(list, 0);
      cleared.bInfoKnown = false;
      list.ItemWidget(0)->SetInfo(&cleared);
      ASSERT_TRUE(WaitFor([&] { return Info(list, 0).bInfoKnown; }));
    }
  }
  VCX_SYSTEM_TIME t{2026, 12, 15, 11, 5, 58, 0};
  ASSERT_TRUE(list.On_SearchByGlobalTime(&t));
  EXPECT_TRUE(list.item(0)->isHidden());
}

// Recordings with two B pictures, the maker's and a transport stream from
// FFmpeg: the rows give their duration and show their first picture.
TEST_F(PlaylistEngine, RecordingsWithBPicturesShowTheirDurationAndFirstPicture) {
  gs::TempDir dir;
  gs::BuildOptions opt = gs::RecordingOptions();
  opt.width = 320;
  opt.height = 240;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(Fixture("clip_b.264"))), opt));
  const std::string made = dir.File("b.rec");
  ASSERT_TRUE(gs::WriteRecordingFile(made, {&rec}));
  CPlaylist list;
  list.resize(250, 400);
  list.show();
  for (const std::string& p : {made, Fixture("clip_b.ts")}) {
    OpenInfo o;
    o.strPath = QString::fromStdString(p);
    ASSERT_TRUE(list.AddFile(&o));
  }
  ASSERT_TRUE(WaitFor([&] { return Info(list, 0).bInfoKnown && Info(list, 1).bInfoKnown; }));
  const QImage expected = ExpectedRowPicture("first_b.yuv");
  ASSERT_FALSE(expected.isNull());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Item_FileInfo f = Info(list, i);
    EXPECT_FALSE(f.bOpenFailed);
    EXPECT_EQ(f.nDuration, 1u);  // 1.96 s between the first and last picture
    std::unique_ptr<QPixmap> pic(list.GetItemThumbnail(f.strFilePath));
    ASSERT_TRUE(pic);
    const QImage got = pic->toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_LT(MeanDifference(got, expected, QRect(2, 2, 64, 48)), 4.0);
  }
}
