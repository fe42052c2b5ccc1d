// The face database exports: one-shot commands whose records go through the
// face converters, with the caller's pictures appended to requests and the
// device's pictures copied out of a zeroed 2 MB reply; and the list of
// databases as a log-style search.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ExportFrame.h"
#include "FlkFaceDataBase.h"
#include "FlkSearch.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/vca/FaceDbCfg.h"
#include "module/config/vca/FaceDbPictures.h"
#include "module/facesearch/FaceSearchEngine.h"
#include "module/query/NetSearchEngine.h"

using namespace flkexport;

// The public records are the converters' records.
static_assert(sizeof(FLK_FACE_SEARCH_CALLBACK) == sizeof(FACE_SEARCH_CALLBACK), "search callback");
// The exports cast the caller's records to the converters' types, so sizes and the offsets tested
// here must agree. A change of layout on just one side then stops the build instead of shifting
// pointers at run time.
static_assert(sizeof(FLK_FACE_PIC_ENTRY) == sizeof(FACE_PIC_DESC) &&
                  offsetof(FLK_FACE_PIC_ENTRY, pFirst) == offsetof(FACE_PIC_DESC, pFirst),
              "picture entry");
static_assert(sizeof(FLK_BLACKLIST_PARA) == sizeof(FACE_BLACKLIST_PARA) &&
                  offsetof(FLK_BLACKLIST_PARA, struPic) == offsetof(FACE_BLACKLIST_PARA, struPic),
              "black-list record");
static_assert(sizeof(FLK_BLACKLIST_PICTURE) == sizeof(FACE_BLACKLIST_PICTURE) &&
                  offsetof(FLK_BLACKLIST_PICTURE, struPic) == offsetof(FACE_BLACKLIST_PICTURE, struPic),
              "black-list pictures");
static_assert(sizeof(FLK_FACE_MATCH_PIC) == sizeof(FACE_MATCH_PIC) &&
                  offsetof(FLK_FACE_MATCH_PIC, pFirst) == offsetof(FACE_MATCH_PIC, pFirst),
              "match pictures");
static_assert(sizeof(FLK_FIND_MATCH_RESULT) == sizeof(FACE_FIND_MATCH_RESULT) &&
                  offsetof(FLK_FIND_MATCH_RESULT, pPicture) == offsetof(FACE_FIND_MATCH_RESULT, pPicture),
              "match result");

