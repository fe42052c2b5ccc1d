// The converter's text tables and pictures as the program carries them, and
// the loader on tables of our own making.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "LangText.h"
#include "skinbutton.h"

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Checks the text tables and pictures that the program carries as Qt resources, and the table
// loader on small XML files written for a test. The RecasterTexts tests load a table, choose a
// language with SetTextLanguage and read back through FindLangText or the whole list; language 0
// is Chinese and 1 is English. The tables and the chosen language are shared by the tests of one
// process, so the fixture sets them up again around each test. The picture tests need no fixture:
// they read the resources directly and compare sizes.
const QString kEnglish = QStringLiteral(":/Recaster/LanguageXML/Language_en.xml");
const QString kChinese = QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml");

// Some tests replace or empty the English table, so both built-in tables are loaded afresh before
// each test. Without that, the outcome would depend on the order in which the tests run.
class RecasterTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLangTable_en(kEnglish);
    LoadLangTable_zh(kChinese);
  }
  // The chosen language outlives the fixture object, so a test that ended in English would leak it
  // into the next one.
  void TearDown() override { SetTextLanguage(0); }
  // Puts the text into a new file and returns its path for the loader. The counter goes up before
  // it is used, giving table1.xml, then table2.xml, so a second call within a test does not
  // overwrite the first file. The local QFile closes on return, which flushes the text before the
  // loader opens the path.
  QString Write(const char* xml) {
    const QString path = m_dir.filePath(QStringLiteral("table%1.xml").arg(++m_files));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    return path;
  }
  // Lives as long as one test and removes its files when the fixture is destroyed.
  QTemporaryDir m_dir;
  int m_files = 0;
};

// Every key the converter's windows look up, as their descriptions name them.
const char* const kKeys[] = {
    "FMT_About", "FMT_AddFolderTip", "FMT_AddFolderTitle", "FMT_AddItem", "FMT_AddSingleFileTip",
    "FMT_AddSingleFileTitle", "FMT_AddStreamTip", "FMT_AddStreamTitle", "FMT_AudioCode",
    "FMT_AudioStream", "FMT_AudioType", "FMT_AutoStop", "FMT_BitRate", "FMT_Cancel", "FMT_Channel",
    "FMT_ChannelEmptyTip", "FMT_Chinese", "FMT_Clean", "FMT_CleanAll", "FMT_CleanAllTip",
    "FMT_CleanFinished", "FMT_Close", "FMT_CodeRate", "FMT_CompanyName", "FMT_ConvertError",
    "FMT_ConvertState", "FMT_Copy", "FMT_Default", "FMT_DefaultGranularity", "FMT_DefaultOutput",
    "FMT_DeleteFileTip", "FMT_DeleteItem", "FMT_DeleteStreamTip", "FMT_Detect",
    "FMT_DetectStreamMediaFailTip", "FMT_DownItem", "FMT_Exit", "FMT_FailCodec", "FMT_FailContainer", "FMT_FailDiskFull",
    "FMT_FailOther", "FMT_FailSource", "FMT_FailWrite", "FMT_FileInfo",
    "FMT_FileListOverflow", "FMT_FilePlayFailed", "FMT_FileSize", "FMT_FileSizeColon",
    "FMT_Finish", "FMT_Finished", "FMT_FolderAdd", "FMT_FrameRate", "FMT_FramerateEmptyTip",
    "FMT_FramerateError", "FMT_Granularity", "FMT_Height", "FMT_IpAddressEmptyTip",
    "FMT_Ipaddress", "FMT_Language", "FMT_LastStep", "FMT_ListBusyTip", "FMT_LoadingState",
    "FMT_LoadingTip", "FMT_LocalFile", "FMT_MainMenu", "FMT_MainStream", "FMT_ManualName",
    "FMT_ManualStop", "FMT_Mini", "FMT_ModifyItem", "FMT_NextStep", "FMT_NoFindManualTip",
    "FMT_NoStart", "FMT_NonDetectTip", "FMT_OK", "FMT_OffLine", "FMT_OfflineDeviceTip",
    "FMT_OnLine", "FMT_OpenModifyParaTip", "FMT_OpenOutputFolder", "FMT_OutputFile",
    "FMT_OutputFolder", "FMT_OutputFolderColon", "FMT_ParaError", "FMT_ParaRestore",
    "FMT_Password", "FMT_PasswordEmptyTip", "FMT_Pause", "FMT_Play", "FMT_Port",
    "FMT_PortEmptyTip", "FMT_RealStream", "FMT_Recaster", "FMT_Resolution",
    "FMT_ResolutionEmptyTip", "FMT_ResolutionError", "FMT_SampleRate", "FMT_SelectFileTip",
    "FMT_SelectFolderTip", "FMT_SingleAdd", "FMT_SourceFile", "FMT_SourceFileColon",
    "FMT_SourceFileEmptyTip", "FMT_SourceFileNullTip", "FMT_SourceFolder", "FMT_Start",
    "FMT_State", "FMT_Stop", "FMT_StreamAddress", "FMT_StreamCvtTip", "FMT_StreamType",
    "FMT_SubStream", "FMT_SystemSet", "FMT_SystemType", "FMT_TargetDirCreateFailTip",
    "FMT_TargetCodecTip", "FMT_TargetDirEmptyTip", "FMT_TargetFormat", "FMT_Tip", "FMT_ToolName", "FMT_TotalFileNum",
    "FMT_Track", "FMT_TypeSetTip", "FMT_Unknow", "FMT_UnsupportTip", "FMT_UpItem",
    "FMT_UserDefine", "FMT_UserManual", "FMT_Username", "FMT_UsernameEmptyTip", "FMT_ValidFileNum",
    "FMT_ValidFileOverflow", "FMT_VideoCode", "FMT_VideoStream", "FMT_VideoType", "FMT_Waitting",
    "FMT_Width",
};

