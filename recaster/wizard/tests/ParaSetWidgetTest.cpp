// The target page on its own under X: after each format the lists and the
// current block follow the target table as the page's list slots run; the
// checks, the size limit and the copy list.
#include <QListWidget>
#include <QSignalSpy>
#include <memory>

#include "ParaSetWidget.h"
#include "WizardTestSupport.h"

namespace {

// These are positions among the page's QLineEdit children in findChildren order, not ids the page
// knows. kFormat and the other list names index the combo boxes in the same way.
enum { kWidth, kHeight, kFrame };

// Each test calls Open() first; until then the page and the widget pointers are empty. The tests
// drive the page through its child widgets and compare what the lists show with the block
// CurrentPara() returns.
class ParaPageTest : public RecasterDialogTest {
 protected:
  // An ASSERT in here returns only from Open(), not from the test that called it, so a test that
  // must not run on a half-found page wraps the call.
  void Open() {
    page.reset(new ParaSetWidget());
    ASSERT_TRUE(page->Init());
    page->resize(458, 440);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QApplication::setActiveWindow(page.get());
    // The children are found by type and addressed by position. The counts asserted below catch a
    // widget added or removed, but not two that changed places.
    lists = page->findChildren<QComboBox*>();
    edits = page->findChildren<QLineEdit*>();
    ASSERT_EQ(lists.size(), 9);
    ASSERT_EQ(edits.size(), 3);
    // The button is known only by its caption, looked up in the language current at this moment,
    // so the language must not change between building the page and this search.
    for (QPushButton* b : page->findChildren<QPushButton*>())
      if (b->text() == FindLangText(QStringLiteral("FMT_Copy"))) copy = b;
    copyList = page->findChild<QListWidget*>();
    ASSERT_TRUE(copy && copyList);
  }
  QComboBox* L(int i) { return lists.at(i); }
  QLineEdit* E(int i) { return edits.at(i); }
  // Selects by exact text, and a text that is not offered fails here instead of silently clearing
  // the list with index -1. Picking the entry that is already current changes no index, so
  // currentIndexChanged is not emitted.
  void Pick(int list, const QString& text) {
    const int i = L(list)->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    L(list)->setCurrentIndex(i);
  }
  // Finish's check on the page, with the message it gave.
  bool Check(int mode, QString* message) {
    const bool ok = page->CheckResolution(mode);
    // Taken after the check, so it holds what the check showed. Several messages are joined with
    // '|', so one box too many fails the comparison just as a wrong text does.
    const QStringList seen = boxes.Take();
    *message = seen.isEmpty() ? QString() : seen.join(QLatin1Char('|'));
    return ok;
  }
  // The item starts zeroed; only the name and the target block are filled, which is all the copy
  // list tests look at.
  static ITEM_INFO FileTask(const char* name, MEDIA_PARA dst) {
    ITEM_INFO item{};
    CopyFieldText(item.szSrcName, name);
    item.stDstPara = dst;
    return item;
  }

