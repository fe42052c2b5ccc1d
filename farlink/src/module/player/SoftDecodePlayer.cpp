/*
 * Plays streams and files through Vidcore, whose entries are fetched with SOFT_FN at the time of
 * the call. CreateSoftDecodePlayer takes a library reference, allocates a player from a pool and
 * binds it to a Vidcore port; the methods forward to Vidcore with that port and turn failures into
 * a return value and a last error. Callbacks run the other way: Vidcore calls a static dispatcher,
 * and the port map leads from the port to the player and its stored function. Destruction unbinds
 * the port before the library reference is given back.
 */
#include "module/player/SoftDecodePlayer.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <typeinfo>

#include "base/globalcontrol/LastError.h"
#include "base/mempool/MemPool.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/SoftPlayerDLinker.h"

namespace {

const uint32_t kSourceBufferSize = 0x200000;  // OpenStream always asks for 2 MiB
// Valid ports are 0 to 511; AttachPort refuses a port outside the map, since no callback could
// find its player.
const int32_t kPortMapSize = 512;

// A dispatcher counts itself in on the port before it reads the map; a player
// leaving the map waits until no dispatcher of its port is inside, so none can
// reach it after its destruction.
struct PortEntry {
    std::atomic<ISoftDecodePlayer*> player{nullptr};
    std::atomic<int32_t> inside{0};
};
PortEntry g_portMap[kPortMapSize];
// The port whose callback this thread is running, or -1 outside a dispatch. RemoveFromPortMap
// needs it to tell its own thread's count from those of other threads.
thread_local int32_t t_dispatchingPort = -1;

// One flag for the whole process, not one per player, because Vcx_StopSound takes no port: 1 after
// a successful PlaySound, 0 after a successful StopSound.
std::atomic<int32_t> g_bExclusiveSound{0};

CMemPool g_playerPool(sizeof(ISoftDecodePlayer), 32, 512);

bool PortInMap(int32_t port) { return port >= 0 && port < kPortMapSize; }

// Unbinds a player and blocks until the dispatchers of its port have left. The wait is a yield
// loop, so it lasts as long as the slowest running callback.
void RemoveFromPortMap(int32_t port, ISoftDecodePlayer* player)
{
    if (!PortInMap(port)) {
        return;
    }
    PortEntry& e = g_portMap[port];
    // The entry is cleared only if it still holds this player, so a different player registered at
    // the port is left alone.
    e.player.compare_exchange_strong(player, nullptr);
    // A callback of this very player may destroy it from inside its own dispatch.
    int32_t own = t_dispatchingPort == port ? 1 : 0;
    // With own at 1, a player destroyed from its own callback sees inside at 1 and goes on; a
    // second thread in the port makes it 2, and the loop waits until that thread leaves. Without
    // own, the thread would wait for itself forever.
    while (e.inside.load() > own) {
        std::this_thread::yield();
    }
}

}  // namespace

// The functions handed to Vidcore as callbacks. They are static and have no object of their own,
// so each one finds the player through the port number it receives and then calls the function the
// user registered.
struct SoftPlayerDispatch {
    template <class F>
    static void WithPlayer(int32_t port, F&& f)
    {
        if (!PortInMap(port)) {
            return;
        }
        PortEntry& e = g_portMap[port];
        // Counting in must come before the load. The remover clears the entry first and reads the
        // count second, both sequentially consistent, so either this thread loads null or the
        // remover sees its count and waits. With the two steps swapped, a player could be
        // destroyed between the load and the count.
        e.inside.fetch_add(1);
        if (ISoftDecodePlayer* p = e.player.load()) {
            // The old value is kept because a callback may cause a dispatch for another port on
            // the same thread; on return the outer port has to be current again.
            int32_t previous = t_dispatchingPort;
            t_dispatchingPort = port;
            f(p);
            t_dispatchingPort = previous;
        }
        // Touches the map entry and not p, because f may have destroyed the player.
        e.inside.fetch_sub(1);
    }

    static void Dec(int port, char* data, int size, VCX_FRAME_INFO* info, void*, int)
    {
        WithPlayer(port, [&](ISoftDecodePlayer* p) {
            PLAYER_DEC_CALLBACK fn;
            void* user;
            {
                // Function and user value are copied as a pair under the lock, so a concurrent
                // SetDecCallBack cannot mix an old function with a new user value. The call itself
                // is made after the lock is released: the callback may set a new callback or
                // destroy the player, and both take this non-recursive mutex.
                std::lock_guard<std::mutex> g(p->m_callbackLock);
                fn = p->m_fnDec;
                user = p->m_pDecUser;
            }
            if (fn != nullptr) {
                fn(data, size, info, user);
            }
        });
    }

