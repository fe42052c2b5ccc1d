// The modal dialog that asks for a new network-stream task: a name, the
// source URL and the protocol, with the address the stream will be published
// under.
#pragma once
#include <QString>
#include <QTimer>

#include "customdialog.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QVBoxLayout;
class CSkinButton;
class TextLabel;

class CStreamFileDlg : public CustomDialog {
    Q_OBJECT
    friend class CastdeskDialogTestAccess;

public:
    explicit CStreamFileDlg(QWidget* parent = nullptr);
    ~CStreamFileDlg() override;

    bool Init();
    void PrepareNewTask();

    bool InitBkgs() override;
    void ReTranslateUI(QDialog* dialog) override;

signals:
    void SigPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);

private slots:
    void OnPublic();
    void OnCancel();
    void OnChangeProtocol(int iIndex);
    void OnTimeSrcUrl();
    void OnExistTimer();

private:
    bool InitCtrl();
    bool InitLayout();
    bool InitConnect();
    void UnInit();

    QLabel* m_pLabelTaskName = nullptr;
    QLineEditEx* m_pLiEdName = nullptr;
    TextLabel* m_pLabelNameHint = nullptr;
    QLabel* m_pLabelSrcUrl = nullptr;
    QLineEditEx* m_pLiEdSrcUrl = nullptr;
    TextLabel* m_pLabelSrcUrlHint = nullptr;
    QLabel* m_pLabeProtocolType = nullptr;
    QComboBox* m_pLiEdProtocolType = nullptr;
    QLabel* m_pLabelUrlCaption = nullptr;
    QLabel* m_pLabelUrl = nullptr;
    CSkinButton* m_pBtnPublish = nullptr;
    CSkinButton* m_pBtnCancel = nullptr;

    QHBoxLayout* m_pHLayoutName = nullptr;
    QHBoxLayout* m_pHLayoutNameHint = nullptr;
    QHBoxLayout* m_pHLayoutSrcUrlHint = nullptr;
    QHBoxLayout* m_pHLayoutSrcUrl = nullptr;
    QHBoxLayout* m_pHLayoutProtocol = nullptr;
    QHBoxLayout* m_pHLayoutUrl = nullptr;
    QVBoxLayout* m_pVLayoutClient = nullptr;

    QString m_strUrlTail;
    int m_iTaskIndex = 1;
    bool m_bBusy = false;
    QTimer m_timerHint;
    QTimer m_timerExist;
};
