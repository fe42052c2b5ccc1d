// The modal dialog that asks for a new local-file task: a name, the file's
// path (typed or picked) and the protocol, with the address the stream will
// be published under.
#pragma once
#include <QString>
#include <QTimer>

#include "customdialog.h"

class QComboBoxEx;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QVBoxLayout;
class CSkinButton;
class TextLabel;

class CLocalFileDlg : public CustomDialog {
    Q_OBJECT
    friend class CastdeskDialogTestAccess;

public:
    explicit CLocalFileDlg(QWidget* parent = nullptr);
    ~CLocalFileDlg() override;

    // Builds the dialog; on a failed step everything made so far is released.
    bool Init();
    // Before each showing: a new stream-name tail, empty fields and the
    // next default name.
    void PrepareNewTask();

    bool InitBkgs() override;
    void ReTranslateUI(QDialog* dialog) override;

signals:
    void SigPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);

private slots:
    void OnPublish();
    void OnCancel();
    void OnProtocolChanged(int index);
    void OnTimerFilePath();
    void OnExistTimer();
    QString OnAddFile();

private:
    bool InitCtrl();
    bool InitLayout();
    bool InitConnect();
    void UnInit();

    QLabel* m_pLabelShubName = nullptr;
    QLineEditEx* m_pLiEdShubName = nullptr;
    TextLabel* m_pLabelNameHint = nullptr;
    QLabel* m_pLabelFilePath = nullptr;
    QLineEditEx* m_pLiEdFilePath = nullptr;
    CSkinButton* m_pBtnAddFile = nullptr;
    TextLabel* m_pLabelPathHint = nullptr;
    QLabel* m_pLabelProtocolType = nullptr;
    QComboBoxEx* m_pComboBoxProtocolType = nullptr;
    QLabel* m_pLabelUrlCaption = nullptr;
    QLabel* m_pLabelUrl = nullptr;
    CSkinButton* m_pBtnPublish = nullptr;
    CSkinButton* m_pBtnCancel = nullptr;

    QHBoxLayout* m_pHLayoutName = nullptr;
    QHBoxLayout* m_pHLayoutNameHint = nullptr;
    QHBoxLayout* m_pHLayoutPathHint = nullptr;
    QHBoxLayout* m_pHLayoutFilePath = nullptr;
    QHBoxLayout* m_pHLayoutProtocol = nullptr;
    QHBoxLayout* m_pHLayoutUrl = nullptr;
    QVBoxLayout* m_pVLayoutClient = nullptr;

    QString m_strUrlTail;
    int m_iTaskIndex = 1;
    QString m_strLastDir;
    bool m_bBusy = false;
    QTimer m_timerHint;
    QTimer m_timerExist;
};