  // Declared before the page, so it is destroyed after it.
  BoxAnswerer boxes;
  // Owns the widgets that the raw pointers below refer to; they are valid only as long as this
  // page lives.
  std::unique_ptr<ParaSetWidget> page;
  QList<QComboBox*> lists;
  QList<QLineEdit*> edits;
  QPushButton* copy = nullptr;
  QListWidget* copyList = nullptr;
};

// The offer rules, per format: the video codecs, the audio codecs
// offered with the first one, and the first audio codec's rates.
struct Offer {
  const char* format;
  QStringList videos;
  // The codec number stored in nVideoIndex, not a position in the list: MPEG4 stands first for ORV
  // but is number 2, and H264 stands first for ASF but is number 3. firstAudio works likewise,
  // with AAC 1, WMAV2 7 and NONE 8.
  int firstVideo;
  QStringList audios;
  int firstAudio;
  int sample;
  int audioRate;
};

// Both lists stand above kOffers because objects of one file are initialized in order, and the
// table copies them while it is built.
const QStringList kMp4Videos{"MPEG4", "H264", "MJPEG"};
const QStringList kWmvAll{"H264", "MJPEG", "MS_MPEGV1", "MS_MPEGV2", "MS_MPEGV3", "WMV2"};

// A row's position is the format's entry in the list and also its nContainerIndex, so the rows
// must keep the list's order. The bare format numbers in the other tests count the same way: 4 is
// MP4, 7 is AVI, 9 is MKV.
const Offer kOffers[] = {
    {"ORV", {"MPEG4", "H264"}, 2, {"MEPGA", "G711A", "G711U", "G722", "G726", "NONE"}, 0, 16000, 32000},
    {"MPEG2-PS", {"MPEG2", "MPEG4", "H264", "MJPEG"}, 1, {"MEPGA", "AAC", "G711A", "G711U", "G722", "G726", "NONE"},
     0, 16000, 32000},
    {"MPEG2-TS", {"MPEG2", "MPEG4", "H264", "MJPEG"}, 1, {"MEPGA", "AAC", "NONE"}, 0, 16000, 32000},
    {"RTP", kMp4Videos, 2, {"MEPGA", "AAC", "G711A", "G711U", "G722", "G726", "NONE"}, 0, 16000, 32000},
    {"MP4", kMp4Videos, 2, {"AAC", "G711A", "G711U", "NONE"}, 1, 8000, 16000},
    {"3GPP", kMp4Videos, 2, {"AAC", "G711A", "G711U", "NONE"}, 1, 8000, 16000},
    {"MOV", kMp4Videos, 2, {"AAC", "G711A", "G711U", "NONE"}, 1, 8000, 16000},
    {"AVI", {"MPEG4", "H264", "MJPEG", "MS_MPEGV1", "MS_MPEGV2", "MS_MPEGV3", "WMV2"}, 2,
     {"MEPGA", "G711A", "G711U", "WMAV2", "NONE"}, 0, 16000, 32000},
    {"ASF", kWmvAll, 3, {"WMAV2", "NONE"}, 7, 24000, 48000},
    {"MKV", {"MPEG2", "H264", "MJPEG", "MS_MPEGV1", "MS_MPEGV2", "MS_MPEGV3", "WMV2"}, 1,
     {"MEPGA", "AAC", "G711A", "G711U", "WMAV2", "NONE"}, 0, 16000, 32000},
};

// Walks through the formats and compares the lists and the target block with kOffers after each
// change, then alters several settings and expects the restore button to undo them.
TEST_F(ParaPageTest, EveryFormatOffersTheTablesChoicesAndItsDefaults) {
  Open();
  EXPECT_EQ(Entries(L(kFormat)), QStringList({"ORV", "MPEG2-PS", "MPEG2-TS", "RTP", "MP4", "3GPP", "MOV", "AVI",
                                              "ASF", "MKV"}));
  EXPECT_TRUE(L(kFormat)->itemIcon(5).isNull() == false && L(kFormat)->itemIcon(6).isNull() == false);
  EXPECT_TRUE(L(kFormat)->itemIcon(4).isNull());
  // Forward and back again, so that every format is reached from another.
  QList<int> order;
  // Eighteen steps, 1 to 9 and then 8 to 0. ORV is thus checked last, after a real change of
  // format, and not in the state Init left.
  for (int f = 1; f < 10; ++f) order << f;
  for (int f = 8; f >= 0; --f) order << f;
  for (int f : order) {
    SCOPED_TRACE(kOffers[f].format);
    // The page's slots run inside this call, so the lists and the block can be read right after it
    // without processing events.
    L(kFormat)->setCurrentIndex(f);
    const Offer& o = kOffers[f];
    const MEDIA_PARA& p = page->CurrentPara();
    EXPECT_EQ(Entries(L(kVideo)), o.videos);
    EXPECT_EQ(L(kVideo)->currentIndex(), 0);
    EXPECT_EQ(Entries(L(kAudio)), o.audios);
    EXPECT_EQ(L(kAudio)->currentIndex(), 0);
    EXPECT_EQ(L(kSample)->currentText().toInt(), o.sample);
    EXPECT_EQ(Entries(L(kBitRate)), QStringList({QString::number(o.audioRate)}));
    EXPECT_EQ(p.nContainerIndex, f);
    EXPECT_EQ(p.nVideoIndex, o.firstVideo);
    EXPECT_EQ(p.nAudioIndex, o.firstAudio);
    EXPECT_EQ(p.nSampleRate, o.sample);
    EXPECT_EQ(p.nAudioBitrate, o.audioRate);
    // Zero in the block is how the Default entry, index 0 of the resolution and code rate lists,
    // is stored.
    EXPECT_EQ(p.nWidth, 0);
    EXPECT_EQ(p.nHeight, 0);
    EXPECT_EQ(p.nVideoBitrate, 0);
    EXPECT_EQ(p.nChannels, 0);
    EXPECT_EQ(L(kResolution)->currentIndex(), 0);
    EXPECT_EQ(L(kCodeRate)->currentIndex(), 0);
    EXPECT_EQ(L(kFrameRate)->currentIndex(), 0);
    EXPECT_EQ(E(kFrame)->text(), QStringLiteral("0"));
    EXPECT_TRUE(E(kFrame)->isHidden());
    EXPECT_TRUE(E(kWidth)->isHidden() && E(kHeight)->isHidden());
    EXPECT_TRUE(L(kTrack)->isHidden());
    // No pairing of this format offers ORV264 or G.723.1.
    for (int v = 0; v < L(kVideo)->count(); ++v) {
      // The loop ends on the format's last codec, so the next change of format has to bring the
      // video list back to entry 0 itself.
      L(kVideo)->setCurrentIndex(v);
      EXPECT_NE(L(kVideo)->currentText(), QStringLiteral("ORV264"));
      EXPECT_FALSE(Entries(L(kAudio)).contains(QStringLiteral("G7231")));
      EXPECT_EQ(L(kAudio)->currentIndex(), 0);
    }
  }
  // Default Parameters brings a format's defaults back.
  L(kFormat)->setCurrentIndex(4);
  // MJPEG, 640x480 and 512 all differ from the MP4 defaults, so the zeros and codec 2 expected
  // below can only come from the restore.
  Pick(kVideo, QStringLiteral("MJPEG"));
  Pick(kResolution, QStringLiteral("640x480"));
  Pick(kCodeRate, QStringLiteral("512"));
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->text() == FindLangText(QStringLiteral("FMT_ParaRestore"))) b->click();
  EXPECT_EQ(page->CurrentPara().nVideoIndex, 2);
  EXPECT_EQ(page->CurrentPara().nWidth, 0);
  EXPECT_EQ(page->CurrentPara().nVideoBitrate, 0);
  EXPECT_EQ(L(kCodeRate)->currentIndex(), 0);
  EXPECT_EQ(page->CurrentPara().nAudioIndex, 1);
}

