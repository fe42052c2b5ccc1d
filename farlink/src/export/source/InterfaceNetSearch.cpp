// The search exports: each start builds its request and device command and
// opens a session of the search engine; next and close work on the table of
// the family's kind (0 recordings, 1 logs).
#include <cstdlib>
#include <cstring>

#include "ExportFrame.h"
#include "FlkSearch.h"
#include "base/globalcontrol/TimeCheck.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/query/NetSearchEngine.h"
#include "xrt/XrtFile.h"

using namespace flkexport;

namespace {

// Runs device searches as sessions: a start returns a handle, next calls hand out one record at a
// time, and a close ends the session. A start checks its input, calls EngineInit, lays out a
// request and passes it to Start, which undoes the initialisation if the engine refuses. Close
// ends the session and then releases the engine for that kind, so each successful start needs its
// close. The kind must be the same in all three steps. The last part fetches a named picture to a
// file or a buffer, without a session.
constexpr uint32_t kVerMain = 0x0300209C;
constexpr uint32_t kStartFindFile = 0x30100;
constexpr uint32_t kStartFindFileV30 = 0x111040;
constexpr uint32_t kStartFindFilePcNvr = 0x116003;
constexpr uint32_t kStartFindByEvent = 0x90413;
constexpr uint32_t kStartSmartSearch = 0x1110C1;
constexpr uint32_t kStartInquestFind = 0x30D06;
constexpr uint32_t kStartInquestFindV30 = 0x30D21;
constexpr uint32_t kStartFindIpSanDir = 0x1110F0;
constexpr uint32_t kStartFindPicture = 0x111148;
constexpr uint32_t kStartFindRecordLabel = 0x111158;
constexpr uint32_t kStartFindBlackList = 0x115004;
constexpr uint32_t kStartFindSnapPicture = 0x11500A;
constexpr uint32_t kStartAdvanceFindSnap = 0x11500B;
constexpr uint32_t kStartFindFaceMatchAlarm = 0x11500C;
constexpr uint32_t kStartFindLog = 0x30E00;
constexpr uint32_t kStartFindLogV30 = 0x111000;
constexpr uint32_t kStartFindLogSmart = 0x111001;
constexpr uint32_t kStartFindLogMatrix = 0x111002;
constexpr uint32_t kStartFindAlarmHostLog = 0x111003;

// The full recording request. Its head ends at byte 84; option fields and the special-type bytes
// follow, and unused bytes are zero.
constexpr uint32_t kStartRecordSize = 148;
constexpr uint32_t kStartRecordPushSize = 88;
// Two type words (8), two times (48) and 56 extra bytes make 112.
constexpr uint32_t kStartLogSize = 112;
constexpr uint32_t kStartPcNvrCondSize = 368;
constexpr uint32_t kStartEventCondSize = 484;
constexpr uint32_t kStartSmartCondSize = 6208;
constexpr uint32_t kStartInquestV30Size = 24;
constexpr uint32_t kStartIpSanCondSize = 156;
constexpr uint32_t kStartAlarmHostCondSize = 60;
constexpr uint32_t kStartPictureCondSize = 140;
constexpr uint32_t kStartLabelCondSize = 136;
constexpr uint32_t kStartBlackListCondSize = 140;
constexpr uint32_t kStartSnapCondSize = 64;
constexpr uint32_t kStartAdvanceSnapCondSize = 124;
constexpr uint32_t kStartFaceMatchCondSize = 64;

// The device filters recording types itself (capability byte at offset 73).
constexpr uint8_t kOwnTypeFilter = 0x08;

CNetSearchEngine* Engine() { return GetNetSearchEngineInstance(); }

// The range sent when a log search is to cover all times. SelectLog points at these constants
// instead of at the caller's times.
const FLK_DATETIME kAllFrom = {1970, 1, 1, 0, 0, 0};
const FLK_DATETIME kAllTo = {2150, 1, 1, 0, 0, 0};

// Views a time inside an untyped record. No copy is made, so the result is valid as long as the
// record is.
const FLK_DATETIME* TimeAt(const void* record, size_t offset)
{
    return reinterpret_cast<const FLK_DATETIME*>(static_cast<const uint8_t*>(record) + offset);
}

// Writes in host byte order, unlike the big-endian words of the alarm-host requests. memcpy spares
// p any alignment.
void PutWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Starts a search of the kind with a request body; the handle or -1.
int32_t Start(int32_t userId, uint32_t kind, uint32_t command, const void* body, uint32_t length)
{
    SEARCH_START_INFO info{};
    info.dwCommand = command;
    info.pCondition = body;
    info.dwCondLen = length;
    int32_t handle = -1;
    // A refused start releases the engine here, so callers must have run EngineInit for this kind
    // just before and must not release it again themselves.
    if (Engine()->FindStart(userId, kind, &info, &handle) != 0) {
        Engine()->Fini(kind);
        return -1;
    }
    return handle;
}

// Whatever the engine's own reason, the caller sees the resource error.
bool EngineInit(uint32_t kind)
{
    if (Engine()->Init(kind) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return false;
    }
    return true;
}

// The value of a file name's last two characters, as the device numbers its special types.
uint8_t NameValue(const uint8_t* record, size_t nameMax)
{
    // strnlen keeps the scan inside the field when the name fills it without a terminator. Names
    // under 3 characters give 0.
    const size_t len = strnlen(reinterpret_cast<const char*>(record), nameMax);
    if (len < 3) {
        return 0;
    }
    // For two digits the 240 cancels the character codes: "13" gives 10 * 49 + 51 + 240 = 781, and
    // 781 mod 256 = 13.
    return uint8_t((10u * record[len - 2] + record[len - 1] + 240u) % 256u);
}

// The first seven fields of a recording request: channel, file type, the two
// selector words, 20 bytes of card number, start and stop.
void PutRecordHead(uint8_t* body, int32_t channel, uint32_t fileType, uint32_t sel1, uint32_t sel2, const char* card,
                   const FLK_DATETIME* start, const FLK_DATETIME* stop)
{
    std::memcpy(body + 0, &channel, 4);
    PutWord(body + 4, fileType);
    PutWord(body + 8, sel1);
    PutWord(body + 12, sel2);
    if (card != nullptr) {
        // At most 20 characters are copied and no terminator is added, so the body must be zeroed
        // beforehand for a shorter card number to end properly.
        std::memcpy(body + 16, card, strnlen(card, 20));
    }
    // The times fill bytes 36 to 59 and 60 to 83, so the body needs at least 84 bytes.
    std::memcpy(body + 36, start, 24);
    std::memcpy(body + 60, stop, 24);
}

// The special-type rewrite for devices that do not filter types themselves:
// the file type to send and the two special-type bytes.
uint32_t SpecialType(int32_t userId, uint32_t fileType, uint8_t* first, uint8_t* second)
{
    *first = 0;
    *second = 0;
    // With the capability bit set, the type goes out unchanged and both bytes stay 0.
    if ((GetUserCtrl()->GetCapabilityDByIndex(userId) & kOwnTypeFilter) != 0) {
        return fileType;
    }
    // Type 13 is sent as 255 with the first byte set, whatever the device type.
    if (fileType == 13) {
        *first = 1;
        return 255;
    }
    const uint32_t devType = GetUserCtrl()->GetDevTypeByIndex(userId);
    // Type 19 is rewritten for device types 30 to 50 only; on other devices it goes out as 19.
    if (fileType == 19 && devType >= 30 && devType <= 50) {
        *second = 1;
        return 255;
    }
    return fileType;
}

// Devices below the threshold version get the older command; the request layout is the same for
// both.
uint32_t RecordCommand(int32_t userId)
{
    return GetUserCtrl()->GetDevVersionByIndex(userId) < kVerMain ? kStartFindFile : kStartFindFileV30;
}

// One next call: the status, or -1.
int32_t Next(int32_t handle, uint32_t kind, void* record, uint32_t size, bool v40 = false)
{
    int32_t status = 0;
    const int rc = v40 ? Engine()->FindNextFile_V40(handle, kind, record, size, &status)
                       : Engine()->FindNext(handle, kind, record, size, &status);
    // A failed engine call becomes -1, while the engine's own status values, such as found or
    // exception, pass through as the result.
    return rc != 0 ? -1 : status;
}

// The next functions' frame: started, a record, then the engine; success
// resets the last error unless keepError.
int32_t NextFrame(int32_t handle, uint32_t kind, void* record, uint32_t size, bool keepError = false)
{
    if (!Started()) {
        return -1;
    }
    if (record == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const int32_t status = Next(handle, kind, record, size);
    if (status == -1) {
        return -1;
    }
    // Succeed returns the same status but resets the last error; keepError leaves whatever the
    // engine set.
    return keepError ? status : Succeed(status);
}

// The close bodies of the two kinds.
int32_t Close(int32_t handle, uint32_t kind)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, kind == kSearchKindFile ? "FLK_FindClose_V30 lFindHandle[%d]" : "FLK_FindLogClose_V30",
                   handle);
    if (!Started()) {
        return FALSE;
    }
    // The engine is released only after the session has closed; this is the counterpart of the
    // EngineInit in the start.
    if (Engine()->FindClose(handle, kind) != 0 || Engine()->Fini(kind) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// The log request: major and minor type, start, stop, then the matrix form's extra bytes.
void PutLogRequest(uint8_t* body, uint32_t major, uint32_t minor, const FLK_DATETIME* start, const FLK_DATETIME* stop)
{
    // Fills the first 56 bytes; the rest is left to the caller, which zeroes the body first.
    PutWord(body + 0, major);
    PutWord(body + 4, minor);
    std::memcpy(body + 8, start, 24);
    std::memcpy(body + 32, stop, 24);
}

// The select modes of the log searches: the times and types to send, false
// when the given times are needed and fail their check.
bool SelectLog(int32_t mode, uint32_t* major, uint32_t* minor, const FLK_DATETIME** start, const FLK_DATETIME** stop)
{
    // Mode 0 ignores the given times and types, mode 1 ignores the times, mode 2 ignores the
    // types, and any other mode uses both.
    const bool allTimes = mode == 0 || mode == 1;
    const bool allTypes = mode == 0 || mode == 2;
    if (allTypes) {
        *major = 0xFFFF;
        *minor = 0xFFFF;
    } else {
        *major = *major == 0 ? 0xFFFF : *major;
        *minor = *minor == 0 ? 0xFFFF : *minor;
    }
    if (allTimes) {
        *start = &kAllFrom;
        *stop = &kAllTo;
        return true;
    }
    // Reached only when the caller's times are used. In modes 0 and 1 they are never read and may
    // be null. Mode 1 with major 3 and minor 0 sends 3, 0xFFFF and the range 1970 to 2150.
    return CheckTimeRange(*start, *stop) == 0;
}

// The log command chosen by the device's version.
constexpr uint32_t kByVersion = 0;

// The log searches of 0x30E00, 0x111000 and 0x111001; initBeforeTimes for FLK_FindDVRLog.
int32_t StartLog(int32_t userId, int32_t mode, uint32_t major, uint32_t minor, const FLK_DATETIME* start,
                 const FLK_DATETIME* stop, uint32_t command, bool initBeforeTimes)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    // The version is looked up only when the caller has not fixed a command. The user check above
    // comes first because the lookup goes by user index.
    if (command == kByVersion) {
        command = GetUserCtrl()->GetDevVersionByIndex(userId) < kVerMain ? kStartFindLog : kStartFindLogV30;
    }
    // The flag sets which error is seen when both steps would fail: with it the resource error
    // comes first, without it the parameter error.
    if (initBeforeTimes && !EngineInit(kSearchKindLog)) {
        return -1;
    }
    if (!SelectLog(mode, &major, &minor, &start, &stop)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!initBeforeTimes && !EngineInit(kSearchKindLog)) {
        return -1;
    }
    uint8_t body[kStartLogSize] = {};
    PutLogRequest(body, major, minor, start, stop);
    const int32_t handle = Start(userId, kSearchKindLog, command, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

// The starts that send the caller's condition of a fixed size, times at
// timeOffset when it is not 0.
int32_t StartPassThrough(int32_t userId, const void* cond, uint32_t size, uint32_t command, size_t timeOffset)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    // With offset 4 the start is read at 4 and the stop at 28. An offset of 0 means that no times
    // are checked. The null test stands first because TimeAt's result is read.
    if (cond == nullptr || (timeOffset != 0 && CheckTimeRange(TimeAt(cond, timeOffset), TimeAt(cond, timeOffset + 24)) != 0)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    // The condition goes out as the caller laid it out, so the record must hold at least size
    // bytes.
    const int32_t handle = Start(userId, kSearchKindFile, command, cond, size);
    return handle < 0 ? -1 : Succeed(handle);
}

}  // namespace

// ---- Recording searches ----

FLK_API int32_t FLK_FindFile(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, FLK_DATETIME* lpStartTime,
                             FLK_DATETIME* lpStopTime)
{
    // The oldest form: it sends 0x30100 whatever the device version, with no selectors and no
    // card, and does not rewrite special types.
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindFile UserID[%d]Channel[%d]FileType[%d]", lUserID, lChannel, dwFileType);
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (CheckTimeRange(lpStartTime, lpStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    uint8_t body[kStartRecordSize] = {};
    PutRecordHead(body, lChannel, dwFileType, 0, 0, nullptr, lpStartTime, lpStopTime);
    const int32_t handle = Start(lUserID, kSearchKindFile, kStartFindFile, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_FindNextFile(int32_t lFindHandle, void* lpFindData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextFile lFindHandle [%d]", lFindHandle);
    // The number is the byte size of the record this form writes; the caller's buffer must hold
    // it. The other next functions differ mainly in this size.
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 152);
}

namespace {

// FLK_FindFile_V30 and _V40: the 148-byte request, or the 88-byte one for a heart-link user.
int32_t StartRecordV30(int32_t userId, const FLK_FILECOND_V40* cond, bool v40)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    // The times are checked before the engine is initialised, so a bad range leaves nothing to
    // release.
    if (cond == nullptr || CheckTimeRange(&cond->struStartTime, &cond->struStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    uint8_t first = 0;
    uint8_t second = 0;
    // The type is rewritten for the V30 and V40 forms alike; the two bytes are placed further
    // down, where the chosen layout expects them.
    const uint32_t fileType = SpecialType(userId, cond->dwFileType, &first, &second);
    bool shortForm = false;
    if (v40) {
        USER_LOGIN_DATA login;
        std::memset(&login, 0, sizeof login);
        // The short request needs both a successful lookup and push mode 1; if the lookup fails,
        // the full request is used.
        shortForm = GetUserCtrl()->GetUserDataByIndex(userId, &login) == 0 && login.struSummary.byPushMode == 1;
    }
    uint8_t body[kStartRecordSize] = {};
    PutRecordHead(body, cond->lChannel, fileType, cond->dwSelector1, cond->dwSelector2, cond->sCardNumber,
                  &cond->struStartTime, &cond->struStopTime);
    uint32_t length = kStartRecordSize;
    if (shortForm) {
        // In the 88-byte form the special-type bytes follow the head directly at 84 and 85, and
        // the V40 options are not sent.
        body[84] = first;
        body[85] = second;
        length = kStartRecordPushSize;
    } else {
        if (v40) {
            std::memcpy(body + 84, cond->byOption, 4);
            PutWord(body + 88, cond->dwOption);
            std::memcpy(body + 92, cond->dwOptionWords, 16);
            // Bytes 108 to 115 are filled only when the fourth option byte is 1; otherwise they
            // stay zero.
            if (cond->byOption[3] == 1) {
                std::memcpy(body + 108, cond->dwCondWords, 8);
            }
        }
        // The full form keeps these two bytes at 116 and 117, behind the option area, for V30 and
        // V40 requests alike.
        body[116] = first;
        body[117] = second;
    }
    const int32_t handle = Start(userId, kSearchKindFile, RecordCommand(userId), body, length);
    return handle < 0 ? -1 : Succeed(handle);
}

}  // namespace

FLK_API int32_t FLK_FindFile_V30(int32_t lUserID, FLK_FILECOND* pFindCond)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindFile_V30 lUserID[%d]", lUserID);
    // Null is handed on instead of being refused here, so that the started and login checks still
    // come first.
    if (pFindCond == nullptr) {
        return StartRecordV30(lUserID, nullptr, false);
    }
    FLK_FILECOND_V40 cond;
    std::memset(&cond, 0, sizeof cond);
    // The older condition is copied over the start of the newer one, so the V40 record must begin
    // with the same fields. The fields beyond it stay zero.
    std::memcpy(&cond, pFindCond, sizeof *pFindCond);
    return StartRecordV30(lUserID, &cond, false);
}

FLK_API int32_t FLK_FindFile_V40(int32_t lUserID, FLK_FILECOND_V40* pFindCond)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindFile_V40 lUserID[%d]", lUserID);
    return StartRecordV30(lUserID, pFindCond, true);
}

FLK_API int32_t FLK_FindNextFile_V30(int32_t lFindHandle, void* lpFindData)
{
    if (!Started()) {
        return -1;
    }
    if (lpFindData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const int32_t status = Next(lFindHandle, kSearchKindFile, lpFindData, 188);
    if (status == -1) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "[FLK_FindNextFile_V30] SearchNext FAILED, handle=%d", lFindHandle);
        return -1;
    }
    // The name is decoded only when a record was delivered; with other statuses the buffer may
    // hold no name.
    if (status == FLK_FIND_SUCCESS) {
        uint8_t* r = static_cast<uint8_t*>(lpFindData);
        r[185] = NameValue(r, 100);
    }
    return Succeed(status);
}

FLK_API int32_t FLK_FindNextFile_V40(int32_t lFindHandle, void* lpFindData)
{
    if (!Started()) {
        return -1;
    }
    if (lpFindData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const int32_t status = Next(lFindHandle, kSearchKindFile, lpFindData, 320, true);
    if (status == -1) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "[FLK_FindNextFile_V30] SearchNext FAILED, handle=%d", lFindHandle);
        return -1;
    }
    uint8_t* r = static_cast<uint8_t*>(lpFindData);
    // Byte 185 is derived from the name only while byte 186 is 0; otherwise the value from the
    // engine stays.
    if (status == FLK_FIND_SUCCESS && r[186] == 0) {
        r[185] = NameValue(r, 100);
    }
    return Succeed(status);
}

FLK_API int32_t FLK_FindFileByCard(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, int32_t nFindType,
                                   const char* sCardNumber, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindFileByCard lUserID[%d] Channel[%d] FileType[%d]", lUserID, lChannel,
                   dwFileType);
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // A card number is required only when nFindType is not 0. With 0 it is ignored, even if given,
    // and the card field goes out as zeros.
    if ((nFindType != 0 && sCardNumber == nullptr) || CheckTimeRange(lpStartTime, lpStopTime) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    uint8_t body[kStartRecordSize] = {};
    // nFindType travels as the first selector word; the second is 0.
    PutRecordHead(body, lChannel, dwFileType, uint32_t(nFindType), 0, nFindType != 0 ? sCardNumber : nullptr,
                  lpStartTime, lpStopTime);
    const int32_t handle = Start(lUserID, kSearchKindFile, kStartFindFile, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_FindNextFile_Card(int32_t lFindHandle, void* lpFindData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextFile_Card lFindHandle[%d]", lFindHandle);
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 184);
}

FLK_API int32_t FLK_FindFile_PCNVR(int32_t lUserID, void* pFindCond)
{
    if (!Started()) {
        return -1;
    }
    uint32_t size = 0;
    // The record states its own size in its first 4 bytes. They are read only after the null test,
    // and a null record then fails the check below.
    if (pFindCond != nullptr) {
        std::memcpy(&size, pFindCond, 4);
    }
    if (pFindCond == nullptr || size != kStartPcNvrCondSize) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    const int32_t handle = Start(lUserID, kSearchKindFile, kStartFindFilePcNvr, pFindCond, kStartPcNvrCondSize);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_FindNextFile_PCNVR(int32_t lFindHandle, void* lpFindData)
{
    if (!Started()) {
        return -1;
    }
    if (lpFindData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const int32_t status = Next(lFindHandle, kSearchKindFile, lpFindData, 196);
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextFile_V30[%d] out", lFindHandle);
    if (status == -1) {
        return -1;
    }
    if (status == FLK_FIND_SUCCESS) {
        uint8_t* r = static_cast<uint8_t*>(lpFindData);
        // This record form keeps the derived value at byte 193, where the V30 record has it at
        // 185.
        r[193] = NameValue(r, 100);
    }
    return Succeed(status);
}

FLK_API int32_t FLK_FindFileByEvent(int32_t lUserID, void* lpSearchEventParam)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindFileByEvent");
    // The times stand right behind the first word, at 4 and 28.
    const int32_t handle = StartPassThrough(lUserID, lpSearchEventParam, kStartEventCondSize, kStartFindByEvent, 4);
    if (handle < 0) {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "NetSearchFini need recv headlen but[%u]", FLK_GetLastError());
    }
    return handle;
}

FLK_API int32_t FLK_FindNextEvent(int32_t lSearchHandle, void* lpSearchEventRet)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextEvent");
    return NextFrame(lSearchHandle, kSearchKindFile, lpSearchEventRet, 456);
}

FLK_API int32_t FLK_SmartSearch(int32_t lUserID, void* lpSmartSearchParam)
{
    // Tested here as well as in the helper so that the not-initialised error is set explicitly.
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    return StartPassThrough(lUserID, lpSmartSearchParam, kStartSmartCondSize, kStartSmartSearch, 4);
}

FLK_API int32_t FLK_SearchNextInfo(int32_t lSearchHandle, void* lpSmartSearchRet)
{
    if (!Started()) {
        return -1;
    }
    if (lpSmartSearchRet == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const int32_t status = Next(lSearchHandle, kSearchKindFile, lpSmartSearchRet, 64);
    if (status == -1) {
        return -1;
    }
    // For an exception with last error 17 the status is returned as it is, because Succeed would
    // reset the error the caller needs to read.
    if (status == FLK_FIND_EXCEPTION && FLK_GetLastError() == 17) {
        return status;
    }
    return Succeed(status);
}

FLK_API int32_t FLK_InquestFindFile(int32_t lUserID)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_InquestFindFile");
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    // This search has no condition; the device gets the full 148-byte request filled with zeros.
    uint8_t body[kStartRecordSize] = {};
    const int32_t handle = Start(lUserID, kSearchKindFile, kStartInquestFind, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_InquestFindFile_V30(int32_t lUserID, void* pInquestRoom)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_InquestFindFile");
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (pInquestRoom == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindFile)) {
        return -1;
    }
    uint8_t body[kStartInquestV30Size] = {};
    // One byte of the caller's record is used, so a single readable byte is enough.
    body[0] = *static_cast<const uint8_t*>(pInquestRoom);
    const uint32_t command =
        GetUserCtrl()->GetDevVersionByIndex(lUserID) < kVerMain ? kStartInquestFind : kStartInquestFindV30;
    // The older command reads the recording request's area, which starts with the same byte.
    uint8_t older[kStartRecordSize] = {};
    older[0] = body[0];
    // The length must match the command: 148 bytes for the older one, 24 for the newer.
    const int32_t handle = command == kStartInquestFind
                               ? Start(lUserID, kSearchKindFile, command, older, sizeof older)
                               : Start(lUserID, kSearchKindFile, command, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_InquestFindNextFile(int32_t lFindHandle, void* lpFindData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_InquestFindNextFile");
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 40);
}

FLK_API int32_t FLK_FindIpSanDirectory(int32_t lUserID, void* lpIpSanParam)
{
    // The last argument 0 means that this condition's times, if it has any, are not checked here.
    return StartPassThrough(lUserID, lpIpSanParam, kStartIpSanCondSize, kStartFindIpSanDir, 0);
}

FLK_API int32_t FLK_FindNextDirectory(int32_t lFindHandle, void* lpFindData)
{
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 148);
}

FLK_API int32_t FLK_FindPicture(int32_t lUserID, void* pFindParam)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FindPicture lUserID[%d]", lUserID);
    // The times of this condition are at 52 and 76.
    return StartPassThrough(lUserID, pFindParam, kStartPictureCondSize, kStartFindPicture, 52);
}

FLK_API int32_t FLK_FindNextPicture(int32_t lFindHandle, void* lpFindData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextPicture");
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 164);
}

