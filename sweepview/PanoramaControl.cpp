/*
 * Keeps, for three mounting places, the FEC sub-ports and parameter records of eight PTZ windows
 * and three wider views, and forwards playback to the play control made in OpenFile.
 * InitPanoramaControl has to succeed first, since the view methods rely on its records, and the
 * target windows must be set before ChangeView creates ports for them. ChangeView forgets the old
 * sub-ports and builds the set that the kind tables name; the other view methods then look ports
 * up by place. Records and sub-port numbers are guarded by m_recordLock, which is recursive
 * because locked methods call one another.
 */
#include "PanoramaControl.h"

#include <cstring>
#include <new>

#include "AutoCruiseThread.h"
#include "FileVidcore.h"
#include "PlayCntrlProxy.h"
#include "VexLog.h"

namespace {

// The PTZ windows of each display kind, ascending, ended by -1.
const int kKindPTZ[CPanoramaControl::DISPLAY_KINDS][9] = {
    {-1},                          // 0 fisheye
    {-1},                          // 1 180-degree panorama
    {-1},                          // 2 panorama
    {0, -1},                       // 3
    {5, 6, 7, -1},                 // 4
    {0, 1, 2, 4, 5, 6, -1},        // 5
    {0, 1, 2, 3, 4, 5, 6, 7, -1},  // 6
    {0, 2, -1},                    // 7
    {0, 2, 4, 6, -1},              // 8
    {5, 6, 7, -1},                 // 9
    {0, 1, 2, 3, 4, 5, 6, 7, -1},  // 10
};

// The view of each display kind beside its PTZ windows: 0 fisheye, 1
// panorama, 2 180 degrees.
const int kKindView[CPanoramaControl::DISPLAY_KINDS] = {0, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0};

// The kinds a wall camera shows; the others create nothing on the wall.
bool WallShows(int kind) {
  // Kinds 1, 3, 5 and 7 are missing: for them ChangeView succeeds on the wall but leaves every
  // sub-port at -1.
  return kind == 0 || kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 9 || kind == 10;
}

// Kinds whose PTZ windows start from kAlternate; the rest start from kStandard.
bool AlternatePositions(int kind) { return kind == 4 || kind == 7 || kind == 8 || kind == 9; }

// Start positions (fValue1, fValue2) by PTZ window: eight points along the border of a square,
// beginning at its (0.30, 0.30) corner.
const float kStandard[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                               {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
// Windows 0 to 4 are as in kStandard, while 5, 6 and 7 form a triangle for kinds 4 and 9, which
// show just those three.
const float kAlternate[8][2] = {{0.30f, 0.30f},         {0.51f, 0.30f},         {0.72f, 0.30f},
                                {0.72f, 0.51f},         {0.72f, 0.72f},         {0.666667f, 0.666667f},
                                {0.333333f, 0.666667f}, {0.50f, 0.333333f}};

// Outline colours, of which the first eight are indexed by PTZ window.
const uint8_t kColours[CPanoramaControl::COLOUR_ENTRIES][3] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},  {127, 0, 255},  {0, 255, 255},
    {255, 127, 0}, {0, 127, 127}, {78, 2, 116},   {78, 2, 116},   {78, 2, 116},   {78, 2, 116},
};

// Indexed by the REC_ values, so its order must agree with kKindView and m_hViewWnd.
const tagFECCorrectType kViewCorrect[3] = {FEC_CORRECT_FISHEYE, FEC_CORRECT_360, FEC_CORRECT_180};

// Places count from 1, so array accesses use place - 1.
bool GoodPlace(int place) { return place >= 1 && place <= 3; }

}  // namespace

CPanoramaControl::CPanoramaControl() : QWidget(nullptr) {
  for (auto& row : m_nPTZSubPort)
    for (int& s : row) s = -1;
  for (auto& row : m_nViewSubPort)
    for (int& s : row) s = -1;
  for (int i = 0; i < PTZ_WINDOWS; ++i) {
    m_nCruising[i] = 0;
    m_nCruiseSpeed[i] = 1;
  }
}

