// Castdesk, the streaming program: one copy per user, two server ports drawn
// at every start, the language from the command line or the settings.
#include <QDir>
#include <QStringList>

#include "Castdesk.h"
#include "PublishSettings.h"
#include "ServerPorts.h"
#include "SingleApplication.h"
#include "debuglog.h"

int main(int argc, char** argv) {
  const QString key = QStringLiteral("Castdesk");
  SingleApplication app(argc, argv, key);
  // The running copy comes to the front; this one's command line is not read.
  if (app.isRunning()) return 0;

  QCoreApplication::addLibraryPath(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                                   QDir::separator() + QStringLiteral("plugins") + QDir::separator());
  // Arguments and paths stay in the system's 8-bit code (UTF-8), which Qt
  // decodes them with; there is no other codec to set.
  const QStringList args = QCoreApplication::arguments();
  bool bHasLanguage = false;
  uint nLanguage = 0;
  if (args.size() > 1) {
    bool ok = false;
    nLanguage = args.at(1).toUInt(&ok, 10);
    bHasLanguage = ok && nLanguage != 0;
  }

  if (!ChooseServerPorts()) return -1;

  Castdesk window;
  if (!window.Init(bHasLanguage, static_cast<int>(nLanguage))) return -1;
  CPublishSettings* settings = CPublishSettings::GetInstance();
  widgetry::DebugLine(QStringLiteral("Castdesk start-up: language %1, RTSP port %2, HLS port %3")
                          .arg(window.LanguageType())
                          .arg(settings->GetRtspPort())
                          .arg(settings->GetHlsPort()));
  app.setActivationWindow(&window);
  window.show();
  // Further arguments (a file Lumavist plays) are not used.
  return app.exec();
}
