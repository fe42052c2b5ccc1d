/*
 * A line edit that gets its frame pictures and text look from a fixed style sheet set once in the
 * constructor.
 */
#include "qmergelineeditex.h"

#include "fontsubst.h"

namespace {

// Focus, hover and disabled weigh the same, so the later rule wins: a focused field under the
// mouse shows the hover frame.
const char kStyle[] =
    "QLineEdit{background-color: rgb(255, 255, 255); border: 2px solid gray; "
    "border-image: url(:/Resources/controls_input_bg_n.png); "
    "selection-background-color: rgb(51,153,255); selection-color: white; "
    "font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(10,10,10);}"
    "QLineEdit:focus{border-image: url(:/Resources/controls_input_bg_p.png);}"
    "QLineEdit:hover{border-image: url(:/Resources/controls_input_bg_h.png);}"
    "QLineEdit:disabled{border-image: url(:/Resources/controls_input_bg_d.png);}";

}  // namespace

QMergeLineEditEx::QMergeLineEditEx(QWidget* parent) : QLineEdit(parent) {
  widgetry::EnsureFontSubstitutes();
  setObjectName(tr("QMergeLineEditEx"));
  setStyleSheet(QString::fromUtf8(kStyle));
}

QMergeLineEditEx::~QMergeLineEditEx() = default;