TEST_F(ParaPageTest, AudioCodecsAndSampleRatesSetTheAudioBitRate) {
  Open();
  L(kFormat)->setCurrentIndex(1);  // MPEG2-PS offers AAC
  Pick(kAudio, QStringLiteral("AAC"));
  EXPECT_EQ(Entries(L(kSample)), QStringList({"8000", "16000"}));
  // For AAC and MEPGA the bit rate is twice the sample rate: 16000 gives 32000, 8000 gives 16000,
  // 24000 gives 48000. It is no general rule: G722 has 16000 for both, and G711U gives 64000.
  Pick(kSample, QStringLiteral("16000"));
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 32000);
  EXPECT_EQ(L(kBitRate)->currentText(), QStringLiteral("32000"));
  Pick(kSample, QStringLiteral("8000"));
  EXPECT_EQ(page->CurrentPara().nSampleRate, 8000);
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 16000);
  Pick(kAudio, QStringLiteral("MEPGA"));
  EXPECT_EQ(Entries(L(kSample)), QStringList({"16000", "24000", "32000"}));
  Pick(kSample, QStringLiteral("24000"));
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 48000);
  Pick(kAudio, QStringLiteral("G722"));
  EXPECT_EQ(page->CurrentPara().nSampleRate, 16000);
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 16000);
  Pick(kAudio, QStringLiteral("NONE"));
  // With NONE these two lists are emptied as well as disabled, and the block's rates drop to 0.
  // Picking a real codec afterwards must fill and enable them again.
  for (int list : {kSample, kBitRate}) {
    EXPECT_EQ(L(list)->count(), 0);
    EXPECT_FALSE(L(list)->isEnabled());
  }
  EXPECT_FALSE(L(kTrack)->isEnabled());
  EXPECT_EQ(page->CurrentPara().nAudioIndex, 8);
  EXPECT_EQ(page->CurrentPara().nSampleRate, 0);
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 0);
  Pick(kAudio, QStringLiteral("G711U"));
  EXPECT_TRUE(L(kSample)->isEnabled() && L(kBitRate)->isEnabled() && L(kTrack)->isEnabled());
  EXPECT_EQ(page->CurrentPara().nAudioBitrate, 64000);
}

