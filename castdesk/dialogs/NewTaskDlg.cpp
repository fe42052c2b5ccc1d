/*
 * Builds, fills and submits a new-task form, while a derived dialog supplies the widgets and the
 * virtual steps. Init must succeed before the form is used; PrepareForm then draws the stream-name
 * tail that ShowAddress previews and Publish later sends, so the address on show and the request
 * agree. A press of publish runs through BeginPublish, MissingField and Publish, which ends in
 * SigPublic and the dialog's close. Two timers undo state: one frees the busy flag, the other is
 * left for the derived dialog to connect to its hints.
 */
#include "NewTaskDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "DialogParts.h"
#include "PublishSettings.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

CNewTaskDlg::CNewTaskDlg(QWidget* parent) : CustomDialog(parent) {}

// The order matters: the layouts place widgets made by InitCtrl, and the connections need them
// too. A step can fail halfway, so a derived UnInit has to cope with parts that are still null.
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

void CNewTaskDlg::ShowNewTask(QLineEdit* name, QLineEdit* source, int protocolIndex, QLabel* url,
                              const char* rtspPath, const char* key, const char* defaultText) {
    name->clear();
    if (source) source->clear();
    ShowAddress(url, protocolIndex, rtspPath);
    // The number grows in Publish, not here, so a cancelled form offers the same one again; after
    // one published task the default ends in 2.
    name->setText(Text(key, defaultText) + QString::number(m_iTaskIndex));
}

bool CNewTaskDlg::BeginPublish() {
    if (m_bBusy) return false;
    m_bBusy = true;
    // Starting a running timer restarts it, so each accepted press gets its own full second.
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
    // The signal goes out before done(1), so directly connected slots run while the dialog is
    // still open.
    emit SigPublic(type, code, name, file, m_strUrlTail);
    done(1);
}

void CNewTaskDlg::PrepareForm(QLineEdit* name, QLineEdit* source, QComboBox* protocol, QLabel* url,
                              const char* rtspPath, const char* key, const char* defaultText) {
    NewUrlTail();
    if (!name || !source || !protocol) return;
    ShowNewTask(name, source, protocol->currentIndex(), url, rtspPath, key, defaultText);
}

void CNewTaskDlg::PublishForm(int type, QLineEdit* name, TextLabel* nameHint, QLineEdit* source,
                              TextLabel* sourceHint, const char* sourceKey, const char* sourceText,
                              QComboBox* protocol) {
    // The chain stops at the first test that fails, so with both fields empty just the name's hint
    // appears. A press that finds a field empty still keeps the form busy for its second.
    if (!BeginPublish() || MissingField(name, nameHint, "IDS_TASKNAME_EMPTY", "TaskName is empty") ||
        MissingField(source, sourceHint, sourceKey, sourceText))
        return;
    Publish(type, protocol->currentIndex(), name->text(), source->text());
}

void CNewTaskDlg::StackForm(QVBoxLayout* client, QHBoxLayout* name, QHBoxLayout* nameHint, QHBoxLayout* source,
                            QHBoxLayout* sourceHint, QHBoxLayout* protocol, QHBoxLayout* url, int gap) {
    client->addSpacing(14);
    client->addLayout(name);
    client->addLayout(nameHint);
    client->addSpacing(gap);
    client->addLayout(source);
    client->addLayout(sourceHint);
    client->addSpacing(gap);
    client->addLayout(protocol);
    client->addSpacing(14);
    client->addLayout(url);
    client->addStretch();
    // The container takes over the box and, through it, the widgets in the rows, which were made
    // without a parent.
    m_pClientContainer->setLayout(client);
}

void CNewTaskDlg::ClearHints(std::initializer_list<QLabel*> hints) {
    for (QLabel* hint : hints) hint->setText(QString());
}

void CNewTaskDlg::OnCancel() { On_Cancel(); }

void CNewTaskDlg::OnExistTimer() { m_bBusy = false; }
