/*
 * Gives standard Qt controls and a text label one common look through style sheets. Each control's
 * constructor prepares the font substitutes, sets an object name and then applies a constant sheet
 * whose images come from the Qt resources. Where a sheet selects by "#Name", the object name and
 * the sheet have to agree, or the rules silently stop matching. The menu differs in keeping its
 * sheet in a static string shared by all menus, and the label builds its sheet anew from colour,
 * family, size and weight on each call.
 */
#include "themedcontrols.h"

#include "fontsubst.h"

namespace {

// The order of the rules matters. A pressed box is normally hovered as well, and both rules have
// equal weight, so the later one, pressed, wins. Moving hover below it would hide the pressed
// image. The indicator size matches the 16 by 16 images.
const char kCheckBoxStyle[] =
    "#QCheckBoxEx{font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(168,175,180);}\n"
    "#QCheckBoxEx:disabled{color: gray;}\n"
    "#QCheckBoxEx::indicator{width: 16px; height: 16px;}\n"
    "#QCheckBoxEx::indicator:unchecked{image: url(:/Resources/controls_check_box_n.png);}\n"
    "#QCheckBoxEx::indicator:unchecked:hover{image: url(:/Resources/controls_check_box_h.png);}\n"
    "#QCheckBoxEx::indicator:unchecked:pressed{image: url(:/Resources/controls_check_box_p.png);}\n"
    "#QCheckBoxEx::indicator:unchecked:disabled{image: url(:/Resources/controls_check_box_d.png);}\n"
    "#QCheckBoxEx::indicator:checked{image: url(:/Resources/controls_check_box_2_n.png);}\n"
    "#QCheckBoxEx::indicator:checked:hover{image: url(:/Resources/controls_check_box_2_h.png);}\n"
    "#QCheckBoxEx::indicator:checked:pressed{image: url(:/Resources/controls_check_box_2_p.png);}\n"
    "#QCheckBoxEx::indicator:checked:disabled{image: url(:/Resources/controls_check_box_2_d.png);}\n";

// Follows the same order of states as the check box, with a 12 by 12 indicator to match its
// images.
const char kRadioButtonStyle[] =
    "#QRadioButtonEx{font-family: \"Arial\"; font-size: 12px; font-weight: normal; color: rgb(150,157,163);}\n"
    "#QRadioButtonEx:disabled{color: gray;}\n"
    "#QRadioButtonEx::indicator{width: 12px; height: 12px;}\n"
    "#QRadioButtonEx::indicator:unchecked{image: url(:/Resources/controls_radio_btn_n.png);}\n"
    "#QRadioButtonEx::indicator:unchecked:hover{image: url(:/Resources/controls_radio_btn_h.png);}\n"
    "#QRadioButtonEx::indicator:unchecked:pressed{image: url(:/Resources/controls_radio_btn_p.png);}\n"
    "#QRadioButtonEx::indicator:unchecked:disabled{image: url(:/Resources/controls_radio_btn_d.png);}\n"
    "#QRadioButtonEx::indicator:checked{image: url(:/Resources/controls_radio_btn_2_n.png);}\n"
    "#QRadioButtonEx::indicator:checked:hover{image: url(:/Resources/controls_radio_btn_2_h.png);}\n"
    "#QRadioButtonEx::indicator:checked:pressed{image: url(:/Resources/controls_radio_btn_2_p.png);}\n"
    "#QRadioButtonEx::indicator:checked:disabled{image: url(:/Resources/controls_radio_btn_2_d.png);}\n";

// Selects by class, not by object name. A sheet also reaches child widgets, which is how the
// QAbstractItemView rule colours the drop-down list. The hover:focus rule names two states and so
// outweighs pressed: a focused box pressed under the mouse shows the hover frame.
const char kComboBoxStyle[] =
    "QComboBox{font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(150,157,163); "
    "border: 1px solid gray; border-image: url(:/Resources/controls_input_bg_n.png);}\n"
    "QComboBox:pressed{border-image: url(:/Resources/controls_input_bg_p.png);}\n"
    "QComboBox:hover:focus{border-image: url(:/Resources/controls_input_bg_h.png);}\n"
    "QComboBox:disabled{border-image: url(:/Resources/controls_input_bg_d.png);}\n"
    "QComboBox::drop-down{width: 20px; border: 0px;}\n"
    "QComboBox::down-arrow{image: url(:/Resources/controls_dropdown_n.png);}\n"
    "QComboBox::down-arrow:hover{image: url(:/Resources/controls_dropdown_h.png);}\n"
    "QComboBox::down-arrow:pressed{image: url(:/Resources/controls_dropdown_p.png);}\n"
    "QComboBox::down-arrow:disabled{image: url(:/Resources/controls_dropdown_d.png);}\n"
    "QAbstractItemView{border: 1px solid rgb(73,93,102); color: rgb(221,223,223); "
    "selection-background-color: rgb(26,51,61); background-color: rgb(0,28,39);}\n";

// Selecting by object name keeps the frame on the spin box itself; a plain class rule for
// QLineEdit would also hit the editor inside it. The buttons use border-image, which stretches to
// the button's size, where image would keep its own.
const char kDoubleSpinBoxStyle[] =
    "#QDoubleSpinBoxEx{font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(150,157,163); "
    "border: 2px solid gray; border-image: url(:/Resources/controls_input_bg_n.png);}\n"
    "#QDoubleSpinBoxEx:disabled{border-image: url(:/Resources/controls_input_bg_d.png);}\n"
    "#QDoubleSpinBoxEx:hover:focus{border-image: url(:/Resources/controls_input_bg_h.png);}\n"
    "#QDoubleSpinBoxEx::up-button{border-image: url(:/Resources/controls_up_n.png);}\n"
    "#QDoubleSpinBoxEx::up-button:hover{border-image: url(:/Resources/controls_up_h.png);}\n"
    "#QDoubleSpinBoxEx::up-button:pressed{border-image: url(:/Resources/controls_up_p.png);}\n"
    "#QDoubleSpinBoxEx::up-button:disabled{border-image: url(:/Resources/controls_up_d.png);}\n"
    "#QDoubleSpinBoxEx::down-button{border-image: url(:/Resources/controls_down_n.png);}\n"
    "#QDoubleSpinBoxEx::down-button:hover{border-image: url(:/Resources/controls_down_h.png);}\n"
    "#QDoubleSpinBoxEx::down-button:pressed{border-image: url(:/Resources/controls_down_p.png);}\n"
    "#QDoubleSpinBoxEx::down-button:disabled{border-image: url(:/Resources/controls_down_d.png);}\n";

// Focus and hover have equal weight, so an edit with both takes the hover frame because that rule
// comes later.
const char kLineEditStyle[] =
    "QLineEdit{background-color: rgb(0, 28, 39); border: 2px solid gray; "
    "border-image: url(:/Resources/controls_input_bg_n.png); "
    "selection-background-color: rgb(51,153,255); selection-color: white; "
    "font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(163,168,171);}\n"
    "QLineEdit:focus{border-image: url(:/Resources/controls_input_bg_p.png);}\n"
    "QLineEdit:hover{border-image: url(:/Resources/controls_input_bg_h.png);}\n"
    "QLineEdit:disabled{border-image: url(:/Resources/controls_input_bg_d.png);}\n";

// The left padding of an item equals the indicator's width, 29 px, so the text starts just right
// of the check mark; change both together. For a disabled item that is also selected, the later
// disabled rule sets the text colour while the selected background stays.
const char kMenuStyle[] =
    "#QMenuEx{background-color: rgb(255,255,255); border: 1px solid rgb(193,193,193); margin: 0px; "
    "font-family: \"Arial\"; font-size: 12px; font-weight: normal; color: rgb(73,73,73);}\n"
    "#QMenuEx::item{border: 0px; padding-left: 29px; padding-right: 20px; padding-top: 5px; "
    "padding-bottom: 5px;}\n"
    "#QMenuEx::item:selected{background-color: rgb(57,72,88); color: rgb(255,255,255);}\n"
    "#QMenuEx::item:disabled{color: rgb(109,109,109);}\n"
    "#QMenuEx::separator{height: 1px; background-color: rgb(193,193,193); margin: 0px;}\n"
    "#QMenuEx::indicator{width: 29px; height: 28px;}\n"
    "#QMenuEx::indicator:non-exclusive:checked{image: url(:/Resources/menu_selected.png);}\n"
    "#QMenuEx::indicator:non-exclusive:checked:selected{image: url(:/Resources/menu_selected.png);}\n"
    "#QMenuEx::indicator:exclusive:checked{image: url(:/Resources/menu_selected.png);}\n"
    "#QMenuEx::indicator:exclusive:checked:selected{image: url(:/Resources/menu_selected.png);}\n";

}  // namespace

