// The file information dialog's texts: sizes, durations, rates and the name
// tables, and the empty dialog when the file cannot be analysed.
#include <gtest/gtest.h>

#include <QGridLayout>

#include "DialogTestSupport.h"
#include "fileinfodlg.h"
#include "playwnd.h"

using namespace dialogtest;

TEST(FileInfoDlg, SizesAndDurations) {
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 B"},          {1023, "1023 B"},          {1024, "1.00 KB"},
      {1536, "1.50 KB"},   {1048575, "1024.00 KB"},   {1048576, "1.00 MB"},
      {5368709120ull, "5120.00 MB"},
  };
  for (const auto& s : sizes) EXPECT_EQ(CFileInfoDlg::FormatSize(s.first), QLatin1String(s.second));
  const std::pair<uint32_t, const char*> times[] = {
      {0, "00:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {59, "00:00:59"}};
  for (const auto& t : times)
    EXPECT_EQ(CFileInfoDlg::FormatDuration(t.first), QLatin1String(t.second));
}

TEST(FileInfoDlg, NameTables) {
  const std::pair<uint32_t, const char*> containers[] = {
      {0, "no"}, {1, "orv"}, {2, "PS"}, {3, "TS"}, {4, "RTP"}, {5, "3GPP"}, {6, ""}, {7, ""}};
  for (const auto& c : containers)
    EXPECT_EQ(CFileInfoDlg::ContainerName(c.first), QLatin1String(c.second)) << c.first;
  const std::pair<uint32_t, const char*> video[] = {
      {0, "No"},    {1, "H264"}, {2, "MPEG2"}, {3, "MPEG4"},   {4, "MJPEG"},
      {5, "H265"},  {6, "SVAC"}, {7, ""},      {0x100, "AVC264"}};
  for (const auto& v : video)
    EXPECT_EQ(CFileInfoDlg::VideoCodecName(v.first), QLatin1String(v.second)) << v.first;
  const std::pair<uint32_t, const char*> audio[] = {
      {0, "No"},          {0x2000, "MPEG"},   {0x2001, "AAC"},  {0x3000, "AMR"},
      {0x7001, "PCM"},    {0x7110, "G711_U"}, {0x7111, "G711_A"}, {0x7221, "G722"},
      {0x7260, "G726"},   {0x7261, ""},       {0x7290, ""},     {0x7231, ""}};
  for (const auto& a : audio)
    EXPECT_EQ(CFileInfoDlg::AudioCodecName(a.first), QLatin1String(a.second)) << a.first;
}

TEST(FileInfoDlg, UnreadableFileLeavesOnlyCaptions) {
  UseLanguage(2);
  CFileInfoDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.resize(CFileInfoDlg::kWidth, CFileInfoDlg::kHeight);
  EXPECT_EQ(TitleOf(&dlg), QStringLiteral("File Information"));
  EXPECT_FALSE(dlg.ShowFileInfo(nullptr, 10, nullptr));
  PlayWndFileInfo info;
  info.strFilePath = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/no-such-recording.orv"));
  info.nFrameRate = 25;
  EXPECT_FALSE(dlg.ShowFileInfo(&info, 10, nullptr));
  QGridLayout* grid = dlg.findChild<QGridLayout*>(QStringLiteral("gridLayout_2"));
  ASSERT_NE(grid, nullptr);
  const char* captions[6] = {"File Type", "Resolution", "Video Format", "Frame Rate",
                             "Audio Format", "File Path"};
  for (int r = 0; r < 6; ++r) {
    auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget());
    auto* value = qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget());
    EXPECT_EQ(caption->text(), QLatin1String(captions[r]));
    EXPECT_TRUE(value->text().isEmpty()) << r;
  }
  // Only OK below.
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 1u);
  EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
}
