// The converter's entry: the application, its plug-in path, both text tables,
// the 8-bit codec, the local settings and the command line.
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QTextCodec>

#include "CommandLine.h"
#include "LangText.h"
#include "LocalConfig.h"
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

  QApplication::setWindowIcon(QIcon(QStringLiteral(":/Recaster/Resources/logo.png")));

  QString pendingFile;
  if (!arguments.isEmpty()) pendingFile = FindPendingFile(arguments);

  widgetry::DebugLine(
      QStringLiteral("Recaster: settings %1, language %2, package size %3, hint text \"%4\"")
          .arg(CLocalConfig::SettingsPath())
          .arg(config ? config->GetLanguage() : -1)
          .arg(config ? config->GetGranularity() : -1)
          .arg(FindLangText(QStringLiteral("FMT_Tip"))));
  if (!pendingFile.isEmpty())
    widgetry::DebugLine(QStringLiteral("Recaster: pending file %1").arg(pendingFile));

  // The main window that would show now, open the pending file and run the
  // event loop is not part of the program yet: it ends after the scan.
  return 0;
}
