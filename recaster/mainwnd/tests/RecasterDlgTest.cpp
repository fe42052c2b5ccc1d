// The main window under X on the real objects: its construction and look,
// the information panel, file conversions over the real conversion library
// driven by clicks (outputs checked by ffprobe and ffmpeg), the preview
// through the real engine, the menus, drops and window moving. Message boxes
// are answered as a user would; screenshots go to the artefacts folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "AboutDlg.h"
#include "AddFolderItemDlg.h"
#include "AddSingleItemDlg.h"
#include "AddTaskDlg.h"
#include "ParaSetWidget.h"
#include "FileCvtStateWidget.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"
#include "SystemSettingDlg.h"
#include "messagebox.h"
#include "skinbutton.h"

// gtest reaches this overload by argument-dependent lookup, and QString lives in the global
// namespace. It therefore has to stay outside the anonymous namespaces below; placed inside one,
// it would not be found and a failed comparison would not print the text quoted like this.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Every seek the preview asks of the engine is counted.
extern "C" int __real_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime);
namespace {
// Tests set this to 0 right before moving the slider and read it right after, so the number
// belongs to that one move. It is atomic so that the count stays right whichever thread calls the
// engine.
std::atomic<int> g_seeks{0};
// -1 stands for "no result yet". The preview test puts it back to -1 before its long seek and
// takes a value above 0 as the sign that the engine accepted the seek.
std::atomic<int> g_lastSeekResult{-1};
}
// The names follow the linker's --wrap convention: calls to Vcx_SetPlayedTimeEx land here, and
// __real_ leads on to the engine's own function. Both need C linkage, since the linker matches
// unmangled names. The engine's result is passed back unchanged, so the preview behaves as it
// would without the counter.
extern "C" int __wrap_Vcx_SetPlayedTimeEx(int nPort, unsigned nTime) {
  ++g_seeks;
  const int rc = __real_Vcx_SetPlayedTimeEx(nPort, nTime);
  g_lastSeekResult = rc;
  return rc;
}

namespace {

QString Recast(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recastlib/")) + QLatin1String(name); }
QString Own(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/recaster_window/")) + QLatin1String(name); }

// Runs a shell command and returns what it wrote to standard output; pclose waits for its end, so
// the text is complete. The exit status is dropped and a failed popen gives an empty string, so
// callers have to notice a failure by the text. Standard error is included only when the command
// redirects it. Paths are put between single quotes by the callers and so must not contain one.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

QString ArtefactDir() {
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster-window"));
  // mkpath creates missing parent folders and also succeeds when the folder is already there, so
  // this can be called before every save.
  QDir().mkpath(dir);
  return dir;
}

// Answers the modal message boxes with OK, keeping their texts; other modal
// dialogs are handed to `other`.
class BoxAnswerer : public QObject {
 public:
  // A click that opens a modal dialog does not return until that dialog closes, so the answer has
  // to come from inside the dialog's own event loop. A timer does this, because its ticks are
  // delivered there too. An answerer must therefore exist before the click that raises the box.
  BoxAnswerer() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<CustomMessageBox*>(modal)) {
        // The texts are gathered before OK is pressed, while the box still stands. Its title is a
        // label as well and lands in the list, which is why Messages() takes it out again.
        for (QLabel* l : box->findChildren<QLabel*>())
          if (!l->text().isEmpty()) texts << l->text();
        box->OnBtnOKClicked();
      } else if (modal && other) {
        // A dialog that stays open is handed over again on later ticks, 20 ms apart. Handlers must
        // therefore stand repeated calls, by closing the dialog or by remembering how far they
        // have come.
        other(modal);
      }
    });
    m_timer.start();
  }
  // The key is translated at the time of this call, not when the box was shown. After a change of
  // language in between, the lookup would compare against the wrong language's text.
  bool Saw(const QString& key) const { return texts.contains(FindLangText(key)); }
  // The messages, without the boxes' title.
  QStringList Messages() const {
    QStringList m = texts;
    m.removeAll(FindLangText(QStringLiteral("FMT_Tip")));
    return m;
  }
  QStringList texts;
  std::function<void(QWidget*)> other;

 private:
  // Declared last and so destroyed first: no tick can arrive once the texts and the handler are
  // gone.
  QTimer m_timer;
};

// Stands in for the desktop shell: registered for the "file" scheme, it records addresses instead
// of letting a viewer start. QDesktopServices calls the handler by its slot name, so the class
// needs Q_OBJECT, and with it the moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl& url) { urls << url; }

 public:
  QList<QUrl> urls;
};

// Texts that do not fit their control, as "name: text".
QStringList CutTexts(QWidget* top) {
  // Measures the text in the control's own font against the room it has and lists what is too
  // wide, so an empty list means success. Hidden widgets are passed over, so a page has to be on
  // screen to be checked.
  QStringList cut;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || l->wordWrap()) continue;
      if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
        cut << l->objectName() + QStringLiteral(": ") + l->text();
    } else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
      // The time is drawn by the line edit inside the QTimeEdit, so that inner width counts, less
      // 2 pixels, and not the outer one, which includes the arrow buttons.
      QLineEdit* edit = t->findChild<QLineEdit*>();
      if (edit && edit->fontMetrics().horizontalAdvance(t->text()) > edit->width() - 2)
        cut << t->objectName() + QStringLiteral(": ") + t->text();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
      if (b->text().isEmpty() || qobject_cast<CSkinButton*>(b)) continue;
      // An icon takes its width plus a gap of 4 pixels from the text. A button 68 pixels wide
      // without an icon has room for 64 pixels of text; with a 16 pixel icon, 44 are left.
      const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
      if (b->fontMetrics().horizontalAdvance(b->text()) + icon > b->width() - 4)
        cut << b->objectName() + QStringLiteral(": ") + b->text();
    }
  }
  return cut;
}

class RecasterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The held configuration is released and the saved file removed before a test asks for the
    // instance again, so that settings of an earlier test, such as its language, do not carry
    // over.
    CLocalConfig::Release();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/LocalConfig.ini"));
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so a missing
    // recording is reported here and not as a puzzling conversion error later.
    ASSERT_TRUE(QFile::exists(Recast("src.ts")));
    ASSERT_TRUE(QFile::exists(Own("ten.ts")));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
  }
  void TearDown() override {
    // The window goes first, while the configuration and the language it was built with are still
    // in place. The URL handler has to be unset before the fixture ends, because it points at the
    // member m_urls.
    m_win.reset();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    CLocalConfig::Release();
    SetTextLanguage(0);
  }

  // The window as the program makes it, in a language (0 Chinese, 1 English).
  RecasterDlg* Open(int language = 1) {
    // The language goes into both the configuration and the text tables before the window is made,
    // so that construction and Init already run with it. The checks are EXPECT and not ASSERT
    // because gtest's fatal assertions cannot be used in a function that returns a value.
    CLocalConfig* config = CLocalConfig::Instance();
    EXPECT_TRUE(config);
    if (config) config->SetLanguage(language);
    SetTextLanguage(language);
    // The new window is built before reset deletes the old one, so for a moment two exist when a
    // test opens a second time. Pointers taken from the first window, its tables included, are
    // dead afterwards.
    m_win.reset(new RecasterDlg());
    EXPECT_TRUE(m_win->Init());
    m_win->move(40, 40);
    m_win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_win.get()));
    return m_win.get();
  }
  template <typename T = QWidget>
  T* Named(const char* name) {
    return m_win->findChild<T*>(QLatin1String(name));
  }
  FileCvtTableWidget* Table() { return m_win->FileTable(); }

  // The defaults 4, 3 and 1 select MP4, H.264 and AAC. The path is written with ".ts" whatever the
  // container; the table replaces the extension when the row is added, so a task named "c" with
  // container 4 ends up as "c.mp4". Read the path back with Output() rather than building it from
  // the name.
  ITEM_INFO Task(const QString& src, const QString& name, int container = 4, int video = 3, int audio = 1) {
    ITEM_INFO item{};
    CopyFieldText(item.szSrcPath, src.toLocal8Bit().constData());
    CopyFieldText(item.szSrcName, QFileInfo(src).fileName().toLocal8Bit().constData());
    item.llFileSize = QFileInfo(src).size();
    const QString dst = m_out.path() + QLatin1Char('/') + name + QStringLiteral(".ts");
    CopyFieldText(item.szDstPath, dst.toLocal8Bit().constData());
    // In this order the zeros are video bit rate, width, height, sample rate and audio bit rate,
    // and the last one the frame rate. Zero means "not set": for bit rate, picture size and frame
    // rate the target view then shows the source's values.
    item.stDstPara = MEDIA_PARA{container, video, 0, 0, 0, audio, 0, 0, 0, 0.0f};
    return item;
  }
  // A task of some seconds' work: the long source re-encoded larger.
  ITEM_INFO SlowTask(const QString& name) {
    // Tests that must catch a conversion in the middle use this one; with a short source the run
    // could be over before the next check. The size and bit rate are given outright, since zeros
    // would leave them unset.
    ITEM_INFO item = Task(Recast("long.ts"), name);
    item.stDstPara.nWidth = 640;
    item.stDstPara.nHeight = 480;
    item.stDstPara.nVideoBitrate = 800;
    return item;
  }
  // The record goes straight into the table, past the window's own add commands, so the window has
  // to be told to work out its button states again.
  void Add(ITEM_INFO item) {
    Table()->AddItem(item);
    m_win->UpdateButtonStates();
  }
  void Click(QWidget* w) {
    // The assertion leaves only this helper, not the calling test, which goes on after the
    // failure. The click itself is synchronous: when it opens a modal dialog, it returns after
    // that dialog has closed.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  }
  void Select(int row) {
    Table()->selectRow(row);
    // Lets whatever the new selection has queued run, so that the panel and the buttons are up to
    // date when the caller looks at them.
    QApplication::processEvents();
  }
  // The cell holds more than one label whose name ends in "_STATE", and the visible one tells the
  // state. Qt counts a widget as visible only when its parents are too, so this returns an empty
  // string while the stream page covers the table; tests go back to the file page first.
  QString StateText(int row) {
    for (QLabel* l : Table()->StateCell(row)->findChildren<QLabel*>())
      if (l->objectName().endsWith(QLatin1String("_STATE")) && l->isVisible()) return l->text();
    return QString();
  }
  int Stored(int row) { return Table()->RowRecord(row).nState; }
  QString Output(int row) { return QString::fromLocal8Bit(Table()->RowRecord(row).szDstPath); }
  QString StartText() { return m_win->BtnStart->text(); }
  // CurrentRow() is the row being converted and not QTableWidget's currentRow(), which is the
  // selected one. The cell's state is asked as well, so this turns true once the row itself shows
  // the change and not merely because a run has begun.
  bool Converting(int row) {
    return Table()->IsRunning() && Table()->CurrentRow() == row && Table()->StateCell(row)->GetState() == 6;
  }
  // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
  // Subfolders are not entered.
  QStringList OutputFiles() {
    return QDir(m_out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  void Screenshot(const QString& name) {
    QApplication::processEvents();
    // grab() has the widgets paint themselves into a picture and does not read the screen, so a
    // window lying on top does no harm. Pictures drawn into the native preview surface need
    // grabWindow instead.
    EXPECT_TRUE(m_win->grab().save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
  }

  UrlCatcher m_urls;
  // Deleted with its contents when the fixture is destroyed, which comes after TearDown has closed
  // the window that may still be writing into it.
  QTemporaryDir m_out;
  std::unique_ptr<RecasterDlg> m_win;
};

// ---- construction and look

TEST_F(RecasterWindowTest, ObjectNamesSizesAndTheStartState) {
  RecasterDlg* w = Open();
  EXPECT_EQ(w->size(), QSize(875, 585));
  // The flags as set; Qt marks a window without parent as a window.
  EXPECT_EQ(static_cast<int>(w->windowFlags()), 0xE800 | Qt::Window);
  EXPECT_TRUE(w->acceptDrops());
  // A width of -1 means that the width is not fixed and only the height is compared, as for the
  // title bar, which stretches with the window.
  const struct {
    const char* name;
    QSize size;
  } fixed[] = {{"TitleBar", QSize(-1, 30)},       {"Icon", QSize(18, 18)},           {"CPU", QSize(70, 16)},
               {"LabelTitleDivide", QSize(1, 20)}, {"BtnLocalFile", QSize(81, 26)},  {"BtnRealStream", QSize(81, 26)},
               {"BtnStop", QSize(68, 24)},         {"CheckConvertTime", QSize(14, 14)},
               {"SpinConvertTime", QSize(70, 23)}, {"LabelDivide", QSize(1, 600)},  {"ResourceView", QSize(41, 41)},
               {"TargetView", QSize(41, 41)},      {"MiddleArrow", QSize(60, 6)},    {"PointArrow", QSize(238, 9)},
               {"LabelDivideRight", QSize(238, 1)}, {"DisplayPage", QSize(230, 166)},
               {"SliderPlayProgress", QSize(230, 9)}};
  for (const auto& f : fixed) {
    QWidget* c = Named(f.name);
    ASSERT_TRUE(c) << f.name;
    if (f.size.width() >= 0) {
      EXPECT_EQ(c->width(), f.size.width()) << f.name;
    }
    EXPECT_EQ(c->height(), f.size.height()) << f.name;
  }
  for (const char* name : {"DialogContainer", "DialogSubContainer", "LabelTitle", "LabelConvertTime",
                           "LabelFilePath"})
    EXPECT_TRUE(Named(name)) << name;
  EXPECT_EQ(Table()->size(), QSize(632, 470));
  ASSERT_NE(w->StreamTable(), nullptr);
  EXPECT_EQ(w->StreamTable()->size(), QSize(632, 470));
  EXPECT_EQ(w->StackTable->widget(1), w->StreamTable());
  // The surface needs an X window of its own, because the preview tests grab the screen by this
  // widget's winId().
  EXPECT_TRUE(w->DisplayPage->testAttribute(Qt::WA_NativeWindow));

  // Both start buttons answer to one name, and so to one style rule.
  QList<QPushButton*> starts;
  for (QPushButton* b : w->findChildren<QPushButton*>(QStringLiteral("BtnStart"))) starts << b;
  EXPECT_EQ(starts.size(), 2);
  EXPECT_TRUE(starts.contains(w->BtnStart) && starts.contains(w->BtnStartStream));
  for (QPushButton* b : {w->BtnStart, w->BtnStop, w->BtnStartStream}) EXPECT_EQ(b->size(), QSize(68, 24));

  // The skin buttons take the size of one state of their pictures.
  for (CSkinButton* b : {w->BtnMainMenu, w->BtnMini, w->BtnExit}) EXPECT_EQ(b->size(), QSize(24, 24));
  for (CSkinButton* b : {w->BtnAddItem, w->BtnAddStreamItem, w->BtnUpItem, w->BtnDownItem, w->BtnModifyPara,
                         w->BtnDeleteItem, w->BtnClean, w->BtnCleanStreamItem})
    EXPECT_EQ(b->size(), QSize(27, 27));
  for (CSkinButton* b : {w->BtnPlay, w->BtnStopPlay}) EXPECT_EQ(b->size(), QSize(23, 23));

  // The closing blank of the panel empties the name labels too.
  for (QLabel* l : {w->LabelCodeRate, w->LabelVideoType, w->LabelResolution, w->LabelFrameRate, w->LabelAudioType,
                    w->LabelSampleRate, w->LabelBitRate})
    EXPECT_TRUE(l->text().isEmpty());
  EXPECT_FALSE(w->CheckConvertTime->isEnabled());
  EXPECT_EQ(w->SliderPlayProgress->minimum(), 0);
  EXPECT_EQ(w->SliderPlayProgress->maximum(), 0);
  EXPECT_EQ(w->PageType(), 0);
  EXPECT_EQ(w->StackTable->currentIndex(), 0);
  // QProgressBar replaces %p by the percentage when it draws and takes the last % literally, so
  // the format stays the same whatever the load: at 12 percent it reads "CPU:12%".
  EXPECT_EQ(w->CPU->format(), QStringLiteral("CPU:%p%"));
  EXPECT_EQ(w->LabelPlayTime->text(), QStringLiteral("00:00:00/00:00:00"));
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Recaster"));
  // The file page's controls show, the stream page's do not.
  EXPECT_TRUE(w->BtnStart->isVisible());
  EXPECT_FALSE(w->BtnStartStream->isVisible());
  EXPECT_FALSE(w->CheckConvertTime->isVisible());
}

TEST_F(RecasterWindowTest, ScreenshotsOfBothPagesInBothLanguagesHaveNoCutText) {
  for (int language : {1, 0}) {
    SCOPED_TRACE(language);
    RecasterDlg* w = Open(language);
    // Open() has made a new window with an empty table, so the row is added again for the second
    // language.
    Add(Task(Recast("src.ts"), QStringLiteral("shot")));
    Select(0);
    const QString lang = language ? QStringLiteral("en") : QStringLiteral("zh");
    // The panel now describes the row, name labels included.
    EXPECT_FALSE(w->LabelVideoType->text().isEmpty());
    // The pixel at y = 15 lies in the middle of the 30 pixel title bar. A wrong colour here shows
    // that the style sheet did not reach the window.
    const QImage file = w->grab().toImage();
    // The title bar's colour, away from its texts and buttons.
    EXPECT_EQ(file.pixelColor(400, 15), QColor(0, 45, 62));
    Screenshot(QStringLiteral("window-file-%1.png").arg(lang));
    EXPECT_EQ(CutTexts(w), QStringList());

    Click(w->BtnRealStream);
    EXPECT_EQ(w->PageType(), 1);
    EXPECT_EQ(w->StackTable->currentIndex(), 1);
    EXPECT_TRUE(w->BtnStartStream->isVisible());
    EXPECT_TRUE(w->CheckConvertTime->isVisible());
    EXPECT_FALSE(w->BtnStart->isVisible());
    EXPECT_FALSE(w->BtnUpItem->isVisible());
    // The stream table has no row yet, so the panel goes blank although a file is still selected
    // on the other page. The return to the file page below must bring that file's description
    // back.
    EXPECT_TRUE(w->LabelFilePath->text().isEmpty());
    Screenshot(QStringLiteral("window-stream-%1.png").arg(lang));
    EXPECT_EQ(CutTexts(w), QStringList());
    // A click on the page already shown does nothing.
    Click(w->BtnRealStream);
    EXPECT_EQ(w->PageType(), 1);
    Click(w->BtnLocalFile);
    EXPECT_EQ(w->PageType(), 0);
    EXPECT_FALSE(w->LabelVideoType->text().isEmpty());
  }
}

// ---- information panel

TEST_F(RecasterWindowTest, TheInformationPanelFollowsTheRecordsRules) {
  RecasterDlg* w = Open();
  // With no row the panel stays blank.
  w->ShowMediaInfo();
  EXPECT_TRUE(w->LabelCodeRate->text().isEmpty());
  Add(Task(Recast("src.ts"), QStringLiteral("info")));
  Select(0);

  // In the rows below a view of 0 shows the source and 1 the target. Bit rate, picture size and
  // frame rate of the target fall back to these values when they are 0; the audio values do not,
  // so a target sample rate of 0 reads "Unknown" although the source has 16000. A width of 0 alone
  // makes the whole size unknown, and audio type 8 gives "None" even beside a set sample rate.
  const MEDIA_PARA src{4, 3, 1500, 1280, 720, 1, 16000, 1, 32, 25.0f};
  struct Case {
    const char* what;
    int view;
    MEDIA_PARA src, dst;
    // A null audio text leaves the audio type unchecked in that row. The frame rate is text
    // because its form changes: 0.5 is shown with four decimals, 1.0 and above with one.
    const char *bitrate, *resolution, *frameRate, *audio, *sampleRate, *audioBitrate;
  } cases[] = {
      {"target falls back for three values", 1, src, MEDIA_PARA{4, 3, 0, 0, 0, 1, 0, 1, 0, 0.0f}, "1500",
       "1280 x 720", "25.0", nullptr, "Unknown", "Unknown"},
      {"target's own values", 1, src, MEDIA_PARA{4, 3, 800, 640, 480, 1, 8000, 1, 16, 12.5f}, "800", "640 x 480",
       "12.5", nullptr, "8000", "16"},
      {"half a picture a second", 0, MEDIA_PARA{4, 3, 0, 0, 720, 1, 0, 1, 0, 0.5f}, src, "Unknown", "Unknown",
       "0.5000", nullptr, "Unknown", "Unknown"},
      {"exactly one a second", 0, MEDIA_PARA{4, 3, 10, 2, 2, 1, 1, 1, 1, 1.0f}, src, "10", "2 x 2", "1.0", nullptr,
       "1", "1"},
      {"no audio", 0, MEDIA_PARA{4, 3, 10, 2, 2, 8, 16000, 1, 32, 25.0f}, src, "10", "2 x 2", "25.0", "None",
       "None", "None"},
      {"no audio in the target", 1, src, MEDIA_PARA{4, 3, 0, 0, 0, 8, 16000, 1, 32, 0.0f}, "1500", "1280 x 720",
       "25.0", "None", "None", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of the row's record is changed and given to the window as its current item. The table
    // keeps its own record, so each case starts from the same one.
    ITEM_INFO item = Table()->RowRecord(0);
    item.stSrcPara = c.src;
    item.stDstPara = c.dst;
    w->SetCurrentFileItem(item);
    w->SetInfoView(c.view);
    w->ShowMediaInfo();
    EXPECT_EQ(w->LabelCodeRateValue->text(), QLatin1String(c.bitrate));
    EXPECT_EQ(w->LabelResolutionValue->text(), QLatin1String(c.resolution));
    EXPECT_EQ(w->LabelFrameRateValue->text(), QLatin1String(c.frameRate));
    if (c.audio) {
      EXPECT_EQ(w->LabelAudioTypeValue->text(), QLatin1String(c.audio));
    }
    EXPECT_EQ(w->LabelSampleRateValue->text(), QLatin1String(c.sampleRate));
    EXPECT_EQ(w->LabelBitRateValue->text(), QLatin1String(c.audioBitrate));
    EXPECT_EQ(w->LabelVideoType->text(), QStringLiteral("Video Format:"));
  }

  // Side texts: more than 25 bytes show 22 and "...", never half a character.
  const struct {
    // "/recordings/cam01/" is 18 bytes, so the first path keeps four more, "0123", to make 22. The
    // second is exactly 25 bytes long and stays whole. In the third, in UTF-8, 21 bytes are used
    // after two characters of the name; another three would make 24, so the cut comes before them.
    QString path, shown;
  } paths[] = {
      {QStringLiteral("/recordings/cam01/0123456789abcdefghijk.ts"), QStringLiteral("/recordings/cam01/0123...")},
      {QStringLiteral("/recordings/cam01/0123.ts"), QStringLiteral("/recordings/cam01/0123.ts")},
      {QString::fromUtf8("/录像/前门/二〇一四年十二月.ts"), QString::fromUtf8("/录像/前门/二〇...")},
  };
  for (const auto& p : paths) {
    ITEM_INFO item = Table()->RowRecord(0);
    CopyFieldText(item.szSrcPath, p.path.toLocal8Bit().constData());
    w->SetCurrentFileItem(item);
    w->SetInfoView(0);
    w->ShowMediaInfo();
    EXPECT_EQ(w->LabelFilePath->text(), p.shown);
    EXPECT_EQ(w->LabelFilePath->toolTip(), p.path);
  }
  // Checks the expectation itself: 22 bytes and three dots make 25, the length up to which a path
  // is shown uncut.
  EXPECT_EQ(QByteArray("/recordings/cam01/0123...").size(), 25);

  // Container names on the view buttons; one outside 0..9 leaves it empty.
  ITEM_INFO item = Table()->RowRecord(0);
  item.stSrcPara.nContainerIndex = 12;
  item.stDstPara.nContainerIndex = 4;
  w->SetCurrentFileItem(item);
  w->ShowMediaInfo();
  EXPECT_TRUE(w->ResourceView->text().isEmpty());
  EXPECT_FALSE(w->TargetView->text().isEmpty());
  // The target view shows the output column; the view buttons switch sides.
  Click(w->TargetView);
  // The target side is compared with the text in the table's output column, the source side with
  // the record handed to the window. After a view button is clicked, the label has to change sides
  // without another call of ShowMediaInfo() from the test.
  EXPECT_EQ(w->LabelFilePath->toolTip(), Table()->GetCurrentOutputText());
  Click(w->ResourceView);
  EXPECT_EQ(w->LabelFilePath->toolTip(), QString::fromLocal8Bit(item.szSrcPath));

  // A blank keeps the tooltip of the task shown last.
  w->ClearMediaInfo();
  EXPECT_TRUE(w->LabelFilePath->text().isEmpty());
  EXPECT_EQ(w->LabelFilePath->toolTip(), QString::fromLocal8Bit(item.szSrcPath));
}

// ---- files, end to end

TEST_F(RecasterWindowTest, AFileConvertsByClicksAndTheOutputMatchesTheSource) {
  RecasterDlg* w = Open();
  // MP4, H.264, AAC; a bit rate at which the moving test pattern keeps its
  // detail, so that the pictures can be held against the source's.
  ITEM_INFO task = Task(Recast("long.ts"), QStringLiteral("clicked"));
  task.stDstPara.nVideoBitrate = 2500;
  Add(task);
  Select(0);
  // The spy is connected before the click, so that even a very quick end of the run is counted.
  // The wait below ends as soon as the signal comes; its limit matters only when something is
  // stuck.
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  EXPECT_EQ(w->FileCvtState(), 1);
  EXPECT_EQ(StartText(), QStringLiteral("Pause"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 120000));
  QApplication::processEvents();
  EXPECT_EQ(StateText(0), QStringLiteral("Done"));
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
  EXPECT_EQ(w->FileCvtState(), 0);

  const std::string out = Output(0).toStdString();
  const std::string src = Recast("long.ts").toStdString();
  // The whole answer is compared, so an additional stream, a missing one or another order fails as
  // well as a wrong codec.
  EXPECT_EQ(Capture("ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 '" + out + "'"),
            "h264,video\naac,audio\n");
  // Frames and duration of the output against the source's.
  int outFrames = 0, srcFrames = 0;
  double outDuration = 0, srcDuration = 0;
  // With -count_frames ffprobe reads the file through and counts, instead of trusting a number in
  // the container's header. An empty answer makes sscanf return EOF and not 1, so a failed probe
  // stops the test here.
  ASSERT_EQ(std::sscanf(Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + out + "'").c_str(), "%d", &outFrames), 1);
  ASSERT_EQ(std::sscanf(Capture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + src + "'").c_str(), "%d", &srcFrames), 1);
  std::sscanf(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "'").c_str(), "%lf",
              &outDuration);
  std::sscanf(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + src + "'").c_str(), "%lf",
              &srcDuration);
  EXPECT_EQ(outFrames, srcFrames);
  EXPECT_NEAR(outDuration, srcDuration, 0.2);
  // The pictures against the source's, picture by picture from each one's start.
  const std::string psnr = Capture("ffmpeg -nostdin -v info -i '" + out + "' -i '" + src +
                                   "' -lavfi '[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr'"
                                   " -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
  // ffmpeg writes the filter's summary to standard error, hence the redirection before grep in the
  // command above. The psnr filter pairs pictures by their time stamps; setpts moves both streams
  // to a start at 0, without which differing start times would set the wrong pictures against each
  // other. Identical pictures give "average:inf", which sscanf reads as infinity and which passes
  // the limit.
  double average = 0;
  ASSERT_EQ(std::sscanf(psnr.c_str(), "average:%lf", &average), 1) << psnr;
  EXPECT_GT(average, 30.0) << psnr;
}

TEST_F(RecasterWindowTest, StopDuringTheSecondOfThreeTasks) {
  RecasterDlg* w = Open();
  Add(Task(Recast("src.ts"), QStringLiteral("one")));
  Add(SlowTask(QStringLiteral("two")));
  Add(SlowTask(QStringLiteral("three")));
  Select(0);
  Click(w->BtnStart);
  // Waiting for row 1 means that row 0 has finished and row 2 has not begun, so one stop meets a
  // done, a running and a waiting task together.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(1); }, 60000));
  const QString second = Output(1);
  Click(w->BtnStop);
  EXPECT_EQ(w->FileCvtState(), 0);
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
  EXPECT_EQ(StateText(0), QStringLiteral("Done"));
  for (int row : {1, 2}) {
    // The visible text and the stored state are checked separately, because the cell widget and
    // the row's record are two places that have to agree. The waiting row must come out like the
    // interrupted one.
    EXPECT_EQ(StateText(row), QStringLiteral("Unconverted")) << row;
    EXPECT_EQ(Stored(row), 0) << row;
  }
  EXPECT_FALSE(QFile::exists(second)) << second.toStdString();
  // The single file left is the finished output of the first task. Since the listing includes
  // hidden files, this also shows that the stopped task left no temporary file.
  const QStringList left = OutputFiles();
  EXPECT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(RecasterWindowTest, EnablingRulesOnAnEmptyTableRowZeroAndTheLastRow) {
  RecasterDlg* w = Open();
  auto states = [&] {
    // Buttons and menu actions are gathered in one list, in the order of the column heads below,
    // so a button and its action that disagree show up in a single comparison.
    return QList<bool>{w->BtnUpItem->isEnabled(),  w->BtnDownItem->isEnabled(),   w->BtnModifyPara->isEnabled(),
                       w->BtnDeleteItem->isEnabled(), w->BtnClean->isEnabled(),   w->BtnAddItem->isEnabled(),
                       w->ActionUpItem->isEnabled(), w->ActionDownItem->isEnabled(), w->ActionCleanAll->isEnabled(),
                       w->ActionOpenOutputFolder->isEnabled(), w->ActionSingleAdd->isEnabled()};
  };
  //                     up     down   edit   del    clear  add    aUp    aDown  aClear aOpen  aAdd
  EXPECT_EQ(states(), (QList<bool>{false, false, false, false, false, true, false, false, false, false, true}));
  Add(Task(Recast("src.ts"), QStringLiteral("a")));
  Select(0);
  // One row: neither up nor down.
  EXPECT_EQ(states(), (QList<bool>{false, false, true, true, true, true, false, false, true, true, true}));
  Add(Task(Recast("src.ts"), QStringLiteral("b")));
  Add(Task(Recast("src.ts"), QStringLiteral("c")));
  Select(0);
  EXPECT_EQ(states(), (QList<bool>{false, true, true, true, true, true, false, true, true, true, true}));
  Select(1);
  EXPECT_EQ(states(), (QList<bool>{true, true, true, true, true, true, true, true, true, true, true}));
  Select(2);
  EXPECT_EQ(states(), (QList<bool>{true, false, true, true, true, true, true, false, true, true, true}));
  // Moving the last row up follows it, and the rules with it.
  Click(w->BtnUpItem);
  // The selection has to move with the row. If it stayed on row 2, the next click would move a
  // different task, and the enabling rules would be those of the last row.
  EXPECT_EQ(Table()->currentRow(), 1);
  EXPECT_TRUE(Output(1).endsWith(QStringLiteral("c.mp4")));
  EXPECT_TRUE(w->BtnDownItem->isEnabled());
  // The output folder of the selected row opens in the shell.
  w->ActionOpenOutputFolder->trigger();
  ASSERT_EQ(m_urls.urls.size(), 1);
  // Both sides go through absolutePath(), so that a trailing slash in the opened address makes no
  // difference.
  EXPECT_EQ(QDir(m_urls.urls.first().toLocalFile()).absolutePath(), QDir(m_out.path()).absolutePath());
  // Clearing all rows blanks the panel and disables the commands again.
  w->ActionCleanAll->trigger();
  // No BoxAnswerer runs in this test, so clearing rows that are not converting must not ask first;
  // an unanswered modal box would hold the trigger() above for good.
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_FALSE(w->BtnDeleteItem->isEnabled());
  EXPECT_TRUE(w->LabelVideoType->text().isEmpty());
}

TEST_F(RecasterWindowTest, TheAddCommandsRefuseTheFiveHundredthRow) {
  RecasterDlg* w = Open();
  BoxAnswerer boxes;
  // With 499 rows both wizards open; they are cancelled.
  QList<int> modes;
  // FolderPage() is null in the single-file wizard, which tells the two apart. The folder wizard
  // is told how many rows it may still bring: with 499 of 500 taken, that is 1.
  boxes.other = [&](QWidget* modal) {
    if (auto* wizard = qobject_cast<AddTaskDlg*>(modal)) {
      modes << (wizard->FolderPage() ? 1 : 0);
      if (wizard->FolderPage()) {
        EXPECT_EQ(wizard->FolderPage()->MaxItemNum(), 1);
      }
      QTest::mouseClick(wizard->CancelButton(), Qt::LeftButton);
    }
  };
  ITEM_INFO item = Task(Recast("src.ts"), QStringLiteral("many"));
  // AddItem itself takes the 500th row without complaint; the limit is enforced by the add
  // commands when they are triggered. Going past Add() also spares working out the button states
  // 499 times.
  for (int i = 0; i < 499; ++i) Table()->AddItem(item);
  w->ActionSingleAdd->trigger();
  w->ActionFolderAdd->trigger();
  QTest::qWait(100);
  EXPECT_EQ(modes, QList<int>({0, 1}));
  EXPECT_EQ(Table()->rowCount(), 499);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  Table()->AddItem(item);
  w->ActionSingleAdd->trigger();
  w->ActionFolderAdd->trigger();
  EXPECT_EQ(boxes.Messages(), QStringList({QStringLiteral("No more file can be added."),
                                      QStringLiteral("No more file can be added.")}));
  EXPECT_EQ(Table()->rowCount(), 500);
}

TEST_F(RecasterWindowTest, EditingTargetParameters) {
  RecasterDlg* w = Open();
  // The edit writes the new container's extension into the output path.
  ITEM_INFO item = Task(Recast("src.ts"), QStringLiteral("a"));
  CopyFieldText(item.szDstPath, "/out/a.mp4");
  MEDIA_PARA avi = item.stDstPara;
  avi.nContainerIndex = 7;
  // Works on the record passed in and needs no row in the table, so the path may be one that does
  // not exist. Container 7 is AVI, which turns "a.mp4" into "a.avi" and leaves folder and name
  // alone.
  w->ApplyModifiedPara(item, avi);
  EXPECT_STREQ(item.szDstPath, "/out/a.avi");
  EXPECT_EQ(item.stDstPara.nContainerIndex, 7);

  // A finished row refuses the edit with the table's tip.
  BoxAnswerer boxes;
  Add(Task(Recast("src.ts"), QStringLiteral("done")));
  Select(0);
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  Click(w->BtnModifyPara);
  EXPECT_TRUE(boxes.Saw(QStringLiteral("FMT_OpenModifyParaTip"))) << boxes.texts.join('|').toStdString();
  EXPECT_STREQ(Table()->RowRecord(0).szDstPath, Output(0).toLocal8Bit().constData());
}

TEST_F(RecasterWindowTest, AFileRunThatEndsOnTheStreamPageResetsTheControls) {
  RecasterDlg* w = Open();
  Add(Task(Recast("src.ts"), QStringLiteral("away")));
  Select(0);
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  Click(w->BtnRealStream);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  EXPECT_EQ(w->FileCvtState(), 0);
  // The check of the row's text has to wait for this click, because StateText() sees only visible
  // labels. The run state above can be read on either page.
  Click(w->BtnLocalFile);
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
  EXPECT_EQ(StateText(0), QStringLiteral("Done"));
}

TEST_F(RecasterWindowTest, DeletingTheConvertingRowRightAfterTheStartKeepsTheRunGoing) {
  RecasterDlg* w = Open();
  Add(SlowTask(QStringLiteral("gone")));
  Add(Task(Recast("src.ts"), QStringLiteral("next")));
  Select(0);
  BoxAnswerer boxes;
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(0); }, 60000));
  // The delete command works on the selected row, so the converting one is selected explicitly.
  // Its question is answered with OK by the answerer, from within the click.
  Select(0);
  Click(w->BtnDeleteItem);
  EXPECT_TRUE(boxes.Saw(QStringLiteral("FMT_DeleteFileTip")));
  ASSERT_EQ(Table()->rowCount(), 1);
  // With the first row gone, "next" has become row 0 and the same run carries on with it. The
  // button must stay on "Pause" meanwhile, and the finished signal comes after the remaining row.
  EXPECT_EQ(w->FileCvtState(), 1);
  EXPECT_EQ(StartText(), QStringLiteral("Pause"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  EXPECT_EQ(StateText(0), QStringLiteral("Done"));
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
}

TEST_F(RecasterWindowTest, ATruncatedRecordingConvertsItsReadablePartOrIsRefused) {
  RecasterDlg* w = Open();
  Add(Task(Own("truncated.ts"), QStringLiteral("cut")));
  Add(Task(Recast("src.ts"), QStringLiteral("after")));
  Select(0);
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  const QString cut = StateText(0);
  // Whether the cut file can be read is up to the conversion library, so either result is
  // accepted. What is fixed is that the row reaches a final state and that the row after it is
  // converted.
  EXPECT_TRUE(cut == QStringLiteral("Done") || cut == QStringLiteral("Converting error.")) << cut.toStdString();
  if (cut == QStringLiteral("Done")) {
    // Starts at 0 so that an empty answer from ffprobe fails the lower limit below.
    double duration = 0;
    std::sscanf(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + Output(0).toStdString() +
                        "'").c_str(), "%lf", &duration);
    EXPECT_GT(duration, 1.0);
    EXPECT_LT(duration, 3.5);
  }
  EXPECT_EQ(StateText(1), QStringLiteral("Done"));
  // The window stays usable.
  EXPECT_TRUE(w->BtnStart->isEnabled());
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
}

