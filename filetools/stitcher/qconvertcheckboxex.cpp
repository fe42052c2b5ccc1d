/*
 * A check box whose constructor ties it to a fixed style sheet through its object name; Qt then
 * picks the indicator picture by state.
 */
#include "qconvertcheckboxex.h"

#include "fontsubst.h"

namespace {

// Rules with equally many states are settled by order, the last match winning. The disabled rule
// therefore stands after hover and pressed in both the unchecked and the checked group.
const char kStyle[] =
    "#QConvertCheckBoxEx{font-family: \"微软雅黑\"; font-size:12px; font-weight: normal; "
    "color: rgb(168,175,180);}"
    "#QConvertCheckBoxEx:disabled{color: gray;}"
    "#QConvertCheckBoxEx::indicator{width: 16px; height: 16px;}"
    "#QConvertCheckBoxEx::indicator:unchecked{image: url(:/Resources/transcoding_checkbox_n.png);}"
    "#QConvertCheckBoxEx::indicator:unchecked:hover{image: url(:/Resources/transcoding_checkbox_h.png);}"
    "#QConvertCheckBoxEx::indicator:unchecked:pressed{image: url(:/Resources/transcoding_checkbox_n.png);}"
    "#QConvertCheckBoxEx::indicator:unchecked:disabled{image: url(:/Resources/controls_check_box_d.png);}"
    "#QConvertCheckBoxEx::indicator:checked{image: url(:/Resources/transcoding_checkbox_r.png);}"
    "#QConvertCheckBoxEx::indicator:checked:hover{image: url(:/Resources/transcoding_checkbox_r.png);}"
    "#QConvertCheckBoxEx::indicator:checked:pressed{image: url(:/Resources/transcoding_checkbox_r.png);}"
    "#QConvertCheckBoxEx::indicator:checked:disabled{image: url(:/Resources/transcoding_checkbox_r.png);}";

}  // namespace

QConvertCheckBoxEx::QConvertCheckBoxEx(QWidget* parent) : QCheckBox(parent) {
  widgetry::EnsureFontSubstitutes();
  // Must equal the id used throughout the sheet, or none of its rules apply.
  setObjectName(tr("QConvertCheckBoxEx"));
  // The sheet holds a non-ASCII family name, so it is decoded as UTF-8.
  setStyleSheet(QString::fromUtf8(kStyle));
}

QConvertCheckBoxEx::~QConvertCheckBoxEx() = default;
