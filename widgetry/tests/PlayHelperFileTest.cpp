// File, path and text helpers.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstring>

#include "playhelper.h"

TEST(PlayHelperFile, PathsJoinAndSplit) {
  EXPECT_EQ(CPlayHelper::LinkFolderAndFileName("/opt/suite", "GlobalConfig.xml"),
            QStringLiteral("/opt/suite/GlobalConfig.xml"));
  EXPECT_EQ(CPlayHelper::LinkFolderAndFileName("/opt/suite/", "GlobalConfig.xml"),
            QStringLiteral("/opt/suite/GlobalConfig.xml"));
  EXPECT_EQ(CPlayHelper::LinkFolderAndFileName("/opt/suite//", "/a.mp4"), QStringLiteral("/opt/suite/a.mp4"));
  EXPECT_EQ(CPlayHelper::LinkFolderAndFileName("/", "a"), QStringLiteral("/a"));
  for (const char* p : {"/home/u/rec/ch01.mp4", "/a", "/x/y/z", "rel/file.ps"}) {
    const QString path = QString::fromUtf8(p);
    EXPECT_EQ(CPlayHelper::LinkFolderAndFileName(CPlayHelper::GetFolderFromPath(path),
                                                 CPlayHelper::GetFileNameFormPath(path)),
              path)
        << p;
  }
  EXPECT_EQ(CPlayHelper::GetFileNameFormPath("/home/u/录像 1.mp4"), QString::fromUtf8("录像 1.mp4"));
  EXPECT_EQ(CPlayHelper::GetFolderFromPath("/home/u/a.mp4"), QStringLiteral("/home/u"));
  EXPECT_EQ(CPlayHelper::GetFileNameFormPath("plain"), QStringLiteral("plain"));
  EXPECT_EQ(CPlayHelper::GetFolderFromPath("plain"), QString());
}

TEST(PlayHelperFile, ExistenceSizesAndFreeSpace) {
  QTemporaryDir dir;
  const QString one = dir.filePath("one.bin");
  {
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x", 1);
  }
  bool exists = false;
  ASSERT_TRUE(CPlayHelper::IsFileExist(one, &exists));
  EXPECT_TRUE(exists);
  ASSERT_TRUE(CPlayHelper::IsFileExist(dir.filePath("missing"), &exists));
  EXPECT_FALSE(exists);
  ASSERT_TRUE(CPlayHelper::IsFileExist(dir.path(), &exists));
  EXPECT_FALSE(exists);  // a folder is not a file
  EXPECT_FALSE(CPlayHelper::IsFileExist(one, nullptr));

  quint64 size = 99;
  ASSERT_TRUE(CPlayHelper::GetFileDiskSize(one, size));
  EXPECT_EQ(size, 1u);
  EXPECT_FALSE(CPlayHelper::GetFileDiskSize(dir.filePath("missing"), size));

  EXPECT_TRUE(CPlayHelper::CheckFile(one));
  QFile(dir.filePath("empty")).open(QIODevice::WriteOnly);
  EXPECT_FALSE(CPlayHelper::CheckFile(dir.filePath("empty")));
  EXPECT_FALSE(CPlayHelper::CheckFile(dir.filePath("missing")));
  EXPECT_FALSE(CPlayHelper::CheckFile(dir.path()));

  quint64 free = 0;
  ASSERT_TRUE(CPlayHelper::GetDiskFreeSpaceW(dir.path(), free));
  EXPECT_GT(free, 0u);
  // A file about to be written, also below folders still to be made, lies on
  // the volume of its nearest existing folder.
  for (const QString& missing : {dir.filePath("new.mp4"), dir.filePath("no/such/new.mp4")}) {
    quint64 forMissing = 0;
    EXPECT_TRUE(CPlayHelper::GetDiskFreeSpaceW(missing, forMissing)) << missing.toStdString();
    EXPECT_GT(forMissing, 0u);
  }
  EXPECT_FALSE(CPlayHelper::GetDiskFreeSpaceW(QString(), free));
}

TEST(PlayHelperFile, CodePageConversionKeepsWithinCapacity) {
  const QString text = QString::fromUtf8("/录像/ch01.mp4");
  std::vector<unsigned short> wide(text.utf16(), text.utf16() + text.size() + 1);
  const QByteArray utf8 = text.toUtf8();

  char out[64];
  ASSERT_TRUE(CPlayHelper::UnicodeToAscii(wide.data(), out, sizeof out));
  EXPECT_STREQ(out, utf8.constData());
  // Exactly enough room, then one byte short: refused and left terminated.
  ASSERT_TRUE(CPlayHelper::UnicodeToAscii(wide.data(), out, utf8.size() + 1));
  std::memset(out, 'Z', sizeof out);
  EXPECT_FALSE(CPlayHelper::UnicodeToAscii(wide.data(), out, utf8.size()));
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[utf8.size()], 'Z');  // nothing written past the capacity
  EXPECT_FALSE(CPlayHelper::UnicodeToAscii(nullptr, out, 10));

  unsigned short back[64];
  QByteArray bytes = utf8;
  ASSERT_TRUE(CPlayHelper::AsciiToUnicode(bytes.data(), back, 64));
  EXPECT_EQ(QString::fromUtf16(back), text);
  EXPECT_FALSE(CPlayHelper::AsciiToUnicode(bytes.data(), back, text.size()));
  EXPECT_EQ(back[0], 0);

  // Text with no faithful form in the other encoding is refused, not guessed.
  unsigned short lone[] = {'/', 'a', 0xD800, 'b', 0};
  EXPECT_FALSE(CPlayHelper::UnicodeToAscii(lone, out, sizeof out));
  EXPECT_EQ(out[0], '\0');
  char badUtf8[] = "/a\xff\xfe.mp4";
  EXPECT_FALSE(CPlayHelper::AsciiToUnicode(badUtf8, back, 64));
  char cut[] = "/\xe5\xbd";  // a character cut short
  EXPECT_FALSE(CPlayHelper::AsciiToUnicode(cut, back, 64));
}

TEST(PlayHelperFile, ElidedLabelText) {
  QLabel label;
  label.resize(80, 20);
  const QString text = QStringLiteral("a rather long file name that cannot fit.mp4");
  ASSERT_TRUE(CPlayHelper::SetTextLabelElidedText(&label, text));
  EXPECT_NE(label.text(), text);
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
  EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 80);
  label.resize(2000, 20);
  ASSERT_TRUE(CPlayHelper::SetTextLabelElidedText(&label, text));
  EXPECT_EQ(label.text(), text);
  EXPECT_FALSE(CPlayHelper::SetTextLabelElidedText(nullptr, text));
}

TEST(PlayHelperFile, StreamKeyBytesAreGb18030CutTo16) {
  EXPECT_EQ(CPlayHelper::StreamKeyBytes(QStringLiteral("abc")), QByteArray("abc"));
  // 中 is D6 D0 in GB18030 (three bytes in UTF-8).
  EXPECT_EQ(CPlayHelper::StreamKeyBytes(QString::fromUtf8("中a")), QByteArray("\xD6\xD0" "a"));
  // Ten Chinese characters are 20 bytes; the buffer takes 16.
  const QByteArray cut = CPlayHelper::StreamKeyBytes(QString::fromUtf8("中文中文中文中文中文"));
  EXPECT_EQ(cut.size(), 16);
  EXPECT_TRUE(cut.startsWith("\xD6\xD0\xCE\xC4"));
}