TEST_F(ParaPageTest, ASourceWithoutAudioOffersOnlyNone) {
  Open();
  // In order: container, video codec, video bit rate, width, height, audio codec, sample rate,
  // channels, audio bit rate, frame rate. The 8 in the sixth place is NONE, which makes this a
  // source without audio.
  MEDIA_PARA src{2, 3, 500, 352, 288, 8, 0, 0, 0, 25.0f};
  page->SetPara(src, MEDIA_PARA{});
  // SetPara hands over the blocks; the lists are rebuilt for the new source by this call.
  page->RefreshLists();
  for (int f : {0, 4, 8, 2}) {
    L(kFormat)->setCurrentIndex(f);
    EXPECT_EQ(Entries(L(kAudio)), QStringList({"NONE"}));
    EXPECT_FALSE(L(kTrack)->isEnabled());
    EXPECT_FALSE(L(kSample)->isEnabled());
    EXPECT_FALSE(L(kBitRate)->isEnabled());
    EXPECT_EQ(L(kSample)->count() + L(kBitRate)->count(), 0);
    EXPECT_EQ(page->CurrentPara().nAudioIndex, 8);
    EXPECT_EQ(page->CurrentPara().nSampleRate + page->CurrentPara().nAudioBitrate, 0);
  }
}

TEST_F(ParaPageTest, RefreshingTheListsReturnsToOrvWithItsDefaults) {
  Open();
  L(kFormat)->setCurrentIndex(8);
  Pick(kResolution, QStringLiteral("704x576"));
  // The target handed in here is MKV at 640x480, yet RefreshLists does not load it: the page ends
  // on ORV with that format's defaults. Loading a given target is what the copy list does.
  page->SetPara(MEDIA_PARA{}, MEDIA_PARA{9, 8, 4096, 640, 480, 7, 32000, 0, 64000, 15.0f});
  page->RefreshLists();
  const MEDIA_PARA& p = page->CurrentPara();
  EXPECT_EQ(L(kFormat)->currentIndex(), 0);
  EXPECT_EQ(p.nContainerIndex, 0);
  EXPECT_EQ(p.nVideoIndex, 2);
  EXPECT_EQ(p.nAudioIndex, 0);
  EXPECT_EQ(p.nSampleRate, 16000);
  EXPECT_EQ(p.nAudioBitrate, 32000);
  EXPECT_EQ(p.nWidth + p.nHeight + p.nVideoBitrate, 0);
  EXPECT_EQ(L(kResolution)->currentIndex(), 0);
}

