/*
 * Builds the operating panel in its constructor as a fixed-width column of three sections:
 * mounting, display mode and PTZ control. Each section is a clickable header from Header() with a
 * body widget under it. Page() fills the three display pages from tables and files each button
 * under its mode number, so a mode leads straight to its button, or to null where that mounting
 * does not offer it. ModeImage() supplies the image names. No signals are connected here, and the
 * initial selection is shown by style sheets alone.
 */
#include "OperatingArea.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>

#include "Headline.h"
#include "PanelStyle.h"
#include "ProgressSlider.h"

namespace {

QSpacerItem* Gap(int w) { return new QSpacerItem(w, 20, QSizePolicy::Fixed, QSizePolicy::Minimum); }
// Takes up the spare width of a row: one at the end pushes the content left, one at each end
// centres it.
QSpacerItem* Stretch() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

// Takes a finished style sheet rather than an image name, so the same helper makes both selected
// and normal buttons.
QPushButton* Button(QWidget* parent, const QString& name, int size, const QString& style) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setMinimumSize(size, size);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(style);
  return b;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setStyleSheet("color:#cecfd0;");
  return l;
}

// Returns the header and hands its caption and arrow back through the two pointers, which are
// written without a check and so must not be null. Everything inside is parented to the header and
// goes with it.
Headline* Header(QWidget* parent, const char* name, const char* inner, QLabel** caption, const char* captionName,
                 const QString& text, QPushButton** arrow, const char* arrowName) {
  auto* h = new Headline(parent);
  h->setObjectName(name);
  h->setFixedHeight(35);
  h->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  h->setStyleSheet("QWidget{background-color: #1b2a31;}");
  auto* outer = new QHBoxLayout(h);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* w = new QWidget(h);
  w->setObjectName(inner);
  outer->addWidget(w);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(10, 10, 5, 10);
  *caption = Caption(w, captionName, text);
  row->addWidget(*caption);
  // Keeps the caption at the left edge and the arrow at the right.
  row->addItem(Stretch());
  *arrow = new QPushButton(w);
  (*arrow)->setObjectName(arrowName);
  (*arrow)->setFixedSize(16, 16);
  (*arrow)->setFocusPolicy(Qt::NoFocus);
  (*arrow)->setStyleSheet("QPushButton{border-image: url(:/images/other/up.png);}");
  // The arrow is a button and takes left clicks itself, so they do not reach the header's
  // mousePressEvent(); clicks on the caption do pass up to it. Folding by the arrow therefore
  // needs its own connection.
  row->addWidget(*arrow);
  return h;
}

ProgressSlider* SpeedSlider(QWidget* parent, const char* name, int maximum) {
  auto* s = new ProgressSlider(parent);
  s->setObjectName(name);
  s->setOrientation(Qt::Horizontal);
  s->setFixedSize(146, 8);
  s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  s->setFocusPolicy(Qt::NoFocus);
  // Raising the minimum to 1 also moves the slider from its default 0 to 1, which matches the "1"
  // that the number labels start with.
  s->setRange(1, maximum);
  s->setStyleSheet(SliderStyle(2));
  return s;
}

// The mode buttons of a page, row by row: object name and display mode.
struct ModeButton {
  const char* name;
  // Also the index into the page's byMode array, so it must lie within 0 to 10 and appear once per
  // table.
  int mode;
};
// Offers all eleven modes, so here the position in the table and the mode number coincide. The
// other two tables skip modes, and their positions must not be used as modes.
const ModeButton kCeiling[] = {
    {"m_btnCeilingViewSource", 0},   {"m_btnCeilingView_2P180", 1},   {"m_btnCeilingView_1P360", 2},
    {"m_btnCeilingView_1P_PTZ", 3},  {"m_btnCeilingView_1P_3PTZ", 4}, {"m_btnCeilingView_1P_6PTZ", 5},
    {"m_btnCeilingView_1P_8PTZ", 6}, {"m_btnCeilingView_2PTZ", 7},    {"m_btnCeilingView_4PTZ", 8},
    {"m_btnCeilingView_1O_3PTZ", 9}, {"m_btnCeilingView_1O_8PTZ", 10}};
// Modes 1, 3, 5 and 7 are left out, so the second button has mode 2 and those four slots stay
// null.
const ModeButton kWall[] = {{"m_btnWallViewSource", 0},   {"m_btnWallView_1P", 2},      {"m_btnWallView_1P_3PTZ", 4},
                            {"m_btnWallView_1P_8PTZ", 6}, {"m_btnWallView_4PTZ", 8},    {"m_btnWallView_1O_3PTZ", 9},
                            {"m_btnWallView_1O_8PTZ", 10}};