namespace {

constexpr uint32_t kCmdGetBlackListPicture = 0x115005;
constexpr uint32_t kCmdAddBlackList = 0x115006;
constexpr uint32_t kCmdUpdateBlackList = 0x115007;
constexpr uint32_t kCmdDelBlackList = 0x115008;
constexpr uint32_t kCmdFindBackgroundPic = 0x115009;
constexpr uint32_t kCmdGetFaceMatchPic = 0x11500D;
constexpr uint32_t kCmdAddFaceDBRecord = 0x115016;
constexpr uint32_t kCmdUpdateFaceDBRecord = 0x115019;
constexpr uint32_t kCmdDeleteFaceDBRecord = 0x11501A;
constexpr uint32_t kCmdAddDataBase = 0x11501E;
constexpr uint32_t kCmdListDataBases = 0x11501F;
constexpr uint32_t kCmdUpdateDataBase = 0x115020;
constexpr uint32_t kCmdDeleteDataBase = 0x115021;
constexpr uint32_t kCmdDeleteSnapDBRecord = 0x115023;
constexpr uint32_t kCmdFindMatchPicture = 0x115025;

// Serves both as the allocation size of a reply buffer and as the capacity Ask states to
// SimpleCommandToDvr. The two must stay equal, or a long reply could run past the buffer.
constexpr uint32_t kReplySize = 0x200000;
// The callers' pointers are untyped, so these sizes are the contract: 16 readable bytes for the
// FLK_FindDataBase condition and 128 writable bytes for an FLK_FindNextDataBase record.
constexpr uint32_t kListCondSize = 16;
constexpr uint32_t kListRecordSize = 128;

// Writes the most significant byte first whatever the host's byte order, so 0x115006 becomes 00 11
// 50 06. Callers cast signed identifiers to uint32_t, which sends -1 as FF FF FF FF.
void PutNetWord(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The common gate of the device commands and of FLK_FindDataBase. It sets no error code itself, so
// callers return at once and leave the last error as the failed check left it.
bool Frame(int32_t userId)
{
    if (!Started()) {
        return false;
    }
    return UserLoggedIn(userId);
}

// A zeroed 2 MB reply buffer; null (41, logged with the text) when there is no memory.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

Buffer Alloc(uint64_t size, const char* text)
{
    // The size comes in 64 bits so that a sum of picture lengths can be tested before it is
    // narrowed to size_t. Zero is raised to one byte because calloc may return null for an empty
    // request, which would look like a failed allocation.
    Buffer b(static_cast<uint8_t*>(size <= 0xFFFFFFFFull ? std::calloc(1, size_t(size != 0 ? size : 1)) : nullptr));
    if (!b) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, text, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
    }
    return b;
}

// Sends a request and receives the reply into the zeroed 2 MB buffer: the bytes received, or -1.
int64_t Ask(int32_t userId, uint32_t command, const void* body, uint32_t length, uint8_t* reply)
{
    uint32_t got = 0;
    // reply must have been allocated with kReplySize. An empty reply gives 0 and is no failure
    // here, so callers test for less than 0 and then check the length; the 64-bit result keeps -1
    // apart from every uint32_t count.
    if (SimpleCommandToDvr(userId, command, body, length, 0, reply, kReplySize, &got, 0, 0) != 0) {
        return -1;
    }
    return got;
}

int32_t Send(int32_t userId, uint32_t command, const void* body, uint32_t length)
{
    if (SimpleCommandToDvr(userId, command, body, length, 0, nullptr, 0, nullptr, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Whether pictures of these lengths lie behind a fixed record of `fixed` bytes
// within the bytes received, counted in 64 bits.
bool PicturesInside(uint64_t fixed, const std::vector<uint32_t>& lengths, uint64_t received)
{
    // With fixed 4 and one length of 100, 104 received bytes pass and 103 do not. Two lengths of
    // 0x80000000 add up to 0x100000000 here, where a 32-bit sum would wrap to 0 and let them
    // through.
    uint64_t total = fixed;
    for (uint32_t n : lengths) {
        total += n;
    }
    return total <= received;
}

// Copies a picture into the caller's buffer when pointer and length are both set.
void CopyOut(uint8_t* to, const uint8_t* from, uint32_t length)
{
    // A missing destination is skipped without an error, so a caller can leave out a picture by
    // giving no buffer for it. The length must already have passed PicturesInside, as it is not
    // compared with the reply again.
    if (to != nullptr && from != nullptr && length != 0) {
        std::memcpy(to, from, length);
    }
}

// The black-list record request: identifier, the 504-byte record, then each
// entry's two pictures in order.
int32_t SendBlackList(int32_t userId, int32_t listId, FLK_BLACKLIST_PARA* para, uint32_t command, const char* text)
{
    if (para == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    FACE_BLACKLIST_PARA* api = reinterpret_cast<FACE_BLACKLIST_PARA*>(para);
    // Counts the whole body before allocating: 4 bytes of identifier and 504 of record make 508,
    // and one entry with pictures of 1000 and 200 bytes brings it to 1708 when the other entries
    // are empty.
    uint64_t length = 4 + uint64_t(kBlackListParaWire);
    for (const FACE_PIC_DESC& d : api->struPic) {
        length += uint64_t(d.dwFirstLength) + d.dwSecondLength;
        // The copy loop below relies on every nonzero length having a source, so a length without
        // a pointer is refused here. A pointer with length 0 is accepted and adds nothing.
        if ((d.dwFirstLength != 0 && d.pFirst == nullptr) || (d.dwSecondLength != 0 && d.pSecond == nullptr)) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
    }
    // The request head carries a 32-bit length.
    if (length > 0xFFFFFFFFull) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Buffer body = Alloc(length, text);
    if (!body) {
        return FALSE;
    }
    uint8_t* p = body.get();
    PutNetWord(p, uint32_t(listId));
    // The last argument gives the direction: 0 turns the caller's record into its wire form, while
    // the reply paths pass 1 for the opposite.
    if (ConvertBlackListPara(WireSpan{p + 4, kBlackListParaWire}, api, 0) != 0) {
        return FALSE;
    }
    // Pictures are packed without gaps, so at ends equal to length. This loop must take the same
    // entries and lengths as the counting loop above, or the copies would no longer match the size
    // of the allocation.
    uint64_t at = 4 + kBlackListParaWire;
    for (const FACE_PIC_DESC& d : api->struPic) {
        if (d.dwFirstLength != 0) {
            std::memcpy(p + at, d.pFirst, d.dwFirstLength);
            at += d.dwFirstLength;
        }
        if (d.dwSecondLength != 0) {
            std::memcpy(p + at, d.pSecond, d.dwSecondLength);
            at += d.dwSecondLength;
        }
    }
    return Send(userId, command, p, uint32_t(length));
}

// An identifier in network order, then a record from its converter.
int32_t SendRecord(int32_t userId, uint32_t command, bool withId, int32_t id, void* record, uint32_t apiSize,
                   uint32_t wireSize, int (*conv)(WireSpan, ApiSpan, int))
{
    if (record == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The body is the wire record plus 4 bytes when an identifier leads, so a 196-byte record goes
    // out as 200 bytes with one. Zero filling means that bytes the converter leaves alone are sent
    // as zero.
    std::vector<uint8_t> body((withId ? 4 : 0) + wireSize, 0);
    if (withId) {
        PutNetWord(body.data(), uint32_t(id));
    }
    if (conv(WireSpan{body.data() + (withId ? 4 : 0), wireSize}, ApiSpan{static_cast<uint8_t*>(record), apiSize}, 0) !=
        0) {
        return FALSE;
    }
    return Send(userId, command, body.data(), uint32_t(body.size()));
}

}  // namespace

FLK_API int32_t FLK_AddBlackList(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PARA* lpBlackList)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    return SendBlackList(lUserID, lListID, lpBlackList, kCmdAddBlackList,
                         "FLK_AddBlackList alloc memory failed[syserr: %d]");
}

FLK_API int32_t FLK_UpdateBlackList(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PARA* lpBlackList)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    const int32_t r = SendBlackList(lUserID, lListID, lpBlackList, kCmdUpdateBlackList,
                                    "FLK_UpdateBlackList alloc memory failed[syserr: %d]");
    if (r != TRUE) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_UpdateBlackList failed[%u]", FLK_GetLastError());
    }
    return r;
}

FLK_API int32_t FLK_GetBlackListPicture(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PICTURE* lpPicture)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    if (lpPicture == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Buffer reply = Alloc(kReplySize, "FLK_GetBlackListPicture alloc memory failed[syserr: %d]");
    if (!reply) {
        return FALSE;
    }
    uint8_t id[4];
    PutNetWord(id, uint32_t(lListID));
    const int64_t got = Ask(lUserID, kCmdGetBlackListPicture, id, sizeof id, reply.get());
    if (got < 0) {
        return FALSE;
    }
    // The reply is decoded into a local record first. The caller's record, whose pointers name the
    // destination buffers, stays untouched until the reply has passed the checks.
    FACE_BLACKLIST_PICTURE local;
    std::memset(&local, 0, sizeof local);
    // The result is kept and not tested at once, so that pictures reaching past the received bytes
    // are reported as FLK_ERR_VERSION_MISMATCH ahead of any error from the converter.
    const int rc = ConvertBlackListPicture(WireSpan{reply.get(), uint64_t(got)}, &local, 1);
    std::vector<uint32_t> lengths;
    for (const FACE_PIC_DESC& d : local.struPic) {
        lengths.push_back(d.dwFirstLength);
        lengths.push_back(d.dwSecondLength);
    }
    // A reply shorter than the fixed record has no full set of lengths to judge, so it skips the
    // picture check and the converter's result in rc decides.
    if (uint64_t(got) >= kBlackListPictureWire && !PicturesInside(kBlackListPictureWire, lengths, uint64_t(got))) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (rc != 0) {
        return FALSE;
    }
    FACE_BLACKLIST_PICTURE* caller = reinterpret_cast<FACE_BLACKLIST_PICTURE*>(lpPicture);
    ConvertBlackListPictureCond(&local, caller);
    // The caller's record supplies the destinations, while the local one supplies the sources and
    // the checked lengths, so a length the caller left in its own record never sizes a copy.
    for (uint32_t i = 0; i < kFacePicDescCount; ++i) {
        CopyOut(caller->struPic[i].pFirst, local.struPic[i].pFirst, local.struPic[i].dwFirstLength);
        CopyOut(caller->struPic[i].pSecond, local.struPic[i].pSecond, local.struPic[i].dwSecondLength);
    }
    return Succeed(TRUE);
}

FLK_API int32_t FLK_DelBlackList(int32_t lUserID, int32_t lListID, int32_t lSecondID)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    // Two network-order words are the whole body: list 7 and second ID 9 go out as 00 00 00 07 00
    // 00 00 09.
    uint8_t body[8];
    PutNetWord(body, uint32_t(lListID));
    PutNetWord(body + 4, uint32_t(lSecondID));
    return Send(lUserID, kCmdDelBlackList, body, sizeof body);
}

FLK_API int32_t FLK_GetFaceMatchPic(int32_t lUserID, void* lpMatchCond, FLK_FACE_MATCH_PIC* lpMatchPic)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    if (lpMatchCond == nullptr || lpMatchPic == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The condition takes 36 bytes both in the caller's form and on the wire. lpMatchCond is
    // untyped, so it must point to at least that many.
    uint8_t body[36] = {};
    if (ConvertFaceMatchPicCond(WireSpan{body, sizeof body}, ApiSpan{static_cast<uint8_t*>(lpMatchCond), 36}, 0) != 0) {
        return FALSE;
    }
    Buffer reply = Alloc(kReplySize, "FLK_GetFaceMatchPic alloc memory failed[syserr: %d]");
    if (!reply) {
        return FALSE;
    }
    const int64_t got = Ask(lUserID, kCmdGetFaceMatchPic, body, sizeof body, reply.get());
    if (got < 0) {
        return FALSE;
    }
    FACE_MATCH_PIC local;
    std::memset(&local, 0, sizeof local);
    const int rc = ConvertFaceMatchPic(WireSpan{reply.get(), uint64_t(got)}, &local, 1);
    if (uint64_t(got) >= kFaceMatchPicWire &&
        !PicturesInside(kFaceMatchPicWire, {local.dwFirstLength, local.dwSecondLength}, uint64_t(got))) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (rc != 0) {
        return FALSE;
    }
    FACE_MATCH_PIC* caller = reinterpret_cast<FACE_MATCH_PIC*>(lpMatchPic);
    // Size and lengths are written even when a picture buffer is null, so a caller can learn the
    // lengths with one call and fetch the pictures with another. The caller's two pointers are not
    // changed.
    caller->dwSize = sizeof *caller;
    caller->dwFirstLength = local.dwFirstLength;
    caller->dwSecondLength = local.dwSecondLength;
    CopyOut(caller->pFirst, local.pFirst, local.dwFirstLength);
    CopyOut(caller->pSecond, local.pSecond, local.dwSecondLength);
    return Succeed(TRUE);
}

FLK_API int32_t FLK_FindMatchPicture(int32_t lUserID, void* lpMatchCond, FLK_FIND_MATCH_RESULT* lpResult)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    if (lpMatchCond == nullptr || lpResult == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[80] = {};
    // The condition is converted before the reply buffer is allocated, so a refused one costs
    // neither the 2 MB nor a request to the device.
    if (ConvertFindMatchPicCond(WireSpan{body, sizeof body}, ApiSpan{static_cast<uint8_t*>(lpMatchCond), 80}, 0) != 0) {
        return FALSE;
    }
    Buffer reply = Alloc(kReplySize, "FLK_FindMatchPicture alloc memory failed[syserr: %d]");
    if (!reply) {
        return FALSE;
    }
    const int64_t got = Ask(lUserID, kCmdFindMatchPicture, body, sizeof body, reply.get());
    if (got < 0) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_FindMatchPicture failed[%u]", FLK_GetLastError());
        return FALSE;
    }
    FACE_FIND_MATCH_RESULT local;
    std::memset(&local, 0, sizeof local);
    const int rc = ConvertFindMatchPicResult(WireSpan{reply.get(), uint64_t(got)}, &local, 1);
    if (uint64_t(got) >= kFindMatchResultWire && !PicturesInside(kFindMatchResultWire, {local.dwPicLength}, uint64_t(got))) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (rc != 0) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_FindMatchPicture reply refused[%u]", FLK_GetLastError());
        return FALSE;
    }
    FACE_FIND_MATCH_RESULT* caller = reinterpret_cast<FACE_FIND_MATCH_RESULT*>(lpResult);
    // Fields are copied one by one because copying the whole record would overwrite the caller's
    // pPicture with the local pointer, and CopyOut would lose its destination.
    std::memcpy(caller->dwValue, local.dwValue, sizeof caller->dwValue);
    caller->dwPicLength = local.dwPicLength;
    CopyOut(caller->pPicture, local.pPicture, local.dwPicLength);
    return Succeed(TRUE);
}

