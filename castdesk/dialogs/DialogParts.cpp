/*
 * Supplies the building blocks of the new-task dialogs and keeps no state of its own: texts and
 * fonts come from CLanguageParser, ports from CPublishSettings. A dialog sets its captions first,
 * then fits their widths, then builds rows from them. The entry order set in SetupProtocols is
 * what ProtocolCode and PreviewAddress rely on when they read an index.
 */
#include "DialogParts.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

#include "LocalAddress.h"
#include "PublishSettings.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace castdesk_dialogs {

QString Text(const char* key, const char* defaultText) {
    QString text;
    CLanguageParser::FindString(key, text, QString::fromUtf8(defaultText));
    return text;
}

void PaintWhite(QWidget* widget, const char* objectName) {
    const QString name = QString::fromLatin1(objectName);
    widget->setObjectName(name);
    // The "#name" selector limits the style to widgets of this name, so child widgets do not
    // inherit the white background.
    widget->setStyleSheet(QStringLiteral("#") + name + QStringLiteral("{\nbackground-color: rgb(255, 255, 255);\n}"));
}

int HintHeight() {
    // Family and pixel size must match those in SetupHint, or hints would be cut or leave a gap.
    QFont font(CLanguageParser::CurrentLanguageTypeStr());
    font.setPixelSize(12);
    return QFontMetrics(font).height();
}

bool SetupHint(TextLabel* hint) {
    hint->setFixedHeight(HintHeight());
    return hint->SetFontCfg(QColor(255, 0, 0, 255), CLanguageParser::CurrentLanguageTypeStr(), 12, false);
}

void FitCaptions(std::initializer_list<QLabel*> labels, int width, int height) {
    // Starting from `width` makes it the minimum: with 60, texts of 48 and 73 pixels make every
    // label 73 wide. A second pass is needed because the widest is known only after all are
    // measured.
    int widest = width;
    for (QLabel* label : labels) widest = std::max(widest, QFontMetrics(label->font()).horizontalAdvance(label->text()));
    for (QLabel* label : labels) label->setFixedSize(widest, height);
}

void SetupCaption(QLabel* caption, int w, int h, const char* objectName, const char* key,
                  const char* defaultText) {
    caption->setFixedSize(w, h);
    if (objectName) PaintWhite(caption, objectName);
    caption->setText(Text(key, defaultText));
}

void SetupEdit(QLineEdit* edit, int w, int h, const char* objectName) {
    edit->setFixedSize(w, h);
    PaintWhite(edit, objectName);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
}

void SetupProtocols(QComboBox* box, int w, int h, const char* objectName) {
    box->setFixedSize(w, h);
    PaintWhite(box, objectName);
    box->addItem(Text("IDS_SHUB_PROTOCOL_RTSP", "RTSP"), QVariant());
    box->addItem(Text("IDS_SHUB_PROTOCOL_HLS", "HLS"), QVariant());
}

void AddRow(QHBoxLayout* row, int margin, std::initializer_list<QWidget*> parts, int gap, bool stretch) {
    row->addSpacing(margin);
    bool first = true;
    for (QWidget* part : parts) {
        // The gap goes only between parts: margin 29, gap 4 and two parts give 29, part, 4, part.
        if (!first && gap > 0) row->addSpacing(gap);
        row->addWidget(part);
        first = false;
    }
    if (stretch) row->addStretch();
}

bool SetupButton(CSkinButton* button, const QString& caption, const char* image) {
    const QColor white(255, 255, 255, 255);
    const QFont font(CLanguageParser::CurrentLanguageTypeStr(), 10, -1, false);
    // Kept in a variable so that the skin is still set when the caption fails.
    const bool captioned = button->SetCenterWndText(caption, font, white, white, white, white);
    return button->SetBitmap(QString::fromLatin1(image), false, false) && captioned;
}

// Any index but 0 gives 0, including the -1 of a box with no selection.
int ProtocolCode(int index) { return index == 0 ? 2 : 0; }

QString PreviewAddress(int index, const char* rtspPath, const QString& tail) {
    QString ip;
    GetLocalIp(ip);
    const CPublishSettings* settings = CPublishSettings::GetInstance();
    if (index == 0) {
        // Without settings the port is shown as 0 and the address is still built.
        const int port = settings ? settings->GetRtspPort() : 0;
        return QStringLiteral("rtsp://") + ip + QLatin1Char(':') + QString::number(port) +
               QString::fromLatin1(rtspPath) + tail;
    }
    const int port = settings ? settings->GetHlsPort() : 0;
    // This form leaves out rtspPath: the tail "a1" becomes "a1.m3u8" directly after the slash.
    return QStringLiteral("http://") + ip + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + tail +
           QStringLiteral(".m3u8");
}

}  // namespace castdesk_dialogs