FLK_API int32_t FLK_FindRecordLabel(int32_t lUserID, void* lpFindLabel)
{
    return StartPassThrough(lUserID, lpFindLabel, kStartLabelCondSize, kStartFindRecordLabel, 0);
}

FLK_API int32_t FLK_FindNextLabel(int32_t lFindHandle, void* lpFindData)
{
    // The last argument keeps the last error as the engine left it, even when a record was
    // delivered.
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 168, true);
}

FLK_API int32_t FLK_FindBlackList(int32_t lUserID, void* lpFindCond)
{
    return StartPassThrough(lUserID, lpFindCond, kStartBlackListCondSize, kStartFindBlackList, 0);
}

FLK_API int32_t FLK_FindNextBlackList(int32_t lFindHandle, void* lpFindData)
{
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 176);
}

FLK_API int32_t FLK_FindSnapPicture(int32_t lUserID, void* lpFindCond)
{
    return StartPassThrough(lUserID, lpFindCond, kStartSnapCondSize, kStartFindSnapPicture, 0);
}

// The plain and the advanced snapshot search differ in command and condition size;
// FLK_FindNextSnapPic reads a 6196-byte record.
FLK_API int32_t FLK_AdvanceFindSnapPicture(int32_t lUserID, void* lpFindCond)
{
    return StartPassThrough(lUserID, lpFindCond, kStartAdvanceSnapCondSize, kStartAdvanceFindSnap, 0);
}