TEST_F(RecasterTexts, EveryKeyHasATextInBothLanguages) {
  // FindLangText answers from the table of the language set last, so the same keys are run once
  // against each table.
  for (int language : {0, 1}) {
    SetTextLanguage(language);
    // A failed lookup gives an empty text, so isEmpty() catches a missing key as well as an entry
    // without text. EXPECT lets the loop go on, and one run names each failing key with its
    // language.
    for (const char* key : kKeys)
      EXPECT_FALSE(FindLangText(QString::fromLatin1(key)).isEmpty()) << key << " in " << language;
  }
}

// Pins texts that would be easy to "correct" by accident: a doubled key, short wordings and
// Chinese words inside the English table. A change to one of these entries has to be made here
// too.
TEST_F(RecasterTexts, QuotedTextsAndSpecialEntries) {
  SetTextLanguage(1);
  // The size key stands twice in English; the first entry wins.
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_FileSize")), QStringLiteral("Size"));
  int sizes = 0;
  // The comparison counts as 0 or 1, so the sum is the number of entries with this key. It walks
  // the list itself because FindLangText would show only the first of them.
  for (const LANG_TEXT_ITEM& item : LangTable_en()) sizes += item.key == QLatin1String("FMT_FileSize");
  // Shows that the loader keeps duplicates; if it dropped them, the count would be 1 and the size
  // comparison further down would change as well.
  EXPECT_EQ(sizes, 2);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Tip")), QStringLiteral("Hint"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_ConvertError")), QStringLiteral("Converting error."));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_StreamAddress")), QStringLiteral("IP"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_ManualName")), QStringLiteral("RecasterV4.0.0_en.pdf"));
  // The name of the language is written in its own script in both tables, so the same value is
  // compared again after the switch to Chinese.
  const QString chineseWord = QString::fromUtf8("中文");
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Chinese")), chineseWord);
  // The English table carries the one-stream tip in Chinese.
  const QString oneStream = QString::fromUtf8("只能开启一路转换，请先停止正在转换的任务");
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_StreamCvtTip")), oneStream);
  // Keys are matched exactly.
  EXPECT_TRUE(FindLangText(QStringLiteral("fmt_tip")).isEmpty());
  // An unknown key gives an empty text, neither the key itself nor a text from the other language.
  EXPECT_TRUE(FindLangText(QStringLiteral("FMT_NoSuchKey")).isEmpty());

  // Only the language changes here. Nothing is loaded again, so this also shows that both tables
  // stay in memory side by side.
  SetTextLanguage(0);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_FileSize")), QString::fromUtf8("大小"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Chinese")), chineseWord);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_StreamCvtTip")), oneStream);
  // The manual's file name is a table text like the others and differs by language.
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_ManualName")), QStringLiteral("RecasterV4.0.0_cn.pdf"));
  // The English list is one entry longer, in line with its second FMT_FileSize. A text added to
  // only one of the tables shifts this difference and fails here.
  EXPECT_EQ(LangTable_en().size(), LangTable_zh().size() + 1);

  // The copyright line names no one but the project.
  for (int language : {0, 1}) {
    SetTextLanguage(language);
    // Looks for the name inside the line, so the rest of the wording may change freely.
    EXPECT_TRUE(FindLangText(QStringLiteral("FMT_CompanyName")).contains(QStringLiteral("Recaster")));
  }
}

