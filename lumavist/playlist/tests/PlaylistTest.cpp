// The play list, its rows and its search on Qt's offscreen platform. Paths
// here name no real file: the worker finds each missing and marks it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "languageparser.h"
#include "playlist.h"
#include "playlistsearchbar.h"
#include "themedcontrols.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

OpenInfo File(const QString& path, const QString& key = QString()) {
  OpenInfo o;
  o.strPath = path;
  o.strDecryptKey = key;
  return o;
}

OpenInfo Url(const QString& url, int mode = 1, int port = 554) {
  OpenInfo o;
  o.nMediaType = 2;
  o.strPath = url;
  o.nTransmitMode = mode;
  o.nPort = port;
  return o;
}

// The texts a row's labels show.
QStringList Texts(CPlaylistItem* row) {
  QStringList out;
  for (TextLabel* l : row->findChildren<TextLabel*>()) out << l->text();
  return out;
}

class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
    list = std::make_unique<CPlaylist>();
    list->resize(250, 400);
  }
  std::unique_ptr<CPlaylist> list;
};

}  // namespace

TEST(PlaylistItem, SizeAndDurationTexts) {
  const struct {
    quint64 bytes;
    const char* text;
  } sizes[] = {{0, ""},
               {1023, "1023 B"},
               {1024, "1.00 KB"},
               {1048575, "1024.00 KB"},
               {1048576, "1.00 MB"},
               {1073741824, "1.00 GB"},
               {5ull << 30, "5.00 GB"}};
  for (const auto& s : sizes) EXPECT_EQ(CPlaylistItem::SizeText(s.bytes), QLatin1String(s.text)) << s.bytes;
  EXPECT_EQ(CPlaylistItem::DurationText(3725), QStringLiteral("01:02:05"));
  EXPECT_EQ(CPlaylistItem::DurationText(360000), QStringLiteral("100:00:00"));

  CPlaylistItem row;
  Item_FileInfo f;
  f.strFilePath = QStringLiteral("/rec/a.mp4");
  f.nDuration = 3725;
  f.nSize = 5ull << 30;
  ASSERT_TRUE(row.SetInfo(&f));
  EXPECT_TRUE(Texts(&row).contains(QStringLiteral("01:02:05")));
  EXPECT_TRUE(Texts(&row).contains(QStringLiteral("5.00 GB")));
  Item_PlayProgress p;
  p.nPlayed = 65;
  p.nTotal = 3725;
  ASSERT_TRUE(row.SetPlayProgress(&p));
  EXPECT_TRUE(Texts(&row).contains(QStringLiteral("00:01:05/01:02:05")));
  p.nPlayed = 0;
  ASSERT_TRUE(row.SetPlayProgress(&p));
  EXPECT_TRUE(Texts(&row).contains(QStringLiteral("01:02:05")));
  EXPECT_FALSE(row.SetPlayProgress(nullptr));
}

TEST(PlaylistItem, PictureFollowsThumbnailLockAndFailure) {
  CPlaylistItem row;
  auto picture = [&] {
    std::unique_ptr<QPixmap> p(row.GetThumbnail());
    return p ? p->toImage() : QImage();
  };
  const QImage plain = picture();
  ASSERT_FALSE(plain.isNull());
  Item_FileInfo f;
  f.strFilePath = QStringLiteral("/rec/a.mp4");
  f.bEncrypted = true;
  row.SetInfo(&f);
  const QImage lock1 = picture();
  EXPECT_NE(lock1, plain);
  row.SetDecryptKey(QStringLiteral("key"));
  const QImage lock2 = picture();
  EXPECT_NE(lock2, lock1);
  EXPECT_NE(lock2, plain);
  // A thumbnail is taken by swapping.
  QImage thumb(96, 64, QImage::Format_RGB32);
  thumb.fill(Qt::red);
  QImage given = thumb;
  row.SetThumbnail(&given);
  EXPECT_TRUE(given.isNull());
  EXPECT_EQ(picture().pixelColor(8, 40), QColor(Qt::red));
  // Failed: "Invalid" over the default picture, whatever the thumbnail.
  f.bOpenFailed = true;
  row.SetInfo(&f);
  const QImage invalid = picture();
  EXPECT_NE(invalid.pixelColor(8, 40), QColor(Qt::red));
  EXPECT_NE(invalid, plain);
  Item_FileInfo out;
  ASSERT_TRUE(row.GetInfo(&out));
  EXPECT_TRUE(out.bOpenFailed);
  EXPECT_TRUE(out.imgThumbnail.isNull());  // the picture stays with the row
  FILE_INFO_SYNC range{};
  EXPECT_FALSE(row.GetGlobalTimeRange(&range));
}

