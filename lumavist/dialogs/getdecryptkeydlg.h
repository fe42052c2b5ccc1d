// The dialog that collects the stream keys of encrypted recordings, one row
// per file, and checks them before handing them back.
#pragma once
#include <QMap>
#include <QSize>
#include <QString>
#include <QVector>

#include "customdialog.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

struct DecryptKeyRow {
  DecryptKeyRow() = default;
  TextLabel* pLabelFileName = nullptr;
  QLineEditEx* pEditKey = nullptr;
  CSkinButton* pBtnApplyAll = nullptr;
  QString strFilePath;
};

class CGetDecryptKeyDlg : public CustomDialog {
  Q_OBJECT
 public:
  // Longest key, in characters.
  static constexpr int kMaxKeyLength = 16;

  explicit CGetDecryptKeyDlg(QWidget* parent = nullptr);
  ~CGetDecryptKeyDlg() override;

  // The size the main window gives it for n files: 400 wide, rows scroll
  // from the seventh on.
  static QSize DialogSizeFor(int nFiles);

  bool Init();
  void SetFileKeyMap(const QMap<QString, QString>& map);
  void GetFileKeyMap(QMap<QString, QString>& map);

  bool ConnectSignals() override;
  bool InitBkgs() override;

 public slots:
  bool On_BtnApplyAllPressed(QAbstractButton* pBtn);
  bool On_OK() override;
  bool On_Cancel() override;

 protected:
  bool CreateWidgets(QWidget* client);
  void RetranslateTexts();
  void BuildKeyRows();

  QMap<QString, QString> m_mapFileKey;
  QVector<DecryptKeyRow> m_vecKeyRows;
  QVBoxLayout* m_pMainLayout = nullptr;
  QScrollArea* m_pScrollArea = nullptr;
  QWidget* m_pItemsContainer = nullptr;
  QWidget* m_pWarningContainer = nullptr;
  QHBoxLayout* m_pWarningLayout = nullptr;
  QLabel* m_pLabelLock = nullptr;
  TextLabel* m_pLabelWarning = nullptr;
  QButtonGroup* m_pBtnGroupApplyAll = nullptr;
};
