#include "instancehelper.h"

#include <QApplication>
#include <QWidget>

#include "InstanceGuard.h"

namespace {

void RaiseWindow(const QByteArray& request) {
  const int cut = request.indexOf('\n');
  if (cut < 0) return;
  const QString cls = QString::fromUtf8(request.left(cut));
  const QString title = QString::fromUtf8(request.mid(cut + 1));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (QString::fromLatin1(w->metaObject()->className()) != cls || w->windowTitle() != title)
      continue;
    if (w->windowState() & Qt::WindowMinimized)
      w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
    return;
  }
}

}  // namespace

CInstanceHelper::CInstanceHelper() = default;

CInstanceHelper::~CInstanceHelper() { delete m_hSemaphore; }

bool CInstanceHelper::Init(QString semaphoreName, QString windowClass, QString windowTitle) {
  if (semaphoreName.isEmpty() || windowClass.isEmpty() || windowTitle.isEmpty()) return false;
  m_strSemaphoreName = semaphoreName;
  m_strWindowClass = windowClass;
  m_strWindowTitle = windowTitle;
  return true;
}

bool CInstanceHelper::CheckRuning() {
  if (m_hSemaphore) return false;
  auto* guard = new SuiteInstanceGuard();
  bool heldElsewhere = false;
  if (guard->Acquire(m_strSemaphoreName, &heldElsewhere)) {
    m_hSemaphore = guard;
    QObject::connect(guard, &SuiteInstanceGuard::MessageReceived, guard, &RaiseWindow);
    return false;
  }
  delete guard;
  // A mark that cannot be made must not keep the program from starting.
  if (!heldElsewhere) return false;
  SuiteInstanceGuard::Send(m_strSemaphoreName,
                           m_strWindowClass.toUtf8() + '\n' + m_strWindowTitle.toUtf8(), 3000);
  return true;
}
