// PlayerConfig.xml: what is written, what is read back, and how damaged,
// hand-edited and older files are read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <cstring>
#include <sys/stat.h>

#include "keyprotect.h"
#include "playerconfig.h"
#include "../../../widgetry/tests/DamagedSettings.h"

namespace {

class PlayerConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The per-user key lives in a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xdg")));
    PlayerConfigInfo::SetDefaults(&defaults, QStringLiteral("/opt/lumavist"));
  }
  QString Path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
  QByteArray Load(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Save(const QString& path, const QByteArray& bytes) const {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Reads the text into a record that starts from the defaults.
  bool ReadText(const QByteArray& text, PlayerConfigInfo* info) {
    Save(Path("in.xml"), text);
    *info = defaults;
    return store.ReadConfigFile(Path("in.xml"), info);
  }

  QTemporaryDir dir;
  CPlayerConfig store;
  PlayerConfigInfo defaults;
};

void ExpectSameSettings(const PlayerConfigInfo& a, const PlayerConfigInfo& b) {
  EXPECT_EQ(a.nLanguage, b.nLanguage);
  EXPECT_EQ(a.nPlayLocateMode, b.nPlayLocateMode);
  EXPECT_EQ(a.bExitKeepPlaylistFiles, b.bExitKeepPlaylistFiles);
  EXPECT_EQ(a.bKeepPlayProgress, b.bKeepPlayProgress);
  EXPECT_EQ(a.bAutoAddSimilarFileName, b.bAutoAddSimilarFileName);
  EXPECT_EQ(0, std::memcmp(a.nHotKeys, b.nHotKeys, sizeof(a.nHotKeys)));
  EXPECT_EQ(a.strCapPicFolder, b.strCapPicFolder);
  EXPECT_EQ(a.nCapPicSaveType, b.nCapPicSaveType);
  EXPECT_EQ(a.nConCapPicMode, b.nConCapPicMode);
  EXPECT_EQ(a.nConCapPicGap, b.nConCapPicGap);
  EXPECT_EQ(a.nMaxConCapPicNum, b.nMaxConCapPicNum);
  EXPECT_EQ(a.listPlaylistFiles, b.listPlaylistFiles);
}

}  // namespace

TEST_F(PlayerConfigTest, DefaultsAreWrittenInElementOrderWithDecimalHotKeys) {
  EXPECT_EQ(defaults.strCapPicFolder, QStringLiteral("/opt/lumavist/Screenshot/"));
  ASSERT_TRUE(store.WriteConfigFile(Path("PlayerConfig.xml"), &defaults));
  const QByteArray text = Load(Path("PlayerConfig.xml"));
  const QByteArray expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
      "<Config>\n"
      "    <PlayerSetting>\n"
      "        <Common>\n"
      "            <Language>2</Language>\n"
      "            <PlayLocateMode>1</PlayLocateMode>\n"
      "            <ExitKeepPlaylistFiles>1</ExitKeepPlaylistFiles>\n"
      "            <KeepPlayProgress>0</KeepPlayProgress>\n"
      "            <AutoAddSimilarFileName>0</AutoAddSimilarFileName>\n"
      "        </Common>\n"
      "        <HotKeys>\n"
      "            <OpenFiles>67108943</OpenFiles>\n"
      "            <OpenFolder>67108932</OpenFolder>\n"
      "            <OpenURL>67108949</OpenURL>\n"
      "            <PlayOrPause>32</PlayOrPause>\n"
      "            <Stop>67108947</Stop>\n"
      "            <FrameForward>16777236</FrameForward>\n"
      "            <FrameBackward>16777234</FrameBackward>\n"
      "            <Fast>83886100</Fast>\n"
      "            <Slow>83886098</Slow>\n"
      "            <RestoreSpeed>67108946</RestoreSpeed>\n"
      "            <VolumeUp>16777235</VolumeUp>\n"
      "            <VolumeDown>16777237</VolumeDown>\n"
      "            <FisheyeExpansion>67108944</FisheyeExpansion>\n"
      "            <GotoBegin>67108939</GotoBegin>\n"
      "            <GotoEnd>67108938</GotoEnd>\n"
      "            <CapPic>16777274</CapPic>\n"
      "            <FullScreen>67108934</FullScreen>\n"
      "            <RepeatAB>67108931</RepeatAB>\n"
      "            <Exit>67108951</Exit>\n"
      "        </HotKeys>\n"
      "        <CapPic>\n"
      "            <CapPicFolder>/opt/lumavist/Screenshot/</CapPicFolder>\n"
      "            <CapPicSaveType>1</CapPicSaveType>\n"
      "            <ConCapPicMode>0</ConCapPicMode>\n"
      "            <ConCapPicGap>1</ConCapPicGap>\n"
      "            <MaxConCapPicNum>100</MaxConCapPicNum>\n"
      "        </CapPic>\n"
      "    </PlayerSetting>\n"
      "    <PlaylistFiles />\n"
      "</Config>\n";
  EXPECT_EQ(text.toStdString(), expected.toStdString());

  PlayerConfigInfo back;
  back.nHotKeys[HOTKEY_FISHEYEEXPANSION] = 0;
  back.nLanguage = 1;
  ASSERT_TRUE(store.ReadConfigFile(Path("PlayerConfig.xml"), &back));
  ExpectSameSettings(back, defaults);
}

