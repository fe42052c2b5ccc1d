#include "FolderPicker.h"

#include <QFileDialog>

QString Suite_PickFolder(QWidget* parent, const QString& title, const QString& startFolder) {
  return QFileDialog::getExistingDirectory(parent, title, startFolder,
                                           QFileDialog::ShowDirsOnly |
                                               QFileDialog::DontResolveSymlinks);
}