CPanoramaControl::~CPanoramaControl() {
  StopCruise();
  // The loop sees no flag within one period and ends.
  if (m_pCruiseThread) m_pCruiseThread->wait();
  // Deleted only after the wait above, because a cruise pass still running would use the play
  // control and the records.
  delete m_pPlayControl;
  m_pPlayControl = nullptr;
  delete m_pCruiseThread;
  delete m_pRecords;
  delete[] m_pColours;
}

// May be called again: existing buffers and the thread object are reused, but the records are
// cleared and all sub-port numbers forgotten. If an allocation fails, what was already made stays
// and the destructor frees it.
bool CPanoramaControl::InitPanoramaControl() {
  if (!m_pRecords) {
    m_pRecords = new (std::nothrow) Records;
    if (!m_pRecords) return false;
  }
  // Clearing has to come before SetDefaultPositions, which writes its start positions into these
  // records.
  std::memset(m_pRecords, 0, sizeof(Records));
  for (auto& row : m_nPTZSubPort)
    for (int& s : row) s = -1;
  for (auto& row : m_nViewSubPort)
    for (int& s : row) s = -1;
  SetDefaultPositions(false);
  for (int i = 0; i < PTZ_WINDOWS; ++i) {
    m_nCruising[i] = 0;
    m_nCruiseSpeed[i] = 1;
  }
  if (!m_pCruiseThread) {
    m_pCruiseThread = new (std::nothrow) CAutoCruiseThread(this);
    if (!m_pCruiseThread) return false;
  }
  if (!m_pColours) {
    m_pColours = new (std::nothrow) uint8_t[COLOUR_ENTRIES][4];
    if (!m_pColours) return false;
  }
  for (int i = 0; i < COLOUR_ENTRIES; ++i) {
    // Widens each three-byte entry to the four bytes that SetPTZColor copies: {255, 0, 0} becomes
    // {255, 0, 0, 255}.
    std::memcpy(m_pColours[i], kColours[i], 3);
    m_pColours[i][3] = 255;
  }
  return true;
}

// Writes just the positions, for all windows of all three places, and leaves zoom and the other
// fields alone. Nothing is sent here; CreateFECPort or InitPTZPorts passes the positions on later.
void CPanoramaControl::SetDefaultPositions(bool alternate) {
  const float(*pos)[2] = alternate ? kAlternate : kStandard;
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < PTZ_WINDOWS; ++i) {
      m_pRecords->ptz[p][i].stPTZParam.fValue1 = pos[i][0];
      m_pRecords->ptz[p][i].stPTZParam.fValue2 = pos[i][1];
    }
}

// The window setters refuse null and otherwise only store the handle; it reaches FEC_SetWnd when
// ChangeView creates the port.
bool CPanoramaControl::SetFisheyeWnd(HWND window) {
  if (!window) return false;
  m_hViewWnd[REC_FISHEYE] = window;
  return true;
}

bool CPanoramaControl::SetPanoramaWnd(HWND window) {
  if (!window) return false;
  m_hViewWnd[REC_PANORAMA] = window;
  return true;
}

bool CPanoramaControl::Set180Wnd(HWND window) {
  if (!window) return false;
  m_hViewWnd[REC_180] = window;
  return true;
}

bool CPanoramaControl::SetPTZWnd(int index, HWND window) {
  if (index < 0 || index >= PTZ_WINDOWS || !window) return false;
  m_hPTZWnd[index] = window;
  return true;
}

// The count is in entries, not bytes: the buffer needs room for 12 * 4 = 48 bytes, and a smaller
// count copies nothing.
bool CPanoramaControl::GetPTZColors(uint8_t* buffer, int count) {
  if (count < COLOUR_ENTRIES || !buffer || !m_pColours) return false;
  std::memcpy(buffer, m_pColours, COLOUR_ENTRIES * 4);
  return true;
}