TEST_F(PlayerConfigTest, ChinesePathsKeysAndOddTextsSurviveARoundTrip) {
  PlayerConfigInfo info = defaults;
  info.nLanguage = 1;
  info.nPlayLocateMode = 0;
  info.bExitKeepPlaylistFiles = false;
  info.bKeepPlayProgress = true;
  info.bAutoAddSimilarFileName = true;
  for (int i = 0; i < HOTKEY_COUNT; ++i) info.nHotKeys[i] = 0x08000041 + i;
  info.nHotKeys[HOTKEY_EXIT] = -5;
  info.strCapPicFolder = QString::fromUtf8("/home/用户/截图");
  info.nCapPicSaveType = 0;
  info.nConCapPicMode = 1;
  info.nConCapPicGap = 25;
  info.nMaxConCapPicNum = 200;
  PlaylistFileItem a;
  a.nMediaType = 1;
  a.strFilePath = QString::fromUtf8("/录像/门口 摄像机/前门.mp4");
  a.bIsEncrypt = true;
  a.strDecryptKey = QString::fromUtf8("密钥abc");
  a.nFilePlayProgress = 3725;
  PlaylistFileItem b;
  b.nMediaType = 2;
  b.strFilePath = QStringLiteral("rtsp://127.0.0.1:8554/cam?a=1&b=<2>");
  b.nTransmitMode = 1;
  b.nPort = 8554;
  PlaylistFileItem c;
  c.nMediaType = 1;
  c.strFilePath = QStringLiteral("/rec/  two  blanks &#x41; and\ttab ");  // kept as they stand
  c.strDecryptKey = QStringLiteral("0123456789abcdef");
  info.listPlaylistFiles = {a, b, c};

  const QString path = Path("PlayerConfig.xml");
  ASSERT_TRUE(store.WriteConfigFile(path, &info));
  const QByteArray text = Load(path);
  // Real UTF-8 and no key in the clear.
  EXPECT_TRUE(text.contains(QString::fromUtf8("前门.mp4").toUtf8()));
  EXPECT_FALSE(text.contains(QString::fromUtf8("密钥").toUtf8()));
  EXPECT_FALSE(text.contains("0123456789abcdef"));
  EXPECT_EQ(text.count("<DecryptKey Protected=\"1\">"), 2);
  EXPECT_TRUE(text.contains("<DecryptKey />"));
  EXPECT_TRUE(text.contains("<Exit>-5</Exit>"));
  EXPECT_EQ(text.count("<HotKeys>"), 1);

  // xmllint agrees that the file is well formed.
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
  ASSERT_TRUE(lint.waitForFinished(20000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

  PlayerConfigInfo back = defaults;
  ASSERT_TRUE(store.ReadConfigFile(path, &back));
  ExpectSameSettings(back, info);

  // The per-user key file is the user's alone.
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(keyprotect::KeyFilePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PlayerConfigTest, FilesThatCannotBeReadKeepTheCallersRecord) {
  PlayerConfigInfo info = defaults;
  EXPECT_FALSE(store.ReadConfigFile(Path("missing.xml"), &info));
  EXPECT_FALSE(store.ReadConfigFile(QString(), &info));
  EXPECT_FALSE(store.ReadConfigFile(Path("missing.xml"), nullptr));
  EXPECT_FALSE(store.WriteConfigFile(QString(), &info));
  EXPECT_FALSE(store.WriteConfigFile(Path("x.xml"), nullptr));
  EXPECT_FALSE(store.WriteConfigFile(Path("no/such/folder/x.xml"), &info));
  const char* bad[] = {"", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", "<Config><Common>",
                       "not xml at all"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadText(text, &info));
    ExpectSameSettings(info, defaults);
  }
}

TEST_F(PlayerConfigTest, AnUnparsableFileIsKeptAsABackupAndTheNextWriteReplacesIt) {
  const QString path = Path("PlayerConfig.xml");
  // Broken, and refused before parsing (too deep, too large) alike; the log
  // line names a refusal's reason.
  const struct {
    const char* name;
    int damage;  // -1: broken text, else a SettingsDamage
    const char* logged;
  } cases[] = {{"broken", -1, "cannot parse"},
               {"40,000 deep", int(SettingsDamage::Deep), "(the XML elements nest deeper than 256 levels)"},
               {"50 MB", int(SettingsDamage::Huge), "(the XML text is larger than 16 MiB)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bak"));
    const QByteArray broken = "<Config><PlayerSetting><Common><Language>1</Language></Comm";
    if (c.damage < 0)
      Save(path, broken);
    else
      ASSERT_TRUE(WriteDamagedPlayerConfig(path, SettingsDamage(c.damage)));
    const QByteArray written = Load(path);
    PlayerConfigInfo info = defaults;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.ReadConfigFile(path, &info));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.logged), std::string::npos);
    ExpectSameSettings(info, defaults);
    EXPECT_TRUE(Load(path + QStringLiteral(".bak")) == written);
    ASSERT_TRUE(store.WriteConfigFile(path, &info));
    PlayerConfigInfo back = defaults;
    back.nLanguage = 1;
    EXPECT_TRUE(store.ReadConfigFile(path, &back));
    EXPECT_EQ(back.nLanguage, 2);
    EXPECT_TRUE(Load(path + QStringLiteral(".bak")) == written);
    // The replacement left no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("PlayerConfig.xml*")}, QDir::Files).size(), 2);
  }
}