FLK_API int32_t FLK_FindBackgroundPic(int32_t lUserID, int32_t lChannel, char* lpBuffer, uint32_t* lpReturnedLength)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    if (lpBuffer == nullptr || lpReturnedLength == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    Buffer reply = Alloc(kReplySize, "FindBackgroundPic alloc memory failed[syserr: %d]");
    if (!reply) {
        return FALSE;
    }
    uint8_t channel[4];
    PutNetWord(channel, uint32_t(lChannel));
    const int64_t got = Ask(lUserID, kCmdFindBackgroundPic, channel, sizeof channel, reply.get());
    if (got < 0) {
        return FALSE;
    }
    const uint8_t* r = reply.get();
    // The buffer is 2 MB and zeroed, so these four bytes can be read even when fewer were
    // received; the test below then rejects the reply. Bytes 00 00 10 00 give 4096, which needs at
    // least 4100 received bytes.
    const uint32_t length = uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
    if (got < 4 || !PicturesInside(4, {length}, uint64_t(got))) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The length word is not handed over: the caller's buffer starts with the first byte behind
    // it. Both outputs are written on success only.
    std::memcpy(lpBuffer, r + 4, length);
    *lpReturnedLength = length;
    return Succeed(TRUE);
}

FLK_API int32_t FLK_AddFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    // The record is 288 bytes on the caller's side but 280 on the wire, so with the database ID
    // the request is 284 bytes. FLK_UpdateFaceDBRecord sends the same layout under its own
    // command.
    return SendRecord(lUserID, kCmdAddFaceDBRecord, true, lDataBaseID, lpRecord, 288, 280, ConvertFaceDBRecord);
}

