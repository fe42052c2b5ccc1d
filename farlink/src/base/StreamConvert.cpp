/*
 * Feeds media data through Remuxlib, which is loaded at run time and shared by a use count. A
 * converter needs LoadConvertLib first, then GreateHead to create and start a handle, Convert for
 * the data, and Stop, which also releases the handle. A started converter holds a slot in a table;
 * outside file mode the library is given the slot number instead of the object, and OutputCallBack
 * finds the converter through it. LibLock() guards loading and the count, g_tableLock the slots
 * and callbacks, while calls into the library read the atomic pointers without LibLock().
 */
#include "base/StreamConvert.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

// Remuxlib's creation record: the media header, its length, the target type
// and the target packet size.
struct CreateParam {
    // The library reads this struct directly, so field order and sizes must stay as it expects
    // them.
    const uint8_t* pHeader;
    uint32_t nHeaderLength;
    uint32_t nTarget;
    uint32_t nPacketSize;
};

typedef uint32_t (*FN_CREATE)(void** handle, const CreateParam* param);
typedef uint32_t (*FN_START)(void* handle, const char* source, const char* target);
typedef void (*FN_OUTPUT_CB)(void* record, void* user);
typedef uint32_t (*FN_REGISTER)(void* handle, FN_OUTPUT_CB cb, void* user);
typedef uint32_t (*FN_INPUT)(void* handle, int32_t type, const uint8_t* data, uint32_t length);
typedef uint32_t (*FN_HANDLE)(void* handle);

// Indexes kNames and g_entries alike, so a new entry needs its name at the same position.
enum { kCreate, kStart, kRegister, kInput, kStop, kRelease, kEntries };
const char* const kNames[kEntries] = {"RMXL_Create",    "RMXL_Start", "RMXL_RegisterOutputDataCallBack",
                                      "RMXL_InputData", "RMXL_Stop",  "RMXL_Release"};

// Atomic because converters read them without LibLock().
std::atomic<void*> g_library{nullptr};
std::atomic<void*> g_entries[kEntries];
int32_t g_initCount = 0;

XRT_MUTEX_T* LibLock()
{
    static XRT_MUTEX_T* lock = [] {
        static XRT_MUTEX_T m;
        XRT_MutexCreate(&m, 0);
        return &m;
    }();
    return lock;
}

template <typename F>
F Entry(int which)
{
    return reinterpret_cast<F>(g_entries[which].load());
}

// Tells only that the library is there. A single entry can still be null, which is why the callers
// test theirs as well.
bool Loaded()
{
    return g_library.load() != nullptr;
}

// The slot table; output callbacks reach converters only through it.
std::mutex g_tableLock;
// Null marks a free slot, and as a static array it starts out all free. The table does not own the
// converters.
CStreamConvert* g_StreamCovertArray[kStreamConvertSlots];

// Remuxlib's thread: the converter's callback, copied under the table lock and
// called outside it. A slot is freed only after RMXL_Stop has returned, so the
// converter outlives the call.
void OutputCallBack(void* record, void* user)
{
    // user holds the slot number itself, not an address, so a late call for an emptied slot finds
    // null instead of a dead object.
    uintptr_t slot = reinterpret_cast<uintptr_t>(user);
    STREAM_CONVERT_OUTPUT_CB cb = nullptr;
    void* cbUser = nullptr;
    {
        std::lock_guard<std::mutex> l(g_tableLock);
        if (slot < kStreamConvertSlots && g_StreamCovertArray[slot] != nullptr) {
            cb = g_StreamCovertArray[slot]->m_fnOutput;
            cbUser = g_StreamCovertArray[slot]->m_pUser;
        }
    }
    // Null when the slot is empty or no callback was set; the record is then dropped. With the
    // lock released, the callback may itself call SetOutputDataCallBack, which takes the same
    // non-recursive mutex.
    if (cb != nullptr) {
        cb(record, cbUser);
    }
}

// The register flag with a null converter tells GetStreamConvertInstance to empty the slot. That
// call takes g_tableLock, so the caller must not hold it. Resetting the number to -1 makes a
// second call do nothing.
void FreeSlot(CStreamConvert* c)
{
    if (c->m_dwSessionID >= 0) {
        int32_t slot = c->m_dwSessionID;
        GetStreamConvertInstance(&slot, true, nullptr);
        c->m_dwSessionID = -1;
    }
}

}  // namespace