// ---- preview

TEST_F(RecasterWindowTest, ARecordingPlaysSeeksPausesAndStops) {
  RecasterDlg* w = Open();
  Add(Task(Own("ten.ts"), QStringLiteral("ten")));
  Select(0);
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  // The slider has 2000 steps however long the file is. For this recording of 600 seconds one step
  // is 0.3 seconds, and the position is seconds * 2000 / 600 in whole numbers.
  EXPECT_EQ(w->SliderPlayProgress->maximum(), 2000);
  // A re-translation while the preview plays keeps the pause tip.
  EXPECT_EQ(w->BtnPlay->toolTip(), QStringLiteral("Pause"));
  w->ReTranslateUI();
  EXPECT_EQ(w->BtnPlay->toolTip(), QStringLiteral("Pause"));
  // The picture reaches the surface: more than its grey background. The grab
  // reads the screen, so the window is kept on top of any other test's window.
  int colourCount = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w->raise();
        // The engine's picture is in the native window and not in Qt's own painting, so it has to
        // be read back from the screen. Every fourth pixel in both directions is enough to tell a
        // picture from a plain background.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(w->DisplayPage->winId()).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 4)
          for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
        colourCount = colours.size();
        return colourCount > 8;
      },
      60000))
      << "colours " << colourCount << ", " << w->LabelPlayTime->text().toStdString();
  QGuiApplication::primaryScreen()
      ->grabWindow(w->DisplayPage->winId())
      .save(ArtefactDir() + QStringLiteral("/preview-picture.png"));

  // Slider moves of one and two steps stay inside the dead band; three seek.
  // The first ticks may come before the first picture: those count as the start too.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelPlayTime->text().endsWith(QStringLiteral("/00:10:00")); }, 30000))
      << w->LabelPlayTime->text().toStdString();
  // The slider follows the label (on a loaded machine playing may be seconds in by now).
  EXPECT_EQ(w->SliderPlayProgress->value(),
            QTime(0, 0).secsTo(QTime::fromString(w->LabelPlayTime->text().left(8), QStringLiteral("HH:mm:ss"))) *
                2000 / 600)
      << w->LabelPlayTime->text().toStdString();
  // At least one full second must have been played. The slider then stands at 1 * 2000 / 600 = 3
  // or more, so the step of -2 below still gives a valid position and is not cut off at 0.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString t = w->LabelPlayTime->text();
        return t.endsWith(QStringLiteral("/00:10:00")) && !t.startsWith(QStringLiteral("00:00:00"));
      },
      60000))
      << w->LabelPlayTime->text().toStdString();
  const QTime played = QTime::fromString(w->LabelPlayTime->text().left(8), QStringLiteral("HH:mm:ss"));
  const int at = w->SliderPlayProgress->value();
  EXPECT_EQ(at, QTime(0, 0).secsTo(played) * 2000 / 600);
  // The moves follow one another without the slider being put back: from at + 2 to at - 1 is a
  // jump of 3. That no seek comes shows that the dead band is measured from the played position
  // and not from the slider's previous value.
  for (int step : {1, 2, -1, -2}) {
    g_seeks = 0;
    w->SliderPlayProgress->setValue(at + step);
    EXPECT_EQ(g_seeks.load(), 0) << step;
  }
  g_seeks = 0;
  w->SliderPlayProgress->setValue(at + 3);
  EXPECT_EQ(g_seeks.load(), 1);

  // 217 steps of 2000 over 600 s is 65 s; the position then reads 216. The
  // engine refuses a seek by time until its index of the file is built, which
  // on a loaded machine can take longer than the steps above: the move is then
  // made again, as a user would, once the slider is back at the position.
  g_lastSeekResult = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // A slider emits valueChanged only when its value differs, so setting 217 again would do
        // nothing. The move is repeated once the playing position has pulled the slider back.
        if (w->SliderPlayProgress->value() != 217) w->SliderPlayProgress->setValue(217);
        return g_lastSeekResult.load() > 0;
      },
      60000));
  // The label shows the played second every 200 ms; a GUI thread starved for
  // a second on a loaded machine may first show 00:01:06, never less than 65.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Times written as HH:mm:ss have a fixed width, so comparing them as text gives the same
        // order as comparing the times.
        const QString t = w->LabelPlayTime->text();
        return t.endsWith(QStringLiteral("/00:10:00")) && t.left(8) >= QStringLiteral("00:01:05") &&
               t.left(8) <= QStringLiteral("00:01:08");
      },
      20000))
      << w->LabelPlayTime->text().toStdString() << " seek result " << g_lastSeekResult.load();
  {
    const int secs = QTime(0, 0).secsTo(QTime::fromString(w->LabelPlayTime->text().left(8), QStringLiteral("HH:mm:ss")));
    // Slider and label must tell the same second. For 65 seconds 65 * 2000 / 600 is 216.67, cut to
    // 216, one less than the 217 that was set; for 66 seconds it is 220.
    EXPECT_EQ(w->SliderPlayProgress->value(), secs * 2000 / 600) << w->LabelPlayTime->text().toStdString();
    if (secs == 65) {
      EXPECT_EQ(w->SliderPlayProgress->value(), 216);
    }
  }

  // Pause, then stop: the row resets and the next play starts from the beginning.
  Click(w->BtnPlay);
  // A paused preview still counts as playing; only the stop button, the end of the file or a
  // change of rows ends it. The wait of 1200 ms covers several updates of the label and more than
  // a whole second, so a clock still running would show.
  EXPECT_TRUE(w->PreviewPlaying());
  const QString paused = w->LabelPlayTime->text();
  QTest::qWait(1200);
  EXPECT_EQ(w->LabelPlayTime->text(), paused);
  Click(w->BtnStopPlay);
  EXPECT_FALSE(w->PreviewPlaying());
  EXPECT_EQ(w->BtnPlay->toolTip(), QStringLiteral("Play"));
  EXPECT_EQ(w->SliderPlayProgress->maximum(), 0);
  EXPECT_EQ(w->LabelPlayTime->text(), QStringLiteral("00:00:00/00:00:00"));
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelPlayTime->text().endsWith(QStringLiteral("/00:10:00")); }, 30000))
      << w->LabelPlayTime->text().toStdString();
  // Only the last digit is left open, so up to nine seconds may have passed before the total
  // appears. The earlier position of over a minute would fail here.
  EXPECT_TRUE(w->LabelPlayTime->text().startsWith(QStringLiteral("00:00:0"))) << w->LabelPlayTime->text().toStdString();

  // A deletion stops the preview, whichever row goes.
  Add(Task(Recast("src.ts"), QStringLiteral("other")));
  Select(0);
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  Select(1);  // a new selection stops it too
  EXPECT_FALSE(w->PreviewPlaying());
  Select(0);
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  Table()->selectRow(1);  // the row that goes is not the previewed one
  w->DeleteFileTask();
  EXPECT_FALSE(w->PreviewPlaying());
  EXPECT_EQ(Table()->rowCount(), 1);
}