    static void Display(int port, char* buffer, int size, int width, int height, int stamp, int type, int)
    {
        // Works as Dec does. The last int from Vidcore is not passed on, and the user value takes
        // its place as the final argument.
        WithPlayer(port, [&](ISoftDecodePlayer* p) {
            PLAYER_DISPLAY_CALLBACK fn;
            void* user;
            {
                std::lock_guard<std::mutex> g(p->m_callbackLock);
                fn = p->m_fnDisplay;
                user = p->m_pDisplayUser;
            }
            if (fn != nullptr) {
                fn(buffer, size, width, height, stamp, type, user);
            }
        });
    }

    static void FileEnd(int port, void* player)
    {
        WithPlayer(port, [&](ISoftDecodePlayer* p) {
            // The pointer given at registration is compared and not dereferenced: if the port now
            // belongs to a different player, a late file-end call for the old one is dropped.
            if (p != player) {
                return;
            }
            PLAYER_FILEEND_CALLBACK fn;
            void* user;
            {
                std::lock_guard<std::mutex> g(p->m_callbackLock);
                fn = p->m_fnFileEnd;
                user = p->m_pFileEndUser;
            }
            if (fn != nullptr) {
                fn(user);
            }
        });
    }

    // Vidcore's user value here is the player's port: a view's callback may come
    // when the player is gone, and only the map can tell.
    static int Fec(void* portValue, int, int, void* dc, int first, int second)
    {
        // Reverses the cast in FEC_SetCallBack: port 5 travels as the pointer value 5 and comes
        // back as 5. The value must not be dereferenced.
        int32_t port = static_cast<int32_t>(reinterpret_cast<uintptr_t>(portValue));
        WithPlayer(port, [&](ISoftDecodePlayer* p) {
            PLAYER_FEC_CALLBACK fn;
            void* user;
            {
                std::lock_guard<std::mutex> g(p->m_callbackLock);
                fn = p->m_fnFec;
                user = p->m_pFecUser;
            }
            if (fn != nullptr) {
                // The two ints Vidcore passes ahead of dc are dropped, and the user's function
                // gets fixed zeros in its first and last two arguments.
                fn(0, dc, first, second, user, 0, 0);
            }
        });
        return 0;
    }
};

// Being noexcept, this may return null, and the new expression then yields null without running
// the constructor. CreateSoftDecodePlayer relies on that with its null check instead of catching
// std::bad_alloc.
void* ISoftDecodePlayer::operator new(size_t size) noexcept { return g_playerPool.Alloc(static_cast<uint32_t>(size)); }

void ISoftDecodePlayer::operator delete(void* p, size_t size) noexcept
{
    if (p != nullptr) {
        g_playerPool.Free(p, static_cast<uint32_t>(size));
    }
}

ISoftDecodePlayer::ISoftDecodePlayer() {}

// Gets a port from Vidcore and publishes the player in the map; a zero result from Vcx_GetPort
// means failure. It is separate from the constructor so that failure can be returned. m_port is
// set before the map entry, because from that store on a dispatcher may reach the player.
bool ISoftDecodePlayer::AttachPort()
{
    auto getPort = SOFT_FN(Vcx_GetPort);
    int port = -1;
    if (getPort == nullptr || getPort(&port) == 0 || !PortInMap(port)) {
        return false;
    }
    m_port = port;
    g_portMap[port].player.store(this);
    return true;
}

ISoftDecodePlayer::~ISoftDecodePlayer()
{
    // Must come first: it waits for running callbacks, which still use the members cleared below.
    // It also has to precede Vcx_FreePort, after which Vidcore may give the same port number to
    // another player.
    RemoveFromPortMap(m_port, this);
    if (m_port >= 0) {
        if (auto freePort = SOFT_FN(Vcx_FreePort)) {
            // A destructor is noexcept by default, so an exception leaving Vcx_FreePort would end
            // the process; it is swallowed and the cleanup goes on.
            try {
                freePort(m_port);
            } catch (...) {
            }
        }
    }
    m_port = -1;
    // Can be taken even when the player is destroyed from its own callback, since the dispatcher
    // released this lock before making the call.
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_fnFileEnd = nullptr;
    m_pFileEndUser = nullptr;
    m_fnDec = nullptr;
    m_pDecUser = nullptr;
    m_fnDisplay = nullptr;
    m_pDisplayUser = nullptr;
    m_fnFec = nullptr;
    m_pFecUser = nullptr;
}

// Reads Vidcore's error for this port, so it has to run right after the failed call, before
// another call on the port can replace the error. With the entry missing it gives 0, and Failed
// then leaves plain 500.
int ISoftDecodePlayer::VcxError()
{
    auto getLastError = SOFT_FN(Vcx_GetLastError);
    return getLastError != nullptr ? getLastError(m_port) : 0;
}

// Moves Vidcore's errors into a range of their own in the SDK's last error: n = 7 is stored as
// 507. The fixed -1 lets callers write return Failed(n).
int ISoftDecodePlayer::Failed(int n)
{
    SetLastErrorNumber(static_cast<uint32_t>(500 + n));
    return -1;
}

