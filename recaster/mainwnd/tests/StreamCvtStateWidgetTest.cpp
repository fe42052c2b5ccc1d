// The stream task's state cell: its three shown states, the elapsed time and
// the texts of either language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>

#include "LangText.h"
#include "StreamCvtStateWidget.h"

// GoogleTest finds this overload through the global namespace QString lives in, so it must stay
// outside the unnamed namespace below. Failed comparisons then print readable text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class StreamStateCell : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    SetTextLanguage(1);
    ASSERT_TRUE(cell.Init());
    // isVisible() is false for a child of a window that isn't shown, so the visibility checks
    // below need this call.
    cell.show();
    time = cell.findChild<QLabel*>(QStringLiteral("ProgressBar"));
    ASSERT_NE(time, nullptr);
  }
  // The language outlives the fixture, so it is set back for whichever test runs next.
  void TearDown() override { SetTextLanguage(0); }

  StreamCvtStateWidget cell;
  QLabel* time = nullptr;
};

TEST_F(StreamStateCell, ShowsEachStateWithItsTextAndName) {
  EXPECT_EQ(time->size(), QSize(140, 17));
  EXPECT_EQ(time->text(), QStringLiteral("00:00:00"));
  const struct {
    int state;
    const char* text;
    const char* name;
  } cases[] = {{0, "Unconverted", "NONSTART_STATE"},
               {1, "Converting error.", "F_CONERROR_STATE"},
               {3, "Offline", "F_OFFLINE_STATE"}};
  // State 2 is not in the table: it is the elapsed time, which SetTime enters by itself.
  for (const auto& c : cases) {
    cell.SetState(c.state);
    EXPECT_EQ(cell.GetState(), c.state);
    EXPECT_FALSE(time->isVisible());
    const QLabel* text = cell.findChild<QLabel*>(QLatin1String(c.name));
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), QLatin1String(c.text));
  }
  // Another state keeps the labels as they were.
  cell.SetState(2);
  EXPECT_NE(cell.findChild<QLabel*>(QStringLiteral("F_OFFLINE_STATE")), nullptr);
  EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("F_OFFLINE_STATE"))->text(), QStringLiteral("Offline"));

  SetTextLanguage(0);
  // Changing the language alone is not relied on here: the text of state 1 is set again, then read
  // from its own label.
  cell.SetStateText(1);
  EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("F_CONERROR_STATE"))->text(), QString::fromUtf8("转换出错。"));
}

TEST_F(StreamStateCell, TheElapsedTime) {
  cell.SetState(0);
  // SetTime moves the cell from state 0 to 2 without a SetState call, swapping the state label for
  // the time.
  cell.SetTime(0, 0, 1);
  EXPECT_EQ(cell.GetState(), 2);
  EXPECT_TRUE(time->isVisible());
  EXPECT_EQ(time->text(), QStringLiteral("00:00:01"));
  EXPECT_FALSE(cell.findChild<QLabel*>(QStringLiteral("NONSTART_STATE"))->isVisible());
  cell.SetTime(12, 34, 56);
  EXPECT_EQ(time->text(), QStringLiteral("12:34:56"));
  // Past 99 hours the field grows.
  const unsigned seconds = 100u * 3600u + 61u;
  // 360061 s gives 100 hours, a rest of 61 s, so 1 minute and 1 second: "100:01:01".
  cell.SetTime(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  EXPECT_EQ(time->text(), QStringLiteral("100:01:01"));
  cell.SetState(1);
  EXPECT_FALSE(time->isVisible());
  EXPECT_EQ(cell.GetState(), 1);
}

}  // namespace