TEST_F(ParaPageTest, FrameRateAndCustomFieldChecks) {
  Open();
  struct Case {
    int format;
    const char* video;
    const char* frame;
    bool ok;
  };
  // The upper limit is 60 for each codec here, and 60.0001 already fails. H264 takes fractions
  // down to 0.0625, so 0.06 is refused; MPEG2 refuses 24.5 and MPEG4 refuses 0.5, though both take
  // whole rates. Zero passes, being the value of Default.
  const Case cases[] = {
      {9, "MPEG2", "60", true},  {9, "H264", "60", true},     {9, "MJPEG", "60", true},  {0, "MPEG4", "60", true},
      {9, "H264", "70", false},  {9, "H264", "0.5", true},    {0, "MPEG4", "0.5", false}, {9, "MPEG2", "24.5", false},
      {9, "MPEG2", "25", true},  {9, "H264", "0.0625", true}, {9, "H264", "0.06", false}, {0, "MPEG4", "1", true},
      {9, "MPEG2", "0", true},   {0, "MPEG4", "0", true},     {9, "H264", "60.0001", false},
  };
  // With a source of 4000x3000 the size comparison of mode 0 has nothing to refuse, so any message
  // in the loop is about the frame rate.
  page->SetPara(MEDIA_PARA{0, 0, 0, 4000, 3000, 0, 0, 0, 0, 0}, MEDIA_PARA{});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " at " + c.frame);
    L(kFormat)->setCurrentIndex(c.format);
    Pick(kVideo, QLatin1String(c.video));
    Pick(kFrameRate, FindLangText(QStringLiteral("FMT_UserDefine")));
    EXPECT_FALSE(E(kFrame)->isHidden());
    // setText is not held back by the field's validator, so a value such as 70 reaches the page's
    // own check.
    E(kFrame)->setText(QLatin1String(c.frame));
    QString message;
    EXPECT_EQ(Check(0, &message), c.ok);
    EXPECT_EQ(message, c.ok ? QString() : QStringLiteral("FMT_FramerateError"));
    if (c.ok) {
      EXPECT_FLOAT_EQ(page->CurrentPara().fFrameRate, QString(QLatin1String(c.frame)).toFloat());
    }
  }
  // A preset frame rate writes the field; Default writes "0".
  Pick(kFrameRate, QStringLiteral("18"));
  EXPECT_EQ(E(kFrame)->text(), QStringLiteral("18"));
  EXPECT_TRUE(E(kFrame)->isHidden());
  Pick(kFrameRate, FindLangText(QStringLiteral("FMT_Default")));
  EXPECT_EQ(E(kFrame)->text(), QStringLiteral("0"));

  QString message;
  Pick(kFrameRate, FindLangText(QStringLiteral("FMT_UserDefine")));
  // An empty custom field is an error with its own message, in mode 1 too, where sizes are not
  // compared with the source.
  E(kFrame)->clear();
  EXPECT_FALSE(Check(1, &message));
  EXPECT_EQ(message, QStringLiteral("FMT_FramerateEmptyTip"));
  // A valid rate goes in first, so that the missing height is the only thing left to refuse.
  E(kFrame)->setText(QStringLiteral("25"));
  Pick(kResolution, FindLangText(QStringLiteral("FMT_UserDefine")));
  EXPECT_FALSE(E(kWidth)->isHidden());
  E(kWidth)->setText(QStringLiteral("640"));
  EXPECT_FALSE(Check(1, &message));
  EXPECT_EQ(message, QStringLiteral("FMT_ResolutionEmptyTip"));
  E(kHeight)->setText(QStringLiteral("360"));
  EXPECT_TRUE(Check(1, &message));
  EXPECT_EQ(page->CurrentPara().nWidth, 640);
  EXPECT_EQ(page->CurrentPara().nHeight, 360);
  // The field validators: width 96..3296, height 64..2480.
  int pos = 0;
  struct Field { int edit; const char* text; QValidator::State state; };
  // Intermediate means that typing may go on: 95 could become 950, and 3297 has no more digits
  // than the maximum. 40000 has one digit too many and is Invalid at once.
  const Field fields[] = {{kWidth, "3296", QValidator::Acceptable}, {kWidth, "96", QValidator::Acceptable},
                          {kWidth, "3297", QValidator::Intermediate}, {kWidth, "95", QValidator::Intermediate},
                          {kWidth, "40000", QValidator::Invalid},   {kHeight, "2480", QValidator::Acceptable},
                          {kHeight, "2481", QValidator::Intermediate}, {kHeight, "64", QValidator::Acceptable},
                          {kHeight, "63", QValidator::Intermediate}};
  for (const Field& f : fields) {
    // validate takes the text and the cursor position by non-const reference, hence the local copy
    // and pos.
    QString t = QLatin1String(f.text);
    EXPECT_EQ(E(f.edit)->validator()->validate(t, pos), f.state) << f.text;
  }
  QString text;
  // Four decimals are the limit: 12.12345 has five and cannot be entered.
  text = QStringLiteral("12.12345");
  EXPECT_EQ(E(kFrame)->validator()->validate(text, pos), QValidator::Invalid);
  text = QStringLiteral("12.1234");
  EXPECT_NE(E(kFrame)->validator()->validate(text, pos), QValidator::Invalid);
  // Leaving Custom hides and empties the fields.
  Pick(kResolution, QStringLiteral("352x288"));
  EXPECT_TRUE(E(kWidth)->isHidden());
  EXPECT_TRUE(E(kWidth)->text().isEmpty() && E(kHeight)->text().isEmpty());
  EXPECT_EQ(page->CurrentPara().nWidth, 352);
}

