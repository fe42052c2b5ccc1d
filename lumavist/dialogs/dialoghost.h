// What the dialogs need of the program around them: the main window that
// parents their message boxes, the engine's version, text lookup and the
// refusal message box.
#pragma once
#include <QString>

class QWidget;

namespace lumavist {

// The main window registers itself when it is constructed; null until then.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// The engine's packed version (major, minor, revision, build from the top
// byte down). The main window points it at the engine's own function.
typedef unsigned int (*SdkVersionFn)();
void SetSdkVersionSource(SdkVersionFn fn);
// 0 while no source is set.
unsigned int EngineSdkVersion();

// The language table's text for the key, else the fallback.
QString Text(const char* key, const char* fallback);

// Shows a refusal over the main window, titled by the "Information" text,
// and returns once the user has closed it.
void ShowRefusal(const QString& message);

}  // namespace lumavist
