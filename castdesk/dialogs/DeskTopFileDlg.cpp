/*
 * Builds the desktop task form on the base dialog and passes what the user enters to the base
 * class's Publish. InitCtrl makes and sizes the widgets, InitLayout places them using the widths
 * set there, and InitConnect wires them, so they depend on that order. PrepareNewTask then readies
 * the form for a task, a change of protocol refreshes the address, and pressing the publish button
 * checks the name before handing the task over. The timer that clears the hint belongs to the base
 * class.
 */
#include "DeskTopFileDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>

#include "DialogParts.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

CDeskTopFileDlg::CDeskTopFileDlg(QWidget* parent) : CNewTaskDlg(parent) {}

// UnInit has to be called here: once the base destructor runs, a virtual call no longer reaches
// this class's version.
CDeskTopFileDlg::~CDeskTopFileDlg() { UnInit(); }

bool CDeskTopFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_DESKSTREAM", "DesktopTask"));

    // The chain stops at the first part that cannot be made. Parts made before it stay in their
    // members for UnInit to release.
    if (!Make(m_pLabelDeskTipIcon) || !Make(m_pLabelDeskTips) || !Make(m_pLabelTaskName) || !Make(m_pLiEdTaskName) ||
        !Make(m_pLabelNameHint) || !Make(m_pLabelProtocol) || !Make(m_pComboxProtocol) || !Make(m_pLabelUrlCaption) ||
        !Make(m_pLabelUrl) || !Make(m_pLabelDesktopPic) || !Make(m_pBtnPublish) || !Make(m_pBtnCancel))
        return false;

    m_pLabelDeskTipIcon->setFixedWidth(16);
    m_pLabelDeskTipIcon->setFixedHeight(22);
    castdesk_dialogs::PaintWhite(m_pLabelDeskTipIcon, "m_pLabelDeskTipIcon");
    m_pLabelDeskTipIcon->setAlignment(Qt::AlignCenter);
    m_pLabelDeskTipIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/remind.png")));
    m_pLabelDeskTips->setFixedHeight(22);
    castdesk_dialogs::PaintWhite(m_pLabelDeskTips, "m_pLabelDeskTips");
    m_pLabelDeskTips->setText(Text("IDS_SHUB_DESK_TIPS", "tip"));

    castdesk_dialogs::SetupCaption(m_pLabelTaskName, 80, 22, "m_pLabelTaskName",
                                   "IDS_SHUB_GLOBAL_TASKNAME", "TaskName");
    castdesk_dialogs::SetupEdit(m_pLiEdTaskName, 250, 22, "m_pLiEdTaskName");
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    castdesk_dialogs::SetupCaption(m_pLabelProtocol, 80, 22, "m_pLabelProtocol",
                                   "IDS_SHUB_PUBLIC_PROTOCOL", "Protocol");
    castdesk_dialogs::SetupProtocols(m_pComboxProtocol, 250, 22, "m_pComboxProtocol");

    // The null object name leaves this caption without the white style, and its column is 90 wide,
    // apart from the two captions fitted below.
    castdesk_dialogs::SetupCaption(m_pLabelUrlCaption, 90, 22, nullptr,
                                   "IDS_SHUB_GLOBAL_URLPUBLISING", "DstUrl");
    m_pLabelUrl->setFixedHeight(22);

    m_pLabelDesktopPic->setFixedSize(138, 93);
    m_pLabelDesktopPic->setPixmap(QPixmap(QStringLiteral(":/Resources/Desktop.png")));

    // Must follow the caption texts, because it measures them. If one needs 96 pixels, both become
    // 96 wide; otherwise both stay at 80.
    castdesk_dialogs::FitCaptions({m_pLabelTaskName, m_pLabelProtocol}, 80, 22);

    SetupTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CDeskTopFileDlg::InitLayout() {
    // Both come from the base dialog and receive the form and the buttons, so without them there
    // is nothing to lay out.
    if (!m_pClientContainer || !m_pBottomLayout) return false;
    if (!MakeLayout(m_pHLayoutName) || !MakeLayout(m_pHLayoutProtocol) || !MakeLayout(m_pVLayoutLeft) ||
        !MakeLayout(m_pHLayoutMiddle) || !MakeLayout(m_pHLayoutTips) || !MakeLayout(m_pHLayoutUrl) ||
        !MakeLayout(m_pVLayoutClient) || !MakeLayout(m_pHLayoutNameHint))
        return false;

    castdesk_dialogs::AddRow(m_pHLayoutName, 50, {m_pLabelTaskName, m_pLiEdTaskName}, 0);

    // The hint in a line under the name, in the gap above the protocol.
    const int gap = std::max(0, 30 - castdesk_dialogs::HintHeight());
    // The indent is the name row's margin plus its caption, 130 for a caption of 80, so the hint
    // starts where the field does. It reads the width that FitCaptions set.
    castdesk_dialogs::AddRow(m_pHLayoutNameHint, 50 + m_pLabelTaskName->width(), {m_pLabelNameHint}, 0);

    castdesk_dialogs::AddRow(m_pHLayoutProtocol, 50, {m_pLabelProtocol, m_pComboxProtocol}, 0);

    m_pVLayoutLeft->addSpacing(50);
    m_pVLayoutLeft->addLayout(m_pHLayoutName);
    m_pVLayoutLeft->addLayout(m_pHLayoutNameHint);
    // The hint line and this gap together fill 30 pixels: a hint 14 high leaves 16. A hint higher
    // than 30 leaves 0, not a negative space.
    m_pVLayoutLeft->addSpacing(gap);
    m_pVLayoutLeft->addLayout(m_pHLayoutProtocol);

    m_pHLayoutMiddle->addLayout(m_pVLayoutLeft);
    m_pHLayoutMiddle->addSpacing(15);
    m_pHLayoutMiddle->addWidget(m_pLabelDesktopPic);

    castdesk_dialogs::AddRow(m_pHLayoutTips, 50, {m_pLabelDeskTipIcon, m_pLabelDeskTips}, 0);

    // No stretch at the end, so the address label can take the rest of the row.
    castdesk_dialogs::AddRow(m_pHLayoutUrl, 50, {m_pLabelUrlCaption, m_pLabelUrl}, 0, false);

    // This stretch and the one at the end share the spare height and keep the form centred
    // vertically.
    m_pVLayoutClient->addStretch();
    m_pVLayoutClient->addLayout(m_pHLayoutMiddle);
    m_pVLayoutClient->addSpacing(15);
    m_pVLayoutClient->addSpacing(15);
    m_pVLayoutClient->addLayout(m_pHLayoutTips);
    m_pVLayoutClient->addSpacing(7);
    m_pVLayoutClient->addLayout(m_pHLayoutUrl);
    m_pVLayoutClient->addStretch();
    // The container becomes the layout's parent, and the nested boxes belong to their holders.
    m_pClientContainer->setLayout(m_pVLayoutClient);

    PlaceTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

// Each connect stands before "&& ok", so a failed one does not skip those after it, yet the result
// is still false.
bool CDeskTopFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    // Uses pressed, so the task is published when the button goes down, not when it is let go.
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CDeskTopFileDlg::OnPublish));
    ok = ConnectTaskParts(m_pBtnCancel) && ok;
    ok = connect(m_pComboxProtocol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CDeskTopFileDlg::OnChangeProtocol) &&
         ok;
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CDeskTopFileDlg::OnTime) && ok;
    return ok;
}

