// The modal dialog that asks for a new network-stream task: a name, the
// source URL and the protocol, with the address the stream will be published
// under.
#pragma once
#include <QString>

#include "NewTaskDlg.h"

class QLineEditEx;

class CStreamFileDlg : public CNewTaskDlg {
    Q_OBJECT
    friend class CastdeskDialogTestAccess;

public:
    explicit CStreamFileDlg(QWidget* parent = nullptr);
    ~CStreamFileDlg() override;

    void PrepareNewTask();

private slots:
    void OnPublic();
    void OnChangeProtocol(int iIndex);
    void OnTimeSrcUrl();

private:
    bool InitCtrl() override;
    bool InitLayout() override;
    bool InitConnect() override;
    void UnInit() override;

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

};
