// The modal dialog that asks for a new desktop task: a name and the
// protocol, with the address the desktop will be published under.
#pragma once
#include <QString>

#include "NewTaskDlg.h"

class QLineEditEx;

class CDeskTopFileDlg : public CNewTaskDlg {
    Q_OBJECT
    friend class CastdeskDialogTestAccess;

public:
    explicit CDeskTopFileDlg(QWidget* parent = nullptr);
    ~CDeskTopFileDlg() override;

    // Also selects RTSP again: every desktop task starts from it.
    void PrepareNewTask();

private slots:
    void OnPublish();
    void OnChangeProtocol(int iIndex);
    void OnTime();

private:
    bool InitCtrl() override;
    bool InitLayout() override;
    bool InitConnect() override;
    void UnInit() override;

    QLabel* m_pLabelDeskTipIcon = nullptr;
    QLabel* m_pLabelDeskTips = nullptr;
    QLabel* m_pLabelTaskName = nullptr;
    QLineEditEx* m_pLiEdTaskName = nullptr;
    TextLabel* m_pLabelNameHint = nullptr;
    QLabel* m_pLabelProtocol = nullptr;
    QComboBox* m_pComboxProtocol = nullptr;
    QLabel* m_pLabelUrlCaption = nullptr;
    QLabel* m_pLabelUrl = nullptr;
    QLabel* m_pLabelDesktopPic = nullptr;
    CSkinButton* m_pBtnPublish = nullptr;
    CSkinButton* m_pBtnCancel = nullptr;

    QHBoxLayout* m_pHLayoutName = nullptr;
    QHBoxLayout* m_pHLayoutNameHint = nullptr;
    QHBoxLayout* m_pHLayoutProtocol = nullptr;
    QVBoxLayout* m_pVLayoutLeft = nullptr;
    QHBoxLayout* m_pHLayoutMiddle = nullptr;
    QHBoxLayout* m_pHLayoutTips = nullptr;
    QHBoxLayout* m_pHLayoutUrl = nullptr;
    QVBoxLayout* m_pVLayoutClient = nullptr;

};