// The widgets go before the boxes that place them; Qt takes a deleted widget out of its layout by
// itself.
void CDeskTopFileDlg::UnInit() {
    Release(m_pLabelDeskTipIcon, m_pLabelDeskTips, m_pLabelTaskName, m_pLiEdTaskName, m_pLabelNameHint,
            m_pLabelProtocol, m_pComboxProtocol, m_pLabelUrlCaption, m_pLabelUrl, m_pLabelDesktopPic, m_pBtnPublish,
            m_pBtnCancel);
    // Inner boxes before the boxes that hold them: a deleted box leaves its holder.
    Release(m_pHLayoutName, m_pHLayoutNameHint, m_pHLayoutProtocol, m_pVLayoutLeft, m_pHLayoutMiddle,
            m_pHLayoutTips, m_pHLayoutUrl, m_pVLayoutClient);
}

// Does nothing when the widgets have not been made.
void CDeskTopFileDlg::PrepareNewTask() {
    if (!m_pLiEdTaskName || !m_pComboxProtocol) return;
    // If HLS was selected, this calls OnChangeProtocol at once, before NewUrlTail has run.
    // ShowNewTask therefore comes last, so that the label is filled after the new tail is made.
    m_pComboxProtocol->setCurrentIndex(0);
    NewUrlTail();
    ShowNewTask(m_pLiEdTaskName, nullptr, m_pComboxProtocol->currentIndex(), m_pLabelUrl, "/live/", "IDS_DESK_TASK",
                "DeskTask-");
}

void CDeskTopFileDlg::OnChangeProtocol(int iIndex) {
    ShowAddress(m_pLabelUrl, iIndex, "/live/");
}

void CDeskTopFileDlg::OnPublish() {
    // BeginPublish is asked first, and if it refuses, the name is not checked. An empty name also
    // ends here, with nothing published.
    if (!BeginPublish() ||
        MissingField(m_pLiEdTaskName, m_pLabelNameHint, "IDS_TASKNAME_EMPTY", "TaskName is empty"))
        return;
    // The protocol goes over as the box index, 0 for RTSP and 1 for HLS, not as the value
    // ProtocolCode gives.
    Publish(2, m_pComboxProtocol->currentIndex(), m_pLiEdTaskName->text(), QStringLiteral("Desktop"));
}

// The hint label has a fixed height, so emptying it does not move the rows below.
void CDeskTopFileDlg::OnTime() { m_pLabelNameHint->setText(QString()); }
