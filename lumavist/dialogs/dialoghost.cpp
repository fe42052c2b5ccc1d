#include "dialoghost.h"

#include <QPointer>
#include <QWidget>

#include "languageparser.h"
#include "messagebox.h"

namespace lumavist {

namespace {
QPointer<QWidget> g_mainWindow;
SdkVersionFn g_sdkVersion = nullptr;
}  // namespace

void SetMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* MainWindow() { return g_mainWindow.data(); }

void SetSdkVersionSource(SdkVersionFn fn) { g_sdkVersion = fn; }

unsigned int EngineSdkVersion() { return g_sdkVersion ? g_sdkVersion() : 0u; }

QString Text(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}

void ShowRefusal(const QString& message) {
  NonModalMessageBox::MsgBox(MainWindow(), Text("IDS_Global_Information", "Information"), message);
}

}  // namespace lumavist
