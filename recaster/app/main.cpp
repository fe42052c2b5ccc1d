// The converter's entry: the application, its plug-in path, both text tables,
// the 8-bit codec, the local settings and the command line.
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QTextCodec>
#include <cstdio>

#include "CommandLine.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "RecasterDlg.h"
#include "debuglog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

  LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
  LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));

  // Paths and texts in the task records are the system's 8-bit text: UTF-8
  // here, also when the locale names plain ASCII.
  QTextCodec* codec = QTextCodec::codecForName("System");
  if (!codec || codec->mibEnum() != 106) codec = QTextCodec::codecForName("UTF-8");
  QTextCodec::setCodecForLocale(codec);

  CLocalConfig* config = CLocalConfig::Instance();

  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (!arguments.isEmpty()) {
    const int language = LanguageFromArgument(arguments.first());
    if (language >= 0 && config) config->SetLanguage(language);
  }

  RecasterDlg window;
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/Recaster/Resources/logo.png")));

  QString pendingFile;
  if (!arguments.isEmpty()) pendingFile = FindPendingFile(arguments);
  if (!pendingFile.isEmpty()) {
    window.SetPendingFlag(true);
    window.SetPendingFile(pendingFile);
  }

  widgetry::DebugLine(
      QStringLiteral("Recaster: settings %1, language %2, package size %3, hint text \"%4\"")
          .arg(CLocalConfig::SettingsPath())
          .arg(config ? config->GetLanguage() : -1)
          .arg(config ? config->GetGranularity() : -1)
          .arg(FindLangText(QStringLiteral("FMT_Tip"))));
  if (!pendingFile.isEmpty())
    widgetry::DebugLine(QStringLiteral("Recaster: pending file %1").arg(pendingFile));

  // A window that could not be built would be an empty frame: end instead.
  if (!window.Init()) {
    std::fprintf(stderr, "Recaster: the main window could not be built\n");
    return 1;
  }
  window.show();
  return app.exec();
}