TEST_F(RecasterWindowTest, ThePreviewEndsByItselfAndShortOrUntimedFilesPlayWithoutACrash) {
  RecasterDlg* w = Open();
  Add(Task(Recast("src.ts"), QStringLiteral("two-seconds")));
  Add(Task(Own("short.ts"), QStringLiteral("short")));
  Add(Task(Own("untimed.264"), QStringLiteral("untimed")));
  Select(0);
  Click(w->BtnPlay);
  ASSERT_TRUE(w->PreviewPlaying());
  // Nothing is clicked here: the end of the recording alone has to stop the preview and put the
  // slider's range back to 0.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PreviewPlaying(); }, 15000));
  EXPECT_EQ(w->SliderPlayProgress->maximum(), 0);

  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    // Made anew for each row, so that a refusal of the first file cannot pass for one of the
    // second.
    BoxAnswerer boxes;
    Select(row);
    Click(w->BtnPlay);
    if (!w->PreviewPlaying()) {
      // The engine may refuse a file; it says so.
      EXPECT_TRUE(boxes.Saw(QStringLiteral("FMT_FilePlayFailed")));
      continue;
    }
    // No duration: the slider stays put, a seek does nothing, the label
    // shows the played time over zero.
    EXPECT_EQ(w->SliderPlayProgress->maximum(), 0);
    QTest::qWait(1500);
    EXPECT_TRUE(w->LabelPlayTime->text().endsWith(QStringLiteral("/00:00:00"))) << w->LabelPlayTime->text().toStdString();
    g_seeks = 0;
    // The slot is called directly because the slider's range is 0 to 0: setValue(1000) would be
    // held at 0 and emit nothing. The handler has to cope with a duration of 0, by which no
    // position can be worked out.
    w->OnSliderChangeValue(1000);
    EXPECT_EQ(g_seeks.load(), 0);
    Click(w->BtnStopPlay);
    EXPECT_FALSE(w->PreviewPlaying());
  }
}

