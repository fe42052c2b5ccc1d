// The auto cruise: the loop on the cruise thread and its steps.
#include <QThread>

#include "AutoCruiseThread.h"
#include "PanoramaControl.h"
#include "PlayControl.h"
#include "VexLog.h"

// The loop calls this with m_cruiseRunLock held, so its answer and the running flag stay in step.
bool CPanoramaControl::AnyCruising() const {
  for (const auto& f : m_nCruising)
    if (f.load() != 0) return true;
  return false;
}

bool CPanoramaControl::IsCruising(int window) const {
  return window >= 0 && window < PTZ_WINDOWS && m_nCruising[window].load() != 0;
}

// Toggles the cruise of one window and ends that of the others. A second call for a cruising
// window therefore stops it and still returns true.
bool CPanoramaControl::StartCruise(int place, int kind, int window) {
  if (!m_pPlayControl || !m_pCruiseThread || window < 0 || window >= PTZ_WINDOWS) return false;
  bool start = false;
  {
    // The loop checks the flags and clears m_bCruiseLoopRunning under this same lock. Either it
    // sees the new flag, or it has already ended and a new start is due here.
    std::lock_guard<std::mutex> lock(m_cruiseRunLock);
    for (int i = 0; i < PTZ_WINDOWS; ++i)
      if (i != window) m_nCruising[i] = 0;
    m_nCruising[window] = m_nCruising[window].load() ? 0 : 1;
    m_nCruisePlace = place;
    m_nCruiseKind = kind;
    if (!m_bCruiseLoopRunning) {
      m_bCruiseLoopRunning = true;
      start = true;
    }
  }
  if (start) {
    // A run that has decided to end is only returning: let it, then start anew.
    m_pCruiseThread->wait();
    // QThread::start does nothing while the thread still runs, so without the wait this start
    // could be lost.
    m_pCruiseThread->start();
  }
  return true;
}

void CPanoramaControl::SetCruiseSpeed(unsigned speed) {
  for (auto& s : m_nCruiseSpeed) s = speed;
}

// Returns at once; the loop notices the cleared flags at its next check.
void CPanoramaControl::StopCruise() {
  for (auto& f : m_nCruising) f = 0;
}

void CPanoramaControl::AutoCruise() {
  if (!m_pPlayControl) {
    std::lock_guard<std::mutex> lock(m_cruiseRunLock);
    m_bCruiseLoopRunning = false;
    return;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_cruiseRunLock);
      if (!AnyCruising()) {
        m_bCruiseLoopRunning = false;
        break;
      }
    }
    switch (m_nCruisePlace.load()) {
      case FEC_PLACE_WALL:
        if (!UpdateWallPTZCruisePos()) VexLog("vexlog::UpdateWallPTZCruisePos Fail\n");
        break;
      case FEC_PLACE_FLOOR:
        if (!UpdateFloorPTZCruisePos()) VexLog("vexlog::UpdateFloorPTZCruisePos Fail\n");
        break;
      case FEC_PLACE_CEILING:
        if (!UpdateCeilingPTZCruisePos()) VexLog("vexlog::UpdateCeilingPTZCruisePos Fail\n");
        break;
      default:
        break;
    }
    QThread::msleep(10);
  }
  emit SignalSetHideOutlionTimer();
}

// Moves each cruising window one step and stores the position in its record. The place counts from
// 1, the record tables from 0.
bool CPanoramaControl::UpdateCruisePos(int place, float factor) {
  if (!m_pPlayControl) return false;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  for (int i = 0; i < PTZ_WINDOWS; ++i) {
    if (!m_nCruising[i].load()) continue;
    // Speed 5 gives a step of 0.005 on the wall and 0.01 on floor or ceiling.
    const float step = static_cast<float>(m_nCruiseSpeed[i].load()) * factor;
    const int subPort = m_nPTZSubPort[p][i];
    float x = 0, y = 0;
    if (!m_pPlayControl->FEC_Scan(subPort, step, &x, &y, place)) return false;
    tagFECParam* record = &m_pRecords->ptz[p][i];
    record->nUpDateType = FEC_UPDATE_PTZ;
    record->stPTZParam.fValue1 = x;
    record->stPTZParam.fValue2 = y;
    if (!m_pPlayControl->FEC_SetParam(subPort, record)) {
      // On a refusal the record is read back, replacing the values just written.
      m_pPlayControl->FEC_GetParam(subPort, record);
      return false;
    }
  }
  return true;
}

bool CPanoramaControl::UpdateWallPTZCruisePos() { return UpdateCruisePos(FEC_PLACE_WALL, 0.001f); }
bool CPanoramaControl::UpdateFloorPTZCruisePos() { return UpdateCruisePos(FEC_PLACE_FLOOR, 0.002f); }
bool CPanoramaControl::UpdateCeilingPTZCruisePos() { return UpdateCruisePos(FEC_PLACE_CEILING, 0.002f); }
