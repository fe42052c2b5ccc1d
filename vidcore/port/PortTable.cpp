#include "port/PortTable.h"


#include "graph/ErrorCodes.h"
#include "QdApi.h"

namespace {

// All of it lives in one static object so that it is built before any port
// call can run and needs no separate load step.
struct PortTableData {
    CPortInfo records[VCX_PORT_COUNT];
    CPortMutex portLocks[VCX_PORT_COUNT];
    std::atomic<int> teardown[VCX_PORT_COUNT] = {};
    std::atomic<uint8_t> states[VCX_PORT_COUNT];
    std::mutex tableLock;
    std::atomic<int> soundFlags[VCX_PORT_COUNT] = {};
    std::atomic<int> exclusiveSound{-1};

    PortTableData() {
        for (auto& s : states) s.store(PORT_STATE_INITIAL);
    }
};

PortTableData& Table() {
    static PortTableData data;
    return data;
}

// Built when the library loads, before any caller thread can race on it.
const bool g_tableReady = (Table(), true);

}  // namespace

void CPortInfo::FullReset() {
    m_nPort = -1;
    m_bInUse = 0;
    m_hHandle = nullptr;
    m_nLastError = 0;
    CloseReset();
}

void CPortInfo::CloseReset() {
    std::lock_guard<std::mutex> lock(m_cbLock);
    m_nPicWidth = 0;
    m_nPicHeight = 0;
    m_nJpegQuality = 80;
    for (int r = 0; r < PORT_DRAW_REGIONS; ++r) m_stDraw[r] = PORT_DRAW_SLOT{this, r, nullptr, nullptr};
    m_pDisplayExUser = nullptr;
    m_pDecodeUser = nullptr;
    m_nDecodeCopyLen = 0;
    m_pDimensionUser = nullptr;
    m_nDecodeStreams = 3;
    m_pFileRefUser = nullptr;
    m_pWatermarkUser = nullptr;
    m_pIVSDrawUser = nullptr;
    m_pEncryptUser = nullptr;
    m_bDecodeOnly = 0;
    m_pFileEndUser = nullptr;
    m_pDecodeCopyBuf = nullptr;
    m_hWnd = 0;
    m_pPreRecordUser = nullptr;
    m_fnFileRef = nullptr;
    m_fnFileEnd = nullptr;
    m_fnDisplayEx = nullptr;
    m_fnDecode = nullptr;
    m_fnWatermark = nullptr;
    m_fnDimension = nullptr;
    m_fnDisplay = nullptr;
    m_fnIVSDraw = nullptr;
    m_fnEncrypt = nullptr;
    m_fnPreRecord = nullptr;
}

int CPortInfo::GetLastErrorNumber() const { return MapEngineError(m_nLastError); }

int CPortInfo::SetJpegQuality(int quality) {
    m_nJpegQuality = (quality >= 0 && quality <= 100) ? quality : 80;
    return 0;
}

int MapEngineError(uint32_t code) {
    switch (code) {
    case 0:
    case QD_ERR_SOUND:
        return VCX_ERROR_NONE;
    case QD_ERR_HANDLE:
        return VCX_ERROR_NO_PORT;
    case QD_ERR_FILE_END:
        return VCX_ERROR_FILE_END;
    case QD_ERR_NO_MEMORY:
        return VCX_ERROR_MEMORY;
    case QD_ERR_NOT_SUPPORTED:
        return VCX_ERROR_NOT_SUPPORTED;
    case QD_ERR_STATE:
    case QD_ERR_NO_OBJECT:
        return VCX_ERROR_ORDER;
    case QD_ERR_NEED_DATA:
        return VCX_ERROR_NEED_DATA;
    case QD_ERR_QUEUE_FULL:
    case QD_ERR_VIDEO_FULL:
    case QD_ERR_AUDIO_FULL:
        return VCX_ERROR_BUFFER_FULL;
    case QD_ERR_PARAM:
        return VCX_ERROR_PARAM;
    case QD_ERR_BLOCK_SIZE:
        return VCX_ERROR_BLOCK_SIZE;
    case QD_ERR_DECODE:
        return VCX_ERROR_DECODE;
    case QD_ERR_NO_DISPLAY:
        return VCX_ERROR_NO_DISPLAY;
    case QD_ERR_NO_NEXT_KEY:
        return VCX_ERROR_NO_NEXT_KEY;
    default:
        break;
    }
    if (code >= QD_FEC_ERR_BASE && code <= QD_FEC_ERR_WRONG_TYPE)
        return VCX_ERROR_FISHEYE_BASE + int(code - QD_FEC_ERR_BASE);
    if (code >= QD_FEC_ERR_HIGH_BASE && code <= QD_FEC_ERR_ALREADY)
        return VCX_ERROR_FISHEYE_HIGH_BASE + int(code - QD_FEC_ERR_HIGH_BASE);
    return VCX_ERROR_NOT_SUPPORTED;
}

