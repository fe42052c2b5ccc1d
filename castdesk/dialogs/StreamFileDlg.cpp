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

CStreamFileDlg::~CStreamFileDlg() { UnInit(); }

bool CStreamFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_NETSTREAM", "StreamTask"));

    if (!Make(m_pLabelTaskName) || !Make(m_pLiEdName) || !Make(m_pLabelNameHint) || !Make(m_pLabelSrcUrl) ||
        !Make(m_pLiEdSrcUrl) || !Make(m_pLabelSrcUrlHint) || !Make(m_pLabeProtocolType) ||
        !Make(m_pLiEdProtocolType) || !Make(m_pLabelUrlCaption) || !Make(m_pLabelUrl) || !Make(m_pBtnPublish) ||
        !Make(m_pBtnCancel))
        return false;

    m_pLabelTaskName->setFixedSize(60, 24);
    castdesk_dialogs::PaintWhite(m_pLabelTaskName, "m_pLabelTaskName");
    m_pLabelTaskName->setText(Text("IDS_SHUB_GLOBAL_TASKNAME", "TaskName"));
    m_pLiEdName->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pLiEdName, "m_pLiEdName");
    m_pLiEdName->setContextMenuPolicy(Qt::NoContextMenu);
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    m_pLabelSrcUrl->setFixedSize(60, 24);
    castdesk_dialogs::PaintWhite(m_pLabelSrcUrl, "m_pLabelSrcUrl");
    m_pLabelSrcUrl->setText(Text("IDS_SHUB_STREAMFILE_SRCURL", "SrcUrl"));
    m_pLiEdSrcUrl->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pLiEdSrcUrl, "m_pLiEdSrcUrl");
    m_pLiEdSrcUrl->setContextMenuPolicy(Qt::NoContextMenu);
    castdesk_dialogs::SetupHint(m_pLabelSrcUrlHint);

    m_pLabeProtocolType->setFixedSize(60, 24);
    castdesk_dialogs::PaintWhite(m_pLabeProtocolType, "m_pLabeProtocolType");
    m_pLabeProtocolType->setText(Text("IDS_SHUB_PUBLIC_PROTOCOL", "Protocol"));
    m_pLiEdProtocolType->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pLiEdProtocolType, "m_pLiEdProtocolType");
    m_pLiEdProtocolType->addItem(Text("IDS_SHUB_PROTOCOL_RTSP", "RTSP"), QVariant());
    m_pLiEdProtocolType->addItem(Text("IDS_SHUB_PROTOCOL_HLS", "HLS"), QVariant());

    m_pLabelUrlCaption->setFixedHeight(24);
    m_pLabelUrlCaption->setText(Text("IDS_SHUB_GLOBAL_URLPUBLISING", "DstUrl"));
    m_pLabelUrl->setFixedHeight(24);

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

    m_pHLayoutName->addSpacing(29);
    m_pHLayoutName->addWidget(m_pLabelTaskName);
    m_pHLayoutName->addSpacing(4);
    m_pHLayoutName->addWidget(m_pLiEdName);
    m_pHLayoutName->addStretch();

    // Each hint in a line under its field, in the row gap it replaces.
    const int gap = std::max(0, 14 - castdesk_dialogs::HintHeight());
    m_pHLayoutNameHint->addSpacing(29 + m_pLabelTaskName->width() + 4);
    m_pHLayoutNameHint->addWidget(m_pLabelNameHint);
    m_pHLayoutNameHint->addStretch();

    m_pHLayoutSrcUrl->addSpacing(29);
    m_pHLayoutSrcUrl->addWidget(m_pLabelSrcUrl);
    m_pHLayoutSrcUrl->addSpacing(4);
    m_pHLayoutSrcUrl->addWidget(m_pLiEdSrcUrl);
    m_pHLayoutSrcUrl->addStretch();

    m_pHLayoutSrcUrlHint->addSpacing(29 + m_pLabelSrcUrl->width() + 4);
    m_pHLayoutSrcUrlHint->addWidget(m_pLabelSrcUrlHint);
    m_pHLayoutSrcUrlHint->addStretch();

    m_pHLayoutProtocol->addSpacing(29);
    m_pHLayoutProtocol->addWidget(m_pLabeProtocolType);
    m_pHLayoutProtocol->addSpacing(4);
    m_pHLayoutProtocol->addWidget(m_pLiEdProtocolType);
    m_pHLayoutProtocol->addStretch();

    m_pHLayoutUrl->addSpacing(29);
    m_pHLayoutUrl->addWidget(m_pLabelUrlCaption);
    m_pHLayoutUrl->addWidget(m_pLabelUrl);
    m_pHLayoutUrl->addStretch();

    m_pVLayoutClient->addSpacing(14);
    m_pVLayoutClient->addLayout(m_pHLayoutName);
    m_pVLayoutClient->addLayout(m_pHLayoutNameHint);
    m_pVLayoutClient->addSpacing(gap);
    m_pVLayoutClient->addLayout(m_pHLayoutSrcUrl);
    m_pVLayoutClient->addLayout(m_pHLayoutSrcUrlHint);
    m_pVLayoutClient->addSpacing(gap);
    m_pVLayoutClient->addLayout(m_pHLayoutProtocol);
    m_pVLayoutClient->addSpacing(14);
    m_pVLayoutClient->addLayout(m_pHLayoutUrl);
    m_pVLayoutClient->addStretch();
    m_pClientContainer->setLayout(m_pVLayoutClient);

    PlaceTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CStreamFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CStreamFileDlg::OnPublic));
    ok = ConnectTaskParts(m_pBtnCancel) && ok;
    ok = connect(m_pLiEdProtocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CStreamFileDlg::OnChangeProtocol) &&
         ok;
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CStreamFileDlg::OnTimeSrcUrl) && ok;
    return ok;
}

