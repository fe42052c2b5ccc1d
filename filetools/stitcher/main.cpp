// Stitcher, the merge tool: its window with the language and the files named
// on the command line.
#include <QApplication>

#include "filetoolargs.h"
#include "stitcherdlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AddFileToolPluginFolder();
  // Arguments and paths stay in the system's 8-bit code (UTF-8), which Qt
  // decodes them with.
  const FileToolArgs args = ReadFileToolArgs(QCoreApplication::arguments().mid(1));
  DebugFileToolArgs("Stitcher", args);

  CStitcherDlg dlg;
  if (!dlg.Init(args.bHasLanguage, args.nLanguage)) return -1;
  dlg.show();
  // An empty list too: the table's buttons then come on as for any list.
  if (args.bHasArgs) dlg.AddFiles(args.files);
  return app.exec();
}