// Replaces the English table with a small one that mixes tag names, a comment, loose text, an
// element without a key and a repeated key.
TEST_F(RecasterTexts, TheLoaderTakesAnyTagAndSkipsComments) {
  LoadLangTable_en(Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Language>\n"
                         "  <!-- a comment between entries -->\n"
                         "  <Entry Key=\"FMT_A\">first</Entry>\n"
                         "  stray text\n"
                         "  <Text>no key</Text>\n"
                         "  <String Key=\"FMT_B\">second</String>\n"
                         "  <String Key=\"FMT_A\">later</String>\n"
                         "</Language>\n"));
  SetTextLanguage(1);
  // The four entries are FMT_A, the text without a key, FMT_B and the later FMT_A; the comment and
  // the stray text add none. ASSERT ends the test on a wrong count, because at(1) below needs the
  // entry to exist.
  ASSERT_EQ(LangTable_en().size(), 4);
  // Entries keep the order of the document, so index 1 is the second element. Its missing Key
  // attribute becomes an empty key instead of dropping the entry.
  EXPECT_TRUE(LangTable_en().at(1).key.isEmpty());
  EXPECT_EQ(LangTable_en().at(1).text, QStringLiteral("no key"));
  // The later FMT_A is still in the list at index 3, but the lookup stops at the first match.
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_A")), QStringLiteral("first"));
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_B")), QStringLiteral("second"));
  // An entry without a key is never found by a real key.
  EXPECT_TRUE(FindLangText(QStringLiteral("FMT_C")).isEmpty());
  // The Chinese list is its own.
  SetTextLanguage(0);
  // The Chinese table is still the one from SetUp, which has no FMT_A. An empty answer shows that
  // loading English did not write into it.
  EXPECT_TRUE(FindLangText(QStringLiteral("FMT_A")).isEmpty());
}

// Runs a malformed file, a good one and a missing one through the same list, to show that a failed
// load clears what was there instead of keeping old or partial entries.
TEST_F(RecasterTexts, AnUnreadableOrBrokenTableLeavesItsListEmpty) {
  SetTextLanguage(1);
  // The text breaks off inside the String element, after its key has already been seen. The parse
  // error must discard the entry begun, not store "open" under FMT_A.
  LoadLangTable_en(Write("<Language><String Key=\"FMT_A\">open"));
  EXPECT_TRUE(LangTable_en().isEmpty());
  EXPECT_TRUE(FindLangText(QStringLiteral("FMT_A")).isEmpty());
  // Fills the list again, so that the empty list after the next load can only come from that load.
  LoadLangTable_en(kEnglish);
  ASSERT_FALSE(LangTable_en().isEmpty());
  // No file of this name is written to the directory, so opening it fails before any XML is read.
  LoadLangTable_en(m_dir.filePath(QStringLiteral("missing.xml")));
  EXPECT_TRUE(LangTable_en().isEmpty());
  EXPECT_TRUE(FindLangText(QStringLiteral("FMT_Tip")).isEmpty());
  // The other language is untouched.
  SetTextLanguage(0);
  EXPECT_EQ(FindLangText(QStringLiteral("FMT_Tip")), QString::fromUtf8("提示"));
}

