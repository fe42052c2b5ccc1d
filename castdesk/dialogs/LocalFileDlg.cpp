/*
 * Builds the local file task form on the base dialog: a name, a media file path and a protocol,
 * with the address shown below. InitCtrl must run before InitLayout, which reads the fitted
 * caption widths, and before InitConnect, which needs the widgets. Most of the work at run time is
 * passed to the base class, with this form's widgets, the "/vod/" path and its own texts as
 * arguments. Choosing a file is handled here, and the folder last used is kept for the next
 * choice.
 */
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

// Called here because the base destructor can no longer reach this class's UnInit.
CLocalFileDlg::~CLocalFileDlg() { UnInit(); }

bool CLocalFileDlg::InitCtrl() {
    if (!SetupUI(this)) return false;
    SetTitleText(Text("IDS_SHUB_NEWTASK_FILESTREAM", "LocalFile"));

    // Ends at the first part that fails; those already made are left to UnInit.
    if (!Make(m_pLabelShubName) || !Make(m_pLiEdShubName) || !Make(m_pLabelNameHint) || !Make(m_pLabelFilePath) ||
        !Make(m_pLiEdFilePath) || !Make(m_pBtnAddFile) || !Make(m_pLabelPathHint) || !Make(m_pLabelProtocolType) ||
        !Make(m_pComboBoxProtocolType) || !Make(m_pLabelUrlCaption) || !Make(m_pLabelUrl) || !Make(m_pBtnPublish) ||
        !Make(m_pBtnCancel))
        return false;

    // The captions in this form pass no object name, so they keep the background they have and
    // only the fields are painted white.
    castdesk_dialogs::SetupCaption(m_pLabelShubName, 60, 24, nullptr, "IDS_SHUB_GLOBAL_TASKNAME", "TaskName");
    castdesk_dialogs::SetupEdit(m_pLiEdShubName, 250, 24, "m_pLiEdShubName");
    castdesk_dialogs::SetupHint(m_pLabelNameHint);

    castdesk_dialogs::SetupCaption(m_pLabelFilePath, 60, 24, nullptr, "IDS_SHUB_LOCALFILE_FILEPATH", "FilePath");
    castdesk_dialogs::SetupEdit(m_pLiEdFilePath, 250, 24, "m_pLiEdFilePath");
    // Only the height is fixed, which leaves the button's width to the button and the layout.
    m_pBtnAddFile->setFixedHeight(24);
    castdesk_dialogs::SetupButton(m_pBtnAddFile, Text("IDS_SHUB_LOCALFILE_ADDFILEPATH", "Add"),
                                  ":/Resources/btns_2.png");
    castdesk_dialogs::SetupHint(m_pLabelPathHint);

    castdesk_dialogs::SetupCaption(m_pLabelProtocolType, 60, 24, nullptr, "IDS_SHUB_GLOBAL_PROTOCOL", "Protocol");
    castdesk_dialogs::SetupProtocols(m_pComboBoxProtocolType, 250, 24, "m_pComboBoxProtocolType");

    // No width is set and it is left out of FitCaptions, so a long text here does not widen the
    // column above.
    m_pLabelUrlCaption->setFixedHeight(24);
    m_pLabelUrlCaption->setText(Text("IDS_SHUB_GLOBAL_URLPUBLISING", "TaskUrl"));

    // Runs after the three captions have their texts. It widens all of them together, so the
    // fields beside them stay aligned in every language.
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

    castdesk_dialogs::AddRow(m_pHLayoutName, 29, {m_pLabelShubName, m_pLiEdShubName}, 4);

    // Each hint in a line under its field, in the row gap it replaces.
    const int gap = std::max(0, 14 - castdesk_dialogs::HintHeight());
    // Margin, caption and gap add up to the field's left edge: 29 + 60 + 4 = 93 with unwidened
    // captions. The numbers must stay equal to those of the name row.
    castdesk_dialogs::AddRow(m_pHLayoutNameHint, 29 + m_pLabelShubName->width() + 4, {m_pLabelNameHint}, 0);

    castdesk_dialogs::AddRow(m_pHLayoutFilePath, 29, {m_pLabelFilePath, m_pLiEdFilePath, m_pBtnAddFile}, 4);

    castdesk_dialogs::AddRow(m_pHLayoutPathHint, 29 + m_pLabelFilePath->width() + 4, {m_pLabelPathHint}, 0);

    castdesk_dialogs::AddRow(m_pHLayoutProtocol, 29, {m_pLabelProtocolType, m_pComboBoxProtocolType}, 4);

    castdesk_dialogs::AddRow(m_pHLayoutUrl, 29, {m_pLabelUrlCaption, m_pLabelUrl}, 4);

    // The gap is what a hint line leaves of 14 pixels: a hint 12 high leaves 2, and one of 14 or
    // more leaves 0.
    StackForm(m_pVLayoutClient, m_pHLayoutName, m_pHLayoutNameHint, m_pHLayoutFilePath, m_pHLayoutPathHint, m_pHLayoutProtocol,
              m_pHLayoutUrl, gap);

    PlaceTaskButtons(m_pBtnPublish, m_pBtnCancel);
    return true;
}