TEST_F(PlayerConfigTest, HandEditedAndOlderFilesAreReadLeniently) {
  PlayerConfigInfo info;
  // Only the language: every other field keeps its default; any root name.
  ASSERT_TRUE(ReadText("<Settings><PlayerSetting><Common><Language>1</Language></Common></PlayerSetting>"
                       "</Settings>",
                       &info));
  PlayerConfigInfo expected = defaults;
  expected.nLanguage = 1;
  ExpectSameSettings(info, expected);

  ASSERT_TRUE(ReadText("<Config><PlayerSetting>"
                       "<Common><ExitKeepPlaylistFiles>5</ExitKeepPlaylistFiles><KeepPlayProgress>0</KeepPlayProgress>"
                       "<Language></Language><PlayLocateMode>0</PlayLocateMode><PlayLocateMode>7</PlayLocateMode>"
                       "<Unknown>9</Unknown></Common>"
                       "<HotKeys><Stop>F1</Stop><Exit>12abc</Exit></HotKeys>"
                       "<Other><Language>1</Language></Other>"
                       "<CapPic><MaxConCapPicNum>50</MaxConCapPicNum></CapPic>"
                       "</PlayerSetting></Config>",
                       &info));
  EXPECT_TRUE(info.bExitKeepPlaylistFiles);
  EXPECT_EQ(info.nLanguage, 2);        // an empty element leaves the field alone
  EXPECT_EQ(info.nPlayLocateMode, 7);  // the later element wins
  EXPECT_EQ(info.nHotKeys[HOTKEY_STOP], 0);
  EXPECT_EQ(info.nHotKeys[HOTKEY_EXIT], 12);
  EXPECT_EQ(info.nHotKeys[HOTKEY_OPENFILES], 0x0400004F);
  EXPECT_EQ(info.nMaxConCapPicNum, 50);

  // Items without a path are dropped, the order of the others kept; a plain
  // key of an older writer is taken as it stands.
  ASSERT_TRUE(ReadText("<Config><PlaylistFiles>"
                       "<Item><MediaType>1</MediaType><FilePath>/a.mp4</FilePath><DecryptKey>old</DecryptKey></Item>"
                       "<Item><MediaType>1</MediaType></Item>"
                       "<Item><FilePath></FilePath></Item>"
                       "<Other><FilePath>/x.mp4</FilePath></Other>"
                       "<Item><FilePath>/b.mp4</FilePath><IsEncrypt>3</IsEncrypt><Port>554</Port>"
                       "<FilePlayProgress>65</FilePlayProgress><TransmitMode>1</TransmitMode></Item>"
                       "</PlaylistFiles></Config>",
                       &info));
  ASSERT_EQ(info.listPlaylistFiles.size(), 2);
  EXPECT_EQ(info.listPlaylistFiles[0].strFilePath, QStringLiteral("/a.mp4"));
  EXPECT_EQ(info.listPlaylistFiles[0].strDecryptKey, QStringLiteral("old"));
  EXPECT_EQ(info.listPlaylistFiles[0].nMediaType, 1);
  EXPECT_EQ(info.listPlaylistFiles[1].strFilePath, QStringLiteral("/b.mp4"));
  EXPECT_TRUE(info.listPlaylistFiles[1].bIsEncrypt);
  EXPECT_EQ(info.listPlaylistFiles[1].nPort, 554);
  EXPECT_EQ(info.listPlaylistFiles[1].nTransmitMode, 1);
  EXPECT_EQ(info.listPlaylistFiles[1].nFilePlayProgress, 65);

  // An older writer's GB18030 texts, one ending in a Chinese character.
  QTextCodec* gb = QTextCodec::codecForName("GB18030");
  ASSERT_NE(gb, nullptr);
  const QString folder = QString::fromUtf8("D:\\抓图\\门");
  ASSERT_TRUE(ReadText("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Config><PlayerSetting><CapPic><CapPicFolder>" +
                           gb->fromUnicode(folder) + "</CapPicFolder></CapPic></PlayerSetting></Config>",
                       &info));
  EXPECT_EQ(info.strCapPicFolder, folder);
}

