// The drop-to-expand hint: its layout pictures, texts and fixed size.
#include <gtest/gtest.h>

#include <QWidget>

#include "autoexpandwnd.h"
#include "languageparser.h"
#include "themedcontrols.h"

TEST(AutoExpandWnd, TextsFollowTheTypeAndTheLanguage) {
  CLanguageParser::DeleteInstance();
  CLanguageParser::GetInstance()->LoadStringFile(2);
  QWidget parent;
  AutoExpandWnd* panel = new AutoExpandWnd(&parent);
  ASSERT_TRUE(panel->Init());
  EXPECT_EQ(panel->objectName(), QString("m_pAutoExpandWnd"));
  const QString info1 = panel->GetTextInfo1()->text();
  EXPECT_EQ(info1, QString("Drag the file to here. Window-division extends to"));
  EXPECT_EQ(panel->GetTextInfo2()->text(), info1);
  ASSERT_TRUE(panel->SetExpandType(9, false));
  EXPECT_EQ(panel->GetTextInfo2()->text(), QString("9-window"));
  EXPECT_FALSE(panel->SetExpandType(6, true));
  EXPECT_EQ(panel->GetExpandType(), 9);
  EXPECT_EQ(panel->GetTextInfo2()->text(), QString("9-window"));
  // Another language shows on the next type change.
  CLanguageParser::GetInstance()->LoadStringFile(1);
  ASSERT_TRUE(panel->SetExpandType(16, true));
  EXPECT_NE(panel->GetTextInfo1()->text(), info1);
  EXPECT_FALSE(panel->GetTextInfo2()->text().isEmpty());
  EXPECT_NE(panel->GetTextInfo2()->text(), QString("16-window"));
  parent.resize(1200, 800);
  panel->resize(900, 300);
  EXPECT_EQ(panel->size(), QSize(494, 56));
  CLanguageParser::GetInstance()->LoadStringFile(2);
}
