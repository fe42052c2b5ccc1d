// What the three new-task dialogs set up alike: texts by key, white named
// fields, red hint labels, skinned buttons and the preview address.
#pragma once
#include <QString>
#include <initializer_list>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;
class CSkinButton;
class TextLabel;

namespace castdesk_dialogs {

// The text of the key in the loaded table, else the default.
QString Text(const char* key, const char* defaultText);

// Names the widget and paints it white under that name.
void PaintWhite(QWidget* widget, const char* objectName);

// Red, 12 pixels, normal weight, in the current language's font, one line
// of that font high. Hints sit in a line of their own under their field: at
// the dialogs' widths a row leaves 60 to 130 pixels beside the field, where
// the English hints (160 to 200 pixels) would be cut or run over the field.
bool SetupHint(TextLabel* hint);
int HintHeight();

// The caption column of a dialog: each label `height` tall and `width` wide,
// or all as wide as the widest caption when one of them needs more.
void FitCaptions(std::initializer_list<QLabel*> labels, int width, int height);

// A caption of w x h with the key's text, painted white under its name
// unless `objectName` is null.
void SetupCaption(QLabel* caption, int w, int h, const char* objectName, const char* key, const char* defaultText);
// A white named edit field of w x h, with no context menu.
void SetupEdit(QLineEdit* edit, int w, int h, const char* objectName);
// The white named protocol box of w x h: RTSP, then HLS.
void SetupProtocols(QComboBox* box, int w, int h, const char* objectName);

// A row of a form: `margin`, the parts `gap` apart, and the stretch after
// them when `stretch`.
void AddRow(QHBoxLayout* row, int margin, std::initializer_list<QWidget*> parts, int gap, bool stretch = true);

// Caption (10 points, white in every state) and skin of a dialog button.
bool SetupButton(CSkinButton* button, const QString& caption, const char* image);

// Combo-box index to protocol code: RTSP (0) is 2, HLS (1) is 0.
int ProtocolCode(int index);

// The address a task's stream is published under: for index 0 the RTSP form
// with rtspPath ("/vod/" or "/live/"), else the HLS playlist.
QString PreviewAddress(int index, const char* rtspPath, const QString& tail);

}  // namespace castdesk_dialogs
