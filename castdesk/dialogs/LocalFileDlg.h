// The modal dialog that asks for a new local-file task: a name, the file's
// path (typed or picked) and the protocol, with the address the stream will
// be published under.
#pragma once
#include <QString>

#include "NewTaskDlg.h"

class QComboBoxEx;
class QLineEditEx;

class CLocalFileDlg : public CNewTaskDlg {
    Q_OBJECT
    friend class CastdeskDialogTestAccess;

public:
    explicit CLocalFileDlg(QWidget* parent = nullptr);
    ~CLocalFileDlg() override;

    // Before each showing: a new stream-name tail, empty fields and the
    // next default name.
    void PrepareNewTask();

private slots:
    void OnPublish();
    void OnProtocolChanged(int index);
    void OnTimerFilePath();
    QString OnAddFile();

private:
    bool InitCtrl() override;
    bool InitLayout() override;
    bool InitConnect() override;
    void UnInit() override;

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

    QString m_strLastDir;
};