FLK_API int32_t FLK_FindNextSnapPic(int32_t lFindHandle, void* lpFindData)
{
    return NextFrame(lFindHandle, kSearchKindFile, lpFindData, 6196);
}

// The recording family's closes are one operation under several names. A handle from a log-kind
// start must go to a log close instead, as the kind selects the engine's table.
FLK_API int32_t FLK_FindBlackListClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_FindSnapPicClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_CloseFindPicture(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_StopFindLabel(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_FindClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_FindClose_V30(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_FindClose_PCNVR(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_StopSearch(int32_t lSearchHandle) { return Close(lSearchHandle, kSearchKindFile); }
FLK_API int32_t FLK_InquestFindClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }
FLK_API int32_t FLK_FindDirectoryClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindFile); }

// ---- Log searches ----

FLK_API int32_t FLK_FindDVRLog(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                               FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindDVRLog lUserID[%d] lSelectMode[%d] dwMajorType[%d] dwMinorType[%d]", lUserID,
                   lSelectMode, dwMajorType, dwMinorType);
    // The command is fixed to the old log search whatever the device version, and the engine is
    // initialised ahead of the time check.
    return StartLog(lUserID, lSelectMode, dwMajorType, dwMinorType, lpStartTime, lpStopTime, kStartFindLog, true);
}

