// Snipper, the clip tool: its window with the language and the first file
// named on the command line.
#include <QApplication>

#include "debuglog.h"
#include "filetoolargs.h"
#include "snipperdlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AddFileToolPluginFolder();
  // Arguments and paths stay in the system's 8-bit code (UTF-8), which Qt
  // decodes them with.
  const FileToolArgs args = ReadFileToolArgs(QCoreApplication::arguments().mid(1));
  DebugFileToolArgs("Snipper", args);

  CSnipperDlg dlg;
  // Snipper goes on whatever its set-up says.
  dlg.Init(args.bHasLanguage, args.nLanguage);
  // The fixed size of the set-up prevails.
  dlg.resize(380, 180);
  dlg.show();
  if (args.bHasArgs && !args.files.isEmpty()) {
    const bool opened = dlg.OpenSrcFile(args.files.first());
    widgetry::DebugLine(QStringLiteral("Snipper opened [%1]: %2").arg(args.files.first(), opened ? "yes" : "no"));
  }
  return app.exec();
}
