/*
 * Starts a disk format on a recorder and keeps its progress for polling. For an ordinary device
 * FormatDisk opens the link at once; for a push-mode device it sends one request, and the session
 * waits until FormatDiskForPush brings the socket of the connect-back. Both paths meet in
 * StartFormat. From then on the receive callback turns device messages, timeouts and errors into
 * the atomics that GetProgress reads, and Stop closes the link and gives back the module count.
 */
#include "module/transfer/NetFormatEngine.h"

#include <cstring>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

const uint32_t kFormatCommand = 0x30C00;
const uint32_t kFormatFailed = 0x8011;
const uint32_t kFormatReport = 28;
const uint32_t kFormatDone = 29;

using FormatModule = CBaseModule<CNetFormatSession, ModuleParams::Format.id, CNetFormatSession, ModuleParams::Format.cap>;

const CModuleLoad<FormatModule, CNetFormatSession> g_initNetFormatModule(ModuleParams::Format);

} // namespace

// Disk 1 with index 258 (0x0102) gives the bytes 00 00 00 01 01 02 00 00.
void BuildFormatPushRequest(int32_t disk, int32_t index, uint8_t* out8)
{
    std::memset(out8, 0, kFormatPushRequestSize);
    wire::PutBe32(out8, static_cast<uint32_t>(disk));
    out8[4] = static_cast<uint8_t>(static_cast<uint32_t>(index) >> 8);
    out8[5] = static_cast<uint8_t>(index);
}

CNetFormatSession::~CNetFormatSession()
{
    CloseDeviceJobLink(&m_link, m_index.load());
}

int CNetFormatSession::InitSession(int32_t index)
{
    m_index = index;
    return 0;
}

int CNetFormatSession::FormatDisk(int32_t user, int32_t disk)
{
    // Both are kept before the device type is known, because a connect-back later checks its user
    // against m_user and OpenFormatLink builds its body from m_disk.
    m_disk = disk;
    m_user = user;
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    if (GetUserCtrl()->GetUserDataByIndex(user, &data) != 0) {
        return -1;
    }
    // A result of 0 on this path means the request went through, not that formatting began: no
    // link exists yet, nothing is counted for the user, and the state stays FORMAT_NOT_BEGUN.
    if (data.struSummary.byPushMode == 1) {
        uint8_t body[kFormatPushRequestSize];
        BuildFormatPushRequest(disk, m_index.load(), body);
        uint32_t got = 0;
        return SimpleCommandToDvr(user, kFormatCommand, body, sizeof body, 0, nullptr, 0, &got, 0, 0);
    }
    return StartFormat();
}

int CNetFormatSession::FormatDiskForPush(int32_t user, int32_t socket)
{
    if (user != m_user.load()) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] format connect-back of user[%d], session of user[%d]",
                    m_index.load(), user, m_user.load());
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Set before StartFormat, since OpenFormatLink copies both into the link job to take over this
    // socket.
    m_pushMode = 1;
    m_pushSocket = socket;
    return StartFormat();
}

int CNetFormatSession::StartFormat()
{
    // The state is set before the link opens. Set afterwards, it could overwrite a finished or
    // failed state that the receive callback had already stored.
    m_state.exchange(FORMAT_RUNNING);
    if (OpenFormatLink() != 0) {
        return -1;
    }
    // The tick limit is derived from the same timeout that is set on the link, so the two must
    // change together.
    const uint32_t perReceive = DeviceJobReceiveTimeout(15000, 5000);
    SetRecvTimeoutInConnection(m_link.load(), perReceive);
    m_tickLimit = DeviceJobTimeoutLimit(perReceive);
    // Counted once the link is open; the flag tells Stop that there is a count to give back, so a
    // failed start or a second Stop does not lower it.
    GetUserCtrl()->IncModuleSession(ModuleParams::Format.id, m_user.load());
    m_moduleLinkAdded = true;
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CNetFormatSession::OpenFormatLink()
{
    uint8_t body[4];
    wire::PutBe32(body, static_cast<uint32_t>(m_disk));
    DEVICE_JOB_LINK job = DeviceJob(m_user.load(), m_index.load(), kFormatCommand, body, sizeof body,
                                    &CNetFormatSession::FormatRecvCallBack, this);
    job.pushSocket = m_pushSocket;
    job.attach = m_pushMode;
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    m_ticks = 0;
    return 0;
}

int CNetFormatSession::Stop()
{
    const int32_t link = m_link.load();
    if (link >= 0) {
        StopLinkInConnection(link);
    }
    CloseDeviceJobLink(&m_link, m_index.load());
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::Format.id, m_user.load());
        m_moduleLinkAdded = false;
    }
    return 0;
}