FLK_API int32_t FLK_FindNextLog(int32_t lLogHandle, void* lpLogData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextLog lLogHandle[%d]", lLogHandle);
    return NextFrame(lLogHandle, kSearchKindLog, lpLogData, 100);
}

FLK_API int32_t FLK_FindDVRLog_V30(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                                   FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime, int32_t bOnlySmartSearch)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindDVRLog_V30");
    // The smart flag overrides the choice by version; without it, StartLog picks the old or the
    // V30 command.
    return StartLog(lUserID, lSelectMode, dwMajorType, dwMinorType, lpStartTime, lpStopTime,
                    bOnlySmartSearch != 0 ? kStartFindLogSmart : kByVersion, false);
}

FLK_API int32_t FLK_FindNextLog_V30(int32_t lLogHandle, void* lpLogData)
{
    // A null record is only logged here; NextFrame then refuses it and sets the error.
    if (Started() && lpLogData == nullptr) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_FindNextLog_V30[%d]", lLogHandle);
    }
    return NextFrame(lLogHandle, kSearchKindLog, lpLogData, 12072);
}

FLK_API int32_t FLK_FindLogClose(int32_t lLogHandle) { return Close(lLogHandle, kSearchKindLog); }
FLK_API int32_t FLK_FindLogClose_V30(int32_t lLogHandle) { return Close(lLogHandle, kSearchKindLog); }

