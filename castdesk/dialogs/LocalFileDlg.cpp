#include "LocalFileDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "DialogParts.h"
#include "playhelper.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using castdesk_dialogs::Text;

CLocalFileDlg::CLocalFileDlg(QWidget* parent) : CNewTaskDlg(parent) {}

CLocalFileDlg::~CLocalFileDlg() { UnInit(); }

bool CLocalFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_FILESTREAM", "LocalFile"));

    if (!Make(m_pLabelShubName) || !Make(m_pLiEdShubName) || !Make(m_pLabelNameHint) || !Make(m_pLabelFilePath) ||
        !Make(m_pLiEdFilePath) || !Make(m_pBtnAddFile) || !Make(m_pLabelPathHint) || !Make(m_pLabelProtocolType) ||
        !Make(m_pComboBoxProtocolType) || !Make(m_pLabelUrlCaption) || !Make(m_pLabelUrl) || !Make(m_pBtnPublish) ||
        !Make(m_pBtnCancel))
        return false;

    m_pLabelShubName->setFixedSize(60, 24);
    m_pLabelShubName->setText(Text("IDS_SHUB_GLOBAL_TASKNAME", "TaskName"));
    m_pLiEdShubName->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pLiEdShubName, "m_pLiEdShubName");
    m_pLiEdShubName->setContextMenuPolicy(Qt::NoContextMenu);
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    m_pLabelFilePath->setFixedSize(60, 24);
    m_pLabelFilePath->setText(Text("IDS_SHUB_LOCALFILE_FILEPATH", "FilePath"));
    m_pLiEdFilePath->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pLiEdFilePath, "m_pLiEdFilePath");
    m_pLiEdFilePath->setContextMenuPolicy(Qt::NoContextMenu);
    m_pBtnAddFile->setFixedHeight(24);
    castdesk_dialogs::SetupButton(m_pBtnAddFile, Text("IDS_SHUB_LOCALFILE_ADDFILEPATH", "Add"),
                                  ":/Resources/btns_2.png");
    castdesk_dialogs::SetupHint(m_pLabelPathHint);

    m_pLabelProtocolType->setFixedSize(60, 24);
    m_pLabelProtocolType->setText(Text("IDS_SHUB_GLOBAL_PROTOCOL", "Protocol"));
    m_pComboBoxProtocolType->setFixedSize(250, 24);
    castdesk_dialogs::PaintWhite(m_pComboBoxProtocolType, "m_pComboBoxProtocolType");
    m_pComboBoxProtocolType->addItem(Text("IDS_SHUB_PROTOCOL_RTSP", "RTSP"), QVariant());
    m_pComboBoxProtocolType->addItem(Text("IDS_SHUB_PROTOCOL_HLS", "HLS"), QVariant());

    m_pLabelUrlCaption->setFixedHeight(24);
    m_pLabelUrlCaption->setText(Text("IDS_SHUB_GLOBAL_URLPUBLISING", "TaskUrl"));

    castdesk_dialogs::FitCaptions({m_pLabelShubName, m_pLabelFilePath, m_pLabelProtocolType}, 60, 24);

    SetupTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CLocalFileDlg::InitLayout() {
    if (!m_pClientContainer || !m_pBottomLayout) return false;
    if (!MakeLayout(m_pHLayoutName) || !MakeLayout(m_pHLayoutFilePath) || !MakeLayout(m_pHLayoutProtocol) ||
        !MakeLayout(m_pHLayoutUrl) || !MakeLayout(m_pVLayoutClient) || !MakeLayout(m_pHLayoutNameHint) ||
        !MakeLayout(m_pHLayoutPathHint))
        return false;

    m_pHLayoutName->addSpacing(29);
    m_pHLayoutName->addWidget(m_pLabelShubName);
    m_pHLayoutName->addSpacing(4);
    m_pHLayoutName->addWidget(m_pLiEdShubName);
    m_pHLayoutName->addStretch();

    // Each hint in a line under its field, in the row gap it replaces.
    const int gap = std::max(0, 14 - castdesk_dialogs::HintHeight());
    m_pHLayoutNameHint->addSpacing(29 + m_pLabelShubName->width() + 4);
    m_pHLayoutNameHint->addWidget(m_pLabelNameHint);
    m_pHLayoutNameHint->addStretch();

    m_pHLayoutFilePath->addSpacing(29);
    m_pHLayoutFilePath->addWidget(m_pLabelFilePath);
    m_pHLayoutFilePath->addSpacing(4);
    m_pHLayoutFilePath->addWidget(m_pLiEdFilePath);
    m_pHLayoutFilePath->addSpacing(4);
    m_pHLayoutFilePath->addWidget(m_pBtnAddFile);
    m_pHLayoutFilePath->addStretch();

    m_pHLayoutPathHint->addSpacing(29 + m_pLabelFilePath->width() + 4);
    m_pHLayoutPathHint->addWidget(m_pLabelPathHint);
    m_pHLayoutPathHint->addStretch();

    m_pHLayoutProtocol->addSpacing(29);
    m_pHLayoutProtocol->addWidget(m_pLabelProtocolType);
    m_pHLayoutProtocol->addSpacing(4);
    m_pHLayoutProtocol->addWidget(m_pComboBoxProtocolType);
    m_pHLayoutProtocol->addStretch();

    m_pHLayoutUrl->addSpacing(29);
    m_pHLayoutUrl->addWidget(m_pLabelUrlCaption);
    m_pHLayoutUrl->addSpacing(4);
    m_pHLayoutUrl->addWidget(m_pLabelUrl);
    m_pHLayoutUrl->addStretch();

    m_pVLayoutClient->addSpacing(14);
    m_pVLayoutClient->addLayout(m_pHLayoutName);
    m_pVLayoutClient->addLayout(m_pHLayoutNameHint);
    m_pVLayoutClient->addSpacing(gap);
    m_pVLayoutClient->addLayout(m_pHLayoutFilePath);
    m_pVLayoutClient->addLayout(m_pHLayoutPathHint);
    m_pVLayoutClient->addSpacing(gap);
    m_pVLayoutClient->addLayout(m_pHLayoutProtocol);
    m_pVLayoutClient->addSpacing(14);
    m_pVLayoutClient->addLayout(m_pHLayoutUrl);
    m_pVLayoutClient->addStretch();
    m_pClientContainer->setLayout(m_pVLayoutClient);

    PlaceTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

bool CLocalFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CLocalFileDlg::OnPublish));
    ok = ConnectTaskParts(m_pBtnCancel) && ok;
    ok = connect(m_pComboBoxProtocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CLocalFileDlg::OnProtocolChanged) &&
         ok;
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CLocalFileDlg::OnTimerFilePath) && ok;
    ok = connect(m_pBtnAddFile, &QPushButton::pressed, this, &CLocalFileDlg::OnAddFile) && ok;
    return ok;
}