// Only mode 7 is left out, so from the eighth button on, the mode is one more than the position.
const ModeButton kFloor[] = {
    {"m_btnFloorViewSource", 0},   {"m_btnFloorView_2P180", 1},   {"m_btnFloorView_1P360", 2},
    {"m_btnFloorView_1P_PTZ", 3},  {"m_btnFloorView_1P_3PTZ", 4}, {"m_btnFloorView_1P_6PTZ", 5},
    {"m_btnFloorView_1P_8PTZ", 6}, {"m_btnFloorView_4PTZ", 8},    {"m_btnFloorView_1O_3PTZ", 9},
    {"m_btnFloorView_1O_8PTZ", 10}};

// The count must equal the table's length and byMode must have room for eleven pointers. The place
// number only selects the images; the group collects the page's buttons.
QWidget* Page(QWidget* parent, const char* name, int place, const ModeButton* buttons, int count, int spacerHeight,
              QButtonGroup* group, QPushButton** byMode) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* outer = new QGridLayout(page);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  grid->setSpacing(5);
  grid->setContentsMargins(15, 15, 15, 15);
  outer->addLayout(grid, 0, 0);
  // All slots are cleared first, because the loop below fills only the modes in the table. Code
  // that looks up a button by mode must expect null.
  for (int i = 0; i < 11; ++i) byMode[i] = nullptr;
  for (int i = 0; i < count; ++i) {
    const int mode = buttons[i].mode;
    // Mode 0 starts out drawn as selected and the others as normal, so each page opens showing the
    // source view as the current one.
    QPushButton* b = Button(page, buttons[i].name, 32,
                            mode == 0 ? SelectedStyle("FEC") : ButtonStyle(OperatingArea::ModeImage(place, mode), false));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Four buttons to a row: the seventh, i = 6, lands in row 1, column 2.
    grid->addWidget(b, i / 4, i % 4);
    group->addButton(b);
    byMode[mode] = b;
  }
  // The rounded-up division gives the first row below the buttons: 11 or 10 buttons fill three
  // rows and 7 fill two, so the spacer goes into row 3 or row 2. There it takes the spare height
  // and keeps the buttons at the top.
  grid->addItem(new QSpacerItem(20, spacerHeight, QSizePolicy::Minimum, QSizePolicy::Expanding), (count + 3) / 4, 1);
  return page;
}

}  // namespace

// Place 1 is the wall page; 2 and 3, floor and ceiling, share one set of images.
QString OperatingArea::ModeImage(int place, int mode) {
  static const char* const kBase[11] = {"FEC",      "180",  "360",  "360+ptz",  "360+3ptz", "360+6ptz",
                                        "360+8ptz", "2ptz", "4ptz", "FEC+3ptz", "FEC+8ptz"};
  // Checked before the array is indexed; a mode outside the table gives a null string.
  if (mode < 0 || mode > 10) return QString();
  // The wall has images of its own for these three modes only: mode 4 gives "Wall360+3ptz" at
  // place 1 and "360+3ptz" elsewhere, while mode 8 gives "4ptz" everywhere.
  if (place == 1 && (mode == 2 || mode == 4 || mode == 6)) return QString("Wall") + kBase[mode];
  return kBase[mode];
}