TEST_F(PlaylistTest, TwoHundredRowsAndNoMore) {
  for (int i = 0; i < 200; ++i) {
    OpenInfo o = File(QStringLiteral("/none/%1.mp4").arg(i));
    ASSERT_TRUE(list->AddFile(&o)) << i;
  }
  EXPECT_EQ(list->count(), 200);
  OpenInfo more = File(QStringLiteral("/none/200.mp4"));
  EXPECT_FALSE(list->AddFile(&more));
  OpenInfo url = Url(QStringLiteral("rtsp://127.0.0.1/x"));
  EXPECT_FALSE(list->AddNetStream(&url));
  EXPECT_EQ(list->count(), 200);
}

TEST_F(PlaylistTest, SeparatorDuplicatesMergeAndCaseStaysDistinct) {
  OpenInfo a = File(QStringLiteral("C:/rec/a.mp4"));
  OpenInfo b = File(QStringLiteral("C:\\rec\\a.mp4"));
  OpenInfo c = File(QStringLiteral("c:/rec/A.mp4"));
  ASSERT_TRUE(list->AddFile(&a));
  EXPECT_TRUE(list->AddFile(&b));
  EXPECT_EQ(list->count(), 1);
  EXPECT_TRUE(list->AddFile(&c));
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->FindItemIndex(QStringLiteral("C:\\rec\\a.mp4")), 0);
  EXPECT_EQ(list->FindItemIndex(QStringLiteral("c:/rec/A.mp4")), 1);
  EXPECT_EQ(list->FindItemIndex(QString()), -1);
  // The open result does not normalise.
  EXPECT_FALSE(list->SetItemOpenResult(QStringLiteral("C:\\rec\\a.mp4"), true));
  EXPECT_TRUE(list->SetItemOpenResult(QStringLiteral("C:/rec/a.mp4"), true));

  OpenInfo wrongType = File(QStringLiteral("/x.mp4"));
  wrongType.nMediaType = 2;
  EXPECT_FALSE(list->AddFile(&wrongType));
  OpenInfo localAsUrl = Url(QStringLiteral("/x.mp4"));
  localAsUrl.nMediaType = 1;
  EXPECT_FALSE(list->AddNetStream(&localAsUrl));
  EXPECT_FALSE(list->AddFile(nullptr));
  OpenInfo url = Url(QStringLiteral("rtsp://127.0.0.1/a\\b"));
  ASSERT_TRUE(list->AddNetStream(&url));
  EXPECT_TRUE(list->AddNetStream(&url));
  EXPECT_EQ(list->count(), 3);
}

TEST_F(PlaylistTest, ClearAnnouncesLastRowFirstAndEmptiesTheQueue) {
  for (const char* p : {"/none/1.mp4", "/none/2.mp4", "/none/3.mp4"}) {
    OpenInfo o = File(QLatin1String(p));
    ASSERT_TRUE(list->AddFile(&o));
  }
  QSignalSpy closed(list.get(), &CPlaylist::Sig_CloseFile);
  ASSERT_TRUE(list->Clear());
  ASSERT_EQ(closed.count(), 3);
  EXPECT_EQ(closed[0][0].toString(), QStringLiteral("/none/3.mp4"));
  EXPECT_EQ(closed[2][0].toString(), QStringLiteral("/none/1.mp4"));
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(list->Worker()->QueuedFiles().isEmpty());
}

TEST_F(PlaylistTest, QueueOrderPrependAndRemove) {
  GetThumbThread* w = list->Worker();
  // Not started yet: the queue alone.
  w->AppendFile(QStringLiteral("/a"), QString());
  w->AppendFile(QStringLiteral("/b"), QString());
  w->AppendFile(QStringLiteral("/c"), QString());
  w->PrependFile(QStringLiteral("/c"), QStringLiteral("k"));
  w->AppendFile(QStringLiteral("/a"), QString());
  EXPECT_EQ(w->QueuedFiles(), (QStringList{"/c", "/b", "/a"}));
  w->RemoveFile(QStringLiteral("/b"));
  EXPECT_FALSE(w->AppendFile(QString(), QString()));
  QPair<QString, QString> first;
  ASSERT_TRUE(w->TakeFirstFile(&first));
  EXPECT_EQ(first.first, QStringLiteral("/c"));
  EXPECT_EQ(first.second, QStringLiteral("k"));
  EXPECT_EQ(w->QueuedFiles(), (QStringList{"/a"}));
  w->ClearFiles();
  EXPECT_FALSE(w->TakeFirstFile(&first));
}