QCheckBoxEx::QCheckBoxEx(QWidget* parent) : QCheckBox(parent) {
  // Comes before the sheet is set, since the sheet names font families.
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  // The sheet's #QCheckBoxEx rules find the widget by this name. It passes through tr, so a
  // translation must leave it unchanged. The spin box, the menu and the radio button depend on
  // their names in the same way.
  setObjectName(tr("QCheckBoxEx"));
  // The sheet holds a Chinese font name as UTF-8 bytes, so it has to be decoded as UTF-8; Latin-1
  // would garble the family.
  setStyleSheet(QString::fromUtf8(kCheckBoxStyle));
}
QCheckBoxEx::~QCheckBoxEx() = default;

QComboBoxEx::QComboBoxEx(QWidget* parent) : QComboBox(parent) {
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  // The combo box rules select by class, so its look does not depend on this name.
  setObjectName(tr("QComboBoxEx"));
  setStyleSheet(QString::fromUtf8(kComboBoxStyle));
}
QComboBoxEx::~QComboBoxEx() = default;

QDoubleSpinBoxEx::QDoubleSpinBoxEx(QWidget* parent) : QDoubleSpinBox(parent) {
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  setObjectName(tr("QDoubleSpinBoxEx"));
  setStyleSheet(QString::fromUtf8(kDoubleSpinBoxStyle));
}
QDoubleSpinBoxEx::~QDoubleSpinBoxEx() = default;

