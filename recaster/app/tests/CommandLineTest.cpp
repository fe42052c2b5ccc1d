// The command-line rules on their own: the language number and the file
// handed on.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CommandLine.h"

namespace {

// The argument counts from 1 and the setting from 0: "1" gives 0, "2" and anything above give 1.
// The largest 32-bit number still counts, one more does not; a leading zero is fine as long as the
// value is not 0.
TEST(CommandLine, TheLanguageNumber) {
  const struct {
    const char* argument;
    int language;  // -1: unchanged
  } cases[] = {{"1", 0},  {"2", 1},    {"7", 1},   {"4294967295", 1}, {"0", -1},  {"00", -1},
               {"abc", -1}, {"-2", -1}, {"", -1},   {"2x", -1},        {"01", 0}, {"4294967296", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(LanguageFromArgument(QString::fromLatin1(c.argument)), c.language) << c.argument;
}

// The order of the arguments decides, not the names: with both files present, {b, a} gives b.
TEST(CommandLine, TheFirstExistingFile) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.mp4"));
  const QString b = dir.filePath(QStringLiteral("b.mp4"));
  for (const QString& path : {a, b}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString missing = dir.filePath(QStringLiteral("none.mp4"));
  // The language number is passed along, as main does, and must not end the search.
  EXPECT_EQ(FindPendingFile({QStringLiteral("2"), missing, a, b}), a);
  EXPECT_EQ(FindPendingFile({b, a}), b);
  EXPECT_TRUE(FindPendingFile({QStringLiteral("2"), missing}).isEmpty());
  EXPECT_TRUE(FindPendingFile({}).isEmpty());
}

}  // namespace
