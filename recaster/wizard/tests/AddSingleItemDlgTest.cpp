// The single-file page under X over the real conversion library and engine:
// what it shows of real recordings against ffprobe, refused files, the file
// dialog, the saving folder's checks and the record it hands over.
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "AddSingleItemDlg.h"
#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "SourceProbe.h"
#include "WizardTestSupport.h"
#include "skinbutton.h"

namespace {

// Widget pointers stay null until a test calls Open(), so Open() comes first in each test. Boxes
// the page raises are collected as text keys; Take() returns them and starts afresh, which lets a
// test check each step's messages on their own.
class SinglePageTest : public RecasterDialogTest {
 protected:
  // A fatal failure here keeps the test body from running, so a missing recording shows up as such
  // and not as a file the page refused.
  void SetUp() override {
    RecasterDialogTest::SetUp();
    ASSERT_TRUE(QFile::exists(Own("cif.ts")));
    ASSERT_TRUE(QFile::exists(Recast("probe/h264_aac.mp4")));
    ASSERT_NE(CLocalConfig::Instance(), nullptr);
  }
  // The ASSERT macros need a function that returns void, and they leave only Open(), not the
  // calling test.
  void Open() {
    page.reset(new AddSingleItemDlg());
    ASSERT_TRUE(page->Init());
    page->resize(458, 400);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Goes by child order: the first line edit becomes the source, a later one the target. A new
    // edit on the page would shift this mapping, as a new button placed first would shift
    // `browse`.
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) (source ? target : source) = e;
    const QList<CSkinButton*> buttons = page->findChildren<CSkinButton*>();
    ASSERT_EQ(buttons.size(), 2);
    browse = buttons.at(0);
    ASSERT_TRUE(source && target);
  }
  // The five values: size, resolution, format, video, audio.
  QStringList Values() {
    // Values sit at the odd places among the panel's labels: 1, 3, 5, 7 and 9 give the five
    // strings. An extra label in the panel would put every later value out of step.
    QStringList v;
    const QWidget* panel = page->findChild<QWidget*>(QStringLiteral("FileInfoContainer"));
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    for (int i = 1; i < labels.size(); i += 2) v << labels.at(i)->text();
    return v;
  }
  // Starts from a zeroed record, so a field the page leaves alone reads 0.
  ITEM_INFO Handed() {
    ITEM_INFO item{};
    page->GetItemInfo(&item);
    return item;
  }

  // Members are destroyed in reverse order: the page goes before `boxes`, which can still answer
  // it to the end. The raw pointers below belong to the page and are valid only as long as it
  // lives.
  BoxAnswerer boxes;
  std::unique_ptr<AddSingleItemDlg> page;
  QLineEdit* source = nullptr;
  QLineEdit* target = nullptr;
  CSkinButton* browse = nullptr;
  QTemporaryDir tmp;
};

// Works out the expected text apart from the page. The unit is chosen from the byte count before
// rounding, so 1023 gives "1023 B", 1536 gives "1.50 KB" and 1048575 still gives "1024.00 KB". The
// detour through float keeps single precision in the figure.
QString SizeText(qint64 bytes) {
  if (bytes >= 1073741824) return QString::asprintf("%.2f GB", double(float(bytes / 1073741824.0)));
  if (bytes >= 1048576) return QString::asprintf("%.2f MB", double(float(bytes / 1048576.0)));
  if (bytes >= 1024) return QString::asprintf("%.2f KB", double(float(bytes / 1024.0)));
  return QStringLiteral("%1 B").arg(bytes);
}