QLineEditEx::QLineEditEx(QWidget* parent) : QLineEdit(parent) {
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  // As with the combo box, the name serves lookups and outside rules; the sheet itself selects by
  // class.
  setObjectName(tr("QLineEditEx"));
  setStyleSheet(QString::fromUtf8(kLineEditStyle));
}
QLineEditEx::~QLineEditEx() = default;

// Shared by all menus and filled by the first one constructed; until then it is empty.
QString QMenuEx::m_strStyle;

QMenuEx::QMenuEx(QWidget* parent) : QMenu(parent) {
  widgetry::EnsureFontSubstitutes();
  // The base constructor has already set this parent, and QWidget::setParent returns early when
  // the parent is unchanged. That matters for a menu: a real change of parent through this
  // overload would clear its popup window type.
  setParent(parent);
  setObjectName(tr("QMenuEx"));
  // Filled only while empty, so later menus reuse the text, including any change made to it since.
  if (m_strStyle.isEmpty()) m_strStyle = QString::fromUtf8(kMenuStyle);
  setStyleSheet(m_strStyle);
}
QMenuEx::~QMenuEx() = default;

// Each menu holds the sheet it was last given. A change to the shared text reaches a menu that
// already exists only through this call.
void QMenuEx::UpdateStyle() { setStyleSheet(m_strStyle); }

void QMenuEx::SetFont(LANGUAGETYPE) {}

QRadioButtonEx::QRadioButtonEx(QWidget* parent) : QRadioButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setParent(parent);
  setObjectName(tr("QRadioButtonEx"));
  setStyleSheet(QString::fromUtf8(kRadioButtonStyle));
}
QRadioButtonEx::~QRadioButtonEx() = default;

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {
  widgetry::EnsureFontSubstitutes();
  // Gives the label a valid look before anyone configures it: white, 10 px, normal weight. The
  // alpha of 0 does not make it transparent, as only red, green and blue enter the sheet.
  SetFontCfg(QColor(255, 255, 255, 0), 10, false);
}
TextLabel::~TextLabel() = default;

bool TextLabel::SetFontCfg(QColor colour, int pixelSize, bool bold) {
  return SetFontCfg(colour, QStringLiteral("Arial"), pixelSize, bold);
}

// Writes the whole sheet anew and replaces whatever the label had, so a caller passes all the
// values each time, even to change one. The family goes between double quotes as it is and must
// not contain one itself.
bool TextLabel::SetFontCfg(QColor colour, QString family, int pixelSize, bool bold) {
  if (family.isEmpty()) family = QStringLiteral("Arial");
  // Set on each call, so the #TextLabel rule matches even if the label was renamed in between.
  setObjectName(QStringLiteral("TextLabel"));
  // For colour (10, 20, 30), size 14 and bold, this gives font-size: 14px, font-weight: bold and
  // color: rgb(10,20,30). The tests compare the spacing too.
  const QString style = QStringLiteral("#TextLabel {\n\tfont-family: \"") + family +
                        QStringLiteral("\";\n\tfont-size: ") + QString::number(pixelSize) +
                        QStringLiteral("px; \n   font-weight: ") +
                        (bold ? QStringLiteral("bold") : QStringLiteral("normal")) +
                        QStringLiteral("; \n\tcolor: rgb(") + QString::number(colour.red()) +
                        QStringLiteral(",") + QString::number(colour.green()) +
                        QStringLiteral(",") + QString::number(colour.blue()) +
                        QStringLiteral("); \n}");
  setStyleSheet(style);
  return true;
}