// The common forwarding: entry null gives 65; a zero result logs the text with
// the port, the arguments and Vidcore's error, and leaves 500 + that error.
#define SOFT_STD(name, call, ...)                                                   \
    do {                                                                            \
        auto fn = SOFT_FN(name);                                                    \
        if (fn == nullptr) {                                                        \
            SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);                                                 \
            return -1;                                                              \
        }                                                                           \
        if (call) {                                                                 \
            return 0;                                                               \
        }                                                                           \
        int n = VcxError();                                                         \
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, __VA_ARGS__);                  \
        return Failed(n);                                                           \
    } while (0)

// Gives the same return values and last errors as SOFT_STD but writes no log line. Both macros
// return on every path, so a statement placed after one of them in the same block never runs. The
// call argument is expanded where fn is in scope and therefore names it directly.
#define SOFT_STD_QUIET(name, call)         \
    do {                                   \
        auto fn = SOFT_FN(name);           \
        if (fn == nullptr) {               \
            SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);        \
            return -1;                     \
        }                                  \
        if (call) {                        \
            return 0;                      \
        }                                  \
        return Failed(VcxError());         \
    } while (0)

// The first parameter is ignored. The log arguments can use n although the method does not declare
// it, because the macro declares it before expanding them.
int ISoftDecodePlayer::EnableOverlay(int32_t, uint32_t colourKey)
{
    SOFT_STD(Vcx_SetOverlayMode, fn(m_port, 1, colourKey), "[%d]Vcx_SetOverlayMode 1 key[%#08x] failed[%d]", m_port,
             colourKey, n);
}

int ISoftDecodePlayer::DisableOverlay()
{
    SOFT_STD(Vcx_SetOverlayMode, fn(m_port, 0, 0), "[%d]Vcx_SetOverlayMode 0 failed[%d]", m_port, n);
}

int ISoftDecodePlayer::OpenFile(const char* fileName)
{
    // A null name reaches Vidcore unchanged; it becomes an empty string only in the log line,
    // where %s with a null pointer would be undefined behaviour.
    SOFT_STD(Vcx_OpenFile, fn(m_port, fileName), "[%d]Vcx_OpenFile[%s] failed[%d]", m_port,
             fileName != nullptr ? fileName : "", n);
}

int ISoftDecodePlayer::CloseFile() { SOFT_STD(Vcx_CloseFile, fn(m_port), "[%d]Vcx_CloseFile failed[%d]", m_port, n); }

int ISoftDecodePlayer::SetStreamOpenMode(int32_t mode)
{
    SOFT_STD(Vcx_SetStreamOpenMode, fn(m_port, mode), "[%d]Vcx_SetStreamOpenMode[%d] failed[%d]", m_port, mode, n);
}

int ISoftDecodePlayer::OpenStream(const char* header, uint32_t length)
{
    // The log line shows the address and length of the header, not its bytes. The address is cast
    // to unsigned long to match %lx, which cuts it to 32 bits where long is that size.
    SOFT_STD(Vcx_OpenStream, fn(m_port, header, length, kSourceBufferSize), "[%d]Vcx_OpenStream[%#08lx-%d] failed[%d]",
             m_port, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(header)), static_cast<int>(length), n);
}

int ISoftDecodePlayer::CloseStream()
{
    SOFT_STD(Vcx_CloseStream, fn(m_port), "[%d]Vcx_CloseStream failed[%d]", m_port, n);
}

int ISoftDecodePlayer::SetSecretKey(int32_t keyType, const char* key, int32_t keyBits)
{
    // Unlike its neighbours, this line logs none of the arguments, which keeps the key out of the
    // log. Keep it so when changing the text.
    SOFT_STD(Vcx_SetSecretKey, fn(m_port, keyType, key, keyBits), "[%d]SetSecretKey failed[%d]", m_port, n);
}

int ISoftDecodePlayer::OpenStreamEx(const char* header, uint32_t length)
{
    // The entry takes a non-const pointer, so the const is cast away here; the interface still
    // promises callers a const header.
    SOFT_STD(Vcx_OpenStreamEx, fn(m_port, const_cast<char*>(header), length, kSourceBufferSize),
             "[%d]Vcx_OpenStreamEx[%#08lx-%d] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(header)), static_cast<int>(length), n);
}

int ISoftDecodePlayer::CloseStreamEx()
{
    SOFT_STD(Vcx_CloseStreamEx, fn(m_port), "[%d]Vcx_CloseStreamEx failed[%d]", m_port, n);
}

int ISoftDecodePlayer::Play(const void* displayRecord)
{
    // The record begins with the pointer-sized window handle.
    uintptr_t window = 0;
    if (displayRecord != nullptr) {
        // Copies one pointer's worth of bytes, 8 in a 64-bit build, from the start of the record.
        // memcpy makes no demand on the alignment or type of the record. A null record leaves
        // window at 0, and Vidcore is still called.
        std::memcpy(&window, displayRecord, sizeof(window));
    }
    SOFT_STD(Vcx_Play, fn(m_port, static_cast<HWND>(window)), "[%d]Vcx_Play[%#08lx] failed[%d]", m_port,
             static_cast<unsigned long>(window), n);
}

int ISoftDecodePlayer::ReversePlay() { SOFT_STD_QUIET(Vcx_ReversePlay, fn(m_port)); }

int ISoftDecodePlayer::Stop() { SOFT_STD(Vcx_Stop, fn(m_port), "[%d]Vcx_Stop failed[%d]", m_port, n); }

// Writes nothing to the log on failure: a refused block shows only in the return value and the
// last error, so the caller has to check them.
int ISoftDecodePlayer::InputData(const char* data, uint32_t length) { SOFT_STD_QUIET(Vcx_InputData, fn(m_port, data, length)); }

int ISoftDecodePlayer::InputAudioData(const char* data, uint32_t length)
{
    SOFT_STD(Vcx_InputAudioData, fn(m_port, const_cast<char*>(data), length), "[%d]Vcx_InputAudioData[%#08lx-%d] failed[%d]",
             m_port, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)), static_cast<int>(length), n);
}