// The offer table holds pairs a container cannot carry (G.711 in MP4 and
// 3GP, MJPEG in 3GP): Finish refuses them with the reason, before any task
// exists, and takes the rest.
TEST_F(ParaPageTest, AContainerThatCannotCarryTheCodecsIsRefusedWithTheReason) {
  // A failed ASSERT inside Open() would leave only Open(); the macro ends the test as well.
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case { int format; const char* video; const char* audio; bool ok; };
  // The same audio codec can pass or fail by container: G711A is refused in MP4 and 3GPP but taken
  // in MOV and AVI. In the 3GPP row with AAC the video codec, MJPEG, is the cause.
  const Case cases[] = {
      {4, "H264", "G711A", false}, {4, "MPEG4", "G711U", false}, {5, "H264", "G711A", false},
      {5, "MJPEG", "AAC", false},  {4, "H264", "AAC", true},     {6, "H264", "G711A", true},
      {9, "H264", "G711U", true},  {7, "MPEG4", "G711A", true},
  };
  // The codec names in the lists are the same in both languages, so Pick works in either; only the
  // refusal text changes.
  for (int language : {1, 0}) {
    SetTextLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.format) + " " + c.video + " " + c.audio);
      L(kFormat)->setCurrentIndex(c.format);
      Pick(kVideo, QLatin1String(c.video));
      Pick(kAudio, QLatin1String(c.audio));
      QString message;
      // Check does not return while its message box is open, so the picture is taken by a timer
      // set beforehand, which fires in the box's event loop. Both MP4 refusals write the same
      // file, the later one replacing the earlier.
      if (!c.ok && c.format == 4 && language == 1)
        QTimer::singleShot(0, page.get(), [] {
          if (QWidget* box = QApplication::activeModalWidget()) Screenshot(box, QStringLiteral("para_refuses_mp4_g711.png"));
        });
      EXPECT_EQ(Check(1, &message), c.ok);
      const QString refusal = FindLangText(QStringLiteral("FMT_TargetCodecTip"))
                                  .arg(L(kFormat)->currentText(), QLatin1String(c.video), QLatin1String(c.audio));
      EXPECT_EQ(message, c.ok ? QString() : refusal);
      // The expected text comes from the same language table as the message, so an entry without
      // placeholders would pass the comparison above. This line requires that a codec is really
      // named.
      if (!c.ok) EXPECT_TRUE(refusal.contains(QLatin1String(c.audio)) || refusal.contains(QLatin1String(c.video)));
    }
  }
  SetTextLanguage(1);
  L(kFormat)->setCurrentIndex(4);
  Pick(kVideo, QStringLiteral("H264"));
  Pick(kAudio, QStringLiteral("G711A"));
  MEDIA_PARA out{};
  // GetPara refuses the pair by itself, so a caller that skips CheckResolution gets no such target
  // either.
  EXPECT_FALSE(page->GetPara(&out));
  boxes.Take();
}

TEST_F(ParaPageTest, TheTargetSizeMayNotExceedTheSourceOutsideFolderMode) {
  Open();
  QString message;
  page->SetPara(MEDIA_PARA{2, 3, 0, 704, 576, 0, 0, 0, 0, 0}, MEDIA_PARA{});
  page->RefreshLists();
  EXPECT_TRUE(Check(0, &message));  // Default
  Pick(kResolution, QStringLiteral("1920x1080"));
  // Mode 1 is the one that does not compare with the source; 1920x1080 against 704x576 fails in
  // the other three and passes there.
  for (int mode : {0, 2, 3}) {
    EXPECT_FALSE(Check(mode, &message));
    EXPECT_EQ(message, QStringLiteral("FMT_ResolutionError"));
  }
  EXPECT_TRUE(Check(1, &message));
  // Equal to the source is allowed, and so is 704x480, where only the height is smaller.
  Pick(kResolution, QStringLiteral("704x576"));
  EXPECT_TRUE(Check(0, &message));
  Pick(kResolution, QStringLiteral("704x480"));
  EXPECT_TRUE(Check(0, &message));

  // A source of unknown size takes no size at all, but Default.
  page->SetPara(MEDIA_PARA{}, MEDIA_PARA{});
  page->RefreshLists();
  EXPECT_TRUE(Check(0, &message));
  // The source is now 0x0, so each preset exceeds it, while mode 1 still takes them all.
  for (int r = 1; r <= 6; ++r) {
    L(kResolution)->setCurrentIndex(r);
    EXPECT_FALSE(Check(0, &message)) << r;
    EXPECT_TRUE(Check(1, &message)) << r;
  }
  Pick(kResolution, FindLangText(QStringLiteral("FMT_UserDefine")));
  // 96x64 is the smallest size the field validators accept, and even that is more than an unknown
  // source allows.
  E(kWidth)->setText(QStringLiteral("96"));
  E(kHeight)->setText(QStringLiteral("64"));
  EXPECT_FALSE(Check(0, &message));
  EXPECT_EQ(message, QStringLiteral("FMT_ResolutionError"));
  MEDIA_PARA out{};
  // GetPara does not compare with the source: the size that mode 0 has just refused comes through.
  // With a null first pointer it returns false.
  EXPECT_TRUE(page->GetPara(&out));
  EXPECT_EQ(out.nWidth, 96);
  EXPECT_FALSE(page->GetPara(nullptr, &out));
}