FLK_API int32_t FLK_FindDVRLog_Matrix(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType,
                                      uint32_t dwMinorType, void* lpExtra, FLK_DATETIME* lpStartTime,
                                      FLK_DATETIME* lpStopTime)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindDVRLog_Matrix");
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (!EngineInit(kSearchKindLog)) {
        return -1;
    }
    const FLK_DATETIME* start = lpStartTime;
    const FLK_DATETIME* stop = lpStopTime;
    // The extra record is required in every select mode, even where the times and types are
    // ignored.
    if (lpExtra == nullptr || !SelectLog(lSelectMode, &dwMajorType, &dwMinorType, &start, &stop)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    uint8_t body[kStartLogSize] = {};
    PutLogRequest(body, dwMajorType, dwMinorType, start, stop);
    // The extra bytes fill 56 to 111, the exact rest of the 112-byte request.
    std::memcpy(body + 56, lpExtra, 56);
    const int32_t handle = Start(lUserID, kSearchKindLog, kStartFindLogMatrix, body, sizeof body);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_FindNextLog_MATRIX(int32_t lLogHandle, void* lpLogData)
{
    FLK_EXPORT_LOG(SDK_LOG_INF, "FLK_FindNextLog_MATRIX");
    return NextFrame(lLogHandle, kSearchKindLog, lpLogData, 12072);
}

FLK_API int32_t FLK_FindPDCInfo(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime)
{
    // Runs as a log search with major type 11 and the channel as the minor type. Mode 3 makes both
    // given times count. Since SelectLog turns a zero type into 0xFFFF, channel 0 goes out as
    // 0xFFFF.
    return StartLog(lUserID, 3, 11, uint32_t(lChannel), lpStartTime, lpStopTime, kByVersion, false);
}

FLK_API int32_t FLK_FindNextPDCInfo(int32_t lFindHandle, void* lpInfo)
{
    return NextFrame(lFindHandle, kSearchKindLog, lpInfo, 312);
}

FLK_API int32_t FLK_FindPDCClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindLog); }

