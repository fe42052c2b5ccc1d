// Lumavist, the player: builds the main window, puts the saved play list
// back, opens the files named on the command line and runs until closed.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include "lumavistdlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::addLibraryPath(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                                   QDir::separator() + QStringLiteral("plugins") + QDir::separator());
  // Paths and command-line arguments stay in the system's 8-bit code
  // (UTF-8); the recorders' own code page is converted where it is read.

  CLumavistDlg* dlg = new CLumavistDlg();
  if (!dlg->Init()) {
    delete dlg;
    return -1;
  }
  dlg->show();
  dlg->LoadPlaylistFiles();

  const QStringList args = QCoreApplication::arguments().mid(1);
  if (!args.isEmpty()) dlg->OpenFileList(args);

  const int result = app.exec();
  dlg->UnInit();
  delete dlg;
  return result;
}