// Answers -2 without calling Vidcore and without touching the last error, which sets it apart from
// the -1 of a failed call. GetYV12Image, SetDisplayPara and GetChanHandle do the same.
int ISoftDecodePlayer::SetAudioPreview(int32_t) { return -2; }

int ISoftDecodePlayer::GetSystemTime(VCX_SYSTEM_TIME* time) { SOFT_STD_QUIET(Vcx_GetSystemTime, fn(m_port, time)); }

int ISoftDecodePlayer::SetPlayedTimeEx(uint32_t ms) { SOFT_STD_QUIET(Vcx_SetPlayedTimeEx, fn(m_port, ms)); }

int ISoftDecodePlayer::GetPictureSize(int32_t* width, int32_t* height)
{
    SOFT_STD(Vcx_GetPictureSize, fn(m_port, width, height), "[%d]Vcx_GetPictureSize failed[%d]", m_port, n);
}

int ISoftDecodePlayer::GetYV12Image(char*, uint32_t) { return -2; }

int ISoftDecodePlayer::SetDisplayPara(void*) { return -2; }

int ISoftDecodePlayer::RefreshPlay() { SOFT_STD(Vcx_RefreshPlay, fn(m_port), "[%d]Vcx_RefreshPlay failed[%d]", m_port, n); }

int ISoftDecodePlayer::SetDisplayBuf(uint32_t count)
{
    SOFT_STD(Vcx_SetDisplayBuf, fn(m_port, count), "[%d]Vcx_SetDisplayBuf[%d] failed[%d]", m_port,
             static_cast<int>(count), n);
}

int ISoftDecodePlayer::GetDisplayBuf(int32_t* count)
{
    auto fn = SOFT_FN(Vcx_GetDisplayBuf);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    // A null count is accepted: Vidcore is then not asked and the result is still 0. Otherwise the
    // entry's value is stored as it comes, with no test for failure.
    if (count != nullptr) {
        *count = fn(m_port);
    }
    return 0;
}

int ISoftDecodePlayer::ThrowBFrameNum(uint32_t count)
{
    SOFT_STD(Vcx_ThrowBFrameNum, fn(m_port, count), "[%d]Vcx_ThrowBFrameNum[%d] failed[%d]", m_port,
             static_cast<int>(count), n);
}

// Written out instead of using SOFT_STD because success has a side effect: the process-wide flag
// is set only once Vidcore has accepted the call.
int ISoftDecodePlayer::PlaySound()
{
    auto fn = SOFT_FN(Vcx_PlaySound);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    if (fn(m_port)) {
        g_bExclusiveSound.store(1);
        return 0;
    }
    int n = VcxError();
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Vcx_PlaySound failed[%d]", m_port, n);
    return Failed(n);
}

// The leading :: is needed; without it the method would call itself without end. The free function
// acts on the whole process, so this ends exclusive sound whichever player started it, and its
// last errors are those of the free function.
int ISoftDecodePlayer::StopSound() { return ::StopSound(); }

int ISoftDecodePlayer::PlaySoundShare()
{
    auto fn = SOFT_FN(Vcx_PlaySoundShare);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    if (fn(m_port)) {
        // Kept per player, in contrast to the exclusive flag, and changed only after Vidcore
        // agreed, so a failed call leaves the reported mode as it was.
        m_bSoundShare = 1;
        return 0;
    }
    int n = VcxError();
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Vcx_PlaySoundShare failed[%d]", m_port, n);
    return Failed(n);
}

int ISoftDecodePlayer::StopSoundShare()
{
    auto fn = SOFT_FN(Vcx_StopSoundShare);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    if (fn(m_port)) {
        m_bSoundShare = 0;
        return 0;
    }
    int n = VcxError();
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Vcx_StopSoundShare failed[%d]", m_port, n);
    return Failed(n);
}

