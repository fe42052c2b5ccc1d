/*
 * Plays the engine with one process-wide state behind a mutex. Apart from Vcx_GetLastError, each
 * Vcx_ function logs its call before it answers, fails if a test has named it for failure, and
 * otherwise replies from values the test set or from a small table of fisheye sub-ports. That
 * table follows the order the control must keep: enable, get a sub-port, use it, and disable,
 * which drops them all. Tests steer and read the same state through the fakevcx functions, and
 * Reset has to run between tests because the state outlives each of them.
 */
#include "FakeVcx.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// One sub-port slot. Assigning Sub{} frees it and wipes its place, correction and record, so a
// reused number starts without old settings.
struct Sub {
  bool used = false;
  int place = 0, correct = 0;
  tagFECParam p{};
};

// Everything the fake remembers. A field added here needs a line in Reset too, or its value leaks
// into the next test.
struct State {
  std::mutex lock;
  std::vector<FakeCall> calls;
  // Full function names such as "Vcx_Play"; a name stays here until Fail(fn, false) or Reset
  // removes it.
  std::set<std::string> failing;
  std::map<std::string, int> values;
  int width = 704, height = 576;
  std::string picture = "BM-picture";
  int ptzAt = -1;
  bool fecOn = false;
  // Indexed by sub-port number. Slot 0 is never handed out, which leaves 1 to 31.
  Sub subs[32];
};

// Built on first use, so no other static object can reach it too early.
State& S() {
  static State s;
  return s;
}

// Logs the call; true when the call is to fail.
bool Log(const char* fn, std::vector<double> args, std::string bytes = {}, const tagFECParam* p = nullptr) {
  // Takes no lock itself: the mutex is not recursive, so callers hold it already and keep it while
  // they act on the answer.
  State& s = S();
  FakeCall c;
  c.fn = fn;
  c.args = std::move(args);
  c.bytes = std::move(bytes);
  if (p) c.param = *p;
  s.calls.push_back(std::move(c));
  // The call is stored before this check, so refused calls count in Calls and Count as well.
  return s.failing.count(fn) != 0;
}

// For functions whose only effect is the log entry: 1 on success, 0 when told to fail.
int Simple(const char* fn, std::vector<double> args) {
  std::lock_guard<std::mutex> g(S().lock);
  return Log(fn, std::move(args)) ? 0 : 1;
}

// For getters. A failure gives -1, not 0, because 0 can be a real time or frame number; without a
// SetValue entry the caller's default is returned.
int Value(const char* fn, int port, int otherwise) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log(fn, {double(port)})) return -1;
  auto it = S().values.find(fn);
  return it == S().values.end() ? otherwise : it->second;
}

// Gives the slot only while fisheye mode is on and the number is taken, otherwise null. The range
// test comes first, so the array is never indexed outside 1 to 31. The caller must hold the lock
// for as long as it uses the pointer.
Sub* Used(int sub) {
  if (sub < 1 || sub > 31 || !S().fecOn || !S().subs[sub].used) return nullptr;
  return &S().subs[sub];
}

}  // namespace

namespace fakevcx {

// Restores field by field, since a State with its mutex cannot be assigned as a whole and the lock
// is held meanwhile. The values repeat the initialisers in State and must stay equal to them.
void Reset() {
  std::lock_guard<std::mutex> g(S().lock);
  State& s = S();
  s.calls.clear();
  s.failing.clear();
  s.values.clear();
  s.width = 704;
  s.height = 576;
  s.picture = "BM-picture";
  s.ptzAt = -1;
  s.fecOn = false;
  for (Sub& x : s.subs) x = Sub{};
}

// Returns a copy, so a test can keep it while further calls are logged.
std::vector<FakeCall> Calls() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().calls;
}

