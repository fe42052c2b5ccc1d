// The stream key dialog: rows, sizes, the key checks and "Apply to all".
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "DialogTestSupport.h"
#include "getdecryptkeydlg.h"
#include "themedcontrols.h"

using namespace dialogtest;

namespace {

class KeyDlg : public CGetDecryptKeyDlg {
 public:
  const QVector<DecryptKeyRow>& Rows() const { return m_vecKeyRows; }
  QScrollArea* Scroll() const { return m_pScrollArea; }
  QWidget* Items() const { return m_pItemsContainer; }
  QLabel* Warning() const { return m_pLabelWarning; }
};

QMap<QString, QString> Files(int n) {
  QMap<QString, QString> map;
  for (int i = 0; i < n; ++i)
    map.insert(QStringLiteral("/rec/cam%1.mp4").arg(i), QStringLiteral("stored%1").arg(i));
  return map;
}

void Open(KeyDlg& dlg, const QMap<QString, QString>& map) {
  ASSERT_TRUE(dlg.Init());
  dlg.SetFileKeyMap(map);
  dlg.resize(CGetDecryptKeyDlg::DialogSizeFor(map.size()));
  dlg.show();
  QApplication::processEvents();
}

}  // namespace

TEST(CGetDecryptKeyDlg, SizesAndRowsByFileCount) {
  UseLanguage(2);
  EXPECT_EQ(CGetDecryptKeyDlg::DialogSizeFor(1), QSize(400, 215));
  EXPECT_EQ(CGetDecryptKeyDlg::DialogSizeFor(6), QSize(400, 365));
  EXPECT_EQ(CGetDecryptKeyDlg::DialogSizeFor(7), QSize(400, 375));
  EXPECT_EQ(CGetDecryptKeyDlg::DialogSizeFor(30), QSize(400, 375));

  for (int n : {1, 2, 6, 7}) {
    KeyDlg dlg;
    Open(dlg, Files(n));
    EXPECT_EQ(TitleOf(&dlg), QStringLiteral("Enter Key"));
    ASSERT_EQ(dlg.Rows().size(), n);
    EXPECT_EQ(dlg.Items()->size(), QSize(370, 30 * n + 40)) << n;
    for (int i = 0; i < n; ++i) {
      const DecryptKeyRow& row = dlg.Rows()[i];
      EXPECT_EQ(row.pLabelFileName->geometry(), QRect(20, 30 * i + 25, 140, 22)) << n;
      EXPECT_EQ(row.pEditKey->geometry(), QRect(165, 30 * i + 25, n == 1 ? 200 : 130, 22)) << n;
      EXPECT_EQ(row.pEditKey->echoMode(), QLineEdit::Password);
      EXPECT_TRUE(row.pEditKey->text().isEmpty());  // stored keys are never shown
      EXPECT_EQ(row.pBtnApplyAll->isVisibleTo(&dlg), n != 1) << n;
      EXPECT_EQ(row.pBtnApplyAll->geometry(), QRect(305, 30 * i + 25, 60, 24)) << n;
    }
    // Rows scroll from the seventh file on.
    EXPECT_EQ(dlg.Scroll()->verticalScrollBar()->isVisible(), n >= 7) << n;
    EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 2u);
    EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
  }
}

TEST(CGetDecryptKeyDlg, RowsFollowPathOrderAndShowFileNames) {
  UseLanguage(2);
  QMap<QString, QString> map;
  map.insert(QStringLiteral("/z/first.mp4"), QString());
  map.insert(QStringLiteral("/a/Second.mp4"), QString());
  map.insert(QStringLiteral("/a/b.mp4"), QString());
  KeyDlg dlg;
  Open(dlg, map);
  ASSERT_EQ(dlg.Rows().size(), 3);
  const char* names[3] = {"Second.mp4", "b.mp4", "first.mp4"};  // UTF-16 order of the paths
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg.Rows()[i].pLabelFileName->text(), QString::fromUtf8(names[i]));
    EXPECT_EQ(dlg.Rows()[i].pLabelFileName->toolTip(), QString::fromUtf8(names[i]));
    EXPECT_EQ(dlg.Rows()[i].pBtnApplyAll->isVisibleTo(&dlg), true);
  }
  EXPECT_EQ(dlg.Rows()[0].pEditKey, QApplication::focusWidget());
  EXPECT_TRUE(dlg.Warning()->text().startsWith(QStringLiteral("Please enter the correct key")));
  EXPECT_TRUE(dlg.Warning()->wordWrap());
}

