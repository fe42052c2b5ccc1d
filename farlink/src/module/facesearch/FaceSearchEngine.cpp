/*
 * Runs face and snapshot searches, each as a session with its own device link. The engine checks
 * the record length against the type, then the session builds the request, prepares the closer,
 * opens the link and lets receiving begin. From then on OnReceive drives everything: data messages
 * update the state or deliver a hit to the callback, while timeouts and other events end the job.
 * State shared between the receive path and the application's calls is held in atomics.
 */
#include "module/facesearch/FaceSearchEngine.h"

#include <cstring>
#include <vector>

#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/engine/ConvSpan.h"
#include "module/facesearch/FaceSearchRecords.h"

namespace {

using FaceSearchModule = CBaseModule<CFaceSearchSession, ModuleParams::FaceSearch.id, CFaceSearchSession,
                                     ModuleParams::FaceSearch.cap>;

// Equals the longest request, that of type 4. A type with a longer request needs this raised
// first, because the builder clears and fills the buffer without knowing its size.
const uint32_t kRequestRoom = 348;

const CModuleLoad<FaceSearchModule, CFaceSearchSession> g_initFaceSearchModule(ModuleParams::FaceSearch);

} // namespace

int CFaceSearchSession::InitSession(int32_t index)
{
    m_index = index;
    return m_closer.Init();
}

int CFaceSearchSession::FaceSearchStart(const uint8_t* record, uint32_t type, FACE_SEARCH_CALLBACK callback,
                                        void* user)
{
    // An unknown type is refused before any member changes.
    const uint32_t command = FaceSearchCommand(type);
    if (command == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "UnKnown type");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Everything the receive path reads, such as the callback, the type and the timeout limit, is
    // stored before the link is opened.
    m_callback = callback;
    m_userData = user;
    m_timeoutLimit = DeviceJobTimeoutLimit(DeviceJobReceiveTimeout(15000, 5000));
    m_type = type;
    m_command = command;
    int32_t userId;
    std::memcpy(&userId, record, 4);
    m_user = userId;
    uint8_t request[kRequestRoom];
    const uint32_t requestLength = BuildFaceSearchRequest(type, record, request);
    if (requestLength == 0) {
        return -1;
    }
    // The closer must be ready before the link opens, since both the failure path below and
    // OnReceive post to it.
    if (m_closer.Start("WaitForFaceSearchFiniThread", [this] { CloseDeviceJobLink(&m_link, m_index); }) != 0) {
        return -1;
    }
    DEVICE_JOB_LINK job =
        DeviceJob(userId, m_index, command, request, requestLength, &CFaceSearchSession::FaceSearchRecvCallBack, this);
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        // The open error is kept across PostAndJoin and set again, so that work done while closing
        // cannot replace the error the caller sees.
        const uint32_t error = GetLastErrorNumber();
        m_closer.PostAndJoin();
        SetLastErrorNumber(error);
        return -1;
    }
    m_timeouts = 0;
    m_state = 0;
    // Counted only after the link has opened; Stop takes the count back.
    GetUserCtrl()->IncModuleSession(ModuleParams::FaceSearch.id, userId);
    // The hits reach the callback only from here, with the state above in place.
    SuspendRecvInConnection(m_link.load(), 1);
    return 0;
}

int CFaceSearchSession::Stop()
{
    // When PostAndJoin returns false, the link is closed here on the calling thread instead.
    if (!m_closer.PostAndJoin()) {
        CloseDeviceJobLink(&m_link, m_index);
    }
    GetUserCtrl()->DecModuleSession(ModuleParams::FaceSearch.id, m_user.load());
    return 0;
}

int CFaceSearchSession::Fini()
{
    m_closer.Fini();
    return 0;
}

int32_t CFaceSearchSession::FaceSearchRecvCallBack(void* self, void* data, uint32_t length, uint32_t event)
{
    return static_cast<CFaceSearchSession*>(self)->OnReceive(static_cast<const uint8_t*>(data), length, event);
}

int32_t CFaceSearchSession::OnReceive(const uint8_t* data, uint32_t length, uint32_t event)
{
    if (event == 0) {
        m_timeouts = 0;
        ProcessFaceSearchData(data, length);
        return 0;
    }
    // Event 10 is tolerated until the limit is reached, and data in between restarts the count.
    // With a limit of 3, the first two in a row return 0 and the third fails the job. Any other
    // non-zero event fails at once without being counted.
    if (event == 10 && m_timeouts.fetch_add(1) + 1 < m_timeoutLimit.load()) {
        return 0;
    }
    // Post without a join, because this runs in the link's own receive callback and must not wait
    // there for that link to close.
    m_closer.Post();
    m_state = kFaceSearchFailed;
    return -1;
}

void CFaceSearchSession::ProcessFaceSearchData(const uint8_t* msg, uint32_t length)
{
    const uint32_t status = DeviceJobWord(msg, length, 4);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ProcessFaceSearchData nStatus  = %d", static_cast<int>(status));
    switch (status) {
    case 1:
        m_state = kFaceSearchComplete;
        m_closer.Post();
        break;
    case 2:
        m_state = DeviceJobWord(msg, length, 8);
        break;
    case 20: {
        std::vector<uint8_t> hit;
        // The length test comes first because the subtraction is unsigned: a length of 5 would
        // turn into 4294967293. The buffer dies at the end of this case, so the callback must copy
        // whatever it wants to keep, including the data behind the record's pointer.
        if (length >= 8 && ConvertFaceSearchHit(m_type, msg + 8, length - 8, &hit) && m_callback != nullptr) {
            m_callback(m_index, 0, m_value160.load(), hit.data(), uint32_t(hit.size()), m_userData);
        }
        break;
    }
    case 160:
        // Remembered and passed as the third argument with each later hit, until another status
        // 160 replaces it.
        m_value160 = DeviceJobWord(msg, length, 8);
        break;
    default:
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] FaceSearch unknown status[%d]", m_index,
                    static_cast<int>(status));
        break;
    }
}

int CFaceSearchEngine::Init() { return EngineInit(); }

int CFaceSearchEngine::Fini() { return 0; }

int CFaceSearchEngine::FaceSearchStart(const void* record, uint32_t length, uint32_t type,
                                       FACE_SEARCH_CALLBACK callback, void* user, int32_t* handle)
{
    if (handle == nullptr || record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    // The match is exact: type 2 takes 332 bytes, not 331 or 333.
    if (length != FaceSearchRecordLength(type)) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "UnKnown type");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint8_t* r = static_cast<const uint8_t*>(record);
    int32_t userId;
    std::memcpy(&userId, r, 4);
    return StartSession(
        userId, handle, [](CFaceSearchSession* s, int32_t index) { return s->InitSession(index); },
        [=](CFaceSearchSession* s, int32_t) { return s->FaceSearchStart(r, type, callback, user); });
}

int CFaceSearchEngine::FaceSearchStop(int32_t handle) { return ModuleStop(handle); }

int CFaceSearchEngine::GetFaceSearchState(int32_t handle, uint32_t* state)
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return ReadSession(handle, [state](CFaceSearchSession* s) { *state = s->State(); });
}

CFaceSearchEngine* GetFaceSearchEngineInstance()
{
    static CFaceSearchEngine s_engine;
    return &s_engine;
}
