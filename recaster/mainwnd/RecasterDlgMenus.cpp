// The main menu (settings, user manual, about) and its hover icons, dropped
// files, moving the frameless window by its title bar, minimise and exit.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "AboutDlg.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "RecasterDlg.h"
#include "SystemSettingDlg.h"
#include "messagebox.h"
#include "themedcontrols.h"

void RecasterDlg::SetPendingFile(const QString& path) { m_strPendingFile = path; }

void RecasterDlg::UpdateMenuStyles() {
  for (QMenuEx* menu : {MenuAdd, MenuClean, MenuMain}) {
    if (!menu) return;
    menu->UpdateStyle();
  }
}

namespace {

// Sets all three icons on every call, so the entry highlighted before returns to its normal
// picture without a handler for the pointer leaving it. The hovered value is the entry's position:
// 0 settings, 1 manual, 2 about.
void SetMenuIcons(QAction* set, QAction* manual, QAction* about, int hovered) {
  const QString res = QStringLiteral(":/Recaster/Resources/");
  if (!set) return;
  set->setIcon(QIcon(res + (hovered == 0 ? QStringLiteral("set_sel.png") : QStringLiteral("set_nor.png"))));
  if (!manual) return;
  manual->setIcon(QIcon(res + (hovered == 1 ? QStringLiteral("yonghushouce_sel.png")
                                            : QStringLiteral("yonghushouce_nor.png"))));
  if (!about) return;
  about->setIcon(QIcon(res + (hovered == 2 ? QStringLiteral("about_sel.png") : QStringLiteral("about_nor.png"))));
}

}  // namespace

void RecasterDlg::OnMenuSystemHovered() { SetMenuIcons(ActionSystemSet, ActionUserManual, ActionAbout, 0); }
void RecasterDlg::OnMenuManualHovered() { SetMenuIcons(ActionSystemSet, ActionUserManual, ActionAbout, 1); }
void RecasterDlg::OnMenuAboutHovered() { SetMenuIcons(ActionSystemSet, ActionUserManual, ActionAbout, 2); }

void RecasterDlg::OnActionOpenSystemSetClicked() {
  SystemSettingDlg* dlg = new (std::nothrow) SystemSettingDlg(this);
  if (!dlg) return;
  dlg->Init();
  CLocalConfig* config = CLocalConfig::Instance();
  if (config) {
    // The language is read before the dialog runs, because the dialog may change it in the same
    // configuration object. Fonts and texts are renewed only when the dialog returns 1 and the
    // language differs from this value.
    const int before = config->GetLanguage();
    if (dlg->exec() == 1 && config->GetLanguage() != before) {
      ApplyLanguageFonts(config->GetLanguage());
      ReTranslateUI();
    }
  }
  // Each opening creates a new dialog, so without this they would pile up.
  delete dlg;
}

// The file name is itself a language text, so the manual looked for can differ with the interface
// language.
QString RecasterDlg::ManualPath() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + FindLangText(QStringLiteral("FMT_ManualName"));
}

// The shell's "file not found" is known before opening here: a missing manual
// gives the tip and opens nothing.
void RecasterDlg::OnActionOpenManualClicked() {
  const QString path = ManualPath();
  if (!QFileInfo(path).isFile()) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_NoFindManualTip")), 0);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void RecasterDlg::OnActionOpenAboutClicked() {
  AboutDlg* dlg = new (std::nothrow) AboutDlg(this);
  if (!dlg) return;
  if (dlg->Init()) dlg->exec();
  delete dlg;
}

// Qt delivers a drop only after the enter event was accepted. Everything is accepted here, and
// dropEvent sorts out what it can use.
void RecasterDlg::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void RecasterDlg::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
  if (urls.isEmpty()) return;
  // Only the first item is used, so dropping three files adds one. A URL that is not a local file
  // gives an empty path and is ignored.
  const QString path = urls.first().toLocalFile();
  if (path.isEmpty()) return;
  // The slot called below takes no argument, so the flag and the path must be set before it runs.
  m_bPendingFile = true;
  SetPendingFile(path);
  OnActionAddSingleFileClicked();
}

void RecasterDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !m_bDragging && TitleBar) {
    const QRect bar(TitleBar->mapToGlobal(QPoint(0, 0)), TitleBar->size());
    if (bar.contains(event->globalPos())) {
      // Remembers where inside the window it was grabbed. With the window at (100,50) and a press
      // at (130,60) the offset is (30,10); moving to (200,90) then places the window at (170,80).
      m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
      m_bDragging = true;
    }
  }
  QDialog::mousePressEvent(event);
}

void RecasterDlg::mouseMoveEvent(QMouseEvent* event) {
  // A move event reports held buttons in buttons(); its button() is always Qt::NoButton.
  if ((event->buttons() & Qt::LeftButton) && m_bDragging) move(event->globalPos() - m_ptDragOffset);
  QDialog::mouseMoveEvent(event);
}

void RecasterDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (m_bDragging) {
    m_bDragging = false;
    const QPoint top = normalGeometry().topLeft();
    // A window released with its top above the screen edge would have its title bar out of reach.
    // It is brought to y = 1 and keeps its x.
    if (top.y() < 0) move(top.x(), 1);
  }
  QDialog::mouseReleaseEvent(event);
}

// The exit button is among the widgets that go: they are deleted once its
// click has returned.
void RecasterDlg::OnExitDialog() {
  // Passing the dialog as context drops the queued call if the dialog is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        DeleteWidgets();
        close();
      },
      Qt::QueuedConnection);
}

void RecasterDlg::OnMiniDialog() { showMinimized(); }