// ---- target folders that cannot take the output

// Runs this one case again in a mount namespace of its own, where `dir`/ro is
// a read-only mount and `dir`/full a tmpfs of 256 KiB. False when no namespace
// can be made (not root, or no unshare).
bool RunInMountNamespace(const QString& dir, const char* filter) {
  // Returning false means "not possible here" and makes the caller skip. Once the second run has
  // been started the answer is true even if that run fails; its failure is reported by the checks
  // on the exit status below.
  if (geteuid() != 0) return false;
  if (std::system("unshare -m true 2>/dev/null") != 0) return false;
  QDir().mkpath(dir + QStringLiteral("/ro"));
  QDir().mkpath(dir + QStringLiteral("/full"));
  // With sh -c the arguments after the script start at $0, so $0 is the folder, $1 this program
  // and $2 the filter. A bind mount does not take the read-only flag in its first step, hence the
  // remount. exec puts the test program in the shell's place, so its exit code arrives here
  // unchanged. The mounts disappear with the namespace and need no clean-up.
  const QString script = QStringLiteral(
      "mount --bind \"$0/ro\" \"$0/ro\" && mount -o remount,bind,ro \"$0/ro\" && "
      "mount -t tmpfs -o size=256k tmpfs \"$0/full\" && exec \"$1\" --gtest_filter=\"$2\"");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Tells the second run that the mounts are there. Without it the test would start itself again
  // and again.
  env.insert(QStringLiteral("RECASTER_TEST_MOUNTS"), dir);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, dir,
                                      QCoreApplication::applicationFilePath(), QLatin1String(filter)});
  // Longer than the 180 seconds the inner run allows for its conversions, so that the inner test
  // reports its own timeout first.
  EXPECT_TRUE(p.waitForFinished(300000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  return true;
}

TEST_F(RecasterWindowTest, AReadOnlyFolderAndAFullDiskGiveConvertingErrorAndTheNextRowRuns) {
  const QByteArray mounts = qgetenv("RECASTER_TEST_MOUNTS");
  // The first run only starts the second one and returns its verdict; the conversions below take
  // place solely in the run that finds the variable set.
  if (mounts.isEmpty()) {
    if (!RunInMountNamespace(m_out.path() + QStringLiteral("/mounts"),
                             "RecasterWindowTest.AReadOnlyFolderAndAFullDiskGiveConvertingErrorAndTheNextRowRuns"))
      GTEST_SKIP() << "no mount namespace here";
    return;
  }
  const QString dir = QString::fromLocal8Bit(mounts);
  RecasterDlg* w = Open();
  ITEM_INFO ro = Task(Recast("src.ts"), QStringLiteral("ro"));
  CopyFieldText(ro.szDstPath, (dir + QStringLiteral("/ro/ro.ts")).toLocal8Bit().constData());
  // The slow task writes more than the 256 KiB of the small file system, so the failure comes in
  // the middle of writing and not when the file is opened, as in the read-only folder.
  ITEM_INFO full = SlowTask(QStringLiteral("full"));
  CopyFieldText(full.szDstPath, (dir + QStringLiteral("/full/full.ts")).toLocal8Bit().constData());
  Add(ro);
  Add(full);
  Add(Task(Recast("src.ts"), QStringLiteral("after")));
  Select(0);
  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 180000));
  EXPECT_EQ(StateText(0), QStringLiteral("Converting error."));
  EXPECT_EQ(StateText(1), QStringLiteral("Converting error."));
  EXPECT_EQ(StateText(2), QStringLiteral("Done"));
  EXPECT_TRUE(QDir(dir + QStringLiteral("/ro")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // The failed conversion has to remove what it had written, the hidden or temporary file
  // included, since that would go on filling the disk.
  EXPECT_EQ(QDir(dir + QStringLiteral("/full")).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(StartText(), QStringLiteral("Start"));
}

// ---- closing

TEST_F(RecasterWindowTest, ClosingDuringAFileConversionLeavesNoPartialFileUnderAFinalName) {
  RecasterDlg* w = Open();
  Add(SlowTask(QStringLiteral("closing")));
  Select(0);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Converting(0); }, 60000));
  // Read before the exit, because the table no longer exists afterwards: FileTable() is then null
  // and Output() could not be called.
  const QString target = Output(0);
  Click(w->BtnExit);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
  EXPECT_EQ(w->FileTable(), nullptr);
  // The window object outlives its closing, so it is destroyed here before the folder is looked
  // at. An empty folder passes as well; what may not be there is a cut file under its final name.
  m_win.reset();
  EXPECT_FALSE(QFile::exists(target));
  for (const QString& f : OutputFiles()) EXPECT_TRUE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
}

