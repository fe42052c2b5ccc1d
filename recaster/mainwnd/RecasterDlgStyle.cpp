// The main window's look: the window-wide sheet in its Chinese and English
// variants, the sheets of single widgets, the skin pictures and the fonts.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimeEdit>

#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {

// The window-wide sheet; %1 is the family of the variant. The Chinese
// variant ends with the list-view rules.
const char kWindowSheet[] =
    "QDialog{background:rgb(255,255,255);border:1px solid #000000;}"
    "QLabel{color:rgb(73,73,73);font:12px \"%1\";}"
    "QComboBox{font-family:\"%1\";font-size:12px;font-weight:normal;border:1px solid rgb(193,193,193);"
    "color:rgb(73,73,73);selection-background-color:rgb(57,72,88);}"
    "QComboBox QAbstractItemView{selection-background-color:rgb(57,72,88);selection-color:rgb(255,255,255);"
    "border:1px solid rgb(193,193,193);}"
    "QComboBox:hover{border:1px solid rgb(173,173,173);}"
    "QComboBox::drop-down{width:24px;border-image:url(:/Recaster/Resources/realadd/btns_4_1.png);}"
    "QComboBox::drop-down:hover{border-image:url(:/Recaster/Resources/realadd/btns_4_2.png);}"
    "QComboBox::drop-down:pressed{border-image:url(:/Recaster/Resources/realadd/btns_4_3.png);}"
    "QComboBox::drop-down:disabled{border-image:url(:/Recaster/Resources/realadd/btns_4_4.png);}"
    "QPushButton{background:rgb(255,255,255);border:1px solid rgb(197,197,197);font-family:\"%1\";"
    "font-size:12px;font-weight:normal;color:rgb(73,73,73);}"
    "QPushButton:hover{border:1px solid rgb(173,173,173);}"
    "QLineEdit{border:1px solid rgb(195,195,195);color:rgb(73,73,73);}"
    "QLineEdit:hover{border:1px solid rgb(71,123,164);}"
    "QScrollBar:horizontal{background-image:url(:/Recaster/Resources/rollingbar_hori_bgp.png);height:14px;"
    "margin:1px 14px 1px 14px;}"
    "QScrollBar::handle:horizontal,QScrollBar::handle:vertical{border:1px solid rgb(224,224,224);"
    "background:rgb(255,255,255);}"
    "QScrollBar::handle:horizontal:hover,QScrollBar::handle:vertical:hover{border:1px solid rgb(166,166,166);}"
    "QScrollBar::handle:horizontal:pressed,QScrollBar::handle:vertical:pressed{border:1px solid rgb(166,166,166);"
    "background:rgb(161,161,161);}"
    "QScrollBar::add-line:horizontal{border:0px;background:rgb(13, 34, 42);width:13px;"
    "subcontrol-position:right;subcontrol-origin:margin;}"
    "QScrollBar::sub-line:horizontal{border:0px;background:rgb(13, 34, 42);width:13px;"
    "subcontrol-position:left;subcontrol-origin:margin;}"
    "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal,"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"
    "QScrollBar::left-arrow:horizontal{image:url(:/Recaster/Resources/xiangzuo_nor.png);}"
    "QScrollBar::left-arrow:horizontal:hover{image:url(:/Recaster/Resources/xiangzuo_hov.png);}"
    "QScrollBar::left-arrow:horizontal:pressed{image:url(:/Recaster/Resources/xiangzuo_sel.png);}"
    "QScrollBar::right-arrow:horizontal{image:url(:/Recaster/Resources/xiangyou_nor.png);}"
    "QScrollBar::right-arrow:horizontal:hover{image:url(:/Recaster/Resources/xiangyou_hov.png);}"
    "QScrollBar::right-arrow:horizontal:pressed{image:url(:/Recaster/Resources/xiangyou_sel.png);}"
    "QScrollBar::up-arrow:vertical{image:url(:/Recaster/Resources/xiangshang_nor.png);}"
    "QScrollBar::up-arrow:vertical:hover{image:url(:/Recaster/Resources/xiangshang_hov.png);}"
    "QScrollBar::up-arrow:vertical:pressed{image:url(:/Recaster/Resources/xiangshang_sel.png);}"
    "QScrollBar::down-arrow:vertical{image:url(:/Recaster/Resources/xiangxia_nor.png);}"
    "QScrollBar::down-arrow:vertical:hover{image:url(:/Recaster/Resources/xiangxia_hov.png);}"
    "QScrollBar::down-arrow:vertical:pressed{image:url(:/Recaster/Resources/xiangxia_sel.png);}"
    "QScrollBar:vertical{background-image:url(:/Recaster/Resources/rollingbar_bgp.png);width:14px;"
    "margin:13px 1px 13px 1px;}"
    "QScrollBar::add-line:vertical{border:0px;height:13px;subcontrol-position:bottom;subcontrol-origin:margin;}"
    "QScrollBar::sub-line:vertical{border:0px;height:13px;subcontrol-position:top;subcontrol-origin:margin;}"
    "QSlider::groove:horizontal{border:1px solid #c1c1c1;height:3px;left:3px;right:4px;border-radius:2px;}"
    "QSlider::handle:horizontal{width:7px;height:13px;"
    "background-image:url(:/Recaster/Resources/realadd/btns_7_3.png);"
    "margin-top:-5px;margin-bottom:-5px;margin-left:-3px;margin-right:-4px;}"
    "QSlider::handle:horizontal:hover{background-image:url(:/Recaster/Resources/realadd/btns_7_2.png);}"
    "QSlider::handle:horizontal:pressed{background-image:url(:/Recaster/Resources/realadd/btns_7_1.png);}"
    "QRadioButton{color:rgb(73, 73, 73);font:12px \"%1\";}"
    "QRadioButton::indicator{width:10px;height:10px;}"
    "QRadioButton::indicator:unchecked{image:url(:/Recaster/Resources/sel_btns_2.png);}"
    "QRadioButton::indicator:checked{image:url(:/Recaster/Resources/sel_btns_1.png);}"
    "QTableWidget{background:#ffffff;alternate-background-color:#f8f8f8;border:1px solid #d6d6d6;"
    "border-top:0px;border-left:0px;border-right:0px;}"
    "QTableWidget::item:selected{background:#d2d2d2;}"
    "QTableWidget::row:hover{background:#dedede;}"
    "QHeaderView::section{border:1px solid #d6d6d6;border-left:0px;"
    "background-image:url(:/Recaster/Resources/list_head2.png);color:rgb(106, 106, 106);"
    "font:bold 12px \"%1\";}";

