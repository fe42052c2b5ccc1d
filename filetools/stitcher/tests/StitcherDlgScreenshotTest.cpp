// Stitcher's window and every message box it shows, in English and in
// Chinese, kept as pictures under artefacts/stitcher; and its two language
// tables, which hold the same keys, with Chinese texts.
#include <QDomDocument>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMap>
#include <cstring>

#include "StitcherDlgTestSupport.h"

using namespace stitchertest;
using A = StitcherDlgTestAccess;

namespace {

// Collects the String elements directly under the document's root as Key to text. A file that
// cannot be opened or parsed only records a failure and the function still returns, usually with
// an empty map, so the caller's comparisons fail as well.
QMap<QString, QString> LanguageTable(const QString& name) {
  QMap<QString, QString> out;
  QFile file((QString::fromUtf8(STITCHER_LANGUAGE_DIR) + QStringLiteral("/")) + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  QDomDocument doc;
  EXPECT_TRUE(doc.setContent(&file)) << name.toStdString();
  for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("String")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("String"))) {
    // Checked before the insert, because inserting a repeated key would silently replace the
    // earlier text.
    EXPECT_FALSE(out.contains(e.attribute(QStringLiteral("Key"))));
    out.insert(e.attribute(QStringLiteral("Key")), e.text());
  }
  return out;
}

// True at the first character within the main block of CJK ideographs, U+4E00 to U+9FFF. An empty
// text, or one of only Latin letters, digits and punctuation, gives false.
bool HasHan(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

// The parameter is the language number handed to Make: 1 selects the Chinese table and file
// prefix, anything else the English ones.
class StitcherScreens : public StitcherTest, public ::testing::WithParamInterface<int> {
 protected:
  // Puts the language before the name so that both runs can share one folder: "rows" becomes
  // zh_rows.png for 1 and en_rows.png for 2.
  QString Shot(const char* what) {
    return QStringLiteral("%1_%2.png").arg(GetParam() == 1 ? "zh" : "en", QLatin1String(what));
  }
  // A key the table lacks gives an empty string, so a comparison with a real window text then
  // fails. The test fills the table before the first use.
  QString T(const char* key) { return m_table.value(QLatin1String(key)); }
  QMap<QString, QString> m_table;
};

}  // namespace

TEST(StitcherLanguageTables, SameKeysAndChineseTexts) {
  const auto en = LanguageTable(QStringLiteral("Language_en.xml"));
  const auto zh = LanguageTable(QStringLiteral("Language_zh_chs.xml"));
  // QMap keeps its keys sorted, so the order of the entries in the two XML files does not matter.
  EXPECT_EQ(en.keys(), zh.keys());
  EXPECT_EQ(en.value("IDS_StitcherDlg_FileTimeLen"), "Video Length");
  EXPECT_EQ(en.value("IDS_Global_Information"), "Hint");
  for (auto it = zh.constBegin(); it != zh.constEnd(); ++it) {
    EXPECT_TRUE(HasHan(it.value())) << it.key().toStdString();
    EXPECT_NE(it.value(), en.value(it.key())) << it.key().toStdString();
  }
}