// An empty path is refused while the previous file is still open. Any later failure comes after
// the old play control has gone.
bool CPanoramaControl::OpenFile(const QString& path, bool encrypted, const QByteArray& key) {
  if (path.isEmpty()) return false;
  // The cruise loop uses the play control; it must not run across the swap.
  StopCruise();
  if (m_pCruiseThread) m_pCruiseThread->wait();
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  delete m_pPlayControl;
  m_pPlayControl = nullptr;
  CFileVidcore* file = new (std::nothrow) CFileVidcore;
  if (!file) return false;
  m_pPlayControl = new (std::nothrow) CPlayCntrlProxy(file);
  if (!m_pPlayControl) {
    // No proxy took the file object on this path, so it has to be deleted here.
    delete file;
    return false;
  }
  return m_pPlayControl->OpenFile(path, 0, encrypted, key.constData());
}

// The result depends on the picture alone: if the sound fails, that is logged and playback goes on
// without it.
bool CPanoramaControl::Play(HWND window) {
  if (!m_pPlayControl || !m_pPlayControl->Play(window)) return false;
  VexLog("Play Succ");
  if (!m_pPlayControl->PlaySound()) VexLog("SetPlaySound Fail");
  return true;
}

// These forwarding calls return false until OpenFile has made a play control. Pausing and resuming
// share one call, with 1 and 0.
bool CPanoramaControl::EnableFEC() { return m_pPlayControl && m_pPlayControl->FEC_Enable(); }
bool CPanoramaControl::Pause() { return m_pPlayControl && m_pPlayControl->Pause(1); }
bool CPanoramaControl::Resume() { return m_pPlayControl && m_pPlayControl->Pause(0); }
bool CPanoramaControl::Stop() { return m_pPlayControl && m_pPlayControl->Stop(); }
bool CPanoramaControl::OneByOne() { return m_pPlayControl && m_pPlayControl->OneByOne(); }
bool CPanoramaControl::OneByOneBack() { return m_pPlayControl && m_pPlayControl->OneByOneBack(); }
bool CPanoramaControl::Fast() { return m_pPlayControl && m_pPlayControl->Fast(); }
bool CPanoramaControl::Slow() { return m_pPlayControl && m_pPlayControl->Slow(); }
bool CPanoramaControl::PlaySound() { return m_pPlayControl && m_pPlayControl->PlaySound(); }
bool CPanoramaControl::StopSound() { return m_pPlayControl && m_pPlayControl->StopSound(); }

// Only the low 16 bits are passed on, so 65536 becomes 0.
bool CPanoramaControl::SetVolume(int volume) {
  return m_pPlayControl && m_pPlayControl->SetVolume(volume & 0xFFFF);
}

bool CPanoramaControl::RegisterDrawFun(VCX_DrawCallBack callback, void* user) {
  return m_pPlayControl && m_pPlayControl->RegisterDrawFun(callback, user);
}

// The four getters return 0 without a play control, so 0 alone does not tell a missing file from a
// position at the start.
int CPanoramaControl::GetFileTime() { return m_pPlayControl ? m_pPlayControl->GetFileTime() : 0; }
int CPanoramaControl::GetPlayedTime() { return m_pPlayControl ? m_pPlayControl->GetPlayedTimeEx() : 0; }
int CPanoramaControl::GetCurrentFrameNum() { return m_pPlayControl ? m_pPlayControl->GetCurrentFrameNum() : 0; }
int CPanoramaControl::GetFileTotalFrames() { return m_pPlayControl ? m_pPlayControl->GetFileTotalFrames() : 0; }

bool CPanoramaControl::RefreshPlay() {
  if (!m_pPlayControl) return false;
  m_pPlayControl->RefreshPlayEx();
  return true;
}

bool CPanoramaControl::GetPictureSize(int* width, int* height) {
  // True without a play control leaves both sizes as the caller set them.
  if (!m_pPlayControl) return true;
  return m_pPlayControl->GetPictureSize(width, height);
}

bool CPanoramaControl::SetPlayPos(int milliseconds) {
  if (milliseconds == m_nLastPlayPos) return true;
  if (!m_pPlayControl) return false;
  VexLog("vexlog::SetPlayPos In %d\n", milliseconds);
  if (!m_pPlayControl->SetPlayedTimeEx(milliseconds)) return false;
  VexLog("vexlog::SetPlayPos Out \n ");
  // Remembered only after a seek that worked, so a failed one can be tried again with the same
  // value.
  m_nLastPlayPos = milliseconds;
  return true;
}