void CStreamFileDlg::ReTranslateUI(QDialog* dialog) { CustomDialog::ReTranslateUI(dialog); }

void CStreamFileDlg::UnInit() {
    Release(m_pLabelTaskName);
    Release(m_pLiEdName);
    Release(m_pLabelNameHint);
    Release(m_pLabelSrcUrl);
    Release(m_pLiEdSrcUrl);
    Release(m_pLabelSrcUrlHint);
    Release(m_pLabeProtocolType);
    Release(m_pLiEdProtocolType);
    Release(m_pLabelUrlCaption);
    Release(m_pLabelUrl);
    Release(m_pBtnPublish);
    Release(m_pBtnCancel);
    // Rows before the box that holds them: a row's deletion takes it out of the box.
    Release(m_pHLayoutName);
    Release(m_pHLayoutNameHint);
    Release(m_pHLayoutSrcUrl);
    Release(m_pHLayoutSrcUrlHint);
    Release(m_pHLayoutProtocol);
    Release(m_pHLayoutUrl);
    Release(m_pVLayoutClient);
}

void CStreamFileDlg::PrepareNewTask() {
    NewUrlTail();
    if (!m_pLiEdName || !m_pLiEdSrcUrl || !m_pLiEdProtocolType) return;
    m_pLiEdName->clear();
    m_pLiEdSrcUrl->clear();
    OnChangeProtocol(m_pLiEdProtocolType->currentIndex());
    m_pLiEdName->setText(Text("IDS_NET_TASK", "NetTask-") + QString::number(m_iTaskIndex));
}

void CStreamFileDlg::OnChangeProtocol(int iIndex) {
    ShowAddress(m_pLabelUrl, iIndex, "/live/");
}

void CStreamFileDlg::OnPublic() {
    if (!BeginPublish()) return;
    if (MissingField(m_pLiEdName, m_pLabelNameHint, "IDS_TASKNAME_EMPTY", "TaskName is empty")) return;
    if (MissingField(m_pLiEdSrcUrl, m_pLabelSrcUrlHint, "IDS_PATH_EMPTY", "Path is empty")) return;
    Publish(1, m_pLiEdProtocolType->currentIndex(), m_pLiEdName->text(), m_pLiEdSrcUrl->text());
}

void CStreamFileDlg::OnTimeSrcUrl() {
    m_pLabelSrcUrlHint->setText(QString());
    m_pLabelNameHint->setText(QString());
}