// The steps run in order on one window, and each builds on the rows and the output path the
// earlier ones left, so they cannot be reordered freely.
TEST_P(StitcherScreens, TheWindowAndEveryMessageBox) {
  Make(GetParam());
  m_table = LanguageTable(GetParam() == 1 ? "Language_zh_chs.xml" : "Language_en.xml");
  EXPECT_EQ(A::Language(dlg.get()), GetParam());
  EXPECT_EQ(dlg->windowTitle(), T("IDS_Global_Merge"));
  EXPECT_EQ(dlg->size(), QSize(540, 540));
  Boxes boxes;
  Screenshot(dlg.get(), Shot("empty"));

  // Each message box of the window, made the way a user meets it.
  std::vector<std::pair<const char*, std::function<void()>>> steps;
  std::vector<int> taken;
  steps.push_back({"IDS_PlayWnd_GetPortFail", [&] {
                     // Takes ports until none is left, so that AddFiles finds none. They are freed
                     // right after it, as the later steps need ports for their own files.
                     for (int port = -1; Vcx_GetPort(&port) == 1; port = -1) taken.push_back(port);
                     dlg->AddFiles({Fixture("ps-1.mpg")});
                     for (int port : taken) Vcx_FreePort(port);
                   }});
  steps.push_back({"IDS_StitcherDlg_DeleteFile", [&] { Click(A::Delete(dlg.get())); }});
  steps.push_back({"IDS_StitcherDlg_DirNotExist", [&] { Click(A::OpenDir(dlg.get())); }});
  // Has to come before the first SetOutput, while the path is still empty.
  steps.push_back({"IDS_StitcherDlg_SavePathEmpty", [&] { Click(A::Start(dlg.get())); }});
  steps.push_back({"IDS_StitcherDlg_MaxMergeFileCount", [&] {
                     QStringList many;
                     for (int i = 0; i < 101; ++i) many << Garbage(QString("g%1.bin").arg(i), 64);
                     dlg->AddFiles(many);
                     SetOutput(dir.filePath("out.mp4"));
                     Click(A::Start(dlg.get()));
                     // Clears all 101 rows, so that the next step starts from an empty list.
                     Table()->selectAll();
                     Click(A::Delete(dlg.get()));
                   }});
  steps.push_back({"IDS_StitcherDlg_MinMergeValidFileCount", [&] {
                     dlg->AddFiles({Fixture("ps-1.mpg"), Garbage("garbage.mp4")});
                     SetOutput(dir.filePath("out.mp4"));
                     Click(A::Start(dlg.get()));
                   }});
  steps.push_back({"IDS_Stitcher_SelectOneItem", [&] {
                     SelectRows({0, 1});
                     Click(A::Up(dlg.get()));
                   }});
  steps.push_back({"IDS_StitcherDlg_InvalidFile", [&] {
                     // The list is now ps-1, the garbage file, ps-2 and ps-3. Enough rows are
                     // usable, so Start gets as far as asking about the bad one; the answer 0
                     // declines and no merge runs.
                     dlg->AddFiles({Fixture("ps-2.mpg"), Fixture("ps-3.mpg")});
                     Table()->clearSelection();
                     boxes.Answer(0);
                     Click(A::Start(dlg.get()));
                   }});
  steps.push_back({"IDS_Global_DiskNotEnough", [&] {
                     SetOutput(QStringLiteral("/proc/stitcher-test-out.mp4"));
                     boxes.Answer(1);  // the invalid-file question first
                     boxes.Answer(1);
                     Click(A::Start(dlg.get()));
                   }});
  steps.push_back({"IDS_MainWnd_MergeResultFileLargeThan4G", [&] {
                     QFile big(dir.filePath("big.bin"));
                     // A failed ASSERT leaves only this lambda; the loop goes on to its own
                     // checks.
                     ASSERT_TRUE(big.open(QIODevice::WriteOnly));
                     // 4294967296 is 2 to the power of 32, exactly 4 GiB. Resizing sets the length
                     // without writing the data.
                     ASSERT_TRUE(big.resize(4294967296ll));
                     big.close();
                     dlg->AddFiles({big.fileName()});
                     SetOutput(dir.filePath("out.mp4"));
                     boxes.Answer(1);
                     Click(A::Start(dlg.get()));
                     // The big file was added last, so the last row is the one to remove before
                     // the real merges below.
                     SelectRows({Rows() - 1});
                     Click(A::Delete(dlg.get()));
                   }});
  steps.push_back({"IDS_StitcherDlg_MergeSucc", [&] {
                     boxes.Answer(1);
                     Click(A::Start(dlg.get()));
                     ASSERT_TRUE(WaitMergeEnd());
                   }});
  steps.push_back({"IDS_StitcherDlg_MergeFail", [&] {
                     QDir(dir.path()).mkdir("taken.mp4");
                     SetOutput(dir.filePath("taken.mp4"));
                     boxes.Answer(1);
                     Click(A::Start(dlg.get()));
                     ASSERT_TRUE(WaitMergeEnd());
                   }});
  for (auto& step : steps) {
    SCOPED_TRACE(step.first);
    // The count proves that the step itself raised a box; without it, back() could be an earlier
    // step's box, or be called on an empty list.
    const size_t before = boxes.seen.size();
    // Only the box the step is about is kept as a picture.
    const bool questionFirst = !strcmp(step.first, "IDS_Global_DiskNotEnough") ||
                               !strcmp(step.first, "IDS_MainWnd_MergeResultFileLargeThan4G") ||
                               !strcmp(step.first, "IDS_StitcherDlg_MergeSucc") ||
                               !strcmp(step.first, "IDS_StitcherDlg_MergeFail");
    // These steps meet the invalid-file question first. It uses up this throwaway picture, so the
    // next request lands on the box the step is about.
    if (questionFirst) boxes.ShootNext(Shot("unused"));
    boxes.ShootNext(Shot(step.first));
    step.second();
    ASSERT_GT(boxes.seen.size(), before);
    EXPECT_EQ(boxes.seen.back().text, T(step.first));
    EXPECT_EQ(boxes.seen.back().title, T("IDS_Global_Information"));
  }
  QFile::remove(ArtefactDir() + "/" + Shot("unused"));

  // Usable and unusable rows.
  Make(GetParam());
  dlg->AddFiles({Fixture("ps-1.mpg"), Garbage("garbage.mp4"), Fixture("ps-2.mpg"), Fixture("ps-3.mpg"),
                 Fixture("audio-only.mp4")});
  SetOutput(dir.filePath("screens.mp4"));
  Screenshot(dlg.get(), Shot("rows"));
  // The path box is light, as its sheet says, right of its text.
  const QImage box = A::SavePath(dlg.get())->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Twelve pixels in from the right edge at half height, away from the text and the border.
  const QRgb fill = box.pixel(box.width() - 12, box.height() / 2);
  // The darkest channel decides: a fill of 255, 255, 240 would fail with 240.
  EXPECT_GE(std::min({qRed(fill), qGreen(fill), qBlue(fill)}), 250);
  // A running merge: the first row merged, the others working, the Stop text.
  Watch().Hold();
  Watch().shownPercent = 34;
  // Read before Start, so that one poll beyond it proves the window has asked for the forced
  // percentage.
  const int polls = Watch().getPercent;
  boxes.Answer(1);
  Click(A::Start(dlg.get()));
  ASSERT_TRUE(WaitFor([&] { return Watch().getPercent > polls; }));
  QTest::qWait(20);
  Screenshot(dlg.get(), Shot("merging"));
  // The question of the close button during a merge, answered No.
  boxes.ShootNext(Shot("IDS_Stitcher_OnExit"));
  boxes.Answer(0);
  Click(A::Close(dlg.get()));
  EXPECT_EQ(boxes.seen.back().text, T("IDS_Stitcher_OnExit"));
  // Stopping.
  Click(A::Start(dlg.get()));
  // The merge is still held, so the notice stays up for the picture until Release lets the worker
  // return.
  EXPECT_EQ(A::Notice(dlg.get())->text(), T("IDS_StitcherDlg_STOP"));
  Screenshot(dlg.get(), Shot("stopping"));
  Watch().shownPercent = -1;
  Watch().Release();
  ASSERT_TRUE(WaitMergeEnd());
  // The texts fit their places.
  const QFontMetrics header(Table()->horizontalHeader()->font());
  // Compares the bare text width with the column, without any margin the header adds.
  for (int c = 0; c < 4; ++c)
    EXPECT_LE(header.horizontalAdvance(Table()->horizontalHeaderItem(c)->text()), Table()->columnWidth(c));
}

// The generator makes the language part of the test's name, as in
// Languages/StitcherScreens.TheWindowAndEveryMessageBox/Chinese.
INSTANTIATE_TEST_SUITE_P(Languages, StitcherScreens, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "Chinese" : "English"; });