// ---- automatic stop

TEST_F(RecasterWindowTest, TheAutomaticStopCountsDownAndDisarmsItself) {
  RecasterDlg* w = Open();
  Click(w->BtnRealStream);
  // With no stream conversion the countdown finds nothing to stop.
  w->CheckConvertTime->setEnabled(true);
  w->SpinConvertTime->setTime(QTime(0, 0, 3));
  Click(w->CheckConvertTime);
  EXPECT_TRUE(w->AutoStopArmed());
  // The time field doubles as the display of the countdown, so it is locked while armed and must
  // be given back afterwards.
  EXPECT_FALSE(w->SpinConvertTime->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->SpinConvertTime->time() == QTime(0, 0, 2); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->AutoStopArmed(); }, 5000));
  EXPECT_EQ(w->SpinConvertTime->time(), QTime(0, 0, 0));
  EXPECT_TRUE(w->SpinConvertTime->isEnabled());
  EXPECT_FALSE(w->CheckConvertTime->isChecked());
  EXPECT_EQ(w->StreamCvtState(), 0);

  // Switching to the file page disarms it.
  w->SpinConvertTime->setTime(QTime(0, 1, 0));
  // A full minute is set, so the countdown cannot run out by itself before the change of page. The
  // disarming seen below can only come from that change.
  Click(w->CheckConvertTime);
  EXPECT_TRUE(w->AutoStopArmed());
  Click(w->BtnLocalFile);
  EXPECT_FALSE(w->AutoStopArmed());
  EXPECT_FALSE(w->CheckConvertTime->isChecked());
  EXPECT_TRUE(w->SpinConvertTime->isEnabled());
}

// ---- menus

