#include "DeskTopFileDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "DialogParts.h"
#include "PublishSettings.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

namespace {

template <typename T>
bool Make(T*& part) {
    part = new (std::nothrow) T(nullptr);
    return part != nullptr;
}

template <typename T>
bool MakeLayout(T*& part) {
    part = new (std::nothrow) T();
    return part != nullptr;
}

template <typename T>
void Release(T*& part) {
    delete part;
    part = nullptr;
}

}  // namespace

CDeskTopFileDlg::CDeskTopFileDlg(QWidget* parent) : CustomDialog(parent) {}

CDeskTopFileDlg::~CDeskTopFileDlg() { UnInit(); }

bool CDeskTopFileDlg::Init() {
    if (!InitCtrl() || !InitBkgs() || !InitLayout() || !InitConnect()) {
        UnInit();
        return false;
    }
    ReTranslateUI(this);
    return true;
}

bool CDeskTopFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_DESKSTREAM", "DesktopTask"));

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

    m_pLabelTaskName->setFixedSize(80, 22);
    castdesk_dialogs::PaintWhite(m_pLabelTaskName, "m_pLabelTaskName");
    m_pLabelTaskName->setText(Text("IDS_SHUB_GLOBAL_TASKNAME", "TaskName"));
    m_pLiEdTaskName->setFixedSize(250, 22);
    castdesk_dialogs::PaintWhite(m_pLiEdTaskName, "m_pLiEdTaskName");
    m_pLiEdTaskName->setContextMenuPolicy(Qt::NoContextMenu);
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    m_pLabelProtocol->setFixedSize(80, 22);
    castdesk_dialogs::PaintWhite(m_pLabelProtocol, "m_pLabelProtocol");
    m_pLabelProtocol->setText(Text("IDS_SHUB_PUBLIC_PROTOCOL", "Protocol"));
    m_pComboxProtocol->setFixedSize(250, 22);
    castdesk_dialogs::PaintWhite(m_pComboxProtocol, "m_pComboxProtocol");
    m_pComboxProtocol->addItem(Text("IDS_SHUB_PROTOCOL_RTSP", "RTSP"), QVariant());
    m_pComboxProtocol->addItem(Text("IDS_SHUB_PROTOCOL_HLS", "HLS"), QVariant());

    m_pLabelUrlCaption->setFixedSize(90, 22);
    m_pLabelUrlCaption->setText(Text("IDS_SHUB_GLOBAL_URLPUBLISING", "DstUrl"));
    m_pLabelUrl->setFixedHeight(22);

    m_pLabelDesktopPic->setFixedSize(138, 93);
    m_pLabelDesktopPic->setPixmap(QPixmap(QStringLiteral(":/Resources/Desktop.png")));

    castdesk_dialogs::FitCaptions({m_pLabelTaskName, m_pLabelProtocol}, 80, 22);

    castdesk_dialogs::SetupButton(m_pBtnPublish, Text("IDS_SHUB_GLOBAL_PUBLISH", "Publish"),
                                  ":/Resources/btns_1.png");
    castdesk_dialogs::SetupButton(m_pBtnCancel, Text("IDS_Global_Cancel", "Cancel"), ":/Resources/btns_2.png");

    if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
    if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
    return true;
}

bool CDeskTopFileDlg::InitBkgs() {
    if (!CustomDialog::InitBkgs() || !m_pClientContainer) return false;
    castdesk_dialogs::PaintWhite(m_pClientContainer, "m_pClientContainer");
    return true;
}