// The sub-port number from FEC_GetPort is needed by both later steps. A PTZ window gets its stored
// position before it is attached to its window; the wider views are attached without sending
// parameters.
bool CPanoramaControl::CreateFECPort(int* subPort, int place, tagFECCorrectType correct, tagFECParam* record,
                                     HWND window) {
  if (!m_pPlayControl || !subPort || !record || !window) return false;
  if (!m_pPlayControl->FEC_GetPort(subPort, place, correct)) return false;
  if (correct == FEC_CORRECT_PTZ) {
    // Names the part of the record to apply, here the position; it returns to 0 once the call has
    // succeeded.
    record->nUpDateType = FEC_UPDATE_PTZ;
    if (!m_pPlayControl->FEC_SetParam(*subPort, record)) return false;
    record->nUpDateType = 0;
  }
  return m_pPlayControl->FEC_SetWnd(*subPort, window);
}

// Turns FEC off and on again, then creates the kind's PTZ windows and its one wider view. A failed
// step returns false with the views created so far left in place. A place or kind out of range
// creates no view but still returns true.
bool CPanoramaControl::ChangeView(int place, int kind) {
  if (!m_pPlayControl) return false;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  if (!m_pPlayControl->FEC_Disable()) return false;
  // Done right after FEC_Disable, so that no stale number survives if a later step fails and
  // returns.
  for (auto& row : m_nPTZSubPort)
    for (int& s : row) s = -1;
  for (auto& row : m_nViewSubPort)
    for (int& s : row) s = -1;
  if (!m_pPlayControl->FEC_Enable()) return false;
  if (!SetOutlineShowMode(kind)) return false;
  // Has to precede the port creation, which sends these positions. Earlier moves of the PTZ
  // windows are lost in all three places.
  if (kind >= 0 && kind < DISPLAY_KINDS) SetDefaultPositions(AlternatePositions(kind));
  if (GoodPlace(place) && kind >= 0 && kind < DISPLAY_KINDS && (place != FEC_PLACE_WALL || WallShows(kind))) {
    const int p = place - 1;
    // Kind 7 on the ceiling or floor, for example, creates windows 0 and 2 and then the fisheye
    // view, as kKindView[7] is 0.
    for (const int* w = kKindPTZ[kind]; *w >= 0; ++w)
      if (!CreateFECPort(&m_nPTZSubPort[p][*w], place, FEC_CORRECT_PTZ, &m_pRecords->ptz[p][*w], m_hPTZWnd[*w]))
        return false;
    const int v = kKindView[kind];
    if (!CreateFECPort(&m_nViewSubPort[p][v], place, kViewCorrect[v], &m_pRecords->view[p][v], m_hViewWnd[v]))
      return false;
  }
  // Comes last because colours are set through the new sub-ports; a colour that fails does not
  // fail the change.
  SetPTZColors(place, kind);
  return true;
}

bool CPanoramaControl::SetCircleParam(int place, int kind, const tagCycleParam* circle) {
  if (!circle || !m_pPlayControl) return false;
  if (!GoodPlace(place) || kind < 0 || kind >= DISPLAY_KINDS) return true;
  // Follows the same choice as kKindView, so the two must change together: kinds 0 and 7 to 10
  // give the fisheye view, 1 the 180-degree view and 2 to 6 the panorama.
  int v = REC_PANORAMA;
  if (kind == 0 || kind >= 7)
    v = REC_FISHEYE;
  else if (kind == 1 && place != FEC_PLACE_WALL)
    v = REC_180;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  tagFECParam* record = &m_pRecords->view[p][v];
  const int subPort = m_nViewSubPort[p][v];
  // Reads the port's current parameters first, so that the new circle is set into up-to-date
  // values.
  if (!m_pPlayControl->FEC_GetParam(subPort, record)) return false;
  std::memcpy(&record->stCycleParam, circle, sizeof(tagCycleParam));
  record->nUpDateType = FEC_UPDATE_CIRCLE;
  if (!m_pPlayControl->FEC_SetParam(subPort, record)) return false;
  record->nUpDateType = 0;
  return true;
}