TEST_F(ParaPageTest, TheCopyListLabelsSizesPlacementAndHiding) {
  Open();
  EXPECT_FALSE(page->SetCopyList({}, {}));
  EXPECT_FALSE(copy->isEnabled());
  const MEDIA_PARA mp4{4, 3, 0, 0, 0, 1, 8000, 0, 16000, 0};
  QList<ITEM_INFO> files;
  // The second name has 26 characters and is cut to its first 20 plus "...", 23 in all. A name of
  // exactly 23 is still shown whole, and the tooltip keeps the full text.
  for (const char* name : {"a.ts", "abcdefghijklmnopqrstuvwxyz", "exactly-23-characters.t"})
    files << FileTask(name, mp4);
  STREAM_ITEM_INFO stream{};
  CopyFieldText(stream.szDeviceIP, "127.0.0.2");
  stream.nPort = 8000;
  stream.nChannel = 3;
  EXPECT_TRUE(page->SetCopyList(files, {stream}));
  EXPECT_TRUE(copy->isEnabled());
  ASSERT_EQ(copyList->count(), 4);
  EXPECT_EQ(copyList->item(1)->text(), QStringLiteral("abcdefghijklmnopqrst..."));
  EXPECT_EQ(copyList->item(1)->toolTip(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(copyList->item(2)->text(), QStringLiteral("exactly-23-characters.t"));
  // Streams follow the files, so the only stream is item 3, labelled with address, port, and
  // channel.
  EXPECT_EQ(copyList->item(3)->toolTip(), QStringLiteral("127.0.0.2:8000 ") + FindLangText(QStringLiteral("FMT_Channel")) +
                                              QStringLiteral("3"));
  // Up to four entries take 21 pixels each: four give 84, one gives 21. With five the height is
  // 80, not 105.
  EXPECT_EQ(copyList->size(), QSize(150, 84));
  files << FileTask("e", mp4);
  EXPECT_TRUE(page->SetCopyList(files, {stream}));
  EXPECT_EQ(copyList->height(), 80);
  files.clear();
  files << FileTask("one", mp4);
  page->SetCopyList(files, {});
  EXPECT_EQ(copyList->height(), 21);

  // Shown under the Copy button, right edges together; a press outside hides it.
  EXPECT_TRUE(copyList->isHidden());
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_TRUE(copyList->isVisible());
  const QPoint corner = copy->mapTo(page.get(), QPoint(0, 0));
  // pos() is relative to the parent, so the button's corner is mapped to the page first.
  // Subtracting the list's width of 150 from the button's right edge lines up the two right edges.
  EXPECT_EQ(copyList->pos(), QPoint(corner.x() + copy->width() - 150, corner.y() + copy->height()));
  QTest::mousePress(page.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, page->height() - 5));
  EXPECT_TRUE(copyList->isHidden());
  // Losing the focus hides it too.
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_TRUE(copyList->isVisible());
  // Focus arrives through the event loop. Without this wait the list might not have it yet, and
  // moving the focus to the field would take nothing away from it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return copyList->hasFocus(); }, 5000));
  // The frame field is hidden unless Custom is chosen, and a hidden widget cannot take the focus.
  E(kFrame)->show();
  E(kFrame)->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return copyList->isHidden(); }, 5000));
}