namespace PortTable {

CPortInfo& Info(int port) { return Table().records[port]; }
uint8_t GetState(int port) { return Table().states[port].load(); }
CPortMutex& PortMutex(int port) { return Table().portLocks[port]; }
std::atomic<int>& TeardownCount(int port) { return Table().teardown[port]; }
std::atomic<int>& SoundFlag(int port) { return Table().soundFlags[port]; }
std::atomic<int>& ExclusiveSoundPort() { return Table().exclusiveSound; }

void* GetHandle(int port) {
    if (!IsValidPort(port)) return nullptr;
    PortTableData& t = Table();
    std::lock_guard<std::mutex> lock(t.tableLock);
    CPortInfo& rec = t.records[port];
    if (rec.m_bInUse) return rec.m_hHandle;
    if (t.states[port].load() == PORT_STATE_FREED) return nullptr;
    void* handle = nullptr;
    uint32_t r = QD_CreateHandle(&handle, QD_HANDLE_PLAIN, port);
    if (r != 0 || !handle) {
        rec.m_nLastError = r ? r : QD_ERR_HANDLE;
        return nullptr;
    }
    rec.m_hHandle = handle;
    rec.m_nPort = port;
    rec.m_bInUse = 1;
    t.states[port].store(PORT_STATE_CLAIMED);
    return handle;
}

int AllocPort(int* out) {
    if (!out) return 0;
    PortTableData& t = Table();
    // Lock order: a port lock before the table lock, so the free record is
    // found and claimed under the table lock alone (no port lock is taken).
    std::lock_guard<std::mutex> lock(t.tableLock);
    for (int i = 0; i < VCX_PORT_COUNT; ++i) {
        CPortInfo& rec = t.records[i];
        if (rec.m_bInUse) continue;
        void* handle = nullptr;
        uint32_t r = QD_CreateHandle(&handle, QD_HANDLE_PLAIN, i);
        if (r != 0 || !handle) {
            rec.m_nLastError = r ? r : QD_ERR_HANDLE;
            return 0;
        }
        rec.m_hHandle = handle;
        rec.m_nPort = i;
        rec.m_bInUse = 1;
        t.states[i].store(PORT_STATE_TAKEN);
        *out = i;
        return 1;
    }
    return 0;
}

int FreePort(int port) {
    if (!IsValidPort(port)) return 0;
    PortTableData& t = Table();
    CPortInfo& rec = t.records[port];
    void* handle;
    {
        std::lock_guard<std::mutex> lock(t.tableLock);
        if (!rec.m_bInUse) return 0;
        handle = rec.m_hHandle;
    }
    // The handle's threads are joined outside the table lock, so callbacks of
    // other ports that call the port API meanwhile are not held up. The record
    // stays in use (and the port lock held) until the destroy is done.
    uint32_t destroyed;
    {
        CPortTeardown teardown(port);
        QD_Stop(handle);
        if (QD_Close(handle) == 0) rec.SetOpenMode(PORT_OPEN_NONE);
        destroyed = QD_DestroyHandle(handle);
    }
    std::lock_guard<std::mutex> lock(t.tableLock);
    if (destroyed != 0) {
        rec.m_nLastError = destroyed;
        return 0;
    }
    rec.FullReset();
    t.states[port].store(PORT_STATE_FREED);
    return 1;
}

int SetLastError(int port, uint32_t code) {
    if (code == 0) return 1;
    if (IsValidPort(port)) Table().records[port].m_nLastError = code;
    return 0;
}

}  // namespace PortTable

CPortLock::CPortLock(int port) : m_nPort(port) {
    if (!PortTable::IsValidPort(port)) return;
    m_bHeld = PortTable::PortMutex(port).Lock([port] { return PortTable::TeardownCount(port).load() > 0; });
}

CPortLock::~CPortLock() {
    if (m_bHeld) PortTable::PortMutex(m_nPort).Unlock();
}