// Kept apart from kWindowSheet because it carries no %1: the family here is fixed, so a list view
// shows Arial text even in the Chinese window.
const char kListViewRules[] =
    "QListView{background-color:rgb(255,255,255);border:1px solid rgb(193,193,193);margin:0px;"
    "font-family:\"Arial\";font-size:12px;font-weight:normal;color:rgb(73,73,73);}"
    "QListView::item{border-bottom:0.5px solid rgb(193,193,193);}"
    "QListView::item:selected,QListView::item:hover{background-color:rgb(57,72,88);color:rgb(255,255,255);}"
    "QListView::separator{height:1px;background:rgb(193,193,193);margin-left:0px;margin-right:0px;}";

QString WindowSheet(bool chinese) {
  // One arg call replaces each %1 in the sheet: in the label, combo box, push button, radio button
  // and table header rules alike. The Chinese family name is written as escapes, so it does not
  // hang on the encoding of the source.
  QString sheet = QString::fromLatin1(kWindowSheet)
                      .arg(chinese ? QStringLiteral("\u5b8b\u4f53") : QStringLiteral("Arial"));
  // Added after the arg call, at the end of the text. Where a list-view rule and an earlier one
  // are equally specific and set the same property, the later one wins.
  if (chinese) sheet += QLatin1String(kListViewRules);
  return sheet;
}

// Gives a widget its object name and then the sheet that selects on it. Name and selector have to
// be spelt alike, or the rule matches nothing and the widget falls back to the window-wide look.
// The # selector also keeps a border or background from spreading to the widget's children, which
// a sheet without a selector would do.
void Name(QWidget* w, const char* name, const QString& sheet) {
  w->setObjectName(QLatin1String(name));
  w->setStyleSheet(sheet);
}

// The leading colon addresses Qt's resource system, so the pictures are not looked up as plain
// files on disk. Paths appended to this must not start with a slash of their own.
const QString kRes = QStringLiteral(":/Recaster/Resources/");

}  // namespace

// setStyleSheet replaces the dialog's whole sheet, so switching back and forth does not pile up
// rules. The sheets that InitStyle sets on single widgets stay in place and win over this one
// where both set the same property.
void RecasterDlg::ApplyStyleSheet(bool bChinese) { setStyleSheet(WindowSheet(bChinese)); }

