// The path, text and size helpers on one table of cases each, with the
// examples of their description in their Linux form.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ConvertHelpers.h"

namespace {

TEST(ConvertHelpers, PathsAndNames)
{
    const struct {
        const char* path;
        const char* dir;
        const char* stripped;
        const char* name;
    } cases[] = {
        {"/video/a.mp4", "/video/", "/video/a", "a.mp4"},
        {"a.mp4", "", "a", "a.mp4"},
        {"", "", "", ""},
        {"/out.d/file", "/out.d/", "/out", "file"},  // the point in the folder name counts
        {"/x/y/z.tar.gz", "/x/y/", "/x/y/z.tar", "z.tar.gz"},
        {"/", "/", "/", ""},
        {"/video/", "/video/", "/video/", ""},
        {"noext", "", "noext", "noext"},
        {"/v/\xE4\xB8\xAD.ts", "/v/", "/v/\xE4\xB8\xAD", "\xE4\xB8\xAD.ts"},
    };
    for (const auto& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(GetDirOfPath(p), QString::fromUtf8(c.dir)) << c.path;
        EXPECT_EQ(StripExtension(p), QString::fromUtf8(c.stripped)) << c.path;
        EXPECT_EQ(GetFileNameOfPath(p), QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(ConvertHelpers, ElisionCountsBytesAndKeepsCharactersWhole)
{
    const std::string s30 = "abcdefghijklmnopqrstuvwxyz0123";
    const std::string zh = "\xE4\xB8\xAD";  // three bytes
    const std::string e = "\xC3\xA9";       // two bytes
    const struct {
        std::string text;
        int max;
        std::string out;
    } cases[] = {
        {s30, 25, s30.substr(0, 22) + "..."},
        {s30.substr(0, 25), 25, s30.substr(0, 25)},
        {s30.substr(0, 26), 25, s30.substr(0, 22) + "..."},
        {s30, 23, s30.substr(0, 20) + "..."},
        {"", 25, ""},
        {std::string(21, 'a') + e + "bbbb", 25, std::string(21, 'a') + "..."},          // the cut falls inside é
        {std::string(20, 'a') + e + "bbbb", 25, std::string(20, 'a') + e + "..."},
        {std::string(20, 'a') + zh + "bbbb", 25, std::string(20, 'a') + "..."},         // inside 中, after one byte
        {std::string(21, 'a') + zh + "bbbb", 25, std::string(21, 'a') + "..."},         // inside 中, after two bytes
        {std::string(19, 'a') + zh + "bbbb", 25, std::string(19, 'a') + zh + "..."},
        {zh + zh + zh + zh + zh + zh + zh + zh + zh, 25, zh + zh + zh + zh + zh + zh + zh + "..."},
        {std::string(300, 'x'), 25, std::string(22, 'x') + "..."},
        {std::string(254, 'x') + zh, 255, std::string(254, 'x')},  // at most 255 bytes are taken, whole
    };
    for (const auto& c : cases) {
        const QString out = ElideText(QString::fromUtf8(c.text.c_str()), c.max);
        EXPECT_EQ(out.toUtf8().toStdString(), c.out) << c.text << " / " << c.max;
        EXPECT_LE(out.toUtf8().size(), c.max);
    }
}

TEST(ConvertHelpers, FileSizes)
{
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"}, {1073741824, "1.00 GB"},
        {int64_t(5) << 40, "5120.00 GB"}, {-5, "-5 B"},
        // The quotient goes through a 32-bit float: as a double this one prints 16.02.
        {16792945, "16.01 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.n), QString::fromLatin1(c.text)) << c.n;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("f.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    EXPECT_EQ(GetFileSize(path), 3000);
    EXPECT_EQ(GetFileSize(dir.filePath("missing")), 0);
    EXPECT_EQ(GetFileSize(QString()), 0);
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (getuid() != 0) {
        EXPECT_EQ(GetFileSize(path), 0) << "an unreadable file";
    }
}

TEST(ConvertHelpers, WideAndEightBitConversions)
{
    wchar_t wide[8];
    char narrow[8];
    EXPECT_FALSE(AnsiToWide(nullptr, wide, 8));
    EXPECT_FALSE(AnsiToWide("a", nullptr, 8));
    EXPECT_FALSE(AnsiToWide("a", wide, 0));
    EXPECT_FALSE(AnsiToWide("a", wide, -1));
    EXPECT_FALSE(AnsiToWide("abcdefgh", wide, 8));  // no room for the terminator
    ASSERT_TRUE(AnsiToWide("abcdefg", wide, 8));
    EXPECT_EQ(std::wstring(wide), L"abcdefg");
    ASSERT_TRUE(AnsiToWide("\xE4\xB8\xAD\xC3\xA9", wide, 3));  // two characters and the terminator
    EXPECT_EQ(std::wstring(wide), std::wstring(L"\u4E2D\u00E9"));

    EXPECT_FALSE(WideToAnsi(nullptr, narrow, 8));
    EXPECT_FALSE(WideToAnsi(L"a", nullptr, 8));
    EXPECT_FALSE(WideToAnsi(L"a", narrow, 0));
    EXPECT_FALSE(WideToAnsi(L"\u4E2D\u4E2D", narrow, 6));  // six bytes and the terminator
    ASSERT_TRUE(WideToAnsi(L"\u4E2D\u4E2D", narrow, 7));
    EXPECT_STREQ(narrow, "\xE4\xB8\xAD\xE4\xB8\xAD");
}

TEST(ConvertHelpers, BrowseFolderAnswersEmptyWithoutParentOrCaption)
{
    EXPECT_TRUE(BrowseFolder(nullptr, "Choose", QString()).isEmpty());
    // A parent with an empty caption: refused before any dialog (no application is needed).
    EXPECT_TRUE(BrowseFolder(reinterpret_cast<QWidget*>(1), QString(), QString()).isEmpty());
}

}  // namespace