TEST_F(PlaylistTest, DeletingARowTakesItsFileOffTheQueue) {
  OpenInfo a = File(QStringLiteral("/none/a.mp4")), b = File(QStringLiteral("/none/b.mp4"));
  list->Worker()->AppendFile(QStringLiteral("/none/b.mp4"), QString());
  ASSERT_TRUE(list->AddFile(&a));
  ASSERT_TRUE(list->AddFile(&b));
  ASSERT_TRUE(list->DeleteItemAt(1));
  EXPECT_FALSE(list->Worker()->QueuedFiles().contains(QStringLiteral("/none/b.mp4")));
  EXPECT_FALSE(list->DeleteItemAt(5));
  EXPECT_FALSE(list->DeleteItem(nullptr));
  EXPECT_EQ(list->count(), 1);
}

TEST_F(PlaylistTest, AMissingFileIsMarkedInvalidByTheWorker) {
  OpenInfo a = File(QStringLiteral("/none/missing.mp4"), QStringLiteral("key"));
  ASSERT_TRUE(list->AddFile(&a));
  Item_FileInfo f;
  ASSERT_TRUE(WaitFor([&] {
    list->ItemWidget(0)->GetInfo(&f);
    return f.bInfoKnown;
  }));
  EXPECT_TRUE(f.bOpenFailed);
  EXPECT_EQ(f.nMediaType, 0);
  EXPECT_EQ(f.nSize, 0u);
  EXPECT_EQ(f.strDecryptKey, QStringLiteral("key"));
  FILE_INFO_SYNC range{};
  EXPECT_FALSE(list->GetItemInfoByPath(QStringLiteral("/none/missing.mp4"), &range));
}

TEST_F(PlaylistTest, DoubleClickOpensTheRowAndRowsDeleteThemselves) {
  OpenInfo url = Url(QStringLiteral("rtsp://127.0.0.1:8554/cam"), 2, 8554);
  ASSERT_TRUE(list->AddNetStream(&url));
  OpenInfo got;
  QObject::connect(list.get(), &CPlaylist::Sig_OpenFileInSelectedWnd, [&](OpenInfo* info) { got = *info; });
  ASSERT_TRUE(list->On_ItemDoubleClick(list->item(0)));
  EXPECT_EQ(got.nMediaType, 2);
  EXPECT_EQ(got.strPath, url.strPath);
  EXPECT_EQ(got.nTransmitMode, 2);
  EXPECT_EQ(got.nPort, 8554);
  EXPECT_FALSE(list->On_ItemDoubleClick(nullptr));

  // A stream's thumbnail from a play window: the image object is the list's
  // to free, also for an empty path (the leak check would name it).
  QImage* image = new QImage(96, 64, QImage::Format_RGB32);
  image->fill(Qt::green);
  EXPECT_TRUE(list->On_UpdateThumbnail(url.strPath, image, nullptr));
  std::unique_ptr<QPixmap> pic(list->GetItemThumbnail(url.strPath));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->toImage().pixelColor(30, 25), QColor(Qt::green));
  EXPECT_FALSE(list->On_UpdateThumbnail(QString(), new QImage(96, 64, QImage::Format_RGB32), nullptr));

  // The remove button.
  QSignalSpy closed(list.get(), &CPlaylist::Sig_CloseFile);
  auto* button = list->ItemWidget(0)->findChild<QPushButton*>(QStringLiteral("m_pBtnRemoveItem"));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(PlaylistTest, RightClickOnEmptySpaceStillAsksForTheMenu) {
  OpenInfo a = File(QStringLiteral("/none/a.mp4"));
  ASSERT_TRUE(list->AddFile(&a));
  list->show();
  QSignalSpy menu(list.get(), &CPlaylist::Sig_ListRButtonDown);
  QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 350));
  EXPECT_EQ(menu.count(), 1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
  EXPECT_EQ(menu.count(), 2);
  EXPECT_EQ(list->selectedItems().size(), 1);
}

