// Moving, zooming and dragging the PTZ windows, and turning the panoramas.
#include <cstring>

#include "PanoramaControl.h"
#include "PlayControl.h"

namespace {

bool GoodPlace(int place) { return place >= 1 && place <= 3; }
bool GoodWindow(int window) { return window >= 0 && window < CPanoramaControl::PTZ_WINDOWS; }

// Sign of the x and y change of each direction code.
const int kDirX[8] = {0, 0, -1, 1, -1, 1, -1, 1};
// Codes 0 to 3 move along one axis and 4 to 7 diagonally: code 5 raises x and lowers y.
const int kDirY[8] = {-1, 1, 0, 0, -1, -1, 1, 1};

}  // namespace

// Sends a record that the caller has already changed; mask names the changed part. An unknown
// place returns true with nothing sent.
bool CPanoramaControl::UpdatePTZParam(int place, int window, uint32_t mask) {
  if (!m_pPlayControl || !GoodWindow(window)) return false;
  if (!GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  tagFECParam* record = &m_pRecords->ptz[place - 1][window];
  const int subPort = m_nPTZSubPort[place - 1][window];
  record->nUpDateType = mask;
  bool ok = m_pPlayControl->FEC_SetParam(subPort, record);
  // A refused change is replaced by the port's own values, so that the next move starts from where
  // the window really is. The mask is cleared after this because the read may fill the whole
  // record.
  if (!ok) m_pPlayControl->FEC_GetParam(subPort, record);
  record->nUpDateType = 0;
  return ok;
}

// Changes just the stored position, with no range check. MovePTZ then sends it, and UpdatePTZParam
// reads the old one back if it is refused.
bool CPanoramaControl::MovePTZPosition(int place, int window, int direction, float dx, float dy) {
  if (!GoodWindow(window) || direction < 0 || direction > 7) return false;
  if (!GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  tagPTZParam& pos = m_pRecords->ptz[place - 1][window].stPTZParam;
  pos.fValue1 += static_cast<float>(kDirX[direction]) * dx;
  pos.fValue2 += static_cast<float>(kDirY[direction]) * dy;
  return true;
}

// Speeds count thousandths: direction 5 with panSpeed 20 and tiltSpeed 10 adds 0.020 to x and
// takes 0.010 from y. The lock spans both calls so that a cruise step cannot slip in between the
// change and its sending.
bool CPanoramaControl::MovePTZ(int place, int window, int direction, int panSpeed, int tiltSpeed) {
  if (!m_pPlayControl || !GoodWindow(window)) return false;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  if (!MovePTZPosition(place, window, direction, static_cast<float>(panSpeed) * 0.001f,
                       static_cast<float>(tiltSpeed) * 0.001f))
    return false;
  return UpdatePTZParam(place, window, FEC_UPDATE_PTZ);
}

bool CPanoramaControl::SetPTZZoom(int place, int window, int directionValue, int steps) {
  if (!m_pPlayControl || !GoodWindow(window)) return false;
  if (!GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  tagFECParam& record = m_pRecords->ptz[place - 1][window];
  // One step is 0.01, and a negative directionValue raises fZoom: 5 steps take 0.20 to 0.25, or to
  // 0.15 for zero and positive values.
  const float change = static_cast<float>(steps) * 0.01f;
  record.fZoom = directionValue < 0 ? record.fZoom + change : record.fZoom - change;
  return UpdatePTZParam(place, window, FEC_UPDATE_ZOOM);
}

// Reads the stored record, not the port. An unknown place returns true and leaves xy untouched.
bool CPanoramaControl::GetPTZPosition(int place, int window, float* xy) {
  if (!GoodWindow(window) || !xy) return false;
  if (!GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const tagPTZParam& pos = m_pRecords->ptz[place - 1][window].stPTZParam;
  xy[0] = pos.fValue1;
  xy[1] = pos.fValue2;
  return true;
}

bool CPanoramaControl::SetPTZPosition(int place, int window, const float* xy) {
  if (!GoodWindow(window) || !xy) return false;
  // Both bounds are exclusive, and the negated form also refuses NaN, for which each comparison is
  // false.
  if (!(xy[0] > 0.0f && xy[0] < 1.0f && xy[1] > 0.0f && xy[1] < 1.0f)) return false;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  if (GoodPlace(place)) {
    tagPTZParam& pos = m_pRecords->ptz[place - 1][window].stPTZParam;
    pos.fValue1 = xy[0];
    pos.fValue2 = xy[1];
  }
  return UpdatePTZParam(place, window, FEC_UPDATE_PTZ);
}

// The source is the PTZ window's own sub-port; the target is that same window, the fisheye view or
// the panorama. With another view, an unknown place or a null x or y it returns true and writes no
// result.
bool CPanoramaControl::PTZ2Window(int place, int window, int view, float ptzX, float ptzY, float fromX, float fromY,
                                  float toX, float toY, float* x, float* y) {
  if (!m_pPlayControl || !GoodWindow(window)) return false;
  if (!x || !y || !GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  int target;
  if (view == window)
    target = m_nPTZSubPort[p][window];
  else if (view == VIEW_FISHEYE)
    target = m_nViewSubPort[p][REC_FISHEYE];
  else if (view == VIEW_PANORAMA)
    target = m_nViewSubPort[p][REC_PANORAMA];
  else
    return true;
  return m_pPlayControl->FEC_PTZ2WindowEx(m_nPTZSubPort[p][window], target, ptzX, ptzY, fromX, fromY, toX, toY, x,
                                          y);
}

// On a miss *window keeps its incoming value, and the result only says whether that value is in
// range. Set it to -1 beforehand to recognise a miss.
bool CPanoramaControl::GetCurrentPTZWindow(float x, float y, int place, int* window) {
  if (!m_pPlayControl || !window) return false;
  if (GoodPlace(place)) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    int subPort = -1;
    // Windows without a sub-port hold -1 and are skipped, so a returned -1 cannot match one of
    // them.
    if (m_pPlayControl->FEC_GetCurrentPTZPort(x, y, &subPort))
      for (int i = 0; i < PTZ_WINDOWS; ++i)
        if (m_nPTZSubPort[place - 1][i] != -1 && m_nPTZSubPort[place - 1][i] == subPort) {
          *window = i;
          break;
        }
  }
  return GoodWindow(*window);
}

// True does not mean that the port was accepted; a window without a sub-port passes -1 on.
bool CPanoramaControl::SetCurrentPTZPort(int place, int window) {
  if (m_pPlayControl) m_pPlayControl->FEC_SetCurrentPTZPort(GetPortByView(place, window));
  return true;
}

// Only floor and ceiling have a turn to read; other places return true with offset unwritten. The
// value can serve as startOffset for SetWideScanOffset.
bool CPanoramaControl::GetStartWideScanOff(int place, int rec, float* offset) {
  if (!m_pPlayControl || !offset) return false;
  if (place != FEC_PLACE_FLOOR && place != FEC_PLACE_CEILING) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  tagFECParam* record = &m_pRecords->view[place - 1][rec];
  if (!m_pPlayControl->FEC_GetParam(m_nViewSubPort[place - 1][rec], record)) return false;
  *offset = record->fWideScanOffset;
  return true;
}

bool CPanoramaControl::FEC_GetStart180WideScanOff(int place, float* offset) {
  return GetStartWideScanOff(place, REC_180, offset);
}

bool CPanoramaControl::FEC_GetStart360WideScanOff(int place, float* offset) {
  return GetStartWideScanOff(place, REC_PANORAMA, offset);
}

bool CPanoramaControl::SetWideScanOffset(int place, int rec, int direction, float startOffset, float delta) {
  if (!m_pPlayControl) return false;
  if (place != FEC_PLACE_FLOOR && place != FEC_PLACE_CEILING) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  tagFECParam* record = &m_pRecords->view[place - 1][rec];
  // Codes that lower x add delta and those that raise x subtract it; 0 and 1 send the stored
  // offset again. The sum starts from startOffset, so calls during a drag do not pile up: from
  // 0.30, deltas of 0.05 and then 0.08 end at 0.38, not 0.43.
  if (direction == 2 || direction == 4 || direction == 6)
    record->fWideScanOffset = startOffset + delta;
  else if (direction == 3 || direction == 5 || direction == 7)
    record->fWideScanOffset = startOffset - delta;
  record->nUpDateType = FEC_UPDATE_WIDESCAN;
  const bool ok = m_pPlayControl->FEC_SetParam(m_nViewSubPort[place - 1][rec], record);
  record->nUpDateType = 0;
  return ok;
}

// The speed has no effect; delta alone sets how far the view turns.
bool CPanoramaControl::Set180WideScanOffset(int place, int direction, int, float startOffset, float delta) {
  return SetWideScanOffset(place, REC_180, direction, startOffset, delta);
}

bool CPanoramaControl::Set360WideScanOffset(int place, int direction, int, float startOffset, float delta) {
  return SetWideScanOffset(place, REC_PANORAMA, direction, startOffset, delta);
}

// Gets sub-ports for all eight windows whatever the display kind, without attaching a window to
// them. The first failure ends the loop and leaves the earlier ones set up.
bool CPanoramaControl::InitPTZPorts(int place) {
  if (!m_pPlayControl) return false;
  if (!GoodPlace(place)) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  for (int i = 0; i < PTZ_WINDOWS; ++i) {
    tagFECParam* record = &m_pRecords->ptz[p][i];
    if (!m_pPlayControl->FEC_GetPort(&m_nPTZSubPort[p][i], place, FEC_CORRECT_PTZ)) return false;
    record->nUpDateType = FEC_UPDATE_PTZ;
    const bool placed = m_pPlayControl->FEC_SetParam(m_nPTZSubPort[p][i], record);
    record->nUpDateType = 0;
    if (!placed) return false;
    // Fills the record with the port's parameters before the zoom is changed; a zoom that is then
    // refused does not fail the setup.
    if (!m_pPlayControl->FEC_GetParam(m_nPTZSubPort[p][i], record)) return false;
    record->fZoom = 0.01f;
    UpdatePTZParam(place, i, FEC_UPDATE_ZOOM);
  }
  return true;
}