TEST_F(RecasterWindowTest, SwitchingTheLanguageWhileAFileConvertsKeepsPause) {
  RecasterDlg* w = Open();
  Add(SlowTask(QStringLiteral("lang")));
  Select(0);
  Click(w->BtnStart);
  ASSERT_EQ(StartText(), QStringLiteral("Pause"));
  BoxAnswerer boxes;
  // The dialog has no named access to its choices, so the radio button is picked by its text, and
  // the OK slot is called by name through the meta-object, which works whatever its access level.
  boxes.other = [](QWidget* modal) {
    auto* dlg = qobject_cast<SystemSettingDlg*>(modal);
    if (!dlg) return;
    for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
      if (r->text() != QStringLiteral("English")) r->click();
    QMetaObject::invokeMethod(dlg, "OnBtnOKClicked");
  };
  w->ActionSystemSet->trigger();
  EXPECT_EQ(CLocalConfig::Instance()->GetLanguage(), 0);
  // The label has to be the pause text of the new language. The second check guards against a text
  // that was simply never changed.
  EXPECT_EQ(StartText(), FindLangText(QStringLiteral("FMT_Pause")));
  EXPECT_NE(StartText(), QStringLiteral("Pause"));
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("转换工具"));
  EXPECT_TRUE(w->styleSheet().contains(QString::fromUtf8("宋体")));
  // The rule for QListView is part of the Chinese style sheet alone; the switch back to English
  // below must take it away again, not just change the font.
  EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("QListView")));
  EXPECT_EQ(w->ActionAbout->font().family(), QString::fromUtf8("宋体"));
  Screenshot(QStringLiteral("window-converting-zh.png"));
  EXPECT_EQ(CutTexts(w), QStringList());

  // And back, the same way.
  boxes.other = [](QWidget* modal) {
    auto* dlg = qobject_cast<SystemSettingDlg*>(modal);
    if (!dlg) return;
    for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
      if (r->text() == QStringLiteral("English")) r->click();
    QMetaObject::invokeMethod(dlg, "OnBtnOKClicked");
  };
  w->ActionSystemSet->trigger();
  EXPECT_EQ(StartText(), QStringLiteral("Pause"));
  EXPECT_FALSE(w->styleSheet().contains(QStringLiteral("QListView")));
  EXPECT_EQ(w->ActionAbout->font().family(), QStringLiteral("Arial"));
  Click(w->BtnStop);
}

TEST_F(RecasterWindowTest, ManualAboutAndTheHoverIcons) {
  RecasterDlg* w = Open();
  BoxAnswerer boxes;
  QFile::remove(RecasterDlg::ManualPath());
  w->ActionUserManual->trigger();
  EXPECT_EQ(boxes.Messages(), QStringList({QStringLiteral("I am Sorry, no user manual found.")}));
  EXPECT_TRUE(m_urls.urls.isEmpty());
  {
    // An empty file is enough, since the command hands the path to the shell and only the file's
    // existence counts. The block closes it before the command runs.
    QFile manual(RecasterDlg::ManualPath());
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(RecasterDlg::ManualPath().endsWith(QStringLiteral("/RecasterV4.0.0_en.pdf")));
  w->ActionUserManual->trigger();
  ASSERT_EQ(m_urls.urls.size(), 1);
  EXPECT_EQ(m_urls.urls.first().toLocalFile(), RecasterDlg::ManualPath());
  // Removed again because the file lies outside the temporary folder and would stay there for
  // later runs.
  QFile::remove(RecasterDlg::ManualPath());

  bool sawAbout = false;
  boxes.other = [&](QWidget* modal) {
    if (auto* about = qobject_cast<AboutDlg*>(modal)) {
      sawAbout = about->isVisible();
      about->reject();
    }
  };
  w->ActionAbout->trigger();
  EXPECT_TRUE(sawAbout);

  // QIcon has no comparison of its content, so both icons are drawn at 16 pixels and the pictures
  // are compared.
  auto same = [](QAction* a, const char* picture) {
    return a->icon().pixmap(16).toImage() ==
           QIcon(QStringLiteral(":/Recaster/Resources/") + QLatin1String(picture)).pixmap(16).toImage();
  };
  w->ActionUserManual->hover();
  EXPECT_TRUE(same(w->ActionSystemSet, "set_nor.png"));
  EXPECT_TRUE(same(w->ActionUserManual, "yonghushouce_sel.png"));
  EXPECT_TRUE(same(w->ActionAbout, "about_nor.png"));
  w->ActionAbout->hover();
  // Hovering one entry must also put the previously hovered one back to its normal picture;
  // otherwise two entries would look chosen at once.
  EXPECT_TRUE(same(w->ActionUserManual, "yonghushouce_nor.png"));
  EXPECT_TRUE(same(w->ActionAbout, "about_sel.png"));
  w->ActionSystemSet->hover();
  EXPECT_TRUE(same(w->ActionSystemSet, "set_sel.png"));
  EXPECT_TRUE(same(w->ActionAbout, "about_nor.png"));
}

TEST_F(RecasterWindowTest, DropsTakeTheFirstLocalFile) {
  RecasterDlg* w = Open();
  auto drop = [&](const QList<QUrl>& urls) {
    // Both events keep just a pointer to this object, which is enough here because sendEvent()
    // returns after the event has been handled.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // The drag is accepted even when it holds no local file; the choice is made at the drop, where
    // the web address leaves no pending file behind.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dropped);
  };
  drop({QUrl(QStringLiteral("https://example.invalid/a.mp4"))});
  EXPECT_TRUE(w->PendingFile().isEmpty());
  EXPECT_FALSE(w->PendingFlag());
  // The first local file goes to the single-file wizard, which takes it over;
  // a cancelled wizard adds nothing.
  BoxAnswerer boxes;
  QStringList offered;
  bool finish = false;
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard || !wizard->SinglePage()) return;
    offered << QString::fromLocal8Bit(wizard->SinglePage()->Item().szSrcPath);
    if (finish) {
      // The first click takes the offered file and goes to the parameter page, the second finishes
      // there with the parameters as they stand.
      QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
      QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(wizard->CancelButton(), Qt::LeftButton);
    }
  };
  drop({QUrl::fromLocalFile(Recast("src.ts")), QUrl::fromLocalFile(Recast("long.ts")),
        QUrl::fromLocalFile(Own("ten.ts"))});
  // The path is kept after the wizard has closed; it is the cleared flag that says it has been
  // taken over and will not be offered again.
  EXPECT_EQ(w->PendingFile(), Recast("src.ts"));
  EXPECT_FALSE(w->PendingFlag());
  EXPECT_EQ(offered, QStringList({Recast("src.ts")}));
  EXPECT_EQ(Table()->rowCount(), 0);
  // On the Stream page too, into the file table.
  Click(w->BtnRealStream);
  finish = true;
  drop({QUrl::fromLocalFile(Own("ten.ts"))});
  EXPECT_EQ(offered.value(1), Own("ten.ts"));
  ASSERT_EQ(Table()->rowCount(), 1);
  EXPECT_EQ(QString::fromLocal8Bit(Table()->RowRecord(0).szSrcPath), Own("ten.ts"));
  EXPECT_TRUE(boxes.Messages().isEmpty()) << boxes.Messages().join('|').toStdString();
}

// The start the file tools make (the language, then the playing file): the
// window's set-up opens the single-file wizard on that file, probed.
TEST_F(RecasterWindowTest, AFileHandedOnAtStartOpensTheWizardOnItProbed) {
  CLocalConfig::Instance()->SetLanguage(1);
  SetTextLanguage(1);
  const QString file = Recast("src.ts");
  BoxAnswerer boxes;
  QString offered;
  QStringList shown;
  MEDIA_PARA probed{};
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard || !wizard->SinglePage() || !offered.isEmpty()) return;
    offered = QString::fromLocal8Bit(wizard->SinglePage()->Item().szSrcPath);
    probed = wizard->SinglePage()->Item().stSrcPara;
    for (QLabel* l : wizard->SinglePage()->findChildren<QLabel*>()) shown << l->text();
    EXPECT_TRUE(wizard->grab().save(ArtefactDir() + QStringLiteral("/wizard-at-start.png")));
    QTest::mouseClick(wizard->CancelButton(), Qt::LeftButton);
  };
  // Open() is not used, because the file has to be set between construction and Init(), which is
  // where the wizard comes up. Init() returns after the wizard has been cancelled, so the answerer
  // must be running already.
  m_win.reset(new RecasterDlg());
  m_win->SetPendingFlag(true);
  m_win->SetPendingFile(file);
  ASSERT_TRUE(m_win->Init());
  EXPECT_EQ(offered, file);
  EXPECT_EQ(probed.nWidth, 160);
  EXPECT_EQ(probed.nHeight, 120);
  EXPECT_TRUE(shown.contains(QStringLiteral("160 x 120"))) << shown.join('|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("H264"))) << shown.join('|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("AAC"))) << shown.join('|').toStdString();
  EXPECT_FALSE(m_win->PendingFlag());
  EXPECT_TRUE(boxes.Messages().isEmpty()) << boxes.Messages().join('|').toStdString();
  EXPECT_EQ(Table()->rowCount(), 0);
}