// Gives 1 for exclusive, 2 for shared and 0 for no sound. The process-wide flag wins: a player in
// shared mode reports 1 while another has exclusive sound, and 2 again after StopSound, because
// its own flag was not changed.
int ISoftDecodePlayer::GetSoundMode()
{
    if (g_bExclusiveSound.load() != 0) {
        return 1;
    }
    return m_bSoundShare != 0 ? 2 : 0;
}

int ISoftDecodePlayer::SetVolume(uint16_t volume)
{
    SOFT_STD(Vcx_SetVolume, fn(m_port, volume), "[%d]Vcx_SetVolume[%d] failed[%d]", m_port, static_cast<int>(volume), n);
}

int ISoftDecodePlayer::GetVolume(uint16_t* volume)
{
    auto fn = SOFT_FN(Vcx_GetVolume);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    // As in GetDisplayBuf, a null pointer skips the call and still gives 0. The entry's result is
    // cast to 16 bits, the width of the caller's variable.
    if (volume != nullptr) {
        *volume = static_cast<uint16_t>(fn(m_port));
    }
    return 0;
}

int ISoftDecodePlayer::CheckDiscontinuousFrameNum(int32_t flag)
{
    SOFT_STD(Vcx_CheckDiscontinuousFrameNum, fn(m_port, flag), "[%d]Vcx_CheckDiscontinuousFrameNum failed[%d]", m_port, n);
}

// Value getters: entry null leaves 65 and gives 0.
#define SOFT_VALUE(name)                \
    do {                                \
        auto fn = SOFT_FN(name);        \
        if (fn == nullptr) {            \
            SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);     \
            return 0;                   \
        }                               \
        return fn(m_port);              \
    } while (0)

// A 0 can be a real value or a missing entry, and only the missing entry sets the last error here.
// Other results are Vidcore's own and are not mapped to -1 or to 500 plus an error.
int ISoftDecodePlayer::GetPlayedTime() { SOFT_VALUE(Vcx_GetPlayedTime); }

int ISoftDecodePlayer::GetPlayedFrames() { SOFT_VALUE(Vcx_GetPlayedFrames); }

int ISoftDecodePlayer::GetSpecialData()
{
    auto fn = SOFT_FN(Vcx_GetSpecialData);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    int value = fn(m_port);
    // Both 0 and -1 count as failure and come back as -1 with the last error set; a value such as
    // 7 is returned unchanged.
    if (value == 0 || value == -1) {
        return Failed(VcxError());
    }
    return value;
}

// Stores the user's function in the player and registers the dispatcher Dec with Vidcore in its
// place. The entry is checked before anything is stored, so a missing one leaves the previous
// callback in force. SOFT_STD then fetches the entry again into its own fn.
int ISoftDecodePlayer::SetDecCallBack(PLAYER_DEC_CALLBACK callback, void* user)
{
    auto fn = SOFT_FN(Vcx_SetDecCallBack);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    {
        // The pair is stored before Vidcore is told, so the first frame after registration already
        // finds it. When clearing, a dispatch that takes the lock after this block sees null and
        // calls nothing.
        std::lock_guard<std::mutex> g(m_callbackLock);
        m_fnDec = callback;
        m_pDecUser = callback != nullptr ? user : nullptr;
    }
    SOFT_STD(Vcx_SetDecCallBack, fn(m_port, callback != nullptr ? &SoftPlayerDispatch::Dec : nullptr),
             "[%d]Vcx_SetDecCallBack failed[%d]", m_port, n);
}

// Follows the same order as SetDecCallBack: check the entry, store the pair under the lock, then
// register Display. A null callback clears the user value too and unregisters the dispatcher.
int ISoftDecodePlayer::SetDisplayCallBack(PLAYER_DISPLAY_CALLBACK callback, void* user)
{
    auto fn = SOFT_FN(Vcx_SetDisplayCallBack);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        m_fnDisplay = callback;
        m_pDisplayUser = callback != nullptr ? user : nullptr;
    }
    SOFT_STD(Vcx_SetDisplayCallBack, fn(m_port, callback != nullptr ? &SoftPlayerDispatch::Display : nullptr),
             "[%d]Vcx_SetDisplayCallBack failed[%d]", m_port, n);
}

// Passes the user's function straight to Vidcore, with no dispatcher between them and nothing
// stored in the player. PLAYER_DRAW_CALLBACK therefore has to match VCX_DrawCallBack in signature
// and calling convention; the cast keeps the compiler from checking it.
int ISoftDecodePlayer::RigisterDrawFun(PLAYER_DRAW_CALLBACK callback, void* user)
{
    SOFT_STD(Vcx_RigisterDrawFun, fn(m_port, reinterpret_cast<VCX_DrawCallBack>(callback), user),
             "[%d]Vcx_RigisterDrawFun[%#08lx-%ld] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(callback)),
             static_cast<long>(reinterpret_cast<intptr_t>(user)), n);
}

int ISoftDecodePlayer::GetSourceBufferRemain() { SOFT_VALUE(Vcx_GetSourceBufferRemain); }

