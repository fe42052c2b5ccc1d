// The drop-to-expand hint: its layout pictures, texts and fixed size.
#include <gtest/gtest.h>

#include <QLabel>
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
  // The layout's picture and the panel's background are there; the
  // highlighted background differs from the plain one.
  QLabel* thumb = panel->findChild<QLabel*>("m_pLabelThumb");
  ASSERT_NE(thumb, nullptr);
  ASSERT_FALSE(thumb->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(thumb->pixmap(Qt::ReturnByValue).size(), QSize(33, 33));
  QLabel* bkg = qobject_cast<QLabel*>(thumb->parentWidget());
  ASSERT_NE(bkg, nullptr);
  ASSERT_FALSE(bkg->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(bkg->pixmap(Qt::ReturnByValue).size(), QSize(494, 56));
  const QImage plain = bkg->pixmap(Qt::ReturnByValue).toImage(), nine = thumb->pixmap(Qt::ReturnByValue).toImage();
  ASSERT_TRUE(panel->SetExpandType(4, true));
  EXPECT_NE(bkg->pixmap(Qt::ReturnByValue).toImage(), plain);
  EXPECT_NE(thumb->pixmap(Qt::ReturnByValue).toImage(), nine);
  ASSERT_TRUE(panel->SetExpandType(9, false));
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