FLK_API int32_t FLK_UpdateFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    return SendRecord(lUserID, kCmdUpdateFaceDBRecord, true, lDataBaseID, lpRecord, 288, 280, ConvertFaceDBRecord);
}

FLK_API int32_t FLK_DeleteFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    // The kind word and the face record key: all the converter reads of the record.
    return SendRecord(lUserID, kCmdDeleteFaceDBRecord, true, lDataBaseID, lpRecord, 4 + kFaceRecordKeySize, 164,
                      ConvertDelFaceDBRecord);
}

FLK_API int32_t FLK_AddDataBase(int32_t lUserID, void* lpDataBase)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    // withId is false, so the 0 after it is ignored and the body is the 128-byte record alone.
    return SendRecord(lUserID, kCmdAddDataBase, false, 0, lpDataBase, 128, 128, ConvertDataBaseParam);
}

FLK_API int32_t FLK_UpdateDataBase(int32_t lUserID, void* lpDataBase)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    return SendRecord(lUserID, kCmdUpdateDataBase, false, 0, lpDataBase, 128, 128, ConvertDataBaseParam);
}

FLK_API int32_t FLK_DeleteDataBase(int32_t lUserID, void* lpDataBaseKey)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    return SendRecord(lUserID, kCmdDeleteDataBase, false, 0, lpDataBaseKey, 76, 76, ConvertDelDataBase);
}

