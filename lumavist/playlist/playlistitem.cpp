#include "playlistitem.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QSpacerItem>

#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

CPlaylistItem::CPlaylistItem(QWidget* parent) : QWidget(parent) {
  SetupUI();
  On_UpdateUI();
  connect(m_pBtnRemoveItem, &QPushButton::clicked, this, &CPlaylistItem::On_DeleteBtnClick);
  connect(this, &CPlaylistItem::Sig_UpdateUI, this, &CPlaylistItem::On_UpdateUI);
  connect(this, &CPlaylistItem::Sig_UpdatePlayProgress, this, QOverload<>::of(&QWidget::update));
}

CPlaylistItem::~CPlaylistItem() {
  QWidget* children[] = {m_pLabFileSize, m_pLabFirstFrameClip, m_pLabFileName, m_pLabFileTime, m_pBtnRemoveItem};
  for (QWidget* w : children) {
    m_pGridLayout->removeWidget(w);
    delete w;
  }
  m_pGridLayout->removeItem(m_pSpacer);
  delete m_pSpacer;
  delete m_pGridLayout;
}

void CPlaylistItem::SetupUI() {
  resize(240, 75);
  setMinimumSize(0, 75);
  setMaximumSize(16777215, 75);
  m_pGridLayout = new QGridLayout(this);
  m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
  m_pGridLayout->setHorizontalSpacing(5);
  m_pGridLayout->setVerticalSpacing(1);
  m_pGridLayout->setContentsMargins(10, 10, 20, 10);
  m_pLabFileSize = new TextLabel(this);
  m_pLabFileSize->setObjectName(QStringLiteral("m_pLabFileSize"));
  m_pSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  m_pLabFirstFrameClip = new QLabel(this);
  m_pLabFirstFrameClip->setObjectName(QStringLiteral("m_pLabFirstFrameClip"));
  m_pLabFirstFrameClip->setFixedSize(70, 54);
  m_pLabFirstFrameClip->setAlignment(Qt::AlignCenter);
  m_pLabFileName = new TextLabel(this);
  m_pLabFileName->setObjectName(QStringLiteral("m_pLabFileName"));
  m_pLabFileName->setFixedWidth(120);
  m_pLabFileTime = new TextLabel(this);
  m_pLabFileTime->setObjectName(QStringLiteral("m_pLabFileTime"));
  m_pBtnRemoveItem = new CSkinButton(this);
  m_pBtnRemoveItem->setObjectName(QStringLiteral("m_pBtnRemoveItem"));
  m_pBtnRemoveItem->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_pBtnRemoveItem->setFixedSize(16, 16);
  m_pBtnRemoveItem->SetBitmap(QStringLiteral(":/Resources/playlist_item_remove.png"), true, false);
  m_pBtnRemoveItem->setFixedSize(16, 16);
  m_pBtnRemoveItem->hide();
  m_pGridLayout->addWidget(m_pLabFirstFrameClip, 0, 0, 3, 1);
  m_pGridLayout->addWidget(m_pLabFileName, 0, 1);
  m_pGridLayout->addWidget(m_pLabFileTime, 1, 1);
  m_pGridLayout->addWidget(m_pLabFileSize, 2, 1);
  m_pGridLayout->addItem(m_pSpacer, 1, 2);
  m_pGridLayout->addWidget(m_pBtnRemoveItem, 1, 3);
  setObjectName(QStringLiteral("CPlaylistItem"));
  setStyleSheet(QStringLiteral("#CPlaylistItem{background: rgb(38,48,53);}"));
}

bool CPlaylistItem::SetInfo(Item_FileInfo* info) {
  if (!info) return false;
  QImage keep;
  keep.swap(m_stInfo.imgThumbnail);
  m_stInfo = *info;
  m_stInfo.imgThumbnail = QImage();
  m_stInfo.imgThumbnail.swap(keep);
  emit Sig_UpdateUI();
  return true;
}

bool CPlaylistItem::GetInfo(Item_FileInfo* out) {
  if (!out) return false;
  QImage keep;
  keep.swap(out->imgThumbnail);
  *out = m_stInfo;
  out->imgThumbnail = QImage();
  out->imgThumbnail.swap(keep);
  return true;
}

bool CPlaylistItem::SetThumbnail(QImage* image) {
  if (image)
    m_stInfo.imgThumbnail.swap(*image);
  else
    m_stInfo.imgThumbnail = QImage();
  emit Sig_UpdateUI();
  return true;
}

QPixmap* CPlaylistItem::GetThumbnail() {
  if (!m_pixRow.isNull()) return new QPixmap(m_pixRow);
  if (!m_pixDefault.isNull()) return new QPixmap(m_pixDefault);
  return nullptr;
}

bool CPlaylistItem::GetGlobalTimeRange(FILE_INFO_SYNC* out) {
  if (!out || m_stInfo.bOpenFailed || m_stInfo.nMediaType == 2) return false;
  if (!CPlayHelper::IsSystemTimeValid(&m_stInfo.stTimeRange.stStart) ||
      !CPlayHelper::IsSystemTimeValid(&m_stInfo.stTimeRange.stEnd))
    return false;
  *out = m_stInfo.stTimeRange;
  return true;
}

bool CPlaylistItem::SetDecryptKey(QString key) {
  m_stInfo.strDecryptKey = key;
  On_UpdateUI();
  return true;
}