// Dresses the widgets, which must exist by now: first the window-wide sheet and the fonts, then
// the widgets group by group. Pointers are tested before use, and the first missing one ends the
// function with false. What was styled up to then stays styled, so false can mean a half-dressed
// window, not an untouched one.
bool RecasterDlg::InitStyle() {
  // Chinese is the fallback: when CLocalConfig gives no instance, this sheet stays, and the button
  // and menu fonts are not set here at all.
  ApplyStyleSheet(true);
  if (CLocalConfig* config = CLocalConfig::Instance()) {
    // Language 0 is Chinese; any other number gets Arial and the sheet without the list-view
    // rules. ApplyLanguageFonts makes the same choice, so the two have to be changed together.
    if (config->GetLanguage() == 0) {
      CSkinButton::SetFont(QFont(QStringLiteral("\u5b8b\u4f53"), 9));
      QMenuEx::SetFont(0);
      ApplyStyleSheet(true);
    } else {
      QMenuEx::SetFont(1);
      CSkinButton::SetFont(QFont(QStringLiteral("Arial"), 9));
      ApplyStyleSheet(false);
    }
  }

  if (!DialogContainer || !DialogSubContainer || !TitleBar || !Icon || !LabelTitle || !CPU || !LabelTitleDivide)
    return false;
  Name(DialogContainer, "DialogContainer", QStringLiteral("#DialogContainer{border: 1px solid #000000}"));
  Name(DialogSubContainer, "DialogSubContainer",
       QStringLiteral("#DialogSubContainer{border: 1px solid rgb(33,58,68);}"));
  Name(TitleBar, "TitleBar",
       QStringLiteral("#TitleBar{background-color: rgb(0, 45, 62);border-bottom:1px solid rgb(33,58,68)}"));
  // A plain widget paints a sheet background only when asked to.
  TitleBar->setAttribute(Qt::WA_StyledBackground);
  TitleBar->setFixedHeight(30);
  Name(Icon, "Icon", QStringLiteral("#Icon{background-image: url(:/Recaster/Resources/head/convert_logo.png);}"));
  Name(LabelTitle, "LabelTitle", QStringLiteral("#LabelTitle{color: rgb(255,255,255);}"));
  // The filled part of a progress bar is its ::chunk, so the picture covers as much of the bar as
  // the value asks for, on the white ground of the first rule.
  Name(CPU, "CPU",
       QStringLiteral("#CPU{border:0px solid rgb(255,255,255);background:rgb(255,255,255);}"
                      "#CPU::chunk{background-image:url(:/Recaster/Resources/cpu_chunk.png);}"));
  Name(LabelTitleDivide, "LabelTitleDivide", QStringLiteral("#LabelTitleDivide{background: rgb(35,73,88)}"));

  if (!BtnMini || !BtnMainMenu || !BtnExit) return false;
  BtnMini->SetBitmap(kRes + QStringLiteral("head/head_mini.png"), true, false);
  BtnMainMenu->SetBitmap(kRes + QStringLiteral("head/head_set.png"), true, false);
  BtnExit->SetBitmap(kRes + QStringLiteral("head/head_close.png"), true, false);

  if (!BtnLocalFile || !BtnRealStream) return false;
  // The two tab buttons share one size and differ in picture and text colour: white on tab.png
  // here, dark grey on tab_1.png for BtnRealStream. border-image stretches the picture over the
  // whole button, while a background-image would keep its own size.
  BtnLocalFile->setObjectName(QStringLiteral("BtnLocalFile"));
  BtnLocalFile->setFixedSize(81, 26);
  BtnLocalFile->setStyleSheet(QStringLiteral(
      "#BtnLocalFile{\n\tborder-image: url(:/Recaster/Resources/tab.png);\n\tcolor: rgb(255,255,255);\n}"));
  BtnRealStream->setObjectName(QStringLiteral("BtnRealStream"));
  BtnRealStream->setFixedSize(81, 26);
  BtnRealStream->setStyleSheet(QStringLiteral(
      "#BtnRealStream{\n\tborder-image: url(:/Recaster/Resources/tab_1.png);\n\tcolor: rgb(68,68,68);\n}"));

  // Pairs each tool button with its picture below kRes, so a new button needs one more entry here.
  // BtnAddItem, for example, gets ":/Recaster/Resources/bendi/bendiwenjian_add.png".
  const std::pair<CSkinButton*, const char*> tools[] = {
      {BtnAddItem, "bendi/bendiwenjian_add.png"},         {BtnAddStreamItem, "realstream/shishiliu_add.png"},
      {BtnUpItem, "bendi/bendiwenjian_up.png"},           {BtnDownItem, "bendi/bendiwenjian_down.png"},
      {BtnModifyPara, "realstream/shishiliu_edit.png"},   {BtnDeleteItem, "realstream/shishiliu_remove.png"},
      {BtnClean, "bendi/bendiwenjian_empty.png"},         {BtnCleanStreamItem, "realstream/shishiliu_empty.png"}};
  for (const auto& t : tools) {
    // Tested one at a time, unlike the groups above: with BtnDownItem missing, the three buttons
    // listed before it already have their pictures when false is returned.
    if (!t.first) return false;
    t.first->SetBitmap(kRes + QLatin1String(t.second), false, false);
  }

  if (!m_pFileTable || !m_pStreamTable) return false;
  // The casts give both entries one type, which a loop over a braced list needs; the two tables
  // are different classes with QTableWidget as their common base.
  for (QTableWidget* table : {static_cast<QTableWidget*>(m_pFileTable), static_cast<QTableWidget*>(m_pStreamTable)}) {
    table->horizontalHeader()->setFixedHeight(29);
    // The same 14 pixels as the height that the window sheet gives to horizontal scroll bars, so
    // change both together.
    table->horizontalScrollBar()->setFixedHeight(14);
  }

  if (!CheckConvertTime || !LabelConvertTime || !SpinConvertTime) return false;
  Name(CheckConvertTime, "CheckConvertTime",
       QStringLiteral("#CheckConvertTime::indicator:unchecked{image: url(:/Recaster/Resources/checkbox_nor.png);}"
                      "#CheckConvertTime::indicator:checked{image: url(:/Recaster/Resources/checkbox_act.png);}"));
  Name(LabelConvertTime, "LabelConvertTime", QStringLiteral("#LabelConvertTime{color: rgb(33,33,33);}"));
  // The arrows are kept narrow and the text at 12 pixels: at the box's fixed
  // 70 pixels the platform's default arrows would cut the time.
  Name(SpinConvertTime, "SpinConvertTime",
       QStringLiteral("#SpinConvertTime{border-image: url(:/Recaster/Resources/time_set_bar1.png);"
                      "padding-left: 2px;font-size: 12px;}"
                      "#SpinConvertTime:hover{border-image: url(:/Recaster/Resources/time_set_bar2.png);}"
                      "#SpinConvertTime::up-button{image: url(:/Recaster/Resources/time_set_add1.png);width: 11px;}"
                      "#SpinConvertTime::up-button:pressed{image: url(:/Recaster/Resources/time_set_add2.png);}"
                      "#SpinConvertTime::down-button{image: url(:/Recaster/Resources/time_set_min1.png);width: 11px;}"
                      "#SpinConvertTime::down-button:pressed{image: url(:/Recaster/Resources/time_set_min2.png);}"));

  if (!BtnStart || !BtnStop || !BtnStartStream) return false;
  BtnStart->setIcon(QIcon(kRes + QStringLiteral("realstream/convert_play_light.png")));
  // The captions are looked up at the moment InitStyle runs. ApplyLanguageFonts changes only fonts
  // and the window sheet, so it does not renew them after a change of language.
  BtnStart->setText(FindLangText(QStringLiteral("FMT_Start")));
  Name(BtnStart, "BtnStart", QStringLiteral("#BtnStart{color: rgb(85,91,94)}"));
  BtnStop->setIcon(QIcon(kRes + QStringLiteral("realstream/convert_stop_light.png")));
  BtnStop->setText(FindLangText(QStringLiteral("FMT_Stop")));
  Name(BtnStop, "BtnStop", QStringLiteral("#BtnStop{color: rgb(85,91,94)}"));
  BtnStartStream->setIcon(QIcon(kRes + QStringLiteral("realstream/convert_play_light.png")));
  BtnStartStream->setText(FindLangText(QStringLiteral("FMT_Start")));
  Name(BtnStartStream, "BtnStart", QStringLiteral("#BtnStart{color: rgb(85,91,94)}"));

  if (!LabelDivide || !ResourceView || !TargetView || !MiddleArrow) return false;
  LabelDivide->setFixedSize(1, 600);
  Name(LabelDivide, "LabelDivide", QStringLiteral("#LabelDivide{background:rgb(214,214,214)}"));
  // Here %1 stands for the object name, not for a font family: the same text yields
  // "#ResourceView{...}" for one widget and "#TargetView{...}" for the other. The family is
  // written out, so these two keep it in either language.
  const QString view = QStringLiteral(
      "#%1{\n\timage: url(:/Recaster/Resources/infor/infor_type.png);\n\tborder-style: flat;\n"
      "\tcolor: rgb(255,255,255);\n\tfont: 12px \"\u5b8b\u4f53\";\n}");
  Name(ResourceView, "ResourceView", view.arg(QStringLiteral("ResourceView")));
  Name(TargetView, "TargetView", view.arg(QStringLiteral("TargetView")));
  Name(MiddleArrow, "MiddleArrow",
       QStringLiteral("#MiddleArrow{background-image: url(:/Recaster/Resources/infor/infor_act.png);}"));

  if (!PointArrow) return false;
  // The picture follows m_nInfoView as it is during this call: 0 gives the left one, any other
  // value the right one. Code that changes m_nInfoView later has to set the matching sheet itself.
  Name(PointArrow, "PointArrow",
       m_nInfoView == 0
           ? QStringLiteral("#PointArrow{background-image: url(:/Recaster/Resources/infor/infor_line_left.png);}")
           : QStringLiteral("#PointArrow{background-image: url(:/Recaster/Resources/infor/infor_line_right.png);}"));

  if (!LabelFilePath || !LabelDivideRight || !DisplayPage || !SliderPlayProgress) return false;
  Name(LabelFilePath, "LabelFilePath",
       QStringLiteral("#LabelFilePath{color: rgb(68,68,68);font: bold 13px \"\u5b8b\u4f53\";}"));
  Name(LabelDivideRight, "LabelDivideRight", QStringLiteral("#LabelDivideRight{background:rgb(214,214,214)}"));
  Name(DisplayPage, "DisplayPage", QStringLiteral("#DisplayPage{background:rgb(105,105,105);}"));
  DisplayPage->setAttribute(Qt::WA_StyledBackground);
  // In the window sheet a slider's groove is 3 pixels high and its handle 13, pushed out by
  // margins of -5 above and below: 3 + 5 + 5 = 13. Here groove and handle are both 9 high, so the
  // four margins are put back to 0. Leaving them out would let the negative ones through, because
  // the rules are merged property by property. The add-page and sub-page pictures draw the groove
  // ahead of the handle and behind it.
  Name(SliderPlayProgress, "SliderPlayProgress",
       QStringLiteral(
           "#SliderPlayProgress::groove:horizontal{\n\twidth: 230px;\n\theight: 9px;\n}"
           "#SliderPlayProgress::handle:horizontal{\n\tbackground-image: url(:/Recaster/Resources/infor/video_btn_dis.png);"
           "\n\twidth: 13px;\n\theight: 9px;\n\tmargin-top: 0px;\n\tmargin-bottom: 0px;\n\tmargin-left: 0px;"
           "\n\tmargin-right: 0px;\n}"
           "#SliderPlayProgress::handle:horizontal:hover{background-image: url(:/Recaster/Resources/infor/video_btn_hov.png);}"
           "#SliderPlayProgress::handle:horizontal:pressed{background-image: url(:/Recaster/Resources/infor/video_btn_sel.png);}"
           "#SliderPlayProgress::add-page:horizontal{background-image: url(:/Recaster/Resources/infor/video_jindutiao.png);}"
           "#SliderPlayProgress::sub-page:horizontal{background-image: url(:/Recaster/Resources/infor/video_jindutiao_yibofang.png);}"));

  if (!BtnPlay || !BtnStopPlay) return false;
  BtnPlay->SetBitmap(kRes + QStringLiteral("bendi/bendiwenjian_video_play.png"), false, false);
  BtnStopPlay->SetBitmap(kRes + QStringLiteral("bendi/bendiwenjian_video_stop.png"), false, false);
  return true;
}

// Repeats the language choice of InitStyle for a switch at run time and adds the font of
// ActionAbout. The sheets of single widgets are not touched, so those that name a family, such as
// the one of LabelFilePath, keep it.
void RecasterDlg::ApplyLanguageFonts(int language) {
  if (language == 0) {
    CSkinButton::SetFont(QFont(QStringLiteral("\u5b8b\u4f53"), 9));
    QMenuEx::SetFont(0);
    // A style sheet reaches widgets, and a QAction is not one, so it needs its font directly. A
    // missing action only skips this step.
    if (ActionAbout) ActionAbout->setFont(QFont(QStringLiteral("\u5b8b\u4f53"), 9));
    ApplyStyleSheet(true);
  } else {
    QMenuEx::SetFont(1);
    CSkinButton::SetFont(QFont(QStringLiteral("Arial"), 9));
    if (ActionAbout) ActionAbout->setFont(QFont(QStringLiteral("Arial"), 9));
    ApplyStyleSheet(false);
  }
}