// The pictures the windows name, at the sizes they are shown in; a skin
// picture is its bands stacked.
TEST(RecasterPictures, EveryNamedPictureLoadsAtItsSize) {
  // Height is the whole stack of bands: 24 x 72 is three bands of 24, 27 x 108 is four of 27.
  const struct {
    const char* name;
    int width, height;
  } pictures[] = {
      {"head/head_close.png", 24, 72},  {"head/head_mini.png", 24, 72},
      {"head/head_set.png", 24, 72},    {"bendi/bendiwenjian_add.png", 27, 108},
      {"bendi/bendiwenjian_up.png", 27, 108},   {"bendi/bendiwenjian_down.png", 27, 108},
      {"bendi/bendiwenjian_empty.png", 27, 108}, {"realstream/shishiliu_add.png", 27, 108},
      {"realstream/shishiliu_edit.png", 27, 108}, {"realstream/shishiliu_remove.png", 27, 108},
      {"realstream/shishiliu_empty.png", 27, 108}, {"bendi/bendiwenjian_video_play.png", 23, 92},
      {"bendi/bendiwenjian_video_stop.png", 23, 92}, {"bendi/bendiwenjian_video_pause.png", 23, 92},
      {"infor/video_play.png", 23, 92}, {"infor/video_stop.png", 23, 92},
      {"realadd/btns_1.png", 79, 96},   {"realadd/btns_2.png", 79, 96},
      {"realadd/btns_3.png", 79, 96},   {"realadd/file_search_btn.png", 30, 92},
      {"logo.png", 48, 48},             {"orv_logo.png", 70, 9},
      {"head_about.png", 16, 16},       {"bendi/setting_logo.png", 16, 16},
      {"folder_logo.png", 16, 16},      {"single_file_logo.png", 11, 13},
      {"realadd/shishiliu_logo.png", 14, 14}, {"realadd/tips.png", 34, 34},
      {"realadd/sugguest.png", 34, 34}, {"realstream/list_progress_bar_act.png", 140, 17},
      {"tab.png", 81, 26},              {"tab_1.png", 81, 26},
      {"infor/video_btn_dis.png", 13, 9}, {"infor/video_btn_hov.png", 13, 9},
      {"infor/video_btn_sel.png", 13, 9}, {"sel_btns_1.png", 10, 10},
      {"sel_btns_2.png", 10, 10},       {"realadd/btns_7_1.png", 7, 13},
      {"realadd/btns_7_2.png", 7, 13},  {"realadd/btns_7_3.png", 7, 13},
  };
  for (const auto& p : pictures) {
    const QImage image(QStringLiteral(":/Recaster/Resources/") + QString::fromLatin1(p.name));
    // A picture that is missing or cannot be decoded gives a null image. ASSERT then ends the test
    // at once, so pictures later in the list stay unchecked until this one loads.
    ASSERT_FALSE(image.isNull()) << p.name;
    EXPECT_EQ(image.size(), QSize(p.width, p.height)) << p.name;
  }
  // The rest of the names, whose size the windows leave open, at least load.
  for (const char* name :
       {"bendi/list_notrun.png", "bendi/list_waiting.png", "bendi/list_manual_stop.png",
        "bendi/list_done.png", "bendi/list_error.png", "bendi/list_wrongsetting.png",
        "realstream/list_on.png", "realstream/list_off.png", "realstream/convert_play_light.png",
        "realstream/convert_pause_light.png", "realstream/convert_stop_light.png",
        "head/convert_logo.png", "set_nor.png", "set_sel.png", "yonghushouce_nor.png",
        "yonghushouce_sel.png", "about_nor.png", "about_sel.png", "realadd/huifu.png",
        "realadd/copy.png", "realadd/btns_8_sub.png", "3gpp icon.png", "cpu_chunk.png",
        "checkbox_nor.png", "checkbox_act.png", "list_head2.png", "infor/infor_act.png",
        "infor/infor_line_left.png", "infor/infor_line_right.png", "infor/infor_type.png",
        "infor/video_jindutiao.png", "infor/video_jindutiao_yibofang.png", "time_set_bar1.png",
        "time_set_bar2.png", "time_set_add1.png", "time_set_add2.png", "time_set_min1.png",
        "time_set_min2.png", "rollingbar_bgp.png", "rollingbar_hori_bgp.png",
        "xiangzuo_nor.png", "xiangzuo_hov.png", "xiangzuo_sel.png", "xiangyou_nor.png",
        "xiangyou_hov.png", "xiangyou_sel.png", "xiangshang_nor.png", "xiangshang_hov.png",
        "xiangshang_sel.png", "xiangxia_nor.png", "xiangxia_hov.png", "xiangxia_sel.png",
        "realadd/btns_4_1.png", "realadd/btns_4_2.png", "realadd/btns_4_3.png",
        "realadd/btns_4_4.png"})
    EXPECT_FALSE(QImage(QStringLiteral(":/Recaster/Resources/") + QString::fromLatin1(name)).isNull())
        << name;
}

// Loads skin pictures into real buttons and checks that the button takes the size of one band, not
// of the whole stack.
TEST(RecasterPictures, SkinButtonsTakeOneBand) {
  const struct {
    const char* name;
    // True goes with pictures of three bands (72 / 3 = 24), false with four (108 / 4 = 27 and 92 /
    // 4 = 23). A wrong flag would divide the height by the wrong number.
    bool noDisabled;
    // Edge of one square band in pixels, expected as both width and height of the button.
    int side;
  } buttons[] = {{"head/head_close.png", true, 24},  {"head/head_mini.png", true, 24},
                 {"head/head_set.png", true, 24},    {"bendi/bendiwenjian_add.png", false, 27},
                 {"realstream/shishiliu_edit.png", false, 27},
                 {"bendi/bendiwenjian_video_play.png", false, 23},
                 {"infor/video_stop.png", false, 23}};
  for (const auto& b : buttons) {
    // A new button for each picture, so no size is left over from the one before.
    CSkinButton button;
    ASSERT_TRUE(button.SetBitmap(QStringLiteral(":/Recaster/Resources/") + QString::fromLatin1(b.name),
                                 b.noDisabled, false))
        << b.name;
    EXPECT_EQ(button.size(), QSize(b.side, b.side)) << b.name;
  }
}

}  // namespace
