/*
 * Offers the task commands and passes them on as signals, without touching any task itself. The
 * add button opens a menu whose three actions each emit SigAddTask with their kind; delete and
 * clear emit SigDel and SigClear. State comes back through OnCtrlDisable, which switches the
 * delete and clear buttons according to whether tasks exist. Init builds, lays out and connects
 * the controls in that order, and UnInit takes them down.
 */
#include "WidgetCtrlArea.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>

#include "languageparser.h"
#include "skinmergebutton.h"
#include "themedcontrols.h"

namespace {

QString Text(const char* key, const char* fallback) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(fallback));
  return out;
}

// The small picture buttons: one picture per state, named <stem>_nor, _hov, _dis.
QString SmallButtonStyle(const QString& name, const QString& stem) {
  // The rules select by object name, so they touch one button only. Name m_pSkinBtnDel with stem
  // delete, for example, gives "#m_pSkinBtnDel" rules using delete_nor.png, delete_hov.png and
  // delete_dis.png.
  return QStringLiteral("#%1{                border-image: url(:/Resources/%2_nor.png) 5;               border-width: 5;}")
             .arg(name, stem) +
         QStringLiteral(
             "#%1:hover{                border-image: url(:/Resources/%2_hov.png) 5;                border-width: 5;}")
             .arg(name, stem) +
         QStringLiteral(
             "#%1:disabled{                 border-image: url(:/Resources/%2_dis.png) 5;                border-width: "
             "5;}")
             .arg(name, stem);
}

}  // namespace

WidgetCtrlArea::WidgetCtrlArea(QWidget* parent) : QWidget(parent) {}

WidgetCtrlArea::~WidgetCtrlArea() { UnInit(); }

// A step that fails stops the chain, and UnInit then frees the controls already made.
bool WidgetCtrlArea::Init() {
  if (InitCtrl() && InitBkgs() && InitLayout() && InitConnect()) return true;
  UnInit();
  return false;
}

bool WidgetCtrlArea::InitCtrl() {
  m_pActLocalFile = new QAction(this);
  m_pActStream = new QAction(this);
  m_pActDesktop = new QAction(this);
  // The menu has no parent and is never put in a layout, so UnInit has to delete it.
  m_pMenuAdd = new QMenuEx(nullptr);
  m_pMenuAdd->setFixedSize(104, 84);
  m_pActLocalFile->setText(Text("IDS_SHUB_LOCAL_FILE", "AddLocalFile"));
  m_pActStream->setText(Text("IDS_SHUB_STREAM", "AddStream"));
  m_pActDesktop->setText(Text("IDS_SHUB_DESKTOP", "AddDesktop"));
  m_pMenuAdd->addAction(m_pActLocalFile);
  m_pMenuAdd->addAction(m_pActStream);
  m_pMenuAdd->addAction(m_pActDesktop);

  m_pSkinBtnAdd = new SkinMergeButton(nullptr);
  m_pSkinBtnAdd->setFixedSize(66, 28);
  m_pSkinBtnAdd->SetCenterWndText(Text("IDS_StitcherDlg_AddFile", "Add"), QColor(193, 196, 200),
                                  QFont(CLanguageParser::CurrentLanguageTypeStr(), 10));
  // A picture that cannot be set fails the whole Init.
  if (!m_pSkinBtnAdd->SetBkBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false)) return false;
  if (!m_pSkinBtnAdd->SetBitmap(QStringLiteral(":/Resources/transcoding_add.png"), false, false)) return false;

  // Each entry holds the address of the member to fill, so one loop can build both buttons and
  // still leave them in their own fields.
  const struct {
    QPushButton** button;
    const char* name;
    const char* stem;
    const char* key;
    const char* fallback;
  } small[] = {{&m_pSkinBtnDel, "m_pSkinBtnDel", "delete", "IDS_SHUB_DEL", "Del"},
               {&m_pSkinBtnClear, "m_pSkinBtnClear", "clear", "IDS_SHUB_CLEAR", "Clear"}};
  for (const auto& s : small) {
    auto* button = new QPushButton(nullptr);
    *s.button = button;
    button->setFixedSize(16, 16);
    // This must be the name used in the style sheet below, or the button gets no picture.
    button->setObjectName(QLatin1String(s.name));
    button->setStyleSheet(SmallButtonStyle(QLatin1String(s.name), QLatin1String(s.stem)));
    button->setToolTip(Text(s.key, s.fallback));
    // Both start disabled, as there is no task yet; OnCtrlDisable(false) enables them.
    button->setEnabled(false);
  }
  return true;
}