// Every connection is tried even after one fails, because each connect is evaluated before ok; the
// result is true only if all succeed.
bool CLocalFileDlg::InitConnect() {
    if (!ConnectSignals()) return false;
    bool ok = static_cast<bool>(connect(m_pBtnPublish, &QPushButton::pressed, this, &CLocalFileDlg::OnPublish));
    ok = ConnectTaskParts(m_pBtnCancel) && ok;
    ok = connect(m_pComboBoxProtocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CLocalFileDlg::OnProtocolChanged) &&
         ok;
    // One timer serves both hints, so its slot clears both, whichever was shown.
    ok = connect(&m_timerHint, &QTimer::timeout, this, &CLocalFileDlg::OnTimerFilePath) && ok;
    // OnAddFile returns the path as well, but a signal ignores a slot's return value; the field is
    // how the choice reaches the form.
    ok = connect(m_pBtnAddFile, &QPushButton::pressed, this, &CLocalFileDlg::OnAddFile) && ok;
    return ok;
}

// Widgets are released before the layouts, which Qt allows in either order since a layout does not
// own its widgets.
void CLocalFileDlg::UnInit() {
    Release(m_pLabelShubName, m_pLiEdShubName, m_pLabelNameHint, m_pLabelFilePath, m_pLiEdFilePath, m_pBtnAddFile,
            m_pLabelPathHint, m_pLabelProtocolType, m_pComboBoxProtocolType, m_pLabelUrlCaption, m_pLabelUrl,
            m_pBtnPublish, m_pBtnCancel);
    // Rows before the box that holds them: a row's deletion takes it out of the box.
    Release(m_pHLayoutName, m_pHLayoutNameHint, m_pHLayoutFilePath, m_pHLayoutPathHint, m_pHLayoutProtocol,
            m_pHLayoutUrl, m_pVLayoutClient);
}

// Unlike the desktop form, this one does not select a protocol itself but hands the box to
// PrepareForm.
void CLocalFileDlg::PrepareNewTask() {
    PrepareForm(m_pLiEdShubName, m_pLiEdFilePath, m_pComboBoxProtocolType, m_pLabelUrl, "/vod/", "IDS_FILE_TASK",
                "fileTask-");
}

// Uses the same "/vod/" as PrepareNewTask; the two must agree, or the address would change its
// path when the protocol is switched.
void CLocalFileDlg::OnProtocolChanged(int index) {
    ShowAddress(m_pLabelUrl, index, "/vod/");
}

// Each field is passed with its own hint label, so a message can appear under the field it
// concerns.
void CLocalFileDlg::OnPublish() {
    PublishForm(0, m_pLiEdShubName, m_pLabelNameHint, m_pLiEdFilePath, m_pLabelPathHint, "IDS_PATH_EMPTY",
                "Path is empty", m_pComboBoxProtocolType);
}

void CLocalFileDlg::OnTimerFilePath() { ClearHints({m_pLabelPathHint, m_pLabelNameHint}); }

QString CLocalFileDlg::OnAddFile() {
    // The first choice starts in the program's working directory, later ones in the folder of the
    // last file chosen.
    if (m_strLastDir.isEmpty()) m_strLastDir = QDir::currentPath();
    // The call blocks until the file dialog closes. It allows several files to be marked, but only
    // the first in the list is used below.
    const QStringList chosen = QFileDialog::getOpenFileNames(this, Text("IDS_Global_OpenFile", "Open File"),
                                                             m_strLastDir, tr("Media File (*.mp4 *.*)"));
    // Cancelling gives an empty list; the path field and the remembered folder then stay as they
    // were.
    if (chosen.isEmpty()) return QString();
    const QString path = chosen.first();
    m_strLastDir = CPlayHelper::GetFolderFromPath(path);
    m_pLiEdFilePath->setText(path);
    return path;
}