FLK_API int32_t FLK_DeleteSnapDBRecord(int32_t lUserID, int32_t lID, void* lpRecord)
{
    if (!Frame(lUserID)) {
        return FALSE;
    }
    // The caller's side is a 4-byte word and the key, as in FLK_DeleteFaceDBRecord, so a caller
    // need not provide a complete record.
    return SendRecord(lUserID, kCmdDeleteSnapDBRecord, true, lID, lpRecord, 4 + kSnapRecordKeySize, 196,
                      ConvertDelSnapDBRecord);
}

FLK_API int32_t FLK_FindDataBase(int32_t lUserID, void* lpFindCond)
{
    if (!Frame(lUserID)) {
        return -1;
    }
    if (lpFindCond == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CNetSearchEngine* engine = GetNetSearchEngineInstance();
    if (engine->Init(kSearchKindLog) != 0) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, -1);
    }
    SEARCH_START_INFO info{};
    info.dwRes1 = 1;
    info.dwCommand = kCmdListDataBases;
    // The engine gets the caller's own pointer, so lpFindCond must stay valid for the whole of
    // FindStart.
    info.pCondition = lpFindCond;
    info.dwCondLen = kListCondSize;
    int32_t handle = -1;
    if (engine->FindStart(lUserID, kSearchKindLog, &info, &handle) != 0) {
        // A failed start leaves the caller no handle to close, so the Init above is given back
        // here.
        engine->Fini(kSearchKindLog);
        return -1;
    }
    return Succeed(handle);
}