FLK_API int32_t FLK_FindAlarmHostLog(int32_t lUserID, int32_t lSelectMode, void* lpSearchParam)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (lpSearchParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The modes below write into the caller's own record, so it must be writable and may come back
    // with changed times and a cleared first word.
    uint8_t* cond = static_cast<uint8_t*>(lpSearchParam);
    if (lSelectMode == 0 || lSelectMode == 1) {
        std::memcpy(cond + 4, &kAllFrom, 24);
        std::memcpy(cond + 28, &kAllTo, 24);
    }
    if (lSelectMode == 0 || lSelectMode == 2) {
        std::memset(cond, 0, 4);
    }
    // Checked in every mode; in modes 0 and 1 it sees the full range just written.
    if (CheckTimeRange(TimeAt(cond, 4), TimeAt(cond, 28)) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!EngineInit(kSearchKindLog)) {
        return -1;
    }
    // The result is returned directly, so a successful start does not reset the last error, unlike
    // the other log starts.
    return Start(lUserID, kSearchKindLog, kStartFindAlarmHostLog, cond, kStartAlarmHostCondSize);
}

FLK_API int32_t FLK_FindNextAlarmHostLog(int32_t lFindHandle, void* lpLogData)
{
    if (!Started() || lpLogData == nullptr) {
        // A null record gives -1 without setting the parameter error.
        return -1;
    }
    return Next(lFindHandle, kSearchKindLog, lpLogData, 12060);
}

