// Display area: synchronised playback of the recordings open in several
// windows by their absolute time.
#include <QDebug>
#include <vector>

#include "dlgshow.h"
#include "languageparser.h"
#include "messagebox.h"

void CDlgShow::DayRange(VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end) const {
  *start = m_stFirstSyncRange.stStart;
  start->dwHour = 0;
  start->dwMin = 0;
  start->dwSec = 0;
  start->dwMilliSec = 0;
  *end = m_stLastSyncRange.stEnd;
  end->dwHour = 23;
  end->dwMin = 59;
  end->dwSec = 59;
  end->dwMilliSec = 0;
}

bool CDlgShow::StartSyncPlay() {
  if (m_bSyncMode) {
    SetSyncMode(false);
    emit Sig_UpdateCtrlStatus();
    return true;
  }
  auto refuse = [this]() {
    QString title, text;
    CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
    CLanguageParser::FindString("IDS_PlayWnd_FilesHasNoSyncTime", text,
                                QStringLiteral("Files has no synchronous time, can not play!"));
    NonModalMessageBox::MsgBox(this, title, text);
    return false;
  };
  std::vector<QString> paths;
  for (CPlayWnd* w : m_pPlayWnd) {
    if (!w) continue;
    const int s = w->GetPlayState();
    if (s != 1 && s != 2) continue;
    if (w->GetOpenType() != 1) return refuse();
    paths.push_back(w->GetFilePath());
  }
  std::vector<FILE_INFO_SYNC> ranges;
  if (!CPlayHelper::IsSynchronizeFiles(paths, &m_stFirstSyncRange, &m_stLastSyncRange, ranges)) return refuse();
  SetSyncMode(true);
  for (bool& a : m_bSyncActive) a = false;
  for (CPlayWnd* w : m_pPlayWnd)
    if (w && w->GetPlayState() == 3) w->Close();
  m_syncWnds.clear();
  size_t k = 0;
  for (int i = 0; i < kMaxWnd && k < ranges.size(); ++i) {
    CPlayWnd* w = m_pPlayWnd[i];
    if (!w) continue;
    const int s = w->GetPlayState();
    if (s != 1 && s != 2) continue;
    FILE_INFO_SYNC range = ranges[k++];
    const QString path = w->GetFilePath();
    const QString key = w->GetSecretKey();
    w->Close();
    if (!w->OpenFile(path, key)) continue;
    if (!w->SetSyncGroup(true)) continue;
    m_bSyncActive[i] = true;
    SyncPlayWndInfo info;
    info.nSubWndIndex = i;
    info.nPort = w->GetPort();
    info.strFilePath = path;
    info.stTimeRange = range;
    info.nStartStamp = CPlayHelper::GetGlobalTimeStamp(&range.stStart);
    info.nEndStamp = CPlayHelper::GetGlobalTimeStamp(&range.stEnd);
    m_syncWnds.append(info);
  }
  for (CPlayWnd* w : m_pPlayWnd)
    if (w) w->PlayNotSync(false);
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SetSyncMode(bool on) {
  if (m_bSyncMode == on) return true;
  m_bSyncMode = on;
  if (!on) {
    for (int i = 0; i < kMaxWnd; ++i) {
      CPlayWnd* w = m_pPlayWnd[i];
      if (!w) continue;
      w->SetSyncGroup(false);
      m_bSyncActive[i] = false;
      const int s = w->GetPlayState();
      if (s == 1 || s == 2) {
        w->Pause();
        w->PlayNotSync(false);
      }
    }
  }
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::GetSyncPlayPrecent(double* fraction, VCX_SYSTEM_TIME* time) {
  if (!m_bSyncMode || !time || !fraction) return false;
  VCX_SYSTEM_TIME dayStart, dayEnd;
  DayRange(&dayStart, &dayEnd);
  double kept = 1.0;
  for (const SyncPlayWndInfo& info : m_syncWnds) {
    const int i = info.nSubWndIndex;
    CPlayWnd* w = ValidIndex(i) ? m_pPlayWnd[i] : nullptr;
    if (!w) {
      qDebug("CDlgShow::GetSyncPlayPrecent() m_pPlayWnd[i] == NULL");
      continue;
    }
    const int s = w->GetPlayState();
    if ((s != 1 && s != 2) || !m_bSyncActive[i]) continue;
    VCX_SYSTEM_TIME cur{};
    if (!w->GetCurGlobalTime(&cur)) {
      qDebug("!m_pPlayWnd[i]->GetCurGlobalTime()");
      continue;
    }
    double f = 0;
    if (!CPlayHelper::GetPrecentByGlobalTime(&cur, f, &dayStart, &dayEnd)) {
      qDebug("!CPlayHelper::GetPrecentByGlobalTime");
      continue;
    }
    if (f < kept) {
      kept = f;
      *time = cur;
    }
  }
  if (kept == 1.0) {
    *time = m_stLastSyncRange.stEnd;
    CPlayHelper::GetPrecentByGlobalTime(time, kept, &dayStart, &dayEnd);
  }
  *fraction = kept;
  return true;
}

bool CDlgShow::SetSyncPlayPrecent(double fraction) {
  if (!m_bSyncMode) return false;
  VCX_SYSTEM_TIME dayStart, dayEnd, t{};
  DayRange(&dayStart, &dayEnd);
  if (!CPlayHelper::GetGlobalTimeByPrecent(fraction, &t, &dayStart, &dayEnd)) return false;
  if (!CPlayHelper::IsOneTimeEarly(&m_stFirstSyncRange.stStart, &t) ||
      !CPlayHelper::IsOneTimeEarly(&t, &m_stLastSyncRange.stEnd))
    return false;
  const int areaState = GetPlayState();
  for (const SyncPlayWndInfo& info : m_syncWnds) {
    CPlayWnd* w = ValidIndex(info.nSubWndIndex) ? m_pPlayWnd[info.nSubWndIndex] : nullptr;
    if (w && w->GetPlayState() == 1) w->Pause();
  }
  for (const SyncPlayWndInfo& info : m_syncWnds) {
    const int i = info.nSubWndIndex;
    CPlayWnd* w = ValidIndex(i) ? m_pPlayWnd[i] : nullptr;
    if (!w || w->GetPlayState() != 2) continue;
    FILE_INFO_SYNC r = info.stTimeRange;
    if (CPlayHelper::IsOneTimeEarly(&r.stStart, &t) && CPlayHelper::IsOneTimeEarly(&t, &r.stEnd)) {
      double f = 0;
      if (!CPlayHelper::GetPrecentByGlobalTime(&t, f, &r.stStart, &r.stEnd)) {
        qDebug("CDlgShow::SetSyncPlayPrecent() CPlayHelper::GetPrecentByGlobalTime() fail");
        continue;
      }
      const unsigned total = static_cast<unsigned>(w->GetFileTotalFrames());
      const int frame = static_cast<int>(static_cast<double>(total) * f);
      qDebug("CDlgShow::SetSyncPlayPrecent() SetFramePos() nSubIndex=%d, lPort=%d, stPosTime.dwHour=%d, "
             "stPosTime.dwMin=%d, stPosTime.dwSec=%d",
             i, w->GetPort(), t.dwHour, t.dwMin, t.dwSec);
      w->SetFramePos(frame);
      m_bSyncActive[i] = true;
    } else if (CPlayHelper::IsOneTimeEarly(&t, &r.stStart)) {
      qDebug("CDlgShow::SetSyncPlayPrecent() GoToStart() nSubIndex=%d, lPort=%d", i, w->GetPort());
      w->GoToStart();
      m_bSyncActive[i] = true;
    } else if (CPlayHelper::IsOneTimeEarly(&r.stEnd, &t)) {
      qDebug("CDlgShow::SetSyncPlayPrecent() GoToEnd() nSubIndex=%d, lPort=%d", i, w->GetPort());
      w->GoToEnd();
      m_bSyncActive[i] = false;
    }
  }
  if (areaState == 1) {
    for (const SyncPlayWndInfo& info : m_syncWnds) {
      const int i = info.nSubWndIndex;
      CPlayWnd* w = ValidIndex(i) ? m_pPlayWnd[i] : nullptr;
      if (w && m_bSyncActive[i]) w->PlayNotSync(false);
    }
  }
  return true;
}

bool CDlgShow::GetSyncInfo(QList<SyncPlayWndInfo>* list, FILE_INFO_SYNC* first, FILE_INFO_SYNC* last) {
  if (!first || !last) return false;
  if (list) list->append(m_syncWnds);
  *first = m_stFirstSyncRange;
  *last = m_stLastSyncRange;
  return true;
}