void CNetFormatSession::GetProgress(int32_t* currentDisk, int32_t* progress, int32_t* state) const
{
    *currentDisk = m_currentDisk.load();
    *progress = m_progress.load();
    *state = m_state.load();
}

void CNetFormatSession::Fail()
{
    // The state changes before the message goes out, so an application that polls on receiving it
    // finds FORMAT_FAILED.
    m_state.exchange(FORMAT_FAILED);
    // exchange returns the old value, so just the first failure sees 0 and raises the message.
    if (m_failed.exchange(1) == 0) {
        MsgCallBack_ExceptionMessage(kFormatFailed, m_user.load(), m_index.load(), 0);
    }
    EnableCallBackInConnection(m_link.load(), 0);
}

int32_t CNetFormatSession::FormatRecvCallBack(void* self, void* data, uint32_t length, uint32_t code)
{
    CNetFormatSession* s = static_cast<CNetFormatSession*>(self);
    const int32_t index = s->m_index.load();
    if (s->m_failed.load() != 0) {
        return -1;
    }
    if (code == 0) {
        // Any message restarts the count, so the limit applies to timeouts in a row.
        s->m_ticks = 0;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] FormatFormatFormat Recv data, nDatalen = %d!", index,
                    static_cast<int>(length));
        // Words a short message does not hold read as 0.
        const uint32_t status = DeviceJobWord(data, length, 4);
        // The status is the word at +4. With status 28, a 2 at +8 and a 40 at +12 are stored as
        // current disk 2 and progress 40.
        if (status == kFormatReport) {
            s->m_currentDisk.exchange(static_cast<int32_t>(DeviceJobWord(data, length, 8)));
            s->m_progress.exchange(static_cast<int32_t>(DeviceJobWord(data, length, 12)));
            s->m_state.exchange(FORMAT_RUNNING);
        } else if (status == kFormatDone) {
            s->m_progress.exchange(100);
            s->m_state.exchange(FORMAT_FINISHED);
            EnableCallBackInConnection(s->m_link.load(), 0);
        } else {
            // Statuses 12 and 16 merely skip the log line; they fail the format like any other
            // unknown status. An empty message reads as status 0 and fails it too.
            if (status != 12 && status != 16) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Format error: other error!", index);
            }
            s->Fail();
        }
        return 0;
    }
    if (code == 10) {
        // fetch_add returns the count before this timeout, hence the + 1. With a limit of 6, five
        // timeouts in a row are tolerated and the sixth fails the format.
        const uint32_t ticks = s->m_ticks.fetch_add(1) + 1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Format Recv timeout: %d", index, static_cast<int>(ticks));
        if (ticks < s->m_tickLimit.load()) {
            return 0;
        }
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Format Recv error!", index);
    }
    s->Fail();
    return -1;
}

int CNetFormatEngine::Init() { return EngineInit(); }

int CNetFormatEngine::Fini() { return 0; }

int CNetFormatEngine::FormatDisk(int32_t user, int32_t disk, int32_t* handle)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle, [](CNetFormatSession* s, int32_t index) { return s->InitSession(index); },
        [user, disk](CNetFormatSession* s, int32_t) { return s->FormatDisk(user, disk); });
}

int CNetFormatEngine::CloseFormatHandle(int32_t handle) { return ModuleStop(handle); }

int CNetFormatEngine::GetFormatProgress(int32_t handle, int32_t* currentDisk, int32_t* progress, int32_t* state)
{
    if (currentDisk == nullptr || progress == nullptr || state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ReadSession(handle, [currentDisk, progress, state](CNetFormatSession* s) {
        s->GetProgress(currentDisk, progress, state);
    });
}

int CNetFormatEngine::FormatDiskForPush(int32_t user, int32_t handle, int32_t socket)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // Held from the lookup to the end of the start, so that a stop of the same handle cannot take
    // the session away in between.
    XRT_MutexLock(SlotLock(handle));
    CNetFormatSession* s = GetSession(handle);
    int rc = -1;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else if (s->FormatDiskForPush(user, socket) == 0) {
        rc = 0;
    } else {
        // Ended as a stop ends it, so that a link it had and its module count go too.
        const uint32_t error = GetLastErrorNumber();
        // Ending the session may set an error of its own, so the cause saved above is put back
        // afterwards.
        CrashSessionByIndex(handle);
        SetLastErrorNumber(error);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

CNetFormatEngine* GetNetFormatEngineInstance()
{
    static CNetFormatEngine s_engine;
    return &s_engine;
}