void CLocalFileDlg::ReTranslateUI(QDialog* dialog) { CustomDialog::ReTranslateUI(dialog); }

void CLocalFileDlg::UnInit() {
    Release(m_pLabelShubName);
    Release(m_pLiEdShubName);
    Release(m_pLabelNameHint);
    Release(m_pLabelFilePath);
    Release(m_pLiEdFilePath);
    Release(m_pBtnAddFile);
    Release(m_pLabelPathHint);
    Release(m_pLabelProtocolType);
    Release(m_pComboBoxProtocolType);
    Release(m_pLabelUrlCaption);
    Release(m_pLabelUrl);
    Release(m_pBtnPublish);
    Release(m_pBtnCancel);
    // Rows before the box that holds them: a row's deletion takes it out of the box.
    Release(m_pHLayoutName);
    Release(m_pHLayoutNameHint);
    Release(m_pHLayoutFilePath);
    Release(m_pHLayoutPathHint);
    Release(m_pHLayoutProtocol);
    Release(m_pHLayoutUrl);
    Release(m_pVLayoutClient);
}

void CLocalFileDlg::PrepareNewTask() {
    NewUrlTail();
    if (!m_pLiEdShubName || !m_pLiEdFilePath || !m_pComboBoxProtocolType) return;
    m_pLiEdShubName->clear();
    m_pLiEdFilePath->clear();
    OnProtocolChanged(m_pComboBoxProtocolType->currentIndex());
    m_pLiEdShubName->setText(Text("IDS_FILE_TASK", "fileTask-") + QString::number(m_iTaskIndex));
}

void CLocalFileDlg::OnProtocolChanged(int index) {
    ShowAddress(m_pLabelUrl, index, "/vod/");
}

void CLocalFileDlg::OnPublish() {
    if (!BeginPublish()) return;
    if (MissingField(m_pLiEdShubName, m_pLabelNameHint, "IDS_TASKNAME_EMPTY", "TaskName is empty")) return;
    if (MissingField(m_pLiEdFilePath, m_pLabelPathHint, "IDS_PATH_EMPTY", "Path is empty")) return;
    Publish(0, m_pComboBoxProtocolType->currentIndex(), m_pLiEdShubName->text(), m_pLiEdFilePath->text());
}

void CLocalFileDlg::OnTimerFilePath() {
    m_pLabelPathHint->setText(QString());
    m_pLabelNameHint->setText(QString());
}

QString CLocalFileDlg::OnAddFile() {
    if (m_strLastDir.isEmpty()) m_strLastDir = QDir::currentPath();
    const QStringList chosen = QFileDialog::getOpenFileNames(this, Text("IDS_Global_OpenFile", "Open File"),
                                                             m_strLastDir, tr("Media File (*.mp4 *.*)"));
    if (chosen.isEmpty()) return QString();
    const QString path = chosen.first();
    m_strLastDir = CPlayHelper::GetFolderFromPath(path);
    m_pLiEdFilePath->setText(path);
    return path;
}