std::vector<FakeCall> CallsOf(const std::string& fn) {
  std::lock_guard<std::mutex> g(S().lock);
  std::vector<FakeCall> out;
  for (const FakeCall& c : S().calls)
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::vector<std::string> Names() {
  std::lock_guard<std::mutex> g(S().lock);
  std::vector<std::string> out;
  for (const FakeCall& c : S().calls) out.push_back(c.fn);
  return out;
}

// Must not take the lock: CallsOf does, and locking twice on one thread would hang or worse.
size_t Count(const std::string& fn) { return CallsOf(fn).size(); }

void Fail(const std::string& fn, bool fail) {
  std::lock_guard<std::mutex> g(S().lock);
  if (fail)
    S().failing.insert(fn);
  else
    S().failing.erase(fn);
}

void SetPictureSize(int width, int height) {
  std::lock_guard<std::mutex> g(S().lock);
  S().width = width;
  S().height = height;
}

// Only the functions that go through Value look here, by full name: SetValue("Vcx_GetFileTime",
// 20) replaces the default 12.
void SetValue(const std::string& fn, int value) {
  std::lock_guard<std::mutex> g(S().lock);
  S().values[fn] = value;
}

void SetPictureBytes(const std::string& bytes) {
  std::lock_guard<std::mutex> g(S().lock);
  S().picture = bytes;
}

void SetPTZPortAt(int subPort) {
  std::lock_guard<std::mutex> g(S().lock);
  S().ptzAt = subPort;
}

// Reads the slot directly without logging, so a test can look at it between Mark and Since. On
// false the three outputs keep their old values; on true all three are written and must be valid
// pointers.
bool SubPort(int subPort, tagFECParam* out, int* place, int* correct) {
  std::lock_guard<std::mutex> g(S().lock);
  Sub* s = Used(subPort);
  if (!s) return false;
  *out = s->p;
  *place = s->place;
  *correct = s->correct;
  return true;
}

}  // namespace fakevcx

VCX_API int Vcx_GetPort(int* pPort) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_GetPort", {})) return 0;
  *pPort = fakevcx::kPort;
  return 1;
}
VCX_API int Vcx_FreePort(int nPort) { return Simple("Vcx_FreePort", {double(nPort)}); }
// Neither logged nor able to fail, so asking for the error after a refused call leaves the call
// list unchanged.
VCX_API int Vcx_GetLastError(int) { return fakevcx::kLastError; }
VCX_API int Vcx_OpenFile(int nPort, const char* pPath) {
  std::lock_guard<std::mutex> g(S().lock);
  // A null path is logged as an empty text, as std::string cannot be built from null.
  return Log("Vcx_OpenFile", {double(nPort)}, pPath ? pPath : "") ? 0 : 1;
}
VCX_API int Vcx_CloseFile(int nPort) { return Simple("Vcx_CloseFile", {double(nPort)}); }
// The length is passed explicitly, so zero bytes inside the key are logged too; 128 bits give 16
// bytes.
VCX_API int Vcx_SetSecretKey(int nPort, int nKeyType, const char* pKey, int nKeyBits) {
  std::lock_guard<std::mutex> g(S().lock);
  // The engine reads the whole key: bits / 8 bytes.
  std::string key(pKey, static_cast<size_t>(nKeyBits / 8));
  return Log("Vcx_SetSecretKey", {double(nPort), double(nKeyType), double(nKeyBits)}, key) ? 0 : 1;
}
VCX_API int Vcx_Play(int nPort, HWND hWnd) { return Simple("Vcx_Play", {double(nPort), double(hWnd)}); }
VCX_API int Vcx_Stop(int nPort) { return Simple("Vcx_Stop", {double(nPort)}); }
VCX_API int Vcx_Pause(int nPort, int nPause) { return Simple("Vcx_Pause", {double(nPort), double(nPause)}); }
VCX_API int Vcx_Fast(int nPort) { return Simple("Vcx_Fast", {double(nPort)}); }
VCX_API int Vcx_Slow(int nPort) { return Simple("Vcx_Slow", {double(nPort)}); }
VCX_API int Vcx_OneByOne(int nPort) { return Simple("Vcx_OneByOne", {double(nPort)}); }
VCX_API int Vcx_OneByOneBack(int nPort) { return Simple("Vcx_OneByOneBack", {double(nPort)}); }
VCX_API int Vcx_RefreshPlayEx(int nPort, int nRegion) {
  return Simple("Vcx_RefreshPlayEx", {double(nPort), double(nRegion)});
}
VCX_API int Vcx_PlaySound(int nPort) { return Simple("Vcx_PlaySound", {double(nPort)}); }
VCX_API int Vcx_StopSound() { return Simple("Vcx_StopSound", {}); }
VCX_API int Vcx_SetVolume(int nPort, unsigned nVolume) {
  return Simple("Vcx_SetVolume", {double(nPort), double(nVolume)});
}
// Every float is exact as a double, so the logged position can be compared without tolerance
// against the same float.
VCX_API int Vcx_SetPlayPos(int nPort, float fRelativePos) {
  return Simple("Vcx_SetPlayPos", {double(nPort), double(fRelativePos)});
}
VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned nTime) {
  return Simple("Vcx_SetPlayedTimeEx", {double(nPort), double(nTime)});
}
VCX_API int Vcx_GetFileTime(int nPort) { return Value("Vcx_GetFileTime", nPort, 12); }
VCX_API int Vcx_GetPlayedTimeEx(int nPort) { return Value("Vcx_GetPlayedTimeEx", nPort, 3400); }
VCX_API int Vcx_GetCurrentFrameNum(int nPort) { return Value("Vcx_GetCurrentFrameNum", nPort, 17); }
VCX_API int Vcx_GetFileTotalFrames(int nPort) { return Value("Vcx_GetFileTotalFrames", nPort, 300); }
VCX_API int Vcx_GetPictureSize(int nPort, int* pWidth, int* pHeight) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_GetPictureSize", {double(nPort)})) return 0;
  *pWidth = S().width;
  *pHeight = S().height;
  return 1;
}
// Shared by the BMP and JPEG getters, which differ only in the logged name. A buffer smaller than
// the picture is refused with nothing written: the default picture has 10 bytes, so a size of 9
// fails and 10 succeeds.
static int Picture(const char* fn, int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log(fn, {double(nPort), double(nBufSize)})) return 0;
  const std::string& pic = S().picture;
  if (!pBuffer || !pPicSize || pic.size() > nBufSize) return 0;
  std::memcpy(pBuffer, pic.data(), pic.size());
  *pPicSize = static_cast<unsigned>(pic.size());
  return 1;
}
VCX_API int Vcx_GetBMP(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize) {
  return Picture("Vcx_GetBMP", nPort, pBuffer, nBufSize, pPicSize);
}
VCX_API int Vcx_GetJPEG(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize) {
  return Picture("Vcx_GetJPEG", nPort, pBuffer, nBufSize, pPicSize);
}
// The callback is neither kept nor called; only the port is logged.
VCX_API int Vcx_RegisterDrawFun(int nPort, VCX_DrawCallBack, void*) {
  return Simple("Vcx_RegisterDrawFun", {double(nPort)});
}
// Logs 1 for a given callback and 0 for null, so setting and clearing can be told apart. The
// function itself is never called.
VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack fn, void*) {
  return Simple("Vcx_SetFileRefCallBack", {double(nPort), fn ? 1.0 : 0.0});
}
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void*) {
  return Simple("Vcx_SetFileEndCallback", {double(nPort), fn ? 1.0 : 0.0});
}
VCX_API int Vcx_RenderPrivateData(int nPort, int nKind, int bShow) {
  return Simple("Vcx_RenderPrivateData", {double(nPort), double(nKind), double(bShow)});
}