TEST_F(PlaylistTest, NameSearchExamples) {
  for (const char* p : {"/rec/Cam01_day.mp4", "/rec/cam02_night.mp4", "/rec/Door.mp4"}) {
    OpenInfo o = File(QLatin1String(p));
    ASSERT_TRUE(list->AddFile(&o));
  }
  OpenInfo url = Url(QStringLiteral("rtsp://127.0.0.1/rec/cam"));
  ASSERT_TRUE(list->AddNetStream(&url));
  auto shown = [&] {
    QString s;
    for (int i = 0; i < list->count(); ++i) s += list->item(i)->isHidden() ? '-' : '+';
    return s;
  };
  const struct {
    const char* words;
    const char* shown;
  } cases[] = {{"cam", "++-+"},      {"CAM*night", "-+--"}, {"c?m0", "++--"}, {"night day", "----"},
               {"*", "++++"},        {"door **", "--+-"},   {"\\rec\\cam", "---+"},
               {"Door.mp4.longer", "----"}, {"am0*1", "+---"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(list->On_SearchByFileName(QLatin1String(c.words)));
    EXPECT_EQ(shown(), QLatin1String(c.shown)) << c.words;
  }
  EXPECT_FALSE(list->On_SearchByFileName(QStringLiteral("   ")));
  EXPECT_EQ(shown(), QStringLiteral("+---"));  // blanks only change nothing
  ASSERT_TRUE(list->On_SearchShowAllFiles());
  EXPECT_EQ(shown(), QStringLiteral("++++"));

  EXPECT_EQ(CPlaylist::NormalizeSearchText(QStringLiteral("  a   b ")), QStringLiteral("a b"));
  EXPECT_EQ(CPlaylist::NormalizeSearchText(QStringLiteral("**a***b*")), QStringLiteral("a*b"));
  EXPECT_EQ(CPlaylist::NormalizeSearchText(QStringLiteral("***")), QStringLiteral("*"));
  // A piece may start right where the previous one ended.
  EXPECT_TRUE(CPlaylist::MatchFileName(QStringLiteral("abcd"), QStringLiteral("ab*cd")));
  EXPECT_FALSE(CPlaylist::MatchFileName(QStringLiteral("abcd"), QStringLiteral("abc*cd")));
  EXPECT_EQ(CPlaylist::FindTextNoCase(QStringLiteral("aab"), QStringLiteral("ab"), 0), 1);
  EXPECT_EQ(CPlaylist::FindTextNoCase(QStringLiteral("ab"), QStringLiteral("ab"), 2), -1);
}

TEST_F(PlaylistTest, SearchBarSwitchesModesAndRaisesSearches) {
  PlayListSearchBar bar;
  ASSERT_TRUE(bar.Init());
  QObject::connect(&bar, &PlayListSearchBar::Sig_SearchByFileName, list.get(), &CPlaylist::On_SearchByFileName);
  QObject::connect(&bar, &PlayListSearchBar::Sig_SearchShowAllFiles, list.get(), &CPlaylist::On_SearchShowAllFiles);
  OpenInfo a = File(QStringLiteral("/rec/Door.mp4")), b = File(QStringLiteral("/rec/Gate.mp4"));
  list->AddFile(&a);
  list->AddFile(&b);
  auto* edit = bar.findChild<QLineEdit*>(QStringLiteral("m_pEditSearchName"));
  ASSERT_NE(edit, nullptr);
  // The field refuses the seven characters a file name cannot hold.
  edit->setText(QString());
  QTest::keyClicks(edit, QStringLiteral("do\\/:\"<>|*?"));
  EXPECT_EQ(edit->text(), QStringLiteral("do*?"));
  edit->setText(QStringLiteral("door"));
  QSignalSpy all(&bar, &PlayListSearchBar::Sig_SearchShowAllFiles);
  ASSERT_TRUE(bar.On_SearchByFileName());
  EXPECT_TRUE(list->item(1)->isHidden());
  ASSERT_TRUE(bar.On_ShowSearchTimeBar());
  EXPECT_EQ(bar.SearchMode(), 1);
  EXPECT_FALSE(list->item(1)->isHidden());
  EXPECT_TRUE(bar.On_ShowSearchTimeBar());  // the current mode again: nothing
  EXPECT_EQ(all.count(), 1);
  ASSERT_TRUE(bar.On_ShowSearchNameBar());
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(all.count(), 2);
}

// The list with its drop handler in reach.
class DropList : public CPlaylist {
 public:
  using CPlaylist::dropEvent;
};

TEST_F(PlaylistTest, DroppedFilesAreAppendedAndQueuedInDropOrder) {
  DropList drops;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/none/c.mp4")), QUrl::fromLocalFile(QStringLiteral("/none/a.mp4")),
                QUrl::fromLocalFile(QStringLiteral("/none/b.mp4"))});
  // The worker takes at most this file: it then waits for the list, whose
  // events do not run here, so the dropped files stay queued.
  drops.Worker()->AppendFile(QStringLiteral("/hold"), QString());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  drops.dropEvent(&drop);
  ASSERT_EQ(drops.count(), 3);
  EXPECT_EQ(drops.ItemWidget(0)->GetFilePath(), QStringLiteral("/none/c.mp4"));
  EXPECT_EQ(drops.ItemWidget(2)->GetFilePath(), QStringLiteral("/none/b.mp4"));
  QStringList queued = drops.Worker()->QueuedFiles();
  queued.removeAll(QStringLiteral("/hold"));
  EXPECT_EQ(queued, (QStringList{"/none/c.mp4", "/none/a.mp4", "/none/b.mp4"}));
}
