// The folder picker the programs show when the user chooses a folder.
#pragma once
#include <QString>

class QWidget;

// Modal folder dialog starting in `startFolder`; the chosen folder, or an
// empty string when the user cancels.
QString Suite_PickFolder(QWidget* parent, const QString& title, const QString& startFolder);
