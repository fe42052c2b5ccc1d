// The table of 500 play ports: one record and one lock per port, the table
// lock, the port states and the sound bookkeeping shared by the sound calls.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "VcxApi.h"

enum : int { VCX_PORT_COUNT = 500 };

// Port states.
enum : uint8_t {
    PORT_STATE_INITIAL = 1,
    PORT_STATE_TAKEN = 2,
    PORT_STATE_CLAIMED = 3,
    PORT_STATE_FREED = 4,
};

// Open modes of a record.
enum : int { PORT_OPEN_NONE = 0, PORT_OPEN_FILE = 1, PORT_OPEN_STREAM = 2 };

class CPortInfo;

// A draw registration of one display region: its own function and user value,
// so that the regions of a port can draw differently.
struct PORT_DRAW_SLOT {
    CPortInfo* pInfo;
    int32_t nRegion;
    VCX_DrawCallBack fn;
    void* pUser;
};

enum : int { PORT_DRAW_REGIONS = 4 };

class CPortInfo {
public:
    CPortInfo() { FullReset(); }

    // Construction and a successful free; the open mode is kept.
    void FullReset();
    // After a close: the full reset except port number, in-use flag, engine
    // handle, last error and open mode.
    void CloseReset();

    int GetLastErrorNumber() const;
    int SetJpegQuality(int quality);
    int GetOpenMode() const { return m_nOpenMode; }
    void SetOpenMode(int mode) { m_nOpenMode = mode; }

    int32_t m_nPicWidth;
    int32_t m_nPicHeight;
    int32_t m_nPort;
    int32_t m_bInUse;
    std::atomic<int32_t> m_nJpegQuality{80};
    void* m_pDisplayExUser;
    void* m_pDecodeUser;
    int32_t m_nDecodeCopyLen;
    void* m_pDimensionUser;
    int32_t m_nDecodeStreams;
    void* m_pFileRefUser;
    void* m_pWatermarkUser;
    void* m_pIVSDrawUser;
    void* m_pEncryptUser;
    // Also written under the table lock alone (a failed handle creation).
    std::atomic<uint32_t> m_nLastError{0};
    int32_t m_nOpenMode = PORT_OPEN_NONE;
    int32_t m_bDecodeOnly;
    void* m_pFileEndUser;
    char* m_pDecodeCopyBuf;
    void* m_hHandle;
    HWND m_hWnd;
    void* m_pPreRecordUser;

    // Draw callbacks by region; slot 0 is the record's draw callback.
    PORT_DRAW_SLOT m_stDraw[PORT_DRAW_REGIONS];
    VCX_PortCallBack m_fnFileRef;
    VCX_PortCallBack m_fnFileEnd;
    VCX_DisplayCallBackEx m_fnDisplayEx;
    VCX_DecCallBack m_fnDecode;
    VCX_WatermarkCallBack m_fnWatermark;
    VCX_PortCallBack m_fnDimension;
    VCX_DisplayCallBack m_fnDisplay;
    VCX_IVSDrawCallBack m_fnIVSDraw;
    VCX_EncryptTypeCallBack m_fnEncrypt;
    VCX_PreRecordCallBack m_fnPreRecord;

    // Guards the callbacks, their user values and the copy buffer: engine
    // threads read them without the port lock while a caller may re-register.
    std::mutex m_cbLock;
};

// Maps an engine code to the public number Vcx_GetLastError reports.
int MapEngineError(uint32_t code);

// A port's lock: recursive for its owner; a waiter gives up when told to.
class CPortMutex {
public:
    // True once held; false when giveUp() turned true while waiting.
    template <typename GiveUp>
    bool Lock(GiveUp giveUp) {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> l(m_lock);
        while (m_nDepth > 0 && m_owner != me) {
            if (giveUp()) return false;
            m_free.wait_for(l, std::chrono::milliseconds(2));
        }
        m_owner = me;
        ++m_nDepth;
        return true;
    }
    void Unlock() {
        std::lock_guard<std::mutex> l(m_lock);
        if (--m_nDepth == 0) {
            m_owner = std::thread::id();
            m_free.notify_one();
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_nDepth = 0;
};

namespace PortTable {

inline bool IsValidPort(int port) { return port >= 0 && port < VCX_PORT_COUNT; }

CPortInfo& Info(int port);
uint8_t GetState(int port);

// The port's engine handle; a port never handed out is claimed on first use.
void* GetHandle(int port);
int AllocPort(int* out);
// Stops, closes and destroys the engine handle; the caller holds the port lock.
int FreePort(int port);
// 1 for code 0; otherwise stores the code as the port's last error and gives 0.
int SetLastError(int port, uint32_t code);

CPortMutex& PortMutex(int port);

// Set while a call on the port waits for the port's engine threads to end
// (stop, close, free): a port call from one of those threads then fails at
// once instead of waiting for the lock the stopping call holds.
std::atomic<int>& TeardownCount(int port);

// Sound bookkeeping.
std::atomic<int>& SoundFlag(int port);
std::atomic<int>& ExclusiveSoundPort();

}  // namespace PortTable

// Holds a port's lock for one port call. Held() is false when the port is
// out of range or is being torn down by another call.
class CPortLock {
public:
    explicit CPortLock(int port);
    ~CPortLock();
    CPortLock(const CPortLock&) = delete;
    CPortLock& operator=(const CPortLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    int m_nPort;
    bool m_bHeld = false;
};

// Marks a call that joins the port's engine threads; see TeardownCount.
class CPortTeardown {
public:
    explicit CPortTeardown(int port) : m_nPort(port) { PortTable::TeardownCount(port).fetch_add(1); }
    ~CPortTeardown() { PortTable::TeardownCount(m_nPort).fetch_sub(1); }
    CPortTeardown(const CPortTeardown&) = delete;
    CPortTeardown& operator=(const CPortTeardown&) = delete;

private:
    int m_nPort;
};