bool CDeskTopFileDlg::InitLayout() {
    if (!m_pClientContainer || !m_pBottomLayout) return false;
    if (!MakeLayout(m_pHLayoutName) || !MakeLayout(m_pHLayoutProtocol) || !MakeLayout(m_pVLayoutLeft) ||
        !MakeLayout(m_pHLayoutMiddle) || !MakeLayout(m_pHLayoutTips) || !MakeLayout(m_pHLayoutUrl) ||
        !MakeLayout(m_pVLayoutClient) || !MakeLayout(m_pHLayoutNameHint))
        return false;

    m_pHLayoutName->addSpacing(50);
    m_pHLayoutName->addWidget(m_pLabelTaskName);
    m_pHLayoutName->addWidget(m_pLiEdTaskName);
    m_pHLayoutName->addStretch();

    // The hint in a line under the name, in the gap above the protocol.
    const int gap = std::max(0, 30 - castdesk_dialogs::HintHeight());
    m_pHLayoutNameHint->addSpacing(50 + m_pLabelTaskName->width());
    m_pHLayoutNameHint->addWidget(m_pLabelNameHint);
    m_pHLayoutNameHint->addStretch();

    m_pHLayoutProtocol->addSpacing(50);
    m_pHLayoutProtocol->addWidget(m_pLabelProtocol);
    m_pHLayoutProtocol->addWidget(m_pComboxProtocol);
    m_pHLayoutProtocol->addStretch();

    m_pVLayoutLeft->addSpacing(50);
    m_pVLayoutLeft->addLayout(m_pHLayoutName);
    m_pVLayoutLeft->addLayout(m_pHLayoutNameHint);
    m_pVLayoutLeft->addSpacing(gap);
    m_pVLayoutLeft->addLayout(m_pHLayoutProtocol);

    m_pHLayoutMiddle->addLayout(m_pVLayoutLeft);
    m_pHLayoutMiddle->addSpacing(15);
    m_pHLayoutMiddle->addWidget(m_pLabelDesktopPic);

    m_pHLayoutTips->addSpacing(50);
    m_pHLayoutTips->addWidget(m_pLabelDeskTipIcon);
    m_pHLayoutTips->addWidget(m_pLabelDeskTips);
    m_pHLayoutTips->addStretch();

    m_pHLayoutUrl->addSpacing(50);
    m_pHLayoutUrl->addWidget(m_pLabelUrlCaption);
    m_pHLayoutUrl->addWidget(m_pLabelUrl);

    m_pVLayoutClient->addStretch();
    m_pVLayoutClient->addLayout(m_pHLayoutMiddle);
    m_pVLayoutClient->addSpacing(15);
    m_pVLayoutClient->addSpacing(15);
    m_pVLayoutClient->addLayout(m_pHLayoutTips);
    m_pVLayoutClient->addSpacing(7);
    m_pVLayoutClient->addLayout(m_pHLayoutUrl);
    m_pVLayoutClient->addStretch();
    m_pClientContainer->setLayout(m_pVLayoutClient);

    for (QWidget* w : {static_cast<QWidget*>(m_pBtnDlgOK), static_cast<QWidget*>(m_pBtnDlgCancel),
                       static_cast<QWidget*>(m_pBtnDlgApply)})
        if (w) w->setVisible(false);
    m_pBottomLayout->addWidget(m_pBtnPublish);
    m_pBottomLayout->addWidget(m_pBtnCancel);
    return true;
}

bool CDeskTopFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CDeskTopFileDlg::OnPublish));
    ok = connect(m_pBtnCancel, &QPushButton::pressed, this, &CDeskTopFileDlg::OnCancel) && ok;
    ok = connect(m_pComboxProtocol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CDeskTopFileDlg::OnChangeProtocol) &&
         ok;
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CDeskTopFileDlg::OnTime) && ok;
    ok = connect(&m_timerExist, &QTimer::timeout, this, &CDeskTopFileDlg::OnExistTimer) && ok;
    return ok;
}

void CDeskTopFileDlg::UnInit() {
    Release(m_pLabelDeskTipIcon);
    Release(m_pLabelDeskTips);
    Release(m_pLabelTaskName);
    Release(m_pLiEdTaskName);
    Release(m_pLabelNameHint);
    Release(m_pLabelProtocol);
    Release(m_pComboxProtocol);
    Release(m_pLabelUrlCaption);
    Release(m_pLabelUrl);
    Release(m_pLabelDesktopPic);
    Release(m_pBtnPublish);
    Release(m_pBtnCancel);
    // Inner boxes before the boxes that hold them: a deleted box leaves its holder.
    Release(m_pHLayoutName);
    Release(m_pHLayoutNameHint);
    Release(m_pHLayoutProtocol);
    Release(m_pVLayoutLeft);
    Release(m_pHLayoutMiddle);
    Release(m_pHLayoutTips);
    Release(m_pHLayoutUrl);
    Release(m_pVLayoutClient);
}

void CDeskTopFileDlg::PrepareNewTask() {
    if (!m_pLiEdTaskName || !m_pComboxProtocol) return;
    m_pLiEdTaskName->clear();
    m_pComboxProtocol->setCurrentIndex(0);
    CPublishSettings* settings = CPublishSettings::GetInstance();
    m_strUrlTail = settings ? settings->RandomName() : QString();
    OnChangeProtocol(m_pComboxProtocol->currentIndex());
    m_pLiEdTaskName->setText(Text("IDS_DESK_TASK", "DeskTask-") + QString::number(m_iTaskIndex));
}

void CDeskTopFileDlg::OnChangeProtocol(int iIndex) {
    if (m_pLabelUrl) m_pLabelUrl->setText(castdesk_dialogs::PreviewAddress(iIndex, "/live/", m_strUrlTail));
}

void CDeskTopFileDlg::OnPublish() {
    if (m_bBusy) return;
    m_bBusy = true;
    m_timerExist.start(1000);
    if (m_pLiEdTaskName->text().isEmpty()) {
        m_pLabelNameHint->setText(Text("IDS_TASKNAME_EMPTY", "TaskName is empty"));
        m_timerHint.start(3000);
        return;
    }
    const int code = castdesk_dialogs::ProtocolCode(m_pComboxProtocol->currentIndex());
    ++m_iTaskIndex;
    emit SigPublic(2, code, m_pLiEdTaskName->text(), QStringLiteral("Desktop"), m_strUrlTail);
    done(1);
}

void CDeskTopFileDlg::OnCancel() { On_Cancel(); }

void CDeskTopFileDlg::OnTime() { m_pLabelNameHint->setText(QString()); }

void CDeskTopFileDlg::OnExistTimer() { m_bBusy = false; }