bool CPlaylistItem::SetListItem(QListWidgetItem* item) {
  m_pListItem = item;
  return true;
}

QString CPlaylistItem::DurationText(unsigned seconds) {
  return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

QString CPlaylistItem::SizeText(quint64 bytes) {
  if (bytes == 0) return QString();
  const double s = static_cast<double>(bytes);
  if (bytes >= 1073741824ull) return QString::asprintf("%.2f GB", s / 1073741824.0);
  if (bytes >= 1048576ull) return QString::asprintf("%.2f MB", s / 1048576.0);
  if (bytes >= 1024ull) return QString::asprintf("%.2f KB", s / 1024.0);
  return QString::asprintf("%d B", static_cast<int>(bytes));
}

bool CPlaylistItem::SetPlayProgress(Item_PlayProgress* progress) {
  if (!progress) return false;
  m_stProgress.nPlayed = progress->nPlayed;
  m_stProgress.nTotal = progress->nTotal;
  m_stProgress.bHasProgress = progress->nPlayed != 0;
  if (m_stProgress.bHasProgress)
    m_pLabFileTime->setText(DurationText(m_stProgress.nPlayed) + QLatin1Char('/') + DurationText(m_stProgress.nTotal));
  else
    m_pLabFileTime->setText(DurationText(m_stInfo.nDuration));
  emit Sig_UpdatePlayProgress();
  return true;
}

bool CPlaylistItem::On_UpdateUI() {
  const QString name =
      m_stInfo.nMediaType == 2 ? m_stInfo.strFilePath : QFileInfo(m_stInfo.strFilePath).fileName();
  CPlayHelper::SetTextLabelElidedText(m_pLabFileName, name);
  setToolTip(name);
  if (!m_stProgress.bHasProgress) m_pLabFileTime->setText(DurationText(m_stInfo.nDuration));
  m_pLabFileSize->setText(SizeText(m_stInfo.nSize));

  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const bool failed = m_stInfo.bOpenFailed;
  const QColor grey(103, 108, 111);
  m_pLabFileName->SetFontCfg(failed ? grey : QColor(255, 255, 255), family, 14, false);
  m_pLabFileTime->SetFontCfg(failed ? grey : QColor(191, 193, 196), QStringLiteral("Arial"), 12, false);
  m_pLabFileSize->SetFontCfg(failed ? grey : QColor(191, 193, 196), QStringLiteral("Arial"), 12, false);

  if (m_pixDefault.isNull()) m_pixDefault.load(QStringLiteral(":/Resources/playlist_clip_default.png"));
  if (failed) {
    m_pixRow = m_pixDefault;
    if (!m_pixRow.isNull()) {
      QString text;
      CLanguageParser::FindString("IDS_Global_Invalid", text, QStringLiteral("Invalid"));
      QPainter p(&m_pixRow);
      p.setPen(QColor(180, 180, 180));
      p.drawText(m_pixRow.rect(), Qt::AlignCenter, text);
    }
  } else if (m_stInfo.imgThumbnail.isNull()) {
    m_pixRow = m_pixDefault;
    if (m_stInfo.bEncrypted && !m_pixRow.isNull()) {
      QPainter p(&m_pixRow);
      p.drawPixmap(0, 0, QPixmap(m_stInfo.strDecryptKey.isEmpty() ? QStringLiteral(":/Resources/playlist_clip_lock_1.png")
                                                                  : QStringLiteral(":/Resources/playlist_clip_lock_2.png")));
    }
  } else {
    m_pixRow.load(QStringLiteral(":/Resources/playlist_clip_bg.png"));
    if (!m_pixRow.isNull()) {
      QPainter p(&m_pixRow);
      p.drawImage(QRect(2, 2, 64, 48), m_stInfo.imgThumbnail);
      if (m_stInfo.bEncrypted)
        p.drawPixmap(QRect(1, 1, 60, 50), QPixmap(QStringLiteral(":/Resources/playlist_clip_lock_2.png")));
    }
  }
  m_pLabFirstFrameClip->setPixmap(m_pixRow);
  return true;
}

bool CPlaylistItem::On_DeleteBtnClick() {
  m_pBtnRemoveItem->hide();
  emit Sig_DeleteHoverItem(this);
  return true;
}

void CPlaylistItem::enterEvent(QEvent*) { m_pBtnRemoveItem->show(); }

void CPlaylistItem::leaveEvent(QEvent*) { m_pBtnRemoveItem->hide(); }

void CPlaylistItem::paintEvent(QPaintEvent* event) {
  if (m_stProgress.nTotal > 0 && m_stProgress.nPlayed <= m_stProgress.nTotal) {
    QRect band = rect();
    band.setTop(2);
    band.setBottom(band.bottom() - 5);
    const bool selected = m_pListItem && m_pListItem->isSelected();
    QPainter p(this);
    p.fillRect(band, selected ? QColor(65, 82, 90) : QColor(49, 62, 69));
    const unsigned fill = static_cast<unsigned>(band.width()) * m_stProgress.nPlayed / m_stProgress.nTotal;
    QRect done = band;
    done.setRight(band.left() + static_cast<int>(fill));
    p.fillRect(done, selected ? QColor(125, 150, 162) : QColor(74, 93, 103));
    return;
  }
  QWidget::paintEvent(event);
}