// A drop while a batch is still arriving is refused with the busy tip, and
// the dropped path waits for the next single-file wizard.
TEST_F(RecasterWindowTest, ADropDuringABatchIsPresetInTheNextSingleFileWizard) {
  RecasterDlg* w = Open();
  std::vector<ITEM_INFO> batch;
  // A hundred entries make it likely that the batch is still arriving when the drop is sent. The
  // checks of IsLoading() before and after the drop separate a batch that ended too early from a
  // real failure.
  for (int i = 0; i < 100; ++i) batch.push_back(Task(Recast("src.ts"), QStringLiteral("batch%1").arg(i)));
  Table()->BatchAddItems(batch);
  ASSERT_TRUE(Table()->IsLoading());
  BoxAnswerer boxes;
  QStringList offered;
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard || !wizard->SinglePage()) return;
    offered << QString::fromLocal8Bit(wizard->SinglePage()->Item().szSrcPath);
    QTest::mouseClick(wizard->CancelButton(), Qt::LeftButton);
  };
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Own("ten.ts"))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &dropped);
  EXPECT_TRUE(Table()->IsLoading()) << "the batch ended before the drop";
  EXPECT_EQ(boxes.Messages(), QStringList{FindLangText(QStringLiteral("FMT_ListBusyTip"))});
  EXPECT_TRUE(offered.isEmpty());
  EXPECT_EQ(w->PendingFile(), Own("ten.ts"));
  // Unlike after a drop that is dealt with at once, the flag stays set. That is what makes the
  // next single-file command offer this path, and that command clears it.
  EXPECT_TRUE(w->PendingFlag());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Table()->IsLoading(); }, 60000));
  EXPECT_EQ(Table()->rowCount(), 100);
  w->ActionSingleAdd->trigger();
  EXPECT_EQ(offered, QStringList{Own("ten.ts")});
  EXPECT_FALSE(w->PendingFlag());
  EXPECT_EQ(Table()->rowCount(), 100);
}

TEST_F(RecasterWindowTest, AFileAndAFolderAddedAndEditedThroughTheWizardConvert) {
  RecasterDlg* w = Open();
  CLocalConfig::Instance()->SetOutputDir(m_out.path());
  QTemporaryDir tree;
  ASSERT_TRUE(QFile::copy(Recast("src.ts"), tree.filePath(QStringLiteral("one.ts"))));
  ASSERT_TRUE(QDir().mkpath(tree.filePath(QStringLiteral("sub"))));
  ASSERT_TRUE(QFile::copy(Recast("probe/h264_aac.mp4"), tree.filePath(QStringLiteral("sub/two.mp4"))));
  BoxAnswerer boxes;
  // Each wizard as a user goes through it: a source, a format, Done.
  QString format;
  // The folder is searched in the background, while the handler is called on every tick. The first
  // call sets the folder and this flag, later calls return until the search is over, and then the
  // flag is cleared for the next folder wizard.
  bool walking = false;
  boxes.other = [&](QWidget* modal) {
    auto* wizard = qobject_cast<AddTaskDlg*>(modal);
    if (!wizard) return;
    if (AddFolderItemDlg* folder = wizard->FolderPage()) {
      if (!walking) {
        walking = true;
        folder->SetSourceFolder(tree.path());
        return;
      }
      if (folder->IsWalking()) return;
      walking = false;
    }
    // When a task is edited the wizard opens straight on the parameter page, so the first Next
    // click is needed only for a new task. The second click, below, is the one that finishes.
    if (wizard->Step() == 0) QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    QComboBox* formats = wizard->ParaPage()->findChildren<QComboBox*>().first();
    formats->setCurrentIndex(formats->findText(format));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  };
  format = QStringLiteral("MKV");
  w->SetPendingFile(Recast("long.ts"));
  w->SetPendingFlag(true);
  w->ActionSingleAdd->trigger();
  ASSERT_EQ(Table()->rowCount(), 1);
  EXPECT_EQ(Table()->selectedItems().first()->row(), 0);
  format = QStringLiteral("AVI");
  w->ActionFolderAdd->trigger();
  // Two files may be added so quickly that the batch is over already: one existing row and two new
  // ones make 3. The busy tip is therefore demanded only while loading, and the last check of this
  // test accepts its absence too.
  EXPECT_TRUE(Table()->IsLoading() || Table()->rowCount() == 3);
  // A second add waits for the batch.
  if (Table()->IsLoading()) {
    w->ActionSingleAdd->trigger();
    EXPECT_TRUE(boxes.Saw(QStringLiteral("FMT_ListBusyTip")));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Table()->IsLoading(); }, 30000));
  ASSERT_EQ(Table()->rowCount(), 3);
  EXPECT_TRUE(Output(0).endsWith(QLatin1String("/long.mkv"))) << Output(0).toStdString();
  EXPECT_TRUE(Output(1).endsWith(QLatin1String(".avi")));

  // The first task's target edited to MP4: its path follows.
  Select(0);
  format = QStringLiteral("MP4");
  Click(w->BtnModifyPara);
  EXPECT_EQ(Table()->RowRecord(0).stDstPara.nContainerIndex, 4);
  // The folder comes from the output folder set in the configuration and the name from the source
  // file; the edit from MKV to MP4 changes nothing but the extension.
  EXPECT_EQ(Output(0), m_out.path() + QStringLiteral("/long.mp4"));
  EXPECT_EQ(w->CurrentFileItem().stDstPara.nContainerIndex, 4);

  QSignalSpy finished(Table(), &FileCvtTableWidget::SigFileCvtFinished);
  Click(w->BtnStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 300000));
  QApplication::processEvents();
  QStringList files;
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Stored(r), 3) << r;
    files << Output(r);
  }
  // ORV's defaults came with each format: MPEG-4 video; MP2 audio for MKV and
  // AVI, AAC for MP4.
  std::string cmd;
  // The files are probed in one shell run, with "--" after each so that the answers cannot run
  // into one another. The commands end up inside double quotes, so the paths must not contain a
  // double quote or a dollar sign.
  for (const QString& f : files)
    cmd += "ffprobe -v error -show_entries stream=codec_name:format=format_name -of csv=p=0 '" + f.toStdString() +
           "'; echo --; ";
  const std::string probed = Capture("sh -c \"" + cmd + "\"");
  EXPECT_EQ(probed,
            "mpeg4\naac\n\"mov,mp4,m4a,3gp,3g2,mj2\"\n--\nmpeg4\nmp2\navi\n--\nmpeg4\nmp2\navi\n--\n")
      << probed;
  EXPECT_TRUE(boxes.Messages().isEmpty() || boxes.Messages() == QStringList({FindLangText("FMT_ListBusyTip")}))
      << boxes.Messages().join('|').toStdString();
}

TEST_F(RecasterWindowTest, TheWindowMovesByItsTitleBarOnly) {
  RecasterDlg* w = Open();
  // The local position is worked out anew for each event, since the window has moved under a
  // pointer whose global position is what counts. A move carries no button of its own, just the
  // ones held down, as Qt sends it.
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
    QMouseEvent e(type, w->mapFromGlobal(global), global,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  // Moves go through the X server and take effect later, so the position is waited for and not
  // read at once.
  auto settle = [&](QPoint where) {
    return QTest::qWaitFor([&] { return w->pos() == where; }, 3000);
  };
  const QPoint start = w->pos();
  // A drag from the title bar.
  const QPoint grip = w->TitleBar->mapToGlobal(QPoint(300, 15));
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  send(QEvent::MouseMove, grip + QPoint(60, 40), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, grip + QPoint(60, 40), Qt::NoButton);
  EXPECT_TRUE(settle(start + QPoint(60, 40))) << w->pos().x() << "," << w->pos().y();

  // Released with its top above the screen: put back at y = 1.
  const QPoint now = w->pos();
  const QPoint grip2 = w->TitleBar->mapToGlobal(QPoint(300, 15));
  send(QEvent::MouseButtonPress, grip2, Qt::LeftButton);
  // The window follows the pointer, so this offset puts its top at now.y - now.y - 20 = -20
  // whatever its present height on the screen. The position is confirmed before the release,
  // because the correction to y = 1 must come from the release and not from the move.
  send(QEvent::MouseMove, grip2 + QPoint(10, -now.y() - 20), Qt::LeftButton);
  ASSERT_TRUE(settle(QPoint(now.x() + 10, -20)));
  send(QEvent::MouseButtonRelease, grip2 + QPoint(10, -now.y() - 20), Qt::NoButton);
  EXPECT_TRUE(settle(QPoint(now.x() + 10, 1))) << w->pos().x() << "," << w->pos().y();

  // A press below the title bar moves nothing.
  const QPoint before = w->pos();
  const QPoint body = w->mapToGlobal(QPoint(700, 300));
  send(QEvent::MouseButtonPress, body, Qt::LeftButton);
  send(QEvent::MouseMove, body + QPoint(50, 50), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, body + QPoint(50, 50), Qt::NoButton);
  // A move that should not happen cannot be waited for, so time is given for a wrong one to arrive
  // before the position is compared.
  QTest::qWait(200);
  EXPECT_EQ(w->pos(), before);
}

}  // namespace

#include "RecasterDlgTest.moc"