OperatingArea::OperatingArea(QWidget* parent) : QDialog(parent) {
  // A QDialog is a window by default; this flag lets it sit inside a parent's layout.
  setWindowFlags(Qt::Widget);
  setObjectName("OperatingArea");
  resize(190, 585);
  setFixedWidth(190);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setStyleSheet(
      "QWidget{background-color: #263035;}\n#OperatingArea{border: 2px solid; color: #cecfd0;}\n"
      "#m_headInstallStyle, #m_headDisplayMode, #m_headPTZControl{background-color: #1b2a31;}\n");
  setWindowTitle("Form");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 5);

  // Mounting.
  m_headInstallStyle = Header(this, "m_headInstallStyle", "m_layoutInstallStyle", &m_labMountType, "m_labMountType",
                              QString::fromUtf8("安装方式:"), &btnShowInstallWidget, "btnShowInstallWidget");
  column->addWidget(m_headInstallStyle);
  // The body is a separate widget under the header, so hiding it folds the section and the column
  // closes the space.
  m_widgetInstall = new QWidget(this);
  m_widgetInstall->setObjectName("m_widgetInstall");
  m_widgetInstall->setFixedHeight(60);
  m_widgetInstall->setStyleSheet("QWidget{background-color: #263035;}");
  auto* mount = new QHBoxLayout(m_widgetInstall);
  mount->setSpacing(8);
  mount->setContentsMargins(0, 12, 0, 20);
  mount->addItem(Stretch());
  // Drawn as selected to agree with the display stack, which starts on the ceiling page. A
  // different start page has to be changed in both places.
  m_btnCeiling = Button(m_widgetInstall, "m_btnCeiling", 35, SelectedStyle("Ceiling"));
  m_btnWall = Button(m_widgetInstall, "m_btnWall", 35, ButtonStyle("Wall", false));
  m_btnFloor = Button(m_widgetInstall, "m_btnFloor", 35, ButtonStyle("Floor", false));
  m_btnGInstallStyle = new QButtonGroup(this);
  for (QPushButton* b : {m_btnCeiling, m_btnWall, m_btnFloor}) {
    mount->addWidget(b);
    m_btnGInstallStyle->addButton(b);
  }
  mount->addItem(Stretch());
  column->addWidget(m_widgetInstall);

  // Display modes, a page per mounting.
  m_headDisplayMode = Header(this, "m_headDisplayMode", "m_layoutDisplayMode", &m_labDisplayMode, "m_labDisplayMode",
                             QString::fromUtf8("显示方式:"), &btnShowDisplayWidget, "btnShowDisplayWidget");
  column->addWidget(m_headDisplayMode);
  m_widgetDisplay = new QStackedWidget(this);
  m_widgetDisplay->setObjectName("m_widgetDisplay");
  // Three rows of 32-pixel buttons with two 5-pixel gaps and 15-pixel margins take 136 of the 150
  // pixels; a fourth row would not fit.
  m_widgetDisplay->setFixedSize(190, 150);
  m_widgetDisplay->setCursor(Qt::ArrowCursor);
  m_widgetDisplay->setLineWidth(0);
  m_widgetDisplay->setStyleSheet("QWidget{background-color: #263035;}");
  // One group per page, so a click in a group also tells which mounting it belongs to.
  m_btnGCeilingView = new QButtonGroup(this);
  m_btnGWallView = new QButtonGroup(this);
  m_btnGFloorView = new QButtonGroup(this);
  // The number after the page name is the place passed to ModeImage(): 3 for ceiling, 1 for wall,
  // 2 for floor. It is not the page's index in the stack.
  page_4 = Page(m_widgetDisplay, "page_4", 3, kCeiling, 11, 20, m_btnGCeilingView, m_btnCeilingViewByMode);
  page_4->setMaximumHeight(360);
  page_3 = Page(m_widgetDisplay, "page_3", 1, kWall, 7, 40, m_btnGWallView, m_btnWallViewByMode);
  page_5 = Page(m_widgetDisplay, "page_5", 2, kFloor, 10, 20, m_btnGFloorView, m_btnFloorViewByMode);
  // The order of these calls sets the stack indexes: 0 ceiling, 1 wall, 2 floor, the same order as
  // the mounting buttons. Reordering them changes what setCurrentIndex() shows.
  m_widgetDisplay->addWidget(page_4);
  m_widgetDisplay->addWidget(page_3);
  m_widgetDisplay->addWidget(page_5);
  m_widgetDisplay->setCurrentIndex(0);
  column->addWidget(m_widgetDisplay);

  // PTZ.
  m_headPTZControl = Header(this, "m_headPTZControl", "m_layoutPTZControl", &m_labPTZControl, "m_labPTZControl",
                            QString::fromUtf8("云台控制:"), &btnShowCradleHeadWidget, "btnShowCradleHeadWidget");
  column->addWidget(m_headPTZControl);
  m_widgetCradleHead = new QWidget(this);
  m_widgetCradleHead->setObjectName("m_widgetCradleHead");
  m_widgetCradleHead->setFixedHeight(260);
  m_widgetCradleHead->setStyleSheet("QWidget{background-color: #263035;}");
  auto* ptz = new QVBoxLayout(m_widgetCradleHead);
  ptz->setSpacing(0);
  ptz->setContentsMargins(0, 0, 0, 0);
  auto* control = new QHBoxLayout;
  control->setSpacing(0);
  control->setContentsMargins(0, 10, 0, 10);
  control->addItem(Gap(20));
  auto* pad = new QGridLayout;
  pad->setSpacing(0);
  // Makes one 32-pixel pad button; the layout and group are filled later, once all nine exist.
  auto dir = [&](const char* name, const char* image) {
    QPushButton* b = Button(m_widgetCradleHead, name, 32, ButtonStyle(QString("CradleHead/") + image, true));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
  };
  m_btnLeftUp = dir("m_btnLeftUp", "upleft");
  m_btnUp = dir("m_btnUp", "up");
  m_btnRightUp = dir("m_btnRightUp", "upright");
  m_btnLeft = dir("m_btnLeft", "left");
  m_btnAutoCruise = dir("m_btnAutoCruise", "ptz");
  m_btnRight = dir("m_btnRight", "right");
  m_btnLeftDown = dir("m_btnLeftDown", "left-down");
  m_btnDown = dir("m_btnDown", "down");
  m_btnRightDown = dir("m_btnRightDown", "right-down");
  // Listed row by row, so that i / 3 and i % 3 give each button's cell; index 4 is the centre.
  QPushButton* grid[9] = {m_btnLeftUp, m_btnUp,   m_btnRightUp, m_btnLeft,     m_btnAutoCruise,
                          m_btnRight,  m_btnLeftDown, m_btnDown, m_btnRightDown};
  m_btnGPTZDirection = new QButtonGroup(this);
  for (int i = 0; i < 9; ++i) {
    pad->addWidget(grid[i], i / 3, i % 3);
    // The centre button starts the cruise rather than a direction, so it stays out of the group.
    // Handlers on the group see only the eight directions.
    if (i != 4) m_btnGPTZDirection->addButton(grid[i]);
  }
  control->addLayout(pad);
  control->addItem(new QSpacerItem(13, 101, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* zoom = new QVBoxLayout;
  zoom->setSpacing(0);
  m_btnEnlarge = Button(m_widgetCradleHead, "m_btnEnlarge", 32, ButtonStyle("CradleHead/add", true));
  m_labZoom = Caption(m_widgetCradleHead, "m_labZoom", QString::fromUtf8("缩放"));
  m_labZoom->setFixedSize(32, 32);
  m_btnShrink = Button(m_widgetCradleHead, "m_btnShrink", 32, ButtonStyle("CradleHead/reduce", true));
  zoom->addWidget(m_btnEnlarge);
  zoom->addWidget(m_labZoom);
  zoom->addWidget(m_btnShrink);
  control->addLayout(zoom);
  control->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  ptz->addLayout(control);

  // Adds two rows to the PTZ column, a caption above and a slider with its number below, and
  // stores the three widgets through the pointers. The number label is plain text and does not
  // follow the slider by itself.
  auto speedRows = [&](QLabel** caption, const char* captionName, const QString& text, ProgressSlider** slider,
                       const char* sliderName, int maximum, QLabel** number, const char* numberName) {
    auto* c = new QHBoxLayout;
    c->addItem(Gap(20));
    *caption = Caption(m_widgetCradleHead, captionName, text);
    c->addWidget(*caption);
    c->addItem(Stretch());
    ptz->addLayout(c);
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 5, 0);
    r->addItem(Gap(20));
    *slider = SpeedSlider(m_widgetCradleHead, sliderName, maximum);
    r->addWidget(*slider);
    r->addItem(Stretch());
    *number = Caption(m_widgetCradleHead, numberName, "1");
    r->addWidget(*number);
    ptz->addLayout(r);
  };
  speedRows(&m_labelCruiseSpeed, "m_labelCruiseSpeed", QString::fromUtf8("巡航速度:"), &m_sliderCruiseSpeed,
            "m_sliderCruiseSpeed", 5, &m_labelCruiseSpeedNum, "m_labelCruiseSpeedNum");
  // Without tracking, the value changes only when the handle is released: a drag from 1 to 5
  // reports 5 once. The pan and tilt sliders keep the default and report the steps in between.
  m_sliderCruiseSpeed->setTracking(false);
  speedRows(&m_labelPanSpeed, "m_labelPanSpeed", QString::fromUtf8("平移速度:"), &m_sliderPanSpeed, "m_sliderPanSpeed",
            7, &m_labelPanSpeedNum, "m_labelPanSpeedNum");
  speedRows(&m_labelTiltSpeed, "m_labelTiltSpeed", QString::fromUtf8("俯仰速度:"), &m_sliderTiltSpeed,
            "m_sliderTiltSpeed", 7, &m_labelTiltSpeedNum, "m_labelTiltSpeedNum");
  column->addWidget(m_widgetCradleHead);
  // Takes the height left over at the bottom, so the sections stay packed at the top when one is
  // folded or the panel is tall.
  column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