TEST_F(PlayerConfigTest, AKeyProtectedForAnotherUserReadsAsEmpty) {
  PlayerConfigInfo info = defaults;
  PlaylistFileItem a;
  a.nMediaType = 1;
  a.strFilePath = QStringLiteral("/a.mp4");
  a.strDecryptKey = QStringLiteral("secret");
  info.listPlaylistFiles = {a};
  const QString path = Path("PlayerConfig.xml");
  ASSERT_TRUE(store.WriteConfigFile(path, &info));
  // Another user: another key file.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/other")));
  keyprotect::Protect("make the other user's key");
  PlayerConfigInfo back = defaults;
  ASSERT_TRUE(store.ReadConfigFile(path, &back));
  ASSERT_EQ(back.listPlaylistFiles.size(), 1);
  EXPECT_EQ(back.listPlaylistFiles[0].strFilePath, QStringLiteral("/a.mp4"));
  EXPECT_TRUE(back.listPlaylistFiles[0].strDecryptKey.isEmpty());
  // No key file at all, or one that others can read, opens nothing either.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/none")));
  ASSERT_TRUE(store.ReadConfigFile(path, &back));
  EXPECT_TRUE(back.listPlaylistFiles.last().strDecryptKey.isEmpty());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xdg")));
  back = defaults;
  ASSERT_TRUE(store.ReadConfigFile(path, &back));
  EXPECT_EQ(back.listPlaylistFiles[0].strDecryptKey, QStringLiteral("secret"));
  ASSERT_EQ(chmod(QFile::encodeName(keyprotect::KeyFilePath()).constData(), 0644), 0);
  back = defaults;
  ASSERT_TRUE(store.ReadConfigFile(path, &back));
  EXPECT_TRUE(back.listPlaylistFiles[0].strDecryptKey.isEmpty());
}
