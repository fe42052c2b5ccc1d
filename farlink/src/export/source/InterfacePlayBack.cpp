// Recordings on a device: the start forms of playback and download over the
// remote-playback engine, their stop, the steering of a running session, the
// control codes, and the locks by name, which go to the device as one-shots.
#include "ExportFrame.h"
#include "FlkPlayback.h"
#include "base/globalcontrol/TimeCheck.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertLockRecords.h"
#include "module/vod/VodEngine.h"
#include "module/vod/VodLabel.h"

using namespace flkexport;

namespace {

// Devices that announce this bit in the capability byte at offset 60 of their
// login information take the longer open-by-name request.
const uint8_t kOpenByNameExBit = 0x02;

// These limits count characters without the terminating zero and are inclusive: a device name of
// 99 characters passes and one of 100 is refused with a parameter error.
const size_t kDeviceNameLimit = 99;
const size_t kLocalNameLimit = 256;
const size_t kLockNameLimit = 100;
// Both by-name forms use this pair of commands: the plain one sends the bare name,
// FLK_LockFileByNameV40 a fixed body of 548 bytes. The length of the request is what differs
// between them.
const uint32_t kLockCommand = 0x30112;
const uint32_t kUnlockCommand = 0x30113;
const size_t kLockV40BodyLength = 548;
const uint32_t kLockByTimeCommand = 0x30114;
const uint32_t kUnlockByTimeCommand = 0x30115;
const uint32_t kLockStreamByTimeCommand = 0x30118;
const uint32_t kUnlockStreamByTimeCommand = 0x30119;
// LockByTime sizes its request by the caller's struct and its reply by the wire constant, while
// the converters work on both forms. These asserts keep the two sizes equal, so that neither
// conversion runs past its buffer.
static_assert(sizeof(FLK_LOCK_BY_TIME_COND) == kLockByTimeCondLength, "lock condition");
static_assert(sizeof(FLK_LOCK_STREAM_BY_TIME_COND) == kLockStreamByTimeCondLength, "stream lock condition");
static_assert(sizeof(FLK_LOCK_TIME_RANGE) == kLockTimeRangeLength, "locked range");

// FLK_InsertRecordLabel copies one record over the other as a block, so the sizes must agree and
// the name must sit at the same offset.
static_assert(sizeof(FLK_RECORD_LABEL) == sizeof(VOD_RECORD_LABEL), "the two label records");
static_assert(offsetof(FLK_RECORD_LABEL, sLabelName) == offsetof(VOD_RECORD_LABEL, sLabelName), "label name");
// FLK_PlayBackByTime_PCNVR writes the two addresses into this block one after the other without a
// further check. The sum must match exactly for the second copy to end at the end of the block.
static_assert(sizeof(VOD_REQUEST::szPcNvrAddr) == sizeof(FLK_PLAYCOND_PCNVR::sIPv4) + sizeof(FLK_PLAYCOND_PCNVR::sIPv6),
              "the address block");

CNetVODEngine* Engine() { return GetNetVODEngineInstance(); }

// Turns a public callback into the engine's type by way of a plain function pointer; the address
// is unchanged and no adapter is put between. The engine calls it through the type To, so both
// signatures must pass their arguments the same way on the platform.
template <typename To, typename From>
To EngineFunction(From fn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(fn));
}

// Null is refused before the length is measured. The scan is given the limit, so the test relies
// on BoundedLength returning more than the limit for a longer name. An empty name has length 0 and
// passes.
bool NameFits(const char* name, size_t limit) { return name != nullptr && BoundedLength(name, limit) <= limit; }

// The choice is made for each request from the capabilities held for this user, so two devices
// logged in at once can get different open commands.
uint32_t OpenByNameCommand(int32_t userId)
{
    return (GetUserCtrl()->GetCapabilityBByIndex(userId) & kOpenByNameExBit) != 0 ? kVodOpenByNameEx : kVodOpenByName;
}

// The zero fill is relied on later: names are copied in without their terminator, and fields that
// a start form does not set must read as zero. Anything written to a request has to come after
// this call.
VOD_REQUEST NewRequest(uint32_t type, uint32_t command, int32_t userId)
{
    VOD_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.dwType = type;
    r.dwCommand = command;
    r.lUserID = userId;
    return r;
}

