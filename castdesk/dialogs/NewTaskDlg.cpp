#include "NewTaskDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "DialogParts.h"
#include "PublishSettings.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

CNewTaskDlg::CNewTaskDlg(QWidget* parent) : CustomDialog(parent) {}

bool CNewTaskDlg::Init() {
    if (!InitCtrl() || !InitBkgs() || !InitLayout() || !InitConnect()) {
        UnInit();
        return false;
    }
    ReTranslateUI(this);
    return true;
}

bool CNewTaskDlg::InitBkgs() {
    if (!CustomDialog::InitBkgs() || !m_pClientContainer) return false;
    castdesk_dialogs::PaintWhite(m_pClientContainer, "m_pClientContainer");
    return true;
}

void CNewTaskDlg::SetupTaskButtons(CSkinButton* publish, CSkinButton* cancel) {
    castdesk_dialogs::SetupButton(publish, Text("IDS_SHUB_GLOBAL_PUBLISH", "Publish"), ":/Resources/btns_1.png");
    castdesk_dialogs::SetupButton(cancel, Text("IDS_Global_Cancel", "Cancel"), ":/Resources/btns_2.png");

    if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
    if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
}

void CNewTaskDlg::PlaceTaskButtons(CSkinButton* publish, CSkinButton* cancel) {
    for (QWidget* w : {static_cast<QWidget*>(m_pBtnDlgOK), static_cast<QWidget*>(m_pBtnDlgCancel),
                       static_cast<QWidget*>(m_pBtnDlgApply)})
        if (w) w->setVisible(false);
    m_pBottomLayout->addWidget(publish);
    m_pBottomLayout->addWidget(cancel);
}

bool CNewTaskDlg::ConnectTaskParts(CSkinButton* cancel) {
    bool ok = static_cast<bool>(connect(cancel, &QPushButton::pressed, this, &CNewTaskDlg::OnCancel));
    ok = connect(&m_timerExist, &QTimer::timeout, this, &CNewTaskDlg::OnExistTimer) && ok;
    return ok;
}

void CNewTaskDlg::NewUrlTail() {
    CPublishSettings* settings = CPublishSettings::GetInstance();
    m_strUrlTail = settings ? settings->RandomName() : QString();
}

void CNewTaskDlg::ShowAddress(QLabel* url, int index, const char* rtspPath) {
    if (url) url->setText(castdesk_dialogs::PreviewAddress(index, rtspPath, m_strUrlTail));
}

bool CNewTaskDlg::BeginPublish() {
    if (m_bBusy) return false;
    m_bBusy = true;
    m_timerExist.start(1000);
    return true;
}

bool CNewTaskDlg::MissingField(QLineEdit* field, TextLabel* hint, const char* key, const char* defaultText) {
    if (!field->text().isEmpty()) return false;
    hint->setText(Text(key, defaultText));
    m_timerHint.start(3000);
    return true;
}

void CNewTaskDlg::Publish(int type, int protocolIndex, const QString& name, const QString& file) {
    const int code = castdesk_dialogs::ProtocolCode(protocolIndex);
    ++m_iTaskIndex;
    emit SigPublic(type, code, name, file, m_strUrlTail);
    done(1);
}

void CNewTaskDlg::OnCancel() { On_Cancel(); }

void CNewTaskDlg::OnExistTimer() { m_bBusy = false; }
