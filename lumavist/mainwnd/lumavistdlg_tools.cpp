// The companion programs (conversion, merge, clip, streaming), started as
// processes of their own from the program folder with the language number
// and, from the context menu, the selected window's file.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "messagebox.h"
#include "playhelper.h"

namespace {
QString g_strToolFolder;
}  // namespace

QString CLumavistDlg::ToolFolder() {
  return g_strToolFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_strToolFolder;
}

void CLumavistDlg::SetToolFolder(const QString& folder) { g_strToolFolder = folder; }

bool CLumavistDlg::StartToolProgram(QString program, bool bAddCurWndPlayFile) {
  if (program.isEmpty()) return false;
  const QString path = CPlayHelper::LinkFolderAndFileName(ToolFolder(), program);
  // The arguments are a list, never a command line for a shell: a file name
  // with blanks, quotes or shell characters reaches the tool as it is.
  QStringList args;
  args << QString::number(m_stConfig.nLanguage);
  if (bAddCurWndPlayFile && m_pDlgShow) args << m_pDlgShow->GetSelWndFilePath();
  if (!QFile::exists(path) || !QProcess::startDetached(path, args)) {
    // A file that is there but cannot be started is as missing to the user.
    QString title, need;
    CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
    CLanguageParser::FindString("IDS_MainWnd_Need", need, QStringLiteral("Need"));
    NonModalMessageBox::MsgBox(this, title, need + QLatin1Char(' ') + program);
    return false;
  }
  return true;
}

bool CLumavistDlg::On_ShowFileConvertDlg(bool bAddCurWndPlayFile) {
  return StartToolProgram(QStringLiteral("Recaster/Recaster"), bAddCurWndPlayFile);
}

bool CLumavistDlg::On_ShowStitcherDlg(bool bAddCurWndPlayFile) {
  return StartToolProgram(QStringLiteral("Stitcher"), bAddCurWndPlayFile);
}

bool CLumavistDlg::On_ShowSnipperDlg(bool bAddCurWndPlayFile) {
  return StartToolProgram(QStringLiteral("Snipper"), bAddCurWndPlayFile);
}

bool CLumavistDlg::On_ShowCastdeskDlg(bool bAddCurWndPlayFile) {
  return StartToolProgram(QStringLiteral("Castdesk"), bAddCurWndPlayFile);
}

bool CLumavistDlg::SelWndHasLocalFile() {
  if (!m_pDlgShow) return false;
  const int sel = m_pDlgShow->GetSelWndIndex();
  return IsActiveState(m_pDlgShow->GetWndPlayState(sel)) && m_pDlgShow->GetWndOpenType(sel) != 2;
}

bool CLumavistDlg::On_RightMenuSnipperClick() {
  if (!m_pDlgShow) return false;
  On_ShowSnipperDlg(SelWndHasLocalFile());
  return true;
}

bool CLumavistDlg::On_RightMenuFileConvertClick() {
  if (!m_pDlgShow) return false;
  On_ShowFileConvertDlg(SelWndHasLocalFile());
  return true;
}

bool CLumavistDlg::On_RightMenuStitcherClick() {
  if (!m_pDlgShow) return false;
  On_ShowStitcherDlg(SelWndHasLocalFile());
  return true;
}

bool CLumavistDlg::On_RightMenuShubStreamClick() {
  if (!m_pDlgShow) return false;
  On_ShowCastdeskDlg(SelWndHasLocalFile());
  return true;
}