// Three operations in one. The flag with a converter puts it in the first free slot and writes the
// index, or -1 when the table is full; the incoming *slot is ignored. The flag with a null
// converter empties *slot and sets it to -1. Without the flag, *slot is only looked up. Emptying
// returns null even when it succeeds, so null alone does not mean failure.
CStreamConvert* GetStreamConvertInstance(int32_t* slot, bool registerFlag, CStreamConvert* converter)
{
    if (slot == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> l(g_tableLock);
    if (registerFlag && converter != nullptr) {
        for (uint32_t i = 0; i < kStreamConvertSlots; ++i) {
            if (g_StreamCovertArray[i] == nullptr) {
                g_StreamCovertArray[i] = converter;
                *slot = static_cast<int32_t>(i);
                return converter;
            }
        }
        *slot = -1;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[GetStreamConvertInstance]g_StreamCovertArray is full");
        return nullptr;
    }
    if (*slot < 0 || static_cast<uint32_t>(*slot) >= kStreamConvertSlots) {
        WriteSdkLog(registerFlag ? SDK_LOG_DBG : SDK_LOG_ERR, __FILE__, __LINE__,
                    "[GetStreamConvertInstance]dwSessionID is invalid");
        return nullptr;
    }
    if (registerFlag) {
        g_StreamCovertArray[*slot] = nullptr;
        *slot = -1;
        return nullptr;
    }
    return g_StreamCovertArray[*slot];
}

// True means one more use is counted, to be matched by an UnloadConvertLib; false leaves the count
// at 0 with the error set.
bool CStreamConvert::LoadConvertLib()
{
    XRT_MutexLock(LibLock());
    if (g_initCount > 0) {
        ++g_initCount;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CStreamConvert::LoadConvertLib Lib Already Load, m_iInitCount = %d",
                    g_initCount);
        XRT_MutexUnlock(LibLock());
        return true;
    }
    void* lib = GetGlobalCtrl()->LoadComponentLib(2);
    if (lib == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Remuxlib failed[syserr: %d]", errno);
        SetLastErrorNumber(FLK_ERR_LOAD_REMUXLIB);
        XRT_MutexUnlock(LibLock());
        return false;
    }
    for (int i = 0; i < kEntries; ++i) {
        g_entries[i].store(XRT_GetProcAddress(lib, kNames[i]));
    }
    // Set after the entries, so Loaded() turns true only once the table is filled.
    g_library.store(lib);
    g_initCount = 1;
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CStreamConvert::LoadConvertLib Load Succ, m_iInitCount = %d",
                g_initCount);
    XRT_MutexUnlock(LibLock());
    return true;
}

void CStreamConvert::UnloadConvertLib()
{
    XRT_MutexLock(LibLock());
    if (g_initCount == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CStreamConvert::UnloadConvertLib, Lib Not Load");
    } else if (g_initCount == 1) {
        // Cleared before the entries, so calls that start now are turned away by Loaded(). Calls
        // already inside the library are not waited for: the last user unloads only after its own
        // have returned.
        void* lib = g_library.exchange(nullptr);
        for (int i = 0; i < kEntries; ++i) {
            g_entries[i].store(nullptr);
        }
        XRT_FreeLibrary(lib);
        g_initCount = 0;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CStreamConvert::UnloadConvertLib, m_iInitCount = %d",
                    g_initCount);
    } else {
        --g_initCount;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CStreamConvert::UnloadConvertLib, m_iInitCount = %d",
                    g_initCount);
    }
    XRT_MutexUnlock(LibLock());
}

int32_t CStreamConvert::InitCount()
{
    XRT_MutexLock(LibLock());
    int32_t n = g_initCount;
    XRT_MutexUnlock(LibLock());
    return n;
}

CStreamConvert::CStreamConvert() : m_hTransform(nullptr), m_fnOutput(nullptr), m_pUser(nullptr), m_dwSessionID(-1) {}

CStreamConvert::~CStreamConvert()
{
    // A converter never leaves its slot behind.
    FreeSlot(this);
}

void CStreamConvert::SetOutputDataCallBack(STREAM_CONVERT_OUTPUT_CB callback, void* user)
{
    // OutputCallBack copies both fields under this lock, so it can't pair a new callback with the
    // old user.
    std::lock_guard<std::mutex> l(g_tableLock);
    m_fnOutput = callback;
    m_pUser = user;
}