bool WidgetCtrlArea::InitBkgs() { return true; }

bool WidgetCtrlArea::InitLayout() {
  // Adding the buttons to this layout makes them children of this widget.
  m_pHLayout = new QHBoxLayout(this);
  m_pHLayout->addSpacing(11);
  m_pHLayout->addWidget(m_pSkinBtnAdd);
  m_pHLayout->addStretch();
  m_pHLayout->addWidget(m_pSkinBtnDel);
  m_pHLayout->addSpacing(20);
  m_pHLayout->addWidget(m_pSkinBtnClear);
  m_pHLayout->addSpacing(10);
  m_pHLayout->setContentsMargins(1, 0, 1, 0);
  return true;
}

bool WidgetCtrlArea::InitConnect() {
  return connect(m_pSkinBtnAdd, &QPushButton::clicked, this, &WidgetCtrlArea::OnAdd) &&
         connect(m_pSkinBtnDel, &QPushButton::clicked, this, &WidgetCtrlArea::OnDel) &&
         connect(m_pSkinBtnClear, &QPushButton::clicked, this, &WidgetCtrlArea::OnClear) &&
         connect(m_pActLocalFile, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddLocalFile) &&
         connect(m_pActStream, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddStream) &&
         connect(m_pActDesktop, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddDesktop);
}

// Safe to repeat, because each pointer becomes null after its delete: it runs after a failed Init
// and again from the destructor. Deleting an action also takes it out of the menu, so the menu can
// go after its actions.
void WidgetCtrlArea::UnInit() {
  delete m_pActLocalFile;
  m_pActLocalFile = nullptr;
  delete m_pActDesktop;
  m_pActDesktop = nullptr;
  delete m_pActStream;
  m_pActStream = nullptr;
  delete m_pMenuAdd;
  m_pMenuAdd = nullptr;
  delete m_pSkinBtnAdd;
  m_pSkinBtnAdd = nullptr;
  delete m_pSkinBtnClear;
  m_pSkinBtnClear = nullptr;
  delete m_pSkinBtnDel;
  m_pSkinBtnDel = nullptr;
  delete m_pHLayout;
  m_pHLayout = nullptr;
}

void WidgetCtrlArea::OnAdd() {
  if (!m_pMenuAdd || !m_pSkinBtnAdd) return;
  // The menu opens under the button, 10 to the right of its lower left corner. With the button's
  // top left at (400, 300) and its height of 28, the corner is (400, 328) and the menu appears at
  // (410, 328). popup returns at once; the choice arrives later through the actions.
  const QPoint corner = m_pSkinBtnAdd->mapToGlobal(QPoint(0, m_pSkinBtnAdd->height()));
  m_pMenuAdd->popup(corner + QPoint(10, 0));
}

void WidgetCtrlArea::OnDel() { emit SigDel(); }
void WidgetCtrlArea::OnClear() { emit SigClear(); }
void WidgetCtrlArea::OnClickAddLocalFile() { emit SigAddTask(FILE_ITEM_LOCAL); }
void WidgetCtrlArea::OnClickAddStream() { emit SigAddTask(FILE_ITEM_STREAM); }
void WidgetCtrlArea::OnClickAddDesktop() { emit SigAddTask(FILE_ITEM_DESKTOP); }

// True means the table is empty, so both buttons are disabled; the add button is never affected.
void WidgetCtrlArea::OnCtrlDisable(bool bDis) {
  if (!m_pSkinBtnDel || !m_pSkinBtnClear) return;
  m_pSkinBtnDel->setEnabled(!bDis);
  m_pSkinBtnClear->setEnabled(!bDis);
}