TEST_F(ParaPageTest, CopyingATaskLoadsItsTarget) {
  Open();
  // The first task uses only values the lists offer. The second has a size, a code rate and a
  // frame rate they lack, and an audio bit rate of 0. The third is all defaults and must clear
  // what the second left.
  const QList<ITEM_INFO> files{
      FileTask("avi", MEDIA_PARA{7, 3, 512, 640, 480, 7, 32000, 0, 64000, 15.0f}),
      FileTask("odd", MEDIA_PARA{4, 2, 1000, 800, 600, 1, 16000, 0, 0, 12.5f}),
      FileTask("default", MEDIA_PARA{0, 2, 0, 0, 0, 0, 16000, 0, 32000, 0.0f}),
  };
  page->SetCopyList(files, {});
  auto copyRow = [&](int row) {
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(copyList->isVisible());
    // visualItemRect is in viewport coordinates, and an item view receives its mouse events there,
    // so the click goes to the viewport and not to the list itself.
    const QRect r = copyList->visualItemRect(copyList->item(row));
    QTest::mouseClick(copyList->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_TRUE(copyList->isHidden());
    EXPECT_TRUE(copyList->selectedItems().isEmpty());
  };
  copyRow(0);
  // A copy, not a reference, so it has to be read again after each further row is copied.
  MEDIA_PARA p = page->CurrentPara();
  EXPECT_EQ(L(kFormat)->currentText(), QStringLiteral("AVI"));
  EXPECT_EQ(L(kVideo)->currentText(), QStringLiteral("H264"));
  EXPECT_EQ(L(kAudio)->currentText(), QStringLiteral("WMAV2"));
  EXPECT_EQ(L(kResolution)->currentText(), QStringLiteral("640x480"));
  EXPECT_EQ(L(kCodeRate)->currentText(), QStringLiteral("512"));
  EXPECT_EQ(L(kFrameRate)->currentText(), QStringLiteral("15"));
  EXPECT_EQ(L(kSample)->currentText(), QStringLiteral("32000"));
  EXPECT_EQ(E(kFrame)->text(), QStringLiteral("15"));
  EXPECT_EQ(p.nContainerIndex, 7);
  EXPECT_EQ(p.nVideoIndex, 3);
  EXPECT_EQ(p.nAudioIndex, 7);
  EXPECT_EQ(p.nWidth, 640);
  EXPECT_EQ(p.nVideoBitrate, 512);
  EXPECT_EQ(p.nSampleRate, 32000);
  EXPECT_EQ(p.nAudioBitrate, 64000);

  copyRow(1);
  p = page->CurrentPara();
  // Unlike size and frame rate, a code rate that is not in the list has no custom field to go to:
  // 1000 falls back to Default and is stored as 0.
  EXPECT_EQ(L(kCodeRate)->currentIndex(), 0);
  EXPECT_EQ(p.nVideoBitrate, 0);
  EXPECT_EQ(L(kFrameRate)->currentText(), FindLangText(QStringLiteral("FMT_UserDefine")));
  EXPECT_EQ(E(kFrame)->text(), QStringLiteral("12.5"));
  EXPECT_FALSE(E(kFrame)->isHidden());
  EXPECT_EQ(L(kResolution)->currentText(), FindLangText(QStringLiteral("FMT_UserDefine")));
  EXPECT_EQ(E(kWidth)->text(), QStringLiteral("800"));
  EXPECT_EQ(E(kHeight)->text(), QStringLiteral("600"));
  EXPECT_EQ(p.nAudioIndex, 1);
  // The task's own audio bit rate was 0; the page derives 32000 from AAC at 16000.
  EXPECT_EQ(p.nAudioBitrate, 32000);
  MEDIA_PARA out{};
  ASSERT_TRUE(page->GetPara(&out));
  EXPECT_FLOAT_EQ(out.fFrameRate, 12.5f);
  EXPECT_EQ(out.nWidth, 800);

  // Coming from 800x600 in the custom fields, the zero size must select Default again and hide
  // them.
  copyRow(2);
  EXPECT_EQ(L(kFormat)->currentText(), QStringLiteral("ORV"));
  EXPECT_EQ(L(kResolution)->currentIndex(), 0);
  EXPECT_TRUE(E(kWidth)->isHidden());
  EXPECT_EQ(page->CurrentPara().nWidth, 0);
  // The source block stays as it was.
  EXPECT_EQ(page->SourcePara().nWidth, 0);
}

}  // namespace