TEST_F(SinglePageTest, RealRecordingsShowWhatFfprobeSays) {
  Open();
  // A copy padded to 1 MiB shows the size rule's unit change; the rule's
  // other steps are the helper's, tested with it.
  const QString mega = tmp.filePath(QStringLiteral("mega.ts"));
  ASSERT_TRUE(QFile::copy(Own("cif.ts"), mega));
  // 1048576 is the smallest count that takes the MB branch, hence the literal "1.00 MB" in the
  // table instead of a computed text.
  ASSERT_TRUE(QFile(mega).resize(1048576));
  struct Source {
    QString path;
    const char* format;
    const char* video;
    const char* audio;
    const char* sizeText;
  };
  // A null sizeText means the expected size is computed from the file's real length. The codec
  // names are checked twice, against ffprobe and against the page.
  const Source sources[] = {
      {Own("cif.ts"), "MPEG2_TS", "H264", "MP2", nullptr},
      {Recast("probe/h264_aac.mp4"), "MP4", "H264", "AAC", nullptr},
      {Recast("probe/mpeg4_g711a.avi"), "AVI", "MPEG4", "G711A", nullptr},
      {Recast("probe/wmv2_wmav2.asf"), "ASF", "WMV2", "WMAV2", nullptr},
      {Recast("probe/mjpeg_g711u.mov"), "MOV", "MJPEG", "G711U", nullptr},
      {Recast("probe/mpeg2_mp2.vob"), "MPEG2_PS", "MPEG2", "MP2", nullptr},
      {mega, "MPEG2_TS", "H264", "MP2", "1.00 MB"},
  };
  // One ffprobe run: the size and codecs of every source.
  std::string cmd;
  // The marker is echoed even when ffprobe fails, so block i always belongs to source i. Paths
  // stand in single quotes inside a double-quoted command and must contain neither kind of quote.
  for (const Source& s : sources)
    cmd += "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 '" +
           s.path.toStdString() + "'; echo --; ";
  const QStringList blocks = QString::fromStdString(Capture("sh -c \"" + cmd + "\"")).split(QStringLiteral("--\n"));
  // Text after the last marker counts as a block too, so seven sources may give eight.
  ASSERT_GE(blocks.size(), int(std::size(sources)));
  // A codec missing from this map turns into an empty name and fails the comparison with the
  // table.
  const QMap<QString, QString> names{{"h264", "H264"},   {"mpeg4", "MPEG4"},     {"wmv2", "WMV2"},
                                     {"mjpeg", "MJPEG"}, {"mpeg2video", "MPEG2"}, {"aac", "AAC"},
                                     {"mp2", "MP2"},     {"pcm_alaw", "G711A"},  {"pcm_mulaw", "G711U"},
                                     {"wmav2", "WMAV2"}};
  for (size_t i = 0; i < std::size(sources); ++i) {
    const Source& s = sources[i];
    SCOPED_TRACE(s.path.toStdString());
    QString video, audio, size;
    // ffprobe prints the codec name before the type, whatever order was asked for:
    // "h264,video,352,288" gives H264 and "352 x 288". If a stream is listed twice, the last line
    // wins.
    for (const QString& line : blocks.at(int(i)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QStringList f = line.split(QLatin1Char(','));
      if (f.value(1) == QLatin1String("video")) {
        video = names.value(f.value(0));
        size = f.value(2) + QStringLiteral(" x ") + f.value(3);
      } else if (f.value(1) == QLatin1String("audio")) {
        audio = names.value(f.value(0));
      }
    }
    // Checks the recording itself first, so a changed test file is told apart from a wrong page.
    EXPECT_EQ(video, QLatin1String(s.video));
    EXPECT_EQ(audio, QLatin1String(s.audio));
    // One page takes all sources in turn, so a value left over from the previous file would show
    // here.
    page->SetSourceFile(s.path);
    EXPECT_TRUE(boxes.Take().isEmpty());
    EXPECT_TRUE(page->ProbeResult());
    const qint64 bytes = QFileInfo(s.path).size();
    const QString sizeText = s.sizeText ? QLatin1String(s.sizeText) : SizeText(bytes);
    EXPECT_EQ(Values(), QStringList({sizeText, size, QLatin1String(s.format), video, audio}));
    EXPECT_EQ(source->text(), s.path);
    const ITEM_INFO& item = page->Item();
    EXPECT_EQ(item.llFileSize, bytes);
    EXPECT_STREQ(item.szSrcPath, s.path.toLocal8Bit().constData());
    EXPECT_STREQ(item.szSrcName, QFileInfo(s.path).fileName().toLocal8Bit().constData());
    EXPECT_EQ(QStringLiteral("%1 x %2").arg(item.stSrcPara.nWidth).arg(item.stSrcPara.nHeight), size);
    // Index 0 is a real container (ORV), so only a negative index counts as unknown.
    EXPECT_GE(item.stSrcPara.nContainerIndex, 0);
    EXPECT_GT(item.stSrcPara.nVideoBitrate, 0);
    EXPECT_GT(item.stSrcPara.nSampleRate, 0);
    EXPECT_GT(item.stSrcPara.fFrameRate, 0.0f);
  }
}

TEST_F(SinglePageTest, ARecordingWithoutABitRateFigureGetsOneFromItsDuration) {
  Open();
  {
    // The library itself has no figure for it.
    CConvertSession session;
    RCL_MEDIA_INFO info{};
    ASSERT_TRUE(session.CreateHandle());
    ASSERT_TRUE(session.GetFileInfo(Own("still60.ts").toLocal8Bit().constData(), &info));
    session.DestroyHandle();
    // Establishes the premise: with 0 from the library, the figure the page shows below can only
    // be an estimate.
    EXPECT_EQ(info.nVideoBitrate, 0);
  }
  page->SetSourceFile(Own("still60.ts"));
  ASSERT_TRUE(page->ProbeResult()) << boxes.Take().join('|').toStdString();
  // The recording lasts 60000 ms. A file of 1,500,000 bytes would give 12,000,000 bits / 60000 =
  // 200.
  const qint64 bytes = QFileInfo(Own("still60.ts")).size();
  // Bits, not bytes, per millisecond: the library's unit, kbit/s.
  EXPECT_EQ(page->Item().stSrcPara.nVideoBitrate, int(bytes * 8 / 60000));
  EXPECT_EQ(page->Item().stSrcPara.nAudioIndex, 8);
  // Arguments are bytes and seconds: 8,000,000 bits over 60,000 ms is 133.3, cut to 133. The next
  // case needs 64-bit arithmetic, and its quotient 8796093022 is then narrowed to 32 bits, as the
  // expectation does too. A duration of zero gives 0 instead of a division.
  EXPECT_EQ(EstimateVideoBitrate(1000000, 60), 133);
  EXPECT_EQ(EstimateVideoBitrate(int64_t(1) << 40, 1), int32_t((int64_t(1) << 43) / 1000));
  EXPECT_EQ(EstimateVideoBitrate(1000, 0), 0);
}

TEST_F(SinglePageTest, UnreadableAndUnsupportedFilesAreRefusedAtOnceAndOnNext) {
  Open();
  const QString text = tmp.filePath(QStringLiteral("notes.txt"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a recording\n");
  f.close();
  // A good file goes first, so the empty values below prove that a refusal clears what was shown
  // before.
  page->SetSourceFile(Own("cif.ts"));
  ASSERT_TRUE(page->ProbeResult());
  for (const QString& bad : {text, Recast("probe/vp8_vorbis.webm"), tmp.filePath(QStringLiteral("gone.ts"))}) {
    SCOPED_TRACE(bad.toStdString());
    page->SetSourceFile(bad);
    EXPECT_EQ(boxes.Take(), QStringList({"FMT_UnsupportTip"}));
    EXPECT_FALSE(page->ProbeResult());
    EXPECT_EQ(source->text(), bad);
    EXPECT_EQ(Values(), QStringList({"", "", "", "", ""}));
    // A refused file stays in the field, and Next repeats the message instead of relying on the
    // first one.
    EXPECT_FALSE(page->CheckInput());
    EXPECT_EQ(boxes.Take(), QStringList({"FMT_UnsupportTip"}));
  }
}

TEST_F(SinglePageTest, TheFileDialogStartsHereAndACancelKeepsTheChoice) {
  Open();
  page->SetSourceFile(Own("cif.ts"));
  const QStringList before = Values();
  QString title, folder, filter;
  bool cancel = true;
  QString pick;
  // Captures by reference, so changing `cancel` and `pick` between clicks changes what the next
  // dialog gets. Modals that are not a visible file dialog are left alone.
  boxes.other = [&](QWidget* modal) {
    auto* dlg = qobject_cast<QFileDialog*>(modal);
    if (!dlg || !dlg->isVisible()) return;
    title = dlg->windowTitle();
    folder = dlg->directory().absolutePath();
    filter = dlg->nameFilters().join(QLatin1Char(';'));
    if (cancel) {
      dlg->reject();
    } else {
      dlg->selectFile(pick);
      // accept() is protected in QFileDialog, but as a slot it can be called by name.
      QMetaObject::invokeMethod(dlg, "accept");
    }
  };
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(title, FindLangText(QStringLiteral("FMT_SelectFileTip")));
  EXPECT_EQ(folder, QDir::currentPath());
  EXPECT_EQ(filter, QStringLiteral("Media File(*.*)"));
  EXPECT_EQ(Values(), before);
  EXPECT_TRUE(page->ProbeResult());
  EXPECT_EQ(source->text(), Own("cif.ts"));

  cancel = false;
  pick = Recast("probe/h264_aac.mp4");
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(source->text(), pick);
  EXPECT_EQ(Values().value(2), QStringLiteral("MP4"));
  EXPECT_TRUE(boxes.Take().isEmpty());
}

TEST_F(SinglePageTest, TheSavingFolderIsCheckedCreatedAndJoinedToTheName) {
  Open();
  // The saving folder starts as the setting's.
  EXPECT_EQ(target->text(), CLocalConfig::Instance()->GetOutputDir());
  // Neither folder nor source is set at this point; the folder's message shows that the folder is
  // checked first.
  target->clear();
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_TargetDirEmptyTip"}));

  // A missing folder is made, and stays made when a later check fails.
  const QString made = tmp.filePath(QStringLiteral("new/deeper"));
  target->setText(made);
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_SourceFileEmptyTip"}));
  EXPECT_TRUE(QFileInfo(made).isDir());

  // A folder under a plain file cannot be made.
  const QString file = tmp.filePath(QStringLiteral("plain"));
  QFile(file).open(QIODevice::WriteOnly);
  target->setText(file + QStringLiteral("/sub"));
  // With a good source chosen, only the folder can be what fails.
  page->SetSourceFile(Own("cif.ts"));
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_TargetDirCreateFailTip"}));

  // A slash is added only where the folder does not already end in one. CheckInput(), which makes
  // missing folders, is not called for these paths.
  for (const auto& c : {std::make_pair(QStringLiteral("/"), QStringLiteral("/cif.ts")),
                        std::make_pair(QStringLiteral("/out"), QStringLiteral("/out/cif.ts")),
                        std::make_pair(QStringLiteral("/out/"), QStringLiteral("/out/cif.ts"))}) {
    target->setText(c.first);
    EXPECT_STREQ(Handed().szDstPath, c.second.toLocal8Bit().constData());
  }
  target->setText(made);
  EXPECT_TRUE(page->CheckInput());
  const ITEM_INFO item = Handed();
  EXPECT_EQ(QString::fromLocal8Bit(item.szDstPath), made + QStringLiteral("/cif.ts"));
  EXPECT_EQ(item.stSrcPara.nWidth, 352);
  EXPECT_EQ(item.stDstPara.nContainerIndex, 0);  // the target page fills it
  page->GetItemInfo(nullptr);
}

TEST_F(SinglePageTest, APathOverTheFieldIsCutOnACharacterBoundary) {
  Open();
  // Folders of three-byte characters until the path passes 255 bytes.
  QString dir = tmp.path();
  while (dir.toUtf8().size() < 300) dir += QLatin1Char('/') + QString(20, QChar(0x8f6c));
  // Each turn adds a slash and 20 characters of three bytes, 61 bytes in all, so every single
  // folder name stays well below the usual limit of 255 bytes.
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + QStringLiteral("/cif.ts");
  ASSERT_TRUE(QFile::copy(Own("cif.ts"), path));
  page->SetSourceFile(path);
  boxes.Take();
  const ITEM_INFO& item = page->Item();
  const QByteArray full = path.toUtf8();
  const size_t kept = strlen(item.szSrcPath);
  EXPECT_LE(kept, 255u);
  // Backing up to a whole three-byte character costs two bytes at most, so 253 to 255 bytes
  // remain.
  EXPECT_GT(kept, 252u);
  EXPECT_EQ(QByteArray(item.szSrcPath), full.left(int(kept)));
  EXPECT_EQ(QString::fromUtf8(item.szSrcPath).toUtf8(), QByteArray(item.szSrcPath));  // whole characters
}

}  // namespace