FLK_API int32_t FLK_FindAlarmHostLogClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindLog); }

FLK_API int32_t FLK_FindFaceMatchAlarm(int32_t lUserID, void* lpFaceMatchCond)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (lpFaceMatchCond == nullptr ||
        CheckTimeRange(TimeAt(lpFaceMatchCond, 4), TimeAt(lpFaceMatchCond, 28)) != 0) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // This search lives in the log table, so its next and close functions use the log kind too.
    if (!EngineInit(kSearchKindLog)) {
        return -1;
    }
    const int32_t handle =
        Start(lUserID, kSearchKindLog, kStartFindFaceMatchAlarm, lpFaceMatchCond, kStartFaceMatchCondSize);
    return handle < 0 ? -1 : Succeed(handle);
}

FLK_API int32_t FLK_FindNextFaceMatchAlarm(int32_t lFindHandle, void* lpFaceMatchAlarm)
{
    return NextFrame(lFindHandle, kSearchKindLog, lpFaceMatchAlarm, 448, true);
}

FLK_API int32_t FLK_FindFaceMatchAlarmClose(int32_t lFindHandle) { return Close(lFindHandle, kSearchKindLog); }

// ---- Pictures by name ----

namespace {

constexpr uint32_t kCmdGetPicture = 0x111149;

// The picture of a name: 0 with the reply (to be freed), or -1.
int FetchPicture(int32_t userId, const char* name, void** reply, uint32_t* length)
{
    *reply = nullptr;
    *length = 0;
    // The name is sent without its terminating zero. The reply is heap memory that the caller must
    // free, on failure as well.
    return SendCommandWithUser(userId, kCmdGetPicture, name, uint32_t(std::strlen(name)), 0, reply, length, 0, 0);
}

}  // namespace

