/*
 * Collects the name, source URL and protocol of a network-stream task and hands them to the base
 * class to be sent as type 1. Init calls InitCtrl, InitLayout and InitConnect in turn, and
 * PrepareNewTask fills the form before a showing. From then on a change of protocol redraws the
 * address, a press of publish goes to PublishForm, and the hint timer empties both hints. Widgets
 * and rows are raw pointers that start null and are released by UnInit, after a failed build or on
 * destruction.
 */
#include "StreamFileDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "DialogParts.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

CStreamFileDlg::CStreamFileDlg(QWidget* parent) : CNewTaskDlg(parent) {}

// UnInit is called here because by the time a base destructor runs, a virtual call no longer
// reaches this class. After a failed Init it runs a second time, over pointers that Release has
// set to null.
CStreamFileDlg::~CStreamFileDlg() { UnInit(); }

bool CStreamFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_NETSTREAM", "StreamTask"));

    // Parts are made without a parent, so until a layout adopts them only UnInit frees them; a
    // failed one stops the chain and leaves the rest null.
    if (!Make(m_pLabelTaskName) || !Make(m_pLiEdName) || !Make(m_pLabelNameHint) || !Make(m_pLabelSrcUrl) ||
        !Make(m_pLiEdSrcUrl) || !Make(m_pLabelSrcUrlHint) || !Make(m_pLabeProtocolType) ||
        !Make(m_pLiEdProtocolType) || !Make(m_pLabelUrlCaption) || !Make(m_pLabelUrl) || !Make(m_pBtnPublish) ||
        !Make(m_pBtnCancel))
        return false;

    castdesk_dialogs::SetupCaption(m_pLabelTaskName, 60, 24, "m_pLabelTaskName",
                                   "IDS_SHUB_GLOBAL_TASKNAME", "TaskName");
    castdesk_dialogs::SetupEdit(m_pLiEdName, 250, 24, "m_pLiEdName");
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    castdesk_dialogs::SetupCaption(m_pLabelSrcUrl, 60, 24, "m_pLabelSrcUrl",
                                   "IDS_SHUB_STREAMFILE_SRCURL", "SrcUrl");
    castdesk_dialogs::SetupEdit(m_pLiEdSrcUrl, 250, 24, "m_pLiEdSrcUrl");
    castdesk_dialogs::SetupHint(m_pLabelSrcUrlHint);

    castdesk_dialogs::SetupCaption(m_pLabeProtocolType, 60, 24, "m_pLabeProtocolType",
                                   "IDS_SHUB_PUBLIC_PROTOCOL", "Protocol");
    castdesk_dialogs::SetupProtocols(m_pLiEdProtocolType, 250, 24, "m_pLiEdProtocolType");

    m_pLabelUrlCaption->setFixedHeight(24);
    m_pLabelUrlCaption->setText(Text("IDS_SHUB_GLOBAL_URLPUBLISING", "DstUrl"));
    m_pLabelUrl->setFixedHeight(24);

    // Comes before InitLayout, which reads the widths of two of these captions.
    castdesk_dialogs::FitCaptions({m_pLabelTaskName, m_pLabelSrcUrl, m_pLabeProtocolType}, 60, 24);

    SetupTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CStreamFileDlg::InitLayout() {
    if (!m_pClientContainer || !m_pBottomLayout) return false;
    if (!MakeLayout(m_pHLayoutName) || !MakeLayout(m_pHLayoutSrcUrl) || !MakeLayout(m_pHLayoutProtocol) ||
        !MakeLayout(m_pHLayoutUrl) || !MakeLayout(m_pVLayoutClient) || !MakeLayout(m_pHLayoutNameHint) ||
        !MakeLayout(m_pHLayoutSrcUrlHint))
        return false;

    castdesk_dialogs::AddRow(m_pHLayoutName, 29, {m_pLabelTaskName, m_pLiEdName}, 4);

    // Each hint in a line under its field, in the row gap it replaces.
    const int gap = std::max(0, 14 - castdesk_dialogs::HintHeight());
    // The indent adds up the row above: 29, the caption's width and the gap of 4, so a caption 60
    // wide puts the hint at 93.
    castdesk_dialogs::AddRow(m_pHLayoutNameHint, 29 + m_pLabelTaskName->width() + 4, {m_pLabelNameHint}, 0);

    castdesk_dialogs::AddRow(m_pHLayoutSrcUrl, 29, {m_pLabelSrcUrl, m_pLiEdSrcUrl}, 4);

    castdesk_dialogs::AddRow(m_pHLayoutSrcUrlHint, 29 + m_pLabelSrcUrl->width() + 4, {m_pLabelSrcUrlHint}, 0);

    castdesk_dialogs::AddRow(m_pHLayoutProtocol, 29, {m_pLabeProtocolType, m_pLiEdProtocolType}, 4);

    castdesk_dialogs::AddRow(m_pHLayoutUrl, 29, {m_pLabelUrlCaption, m_pLabelUrl}, 0);

    // A hint 10 high leaves a gap of 4, so the two still make up 14; a hint of 14 or more leaves
    // none.
    StackForm(m_pVLayoutClient, m_pHLayoutName, m_pHLayoutNameHint, m_pHLayoutSrcUrl, m_pHLayoutSrcUrlHint, m_pHLayoutProtocol,
              m_pHLayoutUrl, gap);

    PlaceTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CStreamFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CStreamFileDlg::OnPublic));
    // `&& ok` comes last so that a connection is tried even when an earlier one failed.
    ok = ConnectTaskParts(m_pBtnCancel) && ok;
    ok = connect(m_pLiEdProtocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CStreamFileDlg::OnChangeProtocol) &&
         ok;
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CStreamFileDlg::OnTimeSrcUrl) && ok;
    return ok;
}

void CStreamFileDlg::UnInit() {
    Release(m_pLabelTaskName, m_pLiEdName, m_pLabelNameHint, m_pLabelSrcUrl, m_pLiEdSrcUrl, m_pLabelSrcUrlHint,
            m_pLabeProtocolType, m_pLiEdProtocolType, m_pLabelUrlCaption, m_pLabelUrl, m_pBtnPublish, m_pBtnCancel);
    // Rows before the box that holds them: a row's deletion takes it out of the box.
    Release(m_pHLayoutName, m_pHLayoutNameHint, m_pHLayoutSrcUrl, m_pHLayoutSrcUrlHint, m_pHLayoutProtocol,
            m_pHLayoutUrl, m_pVLayoutClient);
}

// Without a successful Init the fields are null, and the base then draws a new tail and leaves the
// rest.
void CStreamFileDlg::PrepareNewTask() {
    PrepareForm(m_pLiEdName, m_pLiEdSrcUrl, m_pLiEdProtocolType, m_pLabelUrl, "/live/", "IDS_NET_TASK", "NetTask-");
}

void CStreamFileDlg::OnChangeProtocol(int iIndex) {
    // The path has to match the one in PrepareNewTask, or the address would change form at the
    // first switch of protocol.
    ShowAddress(m_pLabelUrl, iIndex, "/live/");
}

void CStreamFileDlg::OnPublic() {
    PublishForm(1, m_pLiEdName, m_pLabelNameHint, m_pLiEdSrcUrl, m_pLabelSrcUrlHint, "IDS_PATH_EMPTY", "Path is empty",
                m_pLiEdProtocolType);
}

void CStreamFileDlg::OnTimeSrcUrl() { ClearHints({m_pLabelSrcUrlHint, m_pLabelNameHint}); }