int ISoftDecodePlayer::ResetSourceBuffer()
{
    SOFT_STD(Vcx_ResetSourceBuffer, fn(m_port), "[%d]Vcx_ResetSourceBuffer failed[%d]", m_port, n);
}

int ISoftDecodePlayer::ResetBuffer(uint32_t kind)
{
    SOFT_STD(Vcx_ResetBuffer, fn(m_port, kind), "[%d]Vcx_ResetBuffer[%d] failed[%d]", m_port, static_cast<int>(kind), n);
}

// Pause and Resume share one entry: 1 halts and 0 continues.
int ISoftDecodePlayer::Pause() { SOFT_STD(Vcx_Pause, fn(m_port, 1), "[%d]Vcx_Pause 1 failed[%d]", m_port, n); }

int ISoftDecodePlayer::Resume() { SOFT_STD(Vcx_Pause, fn(m_port, 0), "[%d]Vcx_Pause 0 failed[%d]", m_port, n); }

int ISoftDecodePlayer::Fast() { SOFT_STD(Vcx_Fast, fn(m_port), "[%d]Vcx_Fast failed[%d]", m_port, n); }

int ISoftDecodePlayer::Slow() { SOFT_STD(Vcx_Slow, fn(m_port), "[%d]Vcx_Slow failed[%d]", m_port, n); }

int ISoftDecodePlayer::OneByOne() { SOFT_STD(Vcx_OneByOne, fn(m_port), "[%d]Vcx_OneByOne failed[%d]", m_port, n); }

// A missing entry gives 0.0f and sets the last error, so a 0.0f alone does not prove that playback
// is at the start.
float ISoftDecodePlayer::GetPlayPos()
{
    auto fn = SOFT_FN(Vcx_GetPlayPos);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return 0.0f;
    }
    return fn(m_port);
}

int ISoftDecodePlayer::SetPlayPos(float position)
{
    // The position goes to Vidcore without a range check or scaling.
    SOFT_STD(Vcx_SetPlayPos, fn(m_port, position), "[%d]Vcx_SetPlayPos[%5.3f] failed[%d]", m_port,
             static_cast<double>(position), n);
}

int ISoftDecodePlayer::GetFileTime() { SOFT_VALUE(Vcx_GetFileTime); }

int ISoftDecodePlayer::GetFileTotalFrames() { SOFT_VALUE(Vcx_GetFileTotalFrames); }

int ISoftDecodePlayer::OneByOneBack()
{
    SOFT_STD(Vcx_OneByOneBack, fn(m_port), "[%d]Vcx_OneByOneBack failed[%d]", m_port, n);
}

// Stores the pair first, as the other setters do. The user value is kept even with a null
// callback; FileEnd tests the function before using it, so the value is then unused.
int ISoftDecodePlayer::SetFileEndCallback(PLAYER_FILEEND_CALLBACK callback, void* user)
{
    auto fn = SOFT_FN(Vcx_SetFileEndCallback);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        m_fnFileEnd = callback;
        m_pFileEndUser = user;
    }
    if (callback != nullptr) {
        // Passes this as a mark for FileEnd to compare with the player found at the port. The
        // macro returns on every path, so the registration below runs only for a null callback.
        SOFT_STD(Vcx_SetFileEndCallback, fn(m_port, &SoftPlayerDispatch::FileEnd, this),
                 "[%d]Vcx_SetFileEndCallback failed[%d]", m_port, n);
    }
    SOFT_STD(Vcx_SetFileEndCallback, fn(m_port, nullptr, nullptr), "[%d]Vcx_SetFileEndCallback failed[%d]", m_port, n);
}

// The conversion takes no port, since it works on the caller's picture; m_port serves only for the
// log line and for reading the error. ConvertToJpegFile is built the same way.
int ISoftDecodePlayer::ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                                        const char* fileName)
{
    SOFT_STD(Vcx_ConvertToBmpFile, fn(buffer, size, width, height, type, fileName),
             "[%d]Vcx_ConvertToBmpFile[%#08lx-%d-%d-%d-%d-%s] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), size, width, height, type,
             fileName != nullptr ? fileName : "", n);
}

int ISoftDecodePlayer::ConvertToJpegFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                                         const char* fileName)
{
    SOFT_STD(Vcx_ConvertToJpegFile, fn(buffer, size, width, height, type, fileName),
             "[%d]Vcx_ConvertToJpegFile[%#08lx-%d-%d-%d-%d-%s] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), size, width, height, type,
             fileName != nullptr ? fileName : "", n);
}

// Succeeds even with a null pointer, in which case nothing is written.
int ISoftDecodePlayer::GetPort(int32_t* port)
{
    if (port != nullptr) {
        *port = m_port;
    }
    return 0;
}

int ISoftDecodePlayer::GetChanHandle(int32_t*) { return -2; }

// Gives Vidcore's raw error for the port, without the 500 that Failed adds. A missing entry gives
// 0 and, unlike in most methods here, leaves the SDK's last error alone.
int ISoftDecodePlayer::GetLastError()
{
    auto fn = SOFT_FN(Vcx_GetLastError);
    return fn != nullptr ? fn(m_port) : 0;
}