// Creates the handle, starts it, takes a slot and, outside file mode, registers the output
// callback. A step that fails ends with -1 after the handle made so far is given to Release(). In
// file mode the library gets targetPath as its target; otherwise the path is ignored and output
// comes through the callback.
int CStreamConvert::GreateHead(const char* targetPath, const uint8_t* mediaHeader, uint32_t targetType, bool fileMode)
{
    if (!Loaded()) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CStreamConvert::GetHead Not Load");
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // m_hTransform has room for one handle, so a run still open is stopped first.
    if (m_hTransform != nullptr) {
        Stop();
    }
    FN_CREATE create = Entry<FN_CREATE>(kCreate);
    if (create == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead GetAddress RMXL_Create fail");
        return -1;
    }
    // The header length is fixed, so mediaHeader must point to at least 40 readable bytes.
    CreateParam param = {mediaHeader, 40, targetType, 0};
    void* handle = nullptr;
    uint32_t rc = create(&handle, &param);
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead RMXL_Create fail[%#x]", rc);
        return -1;
    }
    // Stored before the start because Release() works on the member, not on the local handle.
    m_hTransform = handle;
    FN_START start = Entry<FN_START>(kStart);
    if (start == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead GetAddress RMXL_Start fail");
        Release();
        return -1;
    }
    rc = start(m_hTransform, nullptr, fileMode ? targetPath : nullptr);
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead RMXL_Start fail[%#x]", rc);
        Release();
        return -1;
    }
    int32_t slot = -1;
    if (GetStreamConvertInstance(&slot, true, this) == nullptr) {
        // No slot was free, but the handle is already running, so it is stopped before its
        // release.
        FN_HANDLE stop = Entry<FN_HANDLE>(kStop);
        if (stop == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead GetAddress RMXL_Stop fail");
        } else {
            stop(m_hTransform);
        }
        Release();
        return -1;
    }
    // Kept before registering, as FreeSlot finds the slot through this member if registration
    // fails.
    m_dwSessionID = slot;
    // File mode holds its slot too, though no callback is registered for it.
    if (fileMode) {
        return 0;
    }
    FN_REGISTER reg = Entry<FN_REGISTER>(kRegister);
    rc = 0;
    if (reg == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "CStreamConvert::Convert GetAddress RMXL_RegisterOutputDataCallBack fail");
    } else {
        // Registration comes last because the slot number is what the callback receives: from here
        // on, OutputCallBack must be able to find this converter.
        rc = reg(m_hTransform, &OutputCallBack, reinterpret_cast<void*>(static_cast<uintptr_t>(slot)));
        if (rc != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "CStreamConvert::Convert RMXL_RegisterOutputDataCallBack fail[%#x]", rc);
        }
    }
    if (reg == nullptr || rc != 0) {
        FN_HANDLE stop = Entry<FN_HANDLE>(kStop);
        if (stop != nullptr) {
            stop(m_hTransform);
        }
        // The slot is emptied after the stop, or a late callback could reach another converter
        // that had taken the same number.
        FreeSlot(this);
        Release();
        return -1;
    }
    return 0;
}

int CStreamConvert::Convert(const uint8_t* data, uint32_t length)
{
    if (!Loaded()) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CStreamConvert::DLL Not Load");
        return -1;
    }
    FN_INPUT input = Entry<FN_INPUT>(kInput);
    // A converter without a handle, before GreateHead or after Stop, ends here just like a missing
    // entry.
    if (input == nullptr || m_hTransform == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::Convert GetAddress StreamConvert_InputData fail");
        return -1;
    }
    uint32_t rc = input(m_hTransform, 0, data, length);
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::Convert RMXL_InputData fail %d [%#x], dataLen[%d]",
                    static_cast<int>(reinterpret_cast<uintptr_t>(m_hTransform)), rc, static_cast<int>(length));
        return -1;
    }
    return 0;
}

// Stops the handle, frees the slot and releases. With the library loaded and no handle open there
// is nothing to stop, and the result is 0, so a repeated Stop does no harm.
int CStreamConvert::Stop()
{
    if (!Loaded()) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CStreamConvert::DLL Not Load");
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    FN_HANDLE stop = Entry<FN_HANDLE>(kStop);
    if (stop == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::Stop GetAddress RMXL_Stop fail");
        return -1;
    }
    if (m_hTransform != nullptr) {
        uint32_t rc = stop(m_hTransform);
        // After RMXL_Stop no callback comes: the slot can go.
        FreeSlot(this);
        // The slot is already free at this point, but the handle stays set and unreleased, so a
        // later Stop tries it again.
        if (rc != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::RMXL_Stop fail[%#x]", rc);
            return -1;
        }
    }
    Release();
    return 0;
}

// Does not stop the handle itself, so a running one must go through the stop entry first.
int CStreamConvert::Release()
{
    if (!Loaded()) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    FN_HANDLE release = Entry<FN_HANDLE>(kRelease);
    if (release == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::GreateHead GetAddress RMXL_Release fail");
        return -1;
    }
    if (m_hTransform == nullptr) {
        return 0;
    }
    uint32_t rc = release(m_hTransform);
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CStreamConvert::RMXL_Release fail[%#x]", rc);
        return -1;
    }
    // Cleared only after a successful release; on failure the member still holds the handle.
    m_hTransform = nullptr;
    return 0;
}