VCX_API int Vcx_FEC_Enable(int nPort) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_Enable", {double(nPort)})) return 0;
  S().fecOn = true;
  return 1;
}
// Fails when fisheye mode is off, even if no failure was asked for. Freeing every slot here makes
// numbering start at 1 again after the next enable.
VCX_API int Vcx_FEC_Disable(int nPort) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_Disable", {double(nPort)}) || !S().fecOn) return 0;
  S().fecOn = false;
  for (Sub& x : S().subs) x = Sub{};
  return 1;
}
VCX_API int Vcx_FEC_GetPort(int nPort, int* pSubPort, tagFECPlaceType place, tagFECCorrectType correct) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_GetPort", {double(nPort), double(place), double(correct)}) || !S().fecOn || !pSubPort) return 0;
  // Takes the lowest free number, so a deleted sub-port's number is the next to be reused. With
  // all 31 taken the call fails.
  for (int i = 1; i < 32; ++i)
    if (!S().subs[i].used) {
      Sub& s = S().subs[i];
      s.used = true;
      s.place = place;
      s.correct = correct;
      s.p.stPTZParam = tagPTZParam{0.5f, 0.5f};
      // Differs from the 0.01 that InitPTZPorts is expected to set, so a test can tell a zoom that
      // was sent from this starting one.
      s.p.fZoom = 0.005f;
      *pSubPort = i;
      return 1;
    }
  return 0;
}
VCX_API int Vcx_FEC_DelPort(int nPort, int nSubPort) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_DelPort", {double(nPort), double(nSubPort)})) return 0;
  Sub* s = Used(nSubPort);
  if (!s) return 0;
  *s = Sub{};
  return 1;
}
// Copies just the fields named in the mask and leaves the others alone. The passed record is
// logged whole, even if the call is then refused.
VCX_API int Vcx_FEC_SetParam(int nPort, int nSubPort, tagFECParam* pParam) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_SetParam", {double(nPort), double(nSubPort)}, {}, pParam)) return 0;
  Sub* s = Used(nSubPort);
  if (!s || !pParam) return 0;
  const uint32_t m = pParam->nUpDateType;
  // Checked before any field is stored, so a refused zoom leaves the position, circle and colour
  // unchanged too. Both 0 and 1 are accepted.
  if ((m & FEC_UPDATE_ZOOM) && (pParam->fZoom < 0.0f || pParam->fZoom > 1.0f)) return 0;
  if (m & FEC_UPDATE_PTZ) s->p.stPTZParam = pParam->stPTZParam;
  if (m & FEC_UPDATE_ZOOM) s->p.fZoom = pParam->fZoom;
  if (m & FEC_UPDATE_CIRCLE) s->p.stCycleParam = pParam->stCycleParam;
  if (m & FEC_UPDATE_WIDESCAN) s->p.fWideScanOffset = pParam->fWideScanOffset;
  if (m & FEC_UPDATE_OUTLINE_COLOUR) std::memcpy(s->p.nOutlineColour, pParam->nOutlineColour, 4);
  return 1;
}
VCX_API int Vcx_FEC_GetParam(int nPort, int nSubPort, tagFECParam* pParam) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_GetParam", {double(nPort), double(nSubPort)})) return 0;
  Sub* s = Used(nSubPort);
  if (!s || !pParam) return 0;
  *pParam = s->p;
  // The mask adds up the update bits: 11 is 8 for position, 2 for zoom and 1 for the circle, while
  // other views get the circle alone.
  pParam->nUpDateType = s->correct == FEC_CORRECT_PTZ ? 11 : 1;
  // Place stays below 0x100 and the correction is a multiple of it, so the sum keeps both: place 3
  // with PTZ gives 0x103.
  pParam->nPlaceAndCorrect = static_cast<uint32_t>(s->place + s->correct);
  return 1;
}
VCX_API int Vcx_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_SetWnd", {double(nPort), double(nSubPort), double(hWnd)})) return 0;
  return Used(nSubPort) ? 1 : 0;
}
VCX_API int Vcx_FEC_SetCallBack(int nPort, int nSubPort, VCX_FECDrawCallBack, void*) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_SetCallBack", {double(nPort), double(nSubPort)})) return 0;
  return Used(nSubPort) ? 1 : 0;
}
VCX_API int Vcx_FEC_Scan(int nPort, int nSubPort, float fStep, float* pX, float* pY, tagFECPlaceType place) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_Scan", {double(nPort), double(nSubPort), double(fStep), double(place)})) return 0;
  Sub* s = Used(nSubPort);
  if (!s || !pX || !pY) return 0;
  // Along x by the step: enough to see each step's size.
  *pX = s->p.stPTZParam.fValue1 + fStep;
  *pY = s->p.stPTZParam.fValue2;
  return 1;
}
// Moves the start point by the drag from one point to the other: start (0.72, 0.30) dragged from
// (0.5, 0.5) to (0.6, 0.4) gives (0.82, 0.20). The sub-ports are logged but not checked.
VCX_API int Vcx_FEC_PTZ2WindowEx(int nPort, int nSubPort, int nWindowSubPort, tagPTZParam start, tagPTZParam from,
                                 tagPTZParam to, float* pX, float* pY) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_PTZ2WindowEx",
          {double(nPort), double(nSubPort), double(nWindowSubPort), start.fValue1, start.fValue2, from.fValue1,
           from.fValue2, to.fValue1, to.fValue2}))
    return 0;
  *pX = start.fValue1 + (to.fValue1 - from.fValue1);
  *pY = start.fValue2 + (to.fValue2 - from.fValue2);
  return 1;
}
// The point is only logged. The answer is whatever SetPTZPortAt stored, and a negative value makes
// the call fail with the output untouched.
VCX_API int Vcx_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort) {
  std::lock_guard<std::mutex> g(S().lock);
  if (Log("Vcx_FEC_GetCurrentPTZPort", {double(nPort), fX, fY}) || S().ptzAt < 0) return 0;
  *pSubPort = S().ptzAt;
  return 1;
}
VCX_API int Vcx_FEC_SetCurrentPTZPort(int nPort, int nSubPort) {
  return Simple("Vcx_FEC_SetCurrentPTZPort", {double(nPort), double(nSubPort)});
}
VCX_API int Vcx_FEC_SetPTZOutLineShowMode(int nPort, int nMode) {
  return Simple("Vcx_FEC_SetPTZOutLineShowMode", {double(nPort), double(nMode)});
}
// Logs the file name as bytes and writes no file, so tests may name folders that do not exist.
VCX_API int Vcx_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* pFile) {
  std::lock_guard<std::mutex> g(S().lock);
  return Log("Vcx_FEC_Capture", {double(nPort), double(nSubPort), double(nFormat)}, pFile ? pFile : "") ? 0 : 1;
}