TEST(CGetDecryptKeyDlg, KeyChecksOnOk) {
  UseLanguage(2);
  MainWindowScope main;
  const QString k16 = QStringLiteral("0123456789abcdef");
  struct Case {
    QString first, second;
    const char* message;  // null: accepted
  };
  const std::vector<Case> cases = {
      {k16, QStringLiteral("    "), nullptr},
      {QString::fromUtf8("密钥密钥密钥密钥密钥密钥密钥密钥"), QStringLiteral("x"), nullptr},
      {k16 + QStringLiteral("g"), QStringLiteral("x"), "The key length exceeds the limit."},
      {QString(), k16 + QStringLiteral("g"), "The key cannot be empty."},
      {QStringLiteral("x"), QString(), "The key cannot be empty."},
  };
  for (const Case& c : cases) {
    KeyDlg dlg;
    Open(dlg, Files(2));
    dlg.Rows()[0].pEditKey->setText(c.first);
    dlg.Rows()[1].pEditKey->setText(c.second);
    bool result = false;
    const auto boxes = BoxesDuring([&] { result = dlg.On_OK(); });
    QMap<QString, QString> out;
    dlg.GetFileKeyMap(out);
    if (!c.message) {
      EXPECT_TRUE(result);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(out.value(QStringLiteral("/rec/cam0.mp4")), c.first);
      EXPECT_EQ(out.value(QStringLiteral("/rec/cam1.mp4")), c.second);
      continue;
    }
    EXPECT_FALSE(result);
    ASSERT_EQ(boxes.size(), 1u) << c.message;
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Hint"));
    EXPECT_EQ(boxes[0].parent, main.Window());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(out, Files(2));  // unchanged
    EXPECT_EQ(dlg.Rows()[0].pEditKey->text(), c.first);  // input kept
  }
}

TEST(CGetDecryptKeyDlg, ApplyToAllCopiesThePressedRow) {
  UseLanguage(2);
  KeyDlg dlg;
  Open(dlg, Files(3));
  const auto& rows = dlg.Rows();
  rows[0].pEditKey->setText(QStringLiteral("one"));
  rows[1].pEditKey->setText(QStringLiteral("two"));
  QTest::mouseClick(rows[1].pBtnApplyAll, Qt::LeftButton);
  for (const DecryptKeyRow& row : rows) EXPECT_EQ(row.pEditKey->text(), QStringLiteral("two"));

  rows[2].pEditKey->clear();
  QTest::mouseClick(rows[2].pBtnApplyAll, Qt::LeftButton);
  for (const DecryptKeyRow& row : rows) EXPECT_TRUE(row.pEditKey->text().isEmpty());
}

TEST(CGetDecryptKeyDlg, CancelAndCloseLeaveTheMap) {
  UseLanguage(2);
  for (bool viaClose : {false, true}) {
    KeyDlg dlg;
    Open(dlg, Files(2));
    dlg.Rows()[0].pEditKey->setText(QStringLiteral("typed"));
    dlg.Rows()[1].pEditKey->setText(QStringLiteral("typed"));
    if (viaClose)
      dlg.On_Exit();
    else
      EXPECT_TRUE(dlg.On_Cancel());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    QMap<QString, QString> out;
    dlg.GetFileKeyMap(out);
    EXPECT_EQ(out, Files(2));
  }
}