int ISoftDecodePlayer::GetBMP(char* buffer, uint32_t size, uint32_t* written)
{
    SOFT_STD(Vcx_GetBMP, fn(m_port, buffer, size, written), "[%d]Vcx_GetBMP[%#08lx - %d] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(size), n);
}

int ISoftDecodePlayer::GetJPEG(char* buffer, uint32_t size, uint32_t* written)
{
    SOFT_STD(Vcx_GetJPEG, fn(m_port, buffer, size, written), "[%d]Vcx_GetJPEG[%#08lx - %d] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(size), n);
}

// Needs no port. A missing entry gives 0xFFFFFFFF, the unsigned form of -1, so compare with that
// value and not with a negative one.
uint32_t ISoftDecodePlayer::GetSdkVersion()
{
    auto fn = SOFT_FN(Vcx_GetSdkVersion);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return static_cast<uint32_t>(-1);
    }
    return fn();
}

int ISoftDecodePlayer::SetDecodeFrameType(uint32_t type)
{
    SOFT_STD(Vcx_SetDecodeFrameType, fn(m_port, type), "[%d]Vcx_SetDecodeFrameType[%d] failed[%d]", m_port,
             static_cast<int>(type), n);
}

// One switch over two entries: any nonzero value enables. The first macro returns on both success
// and failure, so the disable call is reached only with 0.
int ISoftDecodePlayer::FEC_Enable(int32_t enable)
{
    if (enable != 0) {
        SOFT_STD(Vcx_FEC_Enable, fn(m_port), "[%d]Vcx_FEC_Enable failed[%d]", m_port, n);
    }
    SOFT_STD(Vcx_FEC_Disable, fn(m_port), "[%d]Vcx_FEC_Disable failed[%d]", m_port, n);
}

int ISoftDecodePlayer::FEC_GetPort(int32_t placement, int32_t correction, int32_t* subPort)
{
    // The argument order differs between the two sides: Vidcore takes subPort ahead of placement
    // and correction, while this method takes it last.
    SOFT_STD(Vcx_FEC_GetPort, fn(m_port, subPort, placement, correction), "[%d]Vcx_FEC_GetPort[%d - %d] failed[%d]",
             m_port, placement, correction, n);
}

int ISoftDecodePlayer::FEC_DelPort(int32_t subPort)
{
    SOFT_STD(Vcx_FEC_DelPort, fn(m_port, subPort), "[%d]Vcx_FEC_DelPort[%d] failed[%d]", m_port, subPort, n);
}

// param must point to a tagFECParam; the void pointer in the interface hides that type, and
// nothing here can check it. FEC_SetParam has the same requirement.
int ISoftDecodePlayer::FEC_GetParam(int32_t subPort, void* param)
{
    SOFT_STD(Vcx_FEC_GetParam, fn(m_port, subPort, static_cast<tagFECParam*>(param)),
             "[%d]Vcx_FEC_GetParam[%#08lx - %d] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(param)), subPort, n);
}

int ISoftDecodePlayer::FEC_SetParam(int32_t subPort, void* param)
{
    SOFT_STD(Vcx_FEC_SetParam, fn(m_port, subPort, static_cast<tagFECParam*>(param)),
             "[%d]Vcx_FEC_SetParam[%#08lx - %d] failed[%d]", m_port,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(param)), subPort, n);
}

// The window handle comes by value here, whereas Play reads it out of a record.
int ISoftDecodePlayer::FEC_SetWnd(int32_t subPort, uintptr_t window)
{
    SOFT_STD(Vcx_FEC_SetWnd, fn(m_port, subPort, static_cast<HWND>(window)), "[%d]Vcx_FEC_SetWnd[%#08lx - %d] failed[%d]",
             m_port, static_cast<unsigned long>(window), subPort, n);
}

int ISoftDecodePlayer::FEC_SetCallBack(int32_t subPort, PLAYER_FEC_CALLBACK callback, void* user)
{
    auto fn = SOFT_FN(Vcx_FEC_SetCallBack);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    {
        // The player holds one FEC pair, not one per subPort, so the latest call decides which
        // function the views of this player report to.
        std::lock_guard<std::mutex> g(m_callbackLock);
        m_fnFec = callback;
        m_pFecUser = user;
    }
    void* portValue = reinterpret_cast<void*>(static_cast<uintptr_t>(m_port));
    // Vidcore gets the dispatcher and the port as its user value; the caller's user value stays in
    // m_pFecUser and is added by Fec. Clearing passes null for both.
    int ok = callback != nullptr ? fn(m_port, subPort, &SoftPlayerDispatch::Fec, portValue)
                                 : fn(m_port, subPort, nullptr, nullptr);
    if (ok) {
        return 0;
    }
    int n = VcxError();
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]Vcx_FEC_SetCallBack[%#08lx - %d - %#08lx] failed[%d]", m_port,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(callback)), subPort,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(user)), n);
    return Failed(n);
}

// ---- creation and destruction ----

IPlayerInterface* CreateSoftDecodePlayer()
{
    // The library reference comes first because AttachPort and the destructor both need Vidcore's
    // entries. The failure paths below give it back; on success it stays with the player until
    // DestroySoftDecodePlayer.
    if (SoftPlayerLoadLib() != 0) {
        return nullptr;
    }
    ISoftDecodePlayer* player = new ISoftDecodePlayer;
    if (player == nullptr) {
        SoftPlayerUnloadLib();
        return nullptr;
    }
    if (!player->AttachPort()) {
        SetLastErrorNumber(FLK_ERR_PLAYER_CALL_FAIL);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ISoftDecodePlayer[%#08lx] get player port failed",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(player)));
        // Delete before unloading: the destructor still looks up Vcx_FreePort, and the last unload
        // may take the library away.
        delete player;
        SoftPlayerUnloadLib();
        return nullptr;
    }
    return player;
}

int DestroySoftDecodePlayer(IPlayerInterface* player)
{
    // Null is tested first because typeid on a dereferenced null pointer throws. The comparison is
    // of exact dynamic types, so another kind of player is refused before the static_cast and
    // before a library reference is dropped for it.
    if (player == nullptr || typeid(*player) != typeid(ISoftDecodePlayer)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The same order as in the failed creation: the destructor frees the port while the library is
    // still held.
    delete static_cast<ISoftDecodePlayer*>(player);
    SoftPlayerUnloadLib();
    return 0;
}

// ---- without a player ----

int StopSound()
{
    // Without a player nothing guarantees that the library is loaded, so a missing entry is
    // reported as FLK_ERR_ORDER, a call made too early, and not as
    // FLK_ERR_PLAYER_FUNCTION_MISSING.
    auto fn = SOFT_FN(Vcx_StopSound);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (fn()) {
        g_bExclusiveSound.store(0);
        return 0;
    }
    // No port to read Vidcore's error from: the line carries -1.
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Vcx_StopSound failed, playerror[%d]", -1);
    SetLastErrorNumber(FLK_ERR_PLAYER_CALL_FAIL);
    return -1;
}

// The 0 returned means that the capabilities were read, not that the machine supports playback;
// the answer is in caps. A null caps is accepted and the value dropped.
int SoftPlayerIsSupport(int32_t* caps)
{
    auto fn = SOFT_FN(Vcx_GetCaps);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    int value = fn();
    if (caps != nullptr) {
        *caps = value;
    }
    return 0;
}

int SoftPlayerInitDDrawDevice()
{
    // Takes a library reference of its own, so the device can be set up before any player exists.
    // If this load fails, no reference is held.
    if (SoftPlayerLoadLib() != 0) {
        return -1;
    }
    // The reference stays taken whatever follows; SoftPlayerReleaseDDrawDevice gives it back.
    auto fn = SOFT_FN(Vcx_InitDDrawDevice);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_PLAYER_FUNCTION_MISSING);
        return -1;
    }
    if (fn()) {
        return 0;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Vcx_InitDDrawDevice failed");
    SetLastErrorNumber(FLK_ERR_PLAYER_CALL_FAIL);
    return -1;
}

int SoftPlayerReleaseDDrawDevice()
{
    auto fn = SOFT_FN(Vcx_ReleaseDDrawDevice);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // The entry runs before the reference is dropped, since that may free the library it lives in.
    // Pair this call with one initialisation: a surplus one would drop a reference that a player
    // still needs.
    fn();
    SoftPlayerUnloadLib();
    return 0;
}

int SoftPlayerGetDDrawDeviceTotalNums(int32_t* count)
{
    auto fn = SOFT_FN(Vcx_GetDDrawDeviceTotalNums);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // A null count is an error here, unlike in GetDisplayBuf. The entry is checked first, so
    // without the library a null count gives FLK_ERR_ORDER.
    if (count == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *count = fn();
    return 0;
}

// Takes a Vidcore port number and passes it on without looking in the port map. A refusal gives
// the general FLK_ERR_PLAYER_CALL_FAIL, not 500 plus Vidcore's error.
int SoftPlayerSetDDrawDevice(int32_t port, uint32_t device)
{
    auto fn = SOFT_FN(Vcx_SetDDrawDevice);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (fn(port, device)) {
        return 0;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Vcx_SetDDrawDevice[%d] failed", port, static_cast<int>(device));
    SetLastErrorNumber(FLK_ERR_PLAYER_CALL_FAIL);
    return -1;
}

// Null for a port outside the map or without a player. The caller is not counted in as a
// dispatcher is, so it must itself make sure that the player is not destroyed while the pointer is
// in use.
IPlayerInterface* SoftPlayerAtPort(int32_t port) { return PortInMap(port) ? g_portMap[port].player.load() : nullptr; }

uint32_t SoftPlayerPoolBlocksInUse() { return g_playerPool.BlocksInUse(); }