FLK_API int32_t FLK_FindNextDataBase(int32_t lFindHandle, void* lpDataBase)
{
    if (!Started()) {
        return -1;
    }
    if (lpDataBase == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    int32_t status = 0;
    if (GetNetSearchEngineInstance()->FindNext(lFindHandle, kSearchKindLog, lpDataBase, kListRecordSize, &status) !=
        0) {
        return -1;
    }
    // The engine's status is itself the return value, so callers have to look at the number and
    // not just test it for nonzero.
    return Succeed(status);
}

// The search was opened under kSearchKindLog, which is why the log search's close function takes
// its handle.
FLK_API int32_t FLK_FindDataBaseClose(int32_t lFindHandle) { return FLK_FindLogClose_V30(lFindHandle); }

namespace {

// A search session: the user ID (and type 3's value) ahead of the caller's
// condition, copied as a block of the type's size.
int32_t StartFaceSearch(int32_t userId, const int32_t* value, const void* cond, uint32_t condBytes, uint32_t type,
                        FLK_FACE_SEARCH_CALLBACK callback, void* userData)
{
    if (!Started()) {
        return -1;
    }
    if (cond == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    CFaceSearchEngine* engine = GetFaceSearchEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    // 352 bytes is the largest block in use: type 4 needs 4 for the user ID and 348 for its
    // condition. A new type with a longer condition must enlarge this array.
    uint8_t record[352] = {};
    std::memcpy(record, &userId, 4);
    uint32_t at = 4;
    // Type 3 puts its value at offset 4 and the condition at 8, for 160 bytes in all. Without a
    // value the condition starts at 4, so type 1 hands over 208 bytes.
    if (value != nullptr) {
        std::memcpy(record + 4, value, 4);
        at = 8;
    }
    std::memcpy(record + at, cond, condBytes);
    int32_t handle = 0;
    if (engine->FaceSearchStart(record, at + condBytes, type, reinterpret_cast<FACE_SEARCH_CALLBACK>(callback),
                                userData, &handle) != 0) {
        // Gives back the Init above; after a successful start it is held until FLK_StopSearchDB
        // calls Fini.
        engine->Fini();
        return -1;
    }
    if (handle != -1) {
        SetLastErrorNumber(FLK_ERR_NONE);
    }
    return handle;
}

// Serves the progress exports of all four search types, since their handles come from the same
// engine.
int32_t Progress(int32_t handle, uint32_t* progress)
{
    if (!Started()) {
        return FALSE;
    }
    if (progress == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetFaceSearchEngineInstance()->GetFaceSearchState(handle, progress) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // namespace

FLK_API int32_t FLK_InquireFaceDBRecord(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch,
                                        void* pUserData)
{
    // lpCond is untyped and must point to 204 readable bytes; 1 is the type number the engine
    // gets. The sibling exports differ in this pair of numbers, and FLK_InquireSnapDBRecord also
    // in its extra value.
    return StartFaceSearch(lUserID, nullptr, lpCond, 204, 1, cbSearch, pUserData);
}

FLK_API int32_t FLK_SearchFaceDB(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData)
{
    return StartFaceSearch(lUserID, nullptr, lpCond, 328, 2, cbSearch, pUserData);
}

FLK_API int32_t FLK_InquireSnapDBRecord(int32_t lUserID, int32_t lValue, void* lpCond,
                                        FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData)
{
    // Passing the parameter's address is enough, because StartFaceSearch copies the four bytes
    // into its own record before it starts the engine.
    return StartFaceSearch(lUserID, &lValue, lpCond, 152, 3, cbSearch, pUserData);
}

FLK_API int32_t FLK_SearchSnapDB(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData)
{
    return StartFaceSearch(lUserID, nullptr, lpCond, 348, 4, cbSearch, pUserData);
}

FLK_API int32_t FLK_GetInquireFaceDBProgress(int32_t lHandle, uint32_t* pProgress) { return Progress(lHandle, pProgress); }
FLK_API int32_t FLK_GetSearchFaceDBProgress(int32_t lHandle, uint32_t* pProgress) { return Progress(lHandle, pProgress); }
FLK_API int32_t FLK_GetInquireSnapDBProgress(int32_t lHandle, uint32_t* pProgress) { return Progress(lHandle, pProgress); }
FLK_API int32_t FLK_GetSearchSnapDBProgress(int32_t lHandle, uint32_t* pProgress) { return Progress(lHandle, pProgress); }

FLK_API int32_t FLK_StopSearchDB(int32_t lHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CFaceSearchEngine* engine = GetFaceSearchEngineInstance();
    if (engine->FaceSearchStop(lHandle) != 0) {
        return FALSE;
    }
    // Releases the Init taken in StartFaceSearch, and only after the stop was accepted. Releasing
    // it for a refused handle would take the engine from a search that still runs.
    if (engine->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}