// Both pointers are dereferenced, so callers run CheckTimeRange first and come here only when it
// accepted the pair.
void SetTimes(VOD_REQUEST& r, int32_t channel, const FLK_DATETIME* start, const FLK_DATETIME* stop)
{
    r.struTarget.struTime.lChannel = channel;
    r.struTarget.struTime.struStart = *start;
    r.struTarget.struTime.struStop = *stop;
}

// The terminating zero is not copied; the one that ends the path is left from the fill in
// NewRequest. The callers have already held the path to kLocalNameLimit characters, and there is
// no length check here.
void SetSavePath(VOD_REQUEST& r, const char* path)
{
    std::memcpy(r.struWnd.szSavePath, path, std::strlen(path));
}

// The engine use bracket of every start: Init on each attempt, Fini after a
// failed one. A download also opens its local file, and a download whose file
// cannot be written is stopped again with the file's error.
int32_t Start(const VOD_REQUEST& request)
{
    CNetVODEngine* engine = Engine();
    engine->Init();
    int32_t handle = -1;
    if (engine->PlayBackStart(&request, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    if (VodIsDownload(request.dwType) && engine->PlayBackSaveData(handle, request.struWnd.szSavePath) != 0) {
        // The file's error is saved before the clean-up, because StopPlayBack and Fini may set the
        // last error themselves. Fail then puts it back, so the caller learns why the file could
        // not be written.
        const uint32_t error = GetLastErrorNumber();
        engine->StopPlayBack(handle);
        engine->Fini();
        return Fail(error, -1);
    }
    // The engine's use taken by Init is still held on this path; StopSession gives it back when
    // the handle is stopped.
    return Succeed(handle);
}

bool Ready(int32_t userId) { return Started() && UserLoggedIn(userId); }

// Shared by playback and download by name, with the type deciding which of the last two arguments
// counts: the window for playback, the local name for download. A command of 0 asks for the one
// that suits the device; any other value is sent as given.
int32_t ByName(int32_t userId, uint32_t type, uint32_t command, const char* deviceName, uintptr_t window,
               const char* localName)
{
    if (!Ready(userId)) {
        return -1;
    }
    // The local name is tested for downloads alone. The playback exports pass null for it, which
    // would fail NameFits if the type were not looked at first.
    if (!NameFits(deviceName, kDeviceNameLimit) || (VodIsDownload(type) && !NameFits(localName, kLocalNameLimit))) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VOD_REQUEST r = NewRequest(type, command == 0 ? OpenByNameCommand(userId) : command, userId);
    std::memcpy(r.struTarget.szFileName, deviceName, std::strlen(deviceName));
    if (VodIsDownload(type)) {
        SetSavePath(r, localName);
    } else {
        r.struWnd.hWnd = window;
    }
    return Start(r);
}

// The counterpart of ByName for a channel and a time range. Here the command is always the
// caller's, and cond1 is placed in the target even when it is 0.
int32_t ByTime(int32_t userId, uint32_t type, uint32_t command, int32_t channel, const FLK_DATETIME* start,
               const FLK_DATETIME* stop, uintptr_t window, const char* localName, uint8_t cond1)
{
    if (!Ready(userId)) {
        return -1;
    }
    // The range is checked before the local name and before a request is built, so a bad range
    // does not reach the engine or create a file.
    if (CheckTimeRange(start, stop) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (VodIsDownload(type) && !NameFits(localName, kLocalNameLimit)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VOD_REQUEST r = NewRequest(type, command, userId);
    SetTimes(r, channel, start, stop);
    r.struTarget.struTime.byCond1 = cond1;
    if (VodIsDownload(type)) {
        SetSavePath(r, localName);
    } else {
        r.struWnd.hWnd = window;
    }
    return Start(r);
}

// Ends what Start opened. The handle must be stopped by the form that matches its start, since the
// download flag adds the step that ends the local save.
int32_t StopSession(int32_t handle, bool download)
{
    if (!Started()) {
        return FALSE;
    }
    CNetVODEngine* engine = Engine();
    // The save is ended before the session that feeds it. If either step fails the function
    // returns at once, and the engine's use stays held because Fini is reached only after both.
    if (download && engine->StopPlayBackSave(handle) != 0) {
        return FALSE;
    }
    if (engine->StopPlayBack(handle) != 0) {
        return FALSE;
    }
    engine->Fini();
    return Succeed(TRUE);
}

// An engine operation on a running session: TRUE when it gave 0; its error stays.
template <typename Op>
int32_t Steer(Op op)
{
    if (!Started()) {
        return FALSE;
    }
    // The operation runs before this call returns, which is what lets the exports below pass
    // lambdas that capture their arguments by reference. On failure the return is a plain FALSE,
    // so the engine's error is not overwritten.
    return op(Engine()) == 0 ? Succeed(TRUE) : FALSE;
}

// The control codes. `wordOnly` marks the caller that has only a 32-bit input
// word and a 32-bit output: the codes that read a record or write more than a
// word cannot be served through it, and the direction changes go without
// their optional time.
int32_t Control(int32_t handle, uint32_t code, const void* in, void* out, bool wordOnly)
{
    if (!Started()) {
        return FALSE;
    }
    CNetVODEngine* e = Engine();
    const uint32_t* inWord = static_cast<const uint32_t*>(in);
    uint32_t* outWord = static_cast<uint32_t*>(out);
    // Read once for all codes, although only 9 and 10 use it: a result of 0 selects the shared
    // sound calls, anything else the exclusive ones.
    const bool shared = GetGlobalCtrl()->CheckAudioShareMode() == 0;
    // This first switch checks the input before the engine is called. Codes 11, 12, 20 and 24
    // dereference the input word in the second switch with no test of their own, so a new code
    // that does the same must be added here.
    switch (code) {
    case 11: case 12: case 20: case 24:
        if (in == nullptr) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        break;
    // With the word-only caller, code 26 would have the engine read a whole FLK_DATETIME from a
    // 4-byte variable, and 33 to 35 would read their records from it too. Code 27 is refused
    // because of what it writes.
    case 26: case 27: case 33: case 34: case 35:
        if (wordOnly) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        break;
    default:
        break;
    }
    // In word-only mode the input pointer is never null, as it is the address of the caller's
    // word. Forcing null here keeps codes 29 and 30 from taking those 4 bytes for a time.
    const FLK_DATETIME* time = wordOnly ? nullptr : static_cast<const FLK_DATETIME*>(in);
    int rc = -1;
    switch (code) {
    // A null input counts as 0 here, and likewise for codes 18, 31 and 32. This can happen through
    // FLK_PlayBackControl_V40 alone, because the other export always supplies a word.
    case 1: rc = e->PlayStart(handle, inWord != nullptr ? *inWord : 0, outWord); break;
    case 2: rc = e->PlayStop(handle); break;
    case 3: rc = e->PlayPause(handle); break;
    case 4: rc = e->PlayRestart(handle); break;
    case 5: rc = e->PlayFast(handle); break;
    case 6: rc = e->PlaySlow(handle); break;
    case 7: rc = e->PlayNormal(handle); break;
    case 8: rc = e->PlayFrame(handle); break;
    case 9: rc = shared ? e->PlaySoundShare(handle) : e->PlaySound(handle); break;
    case 10: rc = shared ? e->StopSoundShare(handle) : e->StopSound(handle); break;
    // The volume is cut to its low 16 bits: 0xFFFF passes unchanged, while 0x10001 reaches the
    // engine as 1.
    case 11: rc = e->SetVolume(handle, static_cast<uint16_t>(*inWord)); break;
    case 12: rc = e->PlaySetPos(handle, *inWord); break;
    case 13: rc = e->GetPlayPos(handle, outWord); break;
    case 14: rc = e->GetPlayedTime(handle, outWord); break;
    case 15: rc = e->GetPlayedFrames(handle, outWord); break;
    case 16: rc = e->GetStreamInfoB(handle, outWord); break;
    case 17: rc = e->GetStreamInfoA(handle, outWord); break;
    case 18: rc = e->ResetPlayerBuffers(handle, inWord != nullptr ? *inWord : 0, 0); break;
    case 20: rc = e->ThrowBFrame(handle, *inWord); break;
    case 23: rc = e->GetFileSize(handle, outWord); break;
    case 24: rc = e->SetPlayControlValue(handle, *inWord); break;
    // Accepted without a call to the engine: the result is success for any handle, even one that
    // is not open.
    case 25: rc = 0; break;
    case 26: rc = e->SetPlayTime(handle, static_cast<const FLK_DATETIME*>(in)); break;
    case 27: rc = e->GetTotalLen(handle, outWord); break;
    case 29: rc = e->PlayForward(handle, time); break;
    case 30: rc = e->PlayReverse(handle, time); break;
    case 31: rc = e->SetDecodeFrameType(handle, inWord != nullptr ? *inWord : 0); break;
    case 32: rc = e->SetConvertType(handle, inWord != nullptr ? *inWord : 0); break;
    case 33: rc = e->VODCtrlPlayConvert(handle, static_cast<const uint8_t*>(in)); break;
    case 34: rc = e->StartDrawFrame(handle, static_cast<const uint8_t*>(in)); break;
    case 35: rc = e->StopDrawFrame(handle, static_cast<const uint8_t*>(in)); break;
    // Gaps in the numbering, such as 19, 21, 22 and 28, end here too. This returns directly, so
    // the not-supported error is set and the common result line is skipped.
    default: return Fail(FLK_ERR_NOT_SUPPORT, FALSE);
    }
    return rc == 0 ? Succeed(TRUE) : FALSE;
}

// A position or player index: the value, or -1 with the engine's error.
int32_t ReadOut(int32_t handle, int (CNetVODEngine::*op)(int32_t, uint32_t*))
{
    if (!Started()) {
        return -1;
    }
    uint32_t value = 0;
    // The getter is chosen by the caller through a member pointer, so one body serves any engine
    // call that fills a 32-bit word. The word goes back as signed, in the same type as the -1 used
    // for failure.
    if ((Engine()->*op)(handle, &value) != 0) {
        return -1;
    }
    return Succeed(static_cast<int32_t>(value));
}

// Sends a lock request for which no reply data is wanted: the reply buffer is null with length 0,
// and the return code of the command is the whole answer.
int32_t LockOneShot(int32_t userId, uint32_t command, const void* body, size_t length)
{
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, body, static_cast<uint32_t>(length), 0, nullptr, 0, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t LockByName(int32_t userId, uint32_t command, const char* name)
{
    if (!Started()) {
        return FALSE;
    }
    if (!NameFits(name, kLockNameLimit)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The name travels without its terminating zero, the request length marking its end: a name of
    // 12 characters makes a 12-byte request.
    return LockOneShot(userId, command, name, std::strlen(name));
}

// The by-time locks: the condition converted into the body, the device's
// 72-byte answer converted into the caller's range. A shorter answer is 6.
// Success leaves the last error as it was.
template <typename Cond>
int32_t LockByTime(int32_t userId, uint32_t command, Cond* cond, FLK_LOCK_TIME_RANGE* range,
                   int (*convert)(uint8_t*, uint8_t*, int))
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(userId)) {
        return FALSE;
    }
    // The null tests must stay in front, as the size tests read both records. Each dwSize has to
    // equal the size of its struct, which also shows that the caller's record has the layout the
    // converter will read.
    if (cond == nullptr || range == nullptr || cond->dwSize != sizeof(Cond) ||
        range->dwSize != sizeof(FLK_LOCK_TIME_RANGE)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The template gives each condition type a body of its own size, which the assert at the top
    // ties to the length on the wire. The converter passed in must belong to the same type.
    uint8_t body[sizeof(Cond)];
    // The last argument gives the direction: 0 turns the caller's record into the request, and 1,
    // used on the reply below, turns wire bytes into the caller's record.
    convert(body, reinterpret_cast<uint8_t*>(cond), 0);
    uint8_t reply[kLockTimeRangeLength] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, body, sizeof body, 0, reply, sizeof reply, &got, 0, 1) != 0) {
        return FALSE;
    }
    // The count must be exactly 72. The check comes before the conversion, so an incomplete answer
    // leaves the caller's range as it was and does not fill it from the zeros of the buffer.
    if (got != sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    ConvertLockFileTimeRange(reply, reinterpret_cast<uint8_t*>(range), 1);
    return TRUE;
}

}  // namespace

extern "C" {

int32_t FLK_PlayBackByName(int32_t lUserID, const char* sPlayBackFileName, uintptr_t hWnd)
{
    return ByName(lUserID, VOD_PLAY_BY_NAME, 0, sPlayBackFileName, hWnd, nullptr);
}

int32_t FLK_PlayBackReverseByName(int32_t lUserID, const char* sPlayBackFileName, uintptr_t hWnd)
{
    // Reverse playback names its command outright, so the capability bit that chooses between the
    // two forward commands plays no part.
    return ByName(lUserID, VOD_PLAY_BY_NAME, kVodOpenReverseByName, sPlayBackFileName, hWnd, nullptr);
}

int32_t FLK_GetFileByName(int32_t lUserID, const char* sDVRFileName, const char* sSavedFileName)
{
    return ByName(lUserID, VOD_DOWN_BY_NAME, 0, sDVRFileName, 0, sSavedFileName);
}

int32_t FLK_PlayBackByTime(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime,
                           uintptr_t hWnd)
{
    return ByTime(lUserID, VOD_PLAY_BY_TIME, kVodOpenByTime, lChannel, lpStartTime, lpStopTime, hWnd, nullptr, 0);
}

// Builds its request here and not through ByTime because it uses a different type and command and
// carries two extra words that ByTime has no arguments for. The order of checks is the same:
// readiness, then the range, then the request.
int32_t FLK_PlayBackByTime_NEW(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime,
                               uint32_t dwWordA, uint32_t dwWordB, uintptr_t hWnd)
{
    if (!Ready(lUserID)) {
        return -1;
    }
    if (CheckTimeRange(lpStartTime, lpStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VOD_REQUEST r = NewRequest(VOD_PLAY_BY_TIME_EX, kVodOpenByTimeEx, lUserID);
    SetTimes(r, lChannel, lpStartTime, lpStopTime);
    r.struTarget.struTime.dwWordA = dwWordA;
    r.struTarget.struTime.dwWordB = dwWordB;
    r.struWnd.hWnd = hWnd;
    return Start(r);
}

int32_t FLK_PlayBackReverseByTime_V40(int32_t lUserID, uintptr_t hWnd, FLK_PLAYCOND* pPlayCond)
{
    if (pPlayCond == nullptr) {
        // The record must be tested before its fields are read for ByTime, yet a user who is not
        // logged in should still be reported first. Ready is therefore asked here, and the
        // parameter error is set only if it passes; otherwise its own error stays.
        return Ready(lUserID) ? Fail(FLK_ERR_PARAMETER, -1) : -1;
    }
    return ByTime(lUserID, VOD_PLAY_BY_TIME, kVodOpenReverseByTime, pPlayCond->lChannel, &pPlayCond->struStartTime,
                  &pPlayCond->struStopTime, hWnd, nullptr, pPlayCond->byCond1);
}

int32_t FLK_GetFileByTime(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime,
                          const char* sSavedFileName)
{
    return ByTime(lUserID, VOD_DOWN_BY_TIME, kVodOpenByTime, lChannel, lpStartTime, lpStopTime, 0, sSavedFileName, 0);
}

int32_t FLK_GetFileByTime_V40(int32_t lUserID, const char* sSavedFileName, FLK_PLAYCOND* pDownloadCond)
{
    if (pDownloadCond == nullptr) {
        // The same order as in the reverse form: a failed readiness check keeps its error, even
        // though the condition is null as well.
        return Ready(lUserID) ? Fail(FLK_ERR_PARAMETER, -1) : -1;
    }
    return ByTime(lUserID, VOD_DOWN_BY_TIME, kVodOpenByTime, pDownloadCond->lChannel, &pDownloadCond->struStartTime,
                  &pDownloadCond->struStopTime, 0, sSavedFileName, pDownloadCond->byCond1);
}

// A stream identifier plays by stream (the whole 72-byte record goes to the
// device); without one the record's channel plays by time.
int32_t FLK_PlayBackByTime_V40(int32_t lUserID, FLK_PLAYCOND_V40* pPlayCond)
{
    if (!Ready(lUserID)) {
        return -1;
    }
    if (pPlayCond == nullptr || CheckTimeRange(&pPlayCond->struStartTime, &pPlayCond->struStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const FLK_STREAM_INFO& stream = pPlayCond->struIDInfo;
    const bool byStream = stream.byID[0] != 0;
    // With an empty identifier the channel is the only way to name the source. A channel of
    // 0xFFFFFFFF reads as -1 when signed and means there is none, so the request has nothing to
    // play. With an identifier present the channel is not examined.
    if (!byStream && static_cast<int32_t>(stream.dwChannel) == -1) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VOD_REQUEST r;
    if (byStream) {
        r = NewRequest(VOD_PLAY_BY_STREAM, kVodOpenByStream, lUserID);
        // Each branch fills just the form of the target that goes with its type. The type set in
        // NewRequest and the member written here have to stay together, or the engine would read
        // the fields of one form from the bytes of another.
        VOD_TARGET_BY_STREAM& t = r.struTarget.struStream;
        t.struStream = stream;
        t.struStart = pPlayCond->struStartTime;
        t.struStop = pPlayCond->struStopTime;
        t.dwCondWord = pPlayCond->dwCondWord;
        t.byCond2 = pPlayCond->byCond2;
        t.byCond3 = pPlayCond->byCond3;
        t.byCond1 = pPlayCond->byCond1;
    } else {
        // In this branch the type is the ordinary by-time one, but the two further condition bytes
        // and the condition word are set as well. ByTime takes only the first byte, so the request
        // is built here.
        r = NewRequest(VOD_PLAY_BY_TIME, kVodOpenByTime, lUserID);
        SetTimes(r, static_cast<int32_t>(stream.dwChannel), &pPlayCond->struStartTime, &pPlayCond->struStopTime);
        VOD_TARGET_BY_TIME& t = r.struTarget.struTime;
        t.byCond1 = pPlayCond->byCond1;
        t.byCond2 = pPlayCond->byCond2;
        t.byCond3 = pPlayCond->byCond3;
        t.dwCondWord = pPlayCond->dwCondWord;
    }
    r.struWnd.hWnd = pPlayCond->hPlayWnd;
    return Start(r);
}

int32_t FLK_PlayBackByTime_PCNVR(int32_t lUserID, FLK_PLAYCOND_PCNVR* pPlayCond)
{
    if (!Ready(lUserID)) {
        return -1;
    }
    // The size is compared before the times are read, so a record of another layout is refused
    // before its fields are used.
    if (pPlayCond == nullptr || pPlayCond->dwSize != sizeof(FLK_PLAYCOND_PCNVR) ||
        CheckTimeRange(&pPlayCond->struStartTime, &pPlayCond->struStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    VOD_REQUEST r = NewRequest(VOD_PLAY_BY_TIME, kVodOpenPcNvr, lUserID);
    SetTimes(r, pPlayCond->lChannel, &pPlayCond->struStartTime, &pPlayCond->struStopTime);
    r.struWnd.hWnd = pPlayCond->hPlayWnd;
    // The block holds both addresses at fixed places: the IPv4 text from 0 and the IPv6 text
    // directly behind the full IPv4 field. The fields are copied whole, so a short IPv4 address
    // does not move the second one.
    std::memcpy(r.szPcNvrAddr, pPlayCond->sIPv4, sizeof pPlayCond->sIPv4);
    std::memcpy(r.szPcNvrAddr + sizeof pPlayCond->sIPv4, pPlayCond->sIPv6, sizeof pPlayCond->sIPv6);
    r.wPcNvrPort = pPlayCond->wPort;
    // The length of each text copy is that of the destination, so the source fields must be at
    // least as long as the engine's.
    std::memcpy(r.szPcNvrTextA, pPlayCond->sTextA, sizeof r.szPcNvrTextA);
    std::memcpy(r.szPcNvrTextB, pPlayCond->sTextB, sizeof r.szPcNvrTextB);
    return Start(r);
}

int32_t FLK_StopPlayBack(int32_t lPlayHandle) { return StopSession(lPlayHandle, false); }

// A download needs this stop because it also ends the local save that Start opened;
// FLK_StopPlayBack leaves out that step.
int32_t FLK_StopGetFile(int32_t lFileHandle) { return StopSession(lFileHandle, true); }

int32_t FLK_SetPlayDataCallBack(int32_t lPlayHandle, FLK_PLAY_DATA_CALLBACK fPlayDataCallBack, uintptr_t dwUser)
{
    return Steer([&](CNetVODEngine* e) {
        return e->SetPlayDataCallBack(lPlayHandle, EngineFunction<VOD_DATA_CALLBACK>(fPlayDataCallBack), dwUser);
    });
}

int32_t FLK_SetPlayDataCallBack_V40(int32_t lPlayHandle, FLK_PLAY_DATA_CALLBACK_V40 fPlayDataCallBack, void* pUser)
{
    return Steer([&](CNetVODEngine* e) {
        return e->SetPlayDataCallBack_V40(lPlayHandle, EngineFunction<VOD_DATA_CALLBACK_V40>(fPlayDataCallBack),
                                          pUser);
    });
}

// The public draw callback carries the user value as a pointer, the engine's
// as a pointer-sized word: the same argument in the same register here.
int32_t FLK_RigisterPlayBackDrawFun(int32_t lPlayHandle, FLK_DRAW_CALLBACK fDrawFun, void* pUser)
{
    return Steer([&](CNetVODEngine* e) {
        return e->RigisterPlayBackDrawFun(lPlayHandle, EngineFunction<VOD_DRAW_CALLBACK>(fDrawFun),
                                          reinterpret_cast<uintptr_t>(pUser));
    });
}

int32_t FLK_PlayBackSaveData(int32_t lPlayHandle, const char* sFileName)
{
    return Steer([&](CNetVODEngine* e) { return e->PlayBackSaveData(lPlayHandle, sFileName); });
}

int32_t FLK_StopPlayBackSave(int32_t lPlayHandle)
{
    return Steer([&](CNetVODEngine* e) { return e->StopPlayBackSave(lPlayHandle); });
}

int32_t FLK_GetPlayBackOsdTime(int32_t lPlayHandle, FLK_DATETIME* lpOsdTime)
{
    return Steer([&](CNetVODEngine* e) { return e->GetPlayBackOsdTime(lPlayHandle, lpOsdTime); });
}

int32_t FLK_PlayBackCaptureFile(int32_t lPlayHandle, const char* sFileName)
{
    return Steer([&](CNetVODEngine* e) { return e->PlayBackCaptureFile(lPlayHandle, sFileName); });
}

// The third value is not used: the engine's capture waits as long as it needs.
int32_t FLK_CapturePlaybackPictureBlock(int32_t lPlayHandle, const char* sPicFileName, uint32_t dwTimeOut)
{
    return Steer(
        [&](CNetVODEngine* e) { return e->CapturePlaybackPictureBlock(lPlayHandle, sPicFileName, dwTimeOut); });
}

int32_t FLK_RefreshPlay(int32_t lPlayHandle)
{
    return Steer([&](CNetVODEngine* e) { return e->RefreshPlay(lPlayHandle); });
}

int32_t FLK_GetPlayBackPlayerIndex(int32_t lPlayHandle)
{
    if (!Started()) {
        return -1;
    }
    // The index is signed and starts at -1, so it does not fit ReadOut, which passes an unsigned
    // word to the engine. The flow is otherwise the same.
    int32_t port = -1;
    if (Engine()->GetPlayBackPlayerIndex(lPlayHandle, &port) != 0) {
        return -1;
    }
    return Succeed(port);
}

// Download and playback positions come from the same engine call, since both kinds of session are
// opened by Start and share one sort of handle.
int32_t FLK_GetDownloadPos(int32_t lFileHandle) { return ReadOut(lFileHandle, &CNetVODEngine::GetPlayPos); }

int32_t FLK_GetPlayBackPos(int32_t lPlayHandle) { return ReadOut(lPlayHandle, &CNetVODEngine::GetPlayPos); }

int32_t FLK_InsertRecordLabel(int32_t lPlayHandle, FLK_RECORD_LABEL* lpRecordLabel, uint8_t* lpLabelID64)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpRecordLabel == nullptr || lpLabelID64 == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The label is copied into the engine's own type, which keeps the caller's record out of the
    // engine's hands. The new identifier goes straight to the caller's buffer, which must have the
    // room the engine needs.
    VOD_RECORD_LABEL label;
    std::memcpy(&label, lpRecordLabel, sizeof label);
    return Engine()->InsertRecordLabel(lPlayHandle, &label, lpLabelID64) == 0 ? Succeed(TRUE) : FALSE;
}

int32_t FLK_PlayBackControl(int32_t lPlayHandle, uint32_t dwControlCode, uint32_t dwInValue, uint32_t* lpOutValue)
{
    // The input is the address of this function's own parameter and is valid until the call
    // returns. The final true tells Control that just 4 bytes lie behind it.
    return Control(lPlayHandle, dwControlCode, &dwInValue, lpOutValue, true);
}

// The lengths are not checked: the pointers must hold what each code uses.
int32_t FLK_PlayBackControl_V40(int32_t lPlayHandle, uint32_t dwControlCode, void* lpInBuffer, uint32_t,
                                void* lpOutBuffer, uint32_t)
{
    return Control(lPlayHandle, dwControlCode, lpInBuffer, lpOutBuffer, false);
}

int32_t FLK_LockFileByName(int32_t lUserID, const char* sLockFileName)
{
    return LockByName(lUserID, kLockCommand, sLockFileName);
}

int32_t FLK_UnlockFileByName(int32_t lUserID, const char* sUnlockFileName)
{
    return LockByName(lUserID, kUnlockCommand, sUnlockFileName);
}

int32_t FLK_LockFileByNameV40(int32_t lUserID, int32_t bLock, FLK_LOCK_BY_NAME* lpLockPara)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpLockPara == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The name is at the start and the value at offset 32, high byte first: 0x01020304 is stored
    // as 01 02 03 04. The value is written after the name, and the bytes behind it stay zero up to
    // the full length of 548.
    uint8_t body[kLockV40BodyLength] = {};
    std::memcpy(body, lpLockPara->sFileName, sizeof lpLockPara->sFileName);
    const uint32_t w = lpLockPara->dwValue;
    body[32] = static_cast<uint8_t>(w >> 24);
    body[33] = static_cast<uint8_t>(w >> 16);
    body[34] = static_cast<uint8_t>(w >> 8);
    body[35] = static_cast<uint8_t>(w);
    // Any nonzero bLock locks and 0 unlocks; the body is the same for both, so the command alone
    // carries the choice.
    return LockOneShot(lUserID, bLock != 0 ? kLockCommand : kUnlockCommand, body, sizeof body);
}

int32_t FLK_LockFileByTime(int32_t lUserID, FLK_LOCK_BY_TIME_COND* lpLockPara, FLK_LOCK_TIME_RANGE* lpLockRange)
{
    // The type of the condition selects the LockByTime instance and must fit the converter passed
    // with it. Locking and unlocking share the converter and differ in the command.
    return LockByTime(lUserID, kLockByTimeCommand, lpLockPara, lpLockRange, &ConvertLockFileByTimeCond);
}

int32_t FLK_UnlockFileByTime(int32_t lUserID, FLK_LOCK_BY_TIME_COND* lpUnlockPara, FLK_LOCK_TIME_RANGE* lpUnlockRange)
{
    return LockByTime(lUserID, kUnlockByTimeCommand, lpUnlockPara, lpUnlockRange, &ConvertLockFileByTimeCond);
}

int32_t FLK_LockStreamFileByTime(int32_t lUserID, FLK_LOCK_STREAM_BY_TIME_COND* lpLockPara,
                                 FLK_LOCK_TIME_RANGE* lpLockRange)
{
    // The stream form has a longer path of its own: its condition type sets both the size that is
    // checked and the size of the request, while the reply is the same 72-byte range as for files.
    return LockByTime(lUserID, kLockStreamByTimeCommand, lpLockPara, lpLockRange, &ConvertLockStreamFileByTimeCond);
}

int32_t FLK_UnlockStreamFileByTime(int32_t lUserID, FLK_LOCK_STREAM_BY_TIME_COND* lpUnlockPara,
                                   FLK_LOCK_TIME_RANGE* lpUnlockRange)
{
    return LockByTime(lUserID, kUnlockStreamByTimeCommand, lpUnlockPara, lpUnlockRange,
                      &ConvertLockStreamFileByTimeCond);
}

}  // extern "C"