// Kinds 6 and 10, which show all eight PTZ windows, get mode 1. Kinds above 10 succeed without a
// call, while a negative kind is sent as mode 0.
bool CPanoramaControl::SetOutlineShowMode(int kind) {
  if (kind > 10) return true;
  if (!m_pPlayControl) return false;
  int mode = 0;
  if (kind == 3 || kind == 4 || kind == 5 || kind == 9)
    mode = 2;
  else if (kind == 6 || kind == 10)
    mode = 1;
  return m_pPlayControl->FEC_SetPTZOutLineShowMode(mode);
}

// Returns -1 for a bad place or view as well as for a view that has no sub-port now. Place 2 with
// view 9, for instance, reads m_nViewSubPort[1][REC_PANORAMA].
int CPanoramaControl::GetPortByView(int place, int view) {
  if (!GoodPlace(place)) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  if (view >= 0 && view < PTZ_WINDOWS) return m_nPTZSubPort[p][view];
  if (view == VIEW_FISHEYE) return m_nViewSubPort[p][REC_FISHEYE];
  if (view == VIEW_PANORAMA) return m_nViewSubPort[p][REC_PANORAMA];
  if (view == VIEW_180 && place != FEC_PLACE_WALL) return m_nViewSubPort[p][REC_180];
  return -1;
}

// VIEW_PICTURE ignores the place; other views are captured through their sub-port.
bool CPanoramaControl::Capture(int place, int view, int format, const char* path) {
  if (!path || !m_pPlayControl) return false;
  if (view == VIEW_PICTURE) return m_pPlayControl->CaptureToFile(format, path);
  return m_pPlayControl->FEC_Capture(GetPortByView(place, view), format, path);
}

bool CPanoramaControl::SetPTZCallBack(int place, int window, VCX_FECDrawCallBack callback, void* user) {
  if (!m_pPlayControl || window < 0 || window >= PTZ_WINDOWS) return false;
  if (!GoodPlace(place)) return true;
  return m_pPlayControl->FEC_SetCallBack(GetPortByView(place, window), callback, user);
}

// Views 0 to 7 go to SetPTZCallBack. A place or view out of range, or the 180-degree view on the
// wall, returns true with nothing registered.
bool CPanoramaControl::SetViewCallBack(int place, int view, VCX_FECDrawCallBack callback, void* user) {
  if (view >= 0 && view < PTZ_WINDOWS) return SetPTZCallBack(place, view, callback, user);
  if (!GoodPlace(place) || view < 0 || view > VIEW_180) return true;
  if (view == VIEW_180 && place == FEC_PLACE_WALL) return true;
  if (!m_pPlayControl) return false;
  return m_pPlayControl->FEC_SetCallBack(GetPortByView(place, view), callback, user);
}

// The caller must have checked the play control and must hold m_recordLock, as SetPTZColors does.
bool CPanoramaControl::SetPTZColor(tagFECParam* record, int subPort, const uint8_t* colour) {
  if (!m_pPlayControl->FEC_GetParam(subPort, record)) return false;
  std::memcpy(record->nOutlineColour, colour, 4);
  record->nUpDateType = FEC_UPDATE_OUTLINE_COLOUR;
  if (!m_pPlayControl->FEC_SetParam(subPort, record)) return false;
  record->nUpDateType = 0;
  return true;
}

// Colours just the windows the kind shows; a window that fails is passed over and the result stays
// true.
bool CPanoramaControl::SetPTZColors(int place, int kind) {
  if (!m_pPlayControl || !GoodPlace(place) || kind < 0 || kind >= DISPLAY_KINDS) return true;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  const int p = place - 1;
  for (const int* w = kKindPTZ[kind]; *w >= 0; ++w)
    SetPTZColor(&m_pRecords->ptz[p][*w], m_nPTZSubPort[p][*w], m_pColours[*w]);
  return true;
}
