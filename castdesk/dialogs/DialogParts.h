// What the three new-task dialogs set up alike: texts by key, white named
// fields, red hint labels, skinned buttons and the preview address.
#pragma once
#include <QString>

class QWidget;
class CSkinButton;
class TextLabel;

namespace castdesk_dialogs {

// The text of the key in the loaded table, else the default.
QString Text(const char* key, const char* defaultText);

// Names the widget and paints it white under that name.
void PaintWhite(QWidget* widget, const char* objectName);

// Red, 12 pixels, normal weight, in the current language's font.
bool SetupHint(TextLabel* hint);

// Caption (10 points, white in every state) and skin of a dialog button.
bool SetupButton(CSkinButton* button, const QString& caption, const char* image);

// Combo-box index to protocol code: RTSP (0) is 2, HLS (1) is 0.
int ProtocolCode(int index);

// The address a task's stream is published under: for index 0 the RTSP form
// with rtspPath ("/vod/" or "/live/"), else the HLS playlist.
QString PreviewAddress(int index, const char* rtspPath, const QString& tail);

}  // namespace castdesk_dialogs