FLK_API int32_t FLK_GetPicture(int32_t lUserID, const char* sPictureName, const char* sFileName)
{
    if (!Started()) {
        return FALSE;
    }
    if (sPictureName == nullptr || sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    void* reply = nullptr;
    uint32_t length = 0;
    if (FetchPicture(lUserID, sPictureName, &reply, &length) != 0) {
        // Freeing is harmless if no reply came, because FetchPicture sets the pointer to null
        // first.
        std::free(reply);
        return FALSE;
    }
    // The file is opened only once the picture has arrived, so a failed fetch leaves an existing
    // file of that name alone. Opening it truncates that file.
    XRT_FILE_T f = XRT_OpenFile(sFileName, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
    if (f == XRT_INVALID_FILE) {
        std::free(reply);
        return Fail(FLK_ERR_CREATE_FILE, FALSE);
    }
    uint32_t written = 0;
    // An empty picture writes nothing and counts as success, leaving an empty file. Otherwise a
    // short write is a failure.
    const bool ok = length == 0 || (XRT_WriteFile(f, reply, length, &written) == 0 && written == length);
    // The close result counts too, since an error in writing may show only then. The file is
    // closed before it can be deleted.
    const bool closed = XRT_CloseFile(f) == 0;
    std::free(reply);
    if (!ok || !closed) {
        // A part of a picture is no picture.
        XRT_DeleteFile(sFileName);
        return Fail(FLK_ERR_WRITE_FILE, FALSE);
    }
    return TRUE;
}

FLK_API int32_t FLK_GetPicture_V30(int32_t lUserID, const char* sPictureName, char* sDVRPicBuf, uint32_t dwBufLen,
                                   uint32_t* lpSizeReturned)
{
    if (!Started()) {
        return FALSE;
    }
    const bool withBuffer = sDVRPicBuf != nullptr;
    // There are two ways to call: a buffer with a length that is not 0, or no buffer, length 0 and
    // a place for the size, which asks for the size alone. Mixed forms are refused.
    if (sPictureName == nullptr || (withBuffer && dwBufLen == 0) ||
        (!withBuffer && (dwBufLen != 0 || lpSizeReturned == nullptr))) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    void* reply = nullptr;
    uint32_t length = 0;
    if (FetchPicture(lUserID, sPictureName, &reply, &length) != 0) {
        std::free(reply);
        return FALSE;
    }
    if (withBuffer) {
        // A buffer that is too small gets nothing, and the needed size is not stored; a call
        // without a buffer reports it.
        if (length > dwBufLen) {
            std::free(reply);
            return Fail(FLK_ERR_BUFFER_TOO_SMALL, FALSE);
        }
        // An empty picture may come with a null reply, which must not be passed to memcpy.
        if (length != 0) {
            std::memcpy(sDVRPicBuf, reply, length);
        }
    }
    std::free(reply);
    if (lpSizeReturned != nullptr) {
        *lpSizeReturned = length;
    }
    return Succeed(TRUE);
}
