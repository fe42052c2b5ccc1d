/*
 * Runs one device command on a link of its own and turns the messages that come back into a stored
 * status word. Start opens the link with receiving held back, then lets it run; from there
 * OnReceive updates the status and posts the closer when the job is over. The callback only posts,
 * and the link is closed by the close function handed to the closer. Init prepares that closer, so
 * it must come before Start.
 */
#include "base/baseengine/StatusWordJob.h"

#include <cstdlib>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

int CStatusWordJob::Init(int32_t index)
{
    m_index = index;
    return m_closer.Init();
}

int CStatusWordJob::Start(uint32_t moduleId, int32_t user, uint32_t command, const void* body, uint32_t bodyLength)
{
    // The link keeps the receive time-out that opening it gave it.
    m_timeoutLimit = DeviceJobTimeoutLimit(DeviceJobReceiveTimeout(15000, 5000));
    m_user = user;
    if (m_closer.Start(m_rules.threadName, [this] { CloseDeviceJobLink(&m_link, m_index.load()); }) != 0) {
        return -1;
    }
    DEVICE_JOB_LINK job =
        DeviceJob(user, m_index.load(), command, body, bodyLength, &CStatusWordJob::RecvDataCallBack, this);
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        // The error is saved and set again because shutting down the close thread may change the
        // last error.
        const uint32_t error = GetLastErrorNumber();
        m_closer.PostAndJoin();
        SetLastErrorNumber(error);
        return -1;
    }
    m_timeouts = 0;
    m_status.exchange(0);
    // The module session is counted only once the link is open, so a failed Start leaves nothing
    // for Stop to drop.
    GetUserCtrl()->IncModuleSession(moduleId, user);
    // The device's reports reach the callback only from here, with the state above in place.
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CStatusWordJob::Stop(uint32_t moduleId)
{
    if (!m_closer.PostAndJoin()) {
        // When the closer reports that it did not run the shutdown, the link is closed here
        // instead.
        CloseDeviceJobLink(&m_link, m_index.load());
    }
    GetUserCtrl()->DecModuleSession(moduleId, m_user.load());
    return 0;
}

void CStatusWordJob::Fini()
{
    m_closer.Fini();
}

int32_t CStatusWordJob::RecvDataCallBack(void* self, void* data, uint32_t length, uint32_t status)
{
    return static_cast<CStatusWordJob*>(self)->OnReceive(data, length, status);
}

int32_t CStatusWordJob::OnReceive(const void* data, uint32_t length, uint32_t status)
{
    if (status == 0) {
        m_timeouts = 0;
        // A message too short to hold its status word reports 0.
        const uint32_t word = DeviceJobWord(data, length, 4);
        m_status.exchange(word);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "nStatus  = %d", static_cast<int>(word));
        if (m_rules.onStatus != nullptr) {
            m_rules.onStatus(word);
        }
        if (m_rules.endsJob != nullptr && m_rules.endsJob(word)) {
            m_closer.Post();
        }
        return 0;
    }
    // fetch_add returns the old count, so the +1 gives this time-out's own number. With a limit of
    // 3, the first two return 0 and the third is handled as a lost link.
    if (status == 10 && m_timeouts.fetch_add(1) + 1 < m_timeoutLimit.load()) {
        return 0;
    }
    m_closer.Post();
    m_status.exchange(kStatusWordLinkLost);
    if (m_rules.lostException != 0) {
        MsgCallBack_ExceptionMessage(m_rules.lostException, m_user.load(), m_index.load(), 0);
    }
    return -1;
}

CBufferedStatusWordJob::~CBufferedStatusWordJob()
{
    std::free(m_buffer);
}

int CBufferedStatusWordJob::Init(int32_t index)
{
    if (CStatusWordJob::Init(index) != 0) {
        return -1;
    }
    m_buffer = static_cast<uint8_t*>(std::calloc(1, kBufferSize));
    if (m_buffer == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ExpandInit alloc memory failed!");
        // Undoes the base Init, so a failed Init leaves nothing to release.
        CStatusWordJob::Fini();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

void CBufferedStatusWordJob::Fini()
{
    CStatusWordJob::Fini();
    std::free(m_buffer);
    // Nulling the pointer keeps the destructor from freeing the buffer a second time.
    m_buffer = nullptr;
}
