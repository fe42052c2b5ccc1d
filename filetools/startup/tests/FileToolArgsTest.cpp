// The file tools' command line: the language number and the files, in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "filetoolargs.h"

namespace {
// A failed ASSERT ends only this helper, not the test that called it, though the test is still
// marked as failed.
void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(FileToolArgs, LanguageAndFilesTable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The second name holds a space and Chinese characters, so paths beyond plain ASCII are compared
  // too.
  const QString a = dir.filePath("a.mpg"), b = dir.filePath(QStringLiteral("录像 b.mpg")), c = dir.filePath("c.mpg");
  for (const QString& p : {a, b, c}) Touch(p);
  // A file named like a language number, in the working folder.
  const QString old = QDir::currentPath();
  // A bare "2" is looked up in the working folder, which belongs to the whole process; the old
  // folder is therefore set again at the end.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  Touch(QStringLiteral("2"));

  // No row passes "2", so the file of that name cannot disturb the table. 4294967295 still fits a
  // 32-bit unsigned number, so that row tests the upper bound and not the parsing.
  const struct {
    const char* name;
    QStringList args;
    bool hasArgs, hasLanguage;
    int language;
    QStringList files;
  } cases[] = {
      {"none", {}, false, false, 0, {}},
      {"language and three paths", {"1", a, b, c}, true, true, 1, {a, b, c}},
      {"missing paths skipped", {"1", a, dir.filePath("gone.mpg"), c}, true, true, 1, {a, c}},
      {"zero", {"0", a}, true, false, 0, {a}},
      {"not a number", {"abc", a}, true, false, 0, {a}},
      {"negative", {"-1"}, true, false, 0, {}},
      {"too big for the field", {"4294967295"}, true, false, 0, {}},
      {"a path first", {a, b}, true, false, 0, {a, b}},
      {"empty argument", {"", a}, true, false, 0, {a}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
  // failed.
  for (const auto& c : cases) {
    const FileToolArgs got = ReadFileToolArgs(c.args);
    EXPECT_EQ(got.bHasArgs, c.hasArgs) << c.name;
    EXPECT_EQ(got.bHasLanguage, c.hasLanguage) << c.name;
    EXPECT_EQ(got.nLanguage, c.language) << c.name;
    EXPECT_EQ(got.files, c.files) << c.name;
  }
  // "2" is both the language and a file of the working folder.
  FileToolArgs both = ReadFileToolArgs({"2", a});
  EXPECT_TRUE(both.bHasLanguage);
  EXPECT_EQ(both.nLanguage, 2);
  EXPECT_EQ(both.files, QStringList({"2", a}));
  // With the file gone the same argument is a language only, which shows that the file list
  // depends on the disk and not on the number.
  ASSERT_TRUE(QFile::remove(QStringLiteral("2")));
  FileToolArgs only = ReadFileToolArgs({"2"});
  EXPECT_TRUE(only.bHasArgs);
  EXPECT_TRUE(only.bHasLanguage);
  EXPECT_TRUE(only.files.isEmpty());
  ASSERT_TRUE(QDir::setCurrent(old));
}
