// The exported handle functions: each checks its handle against the registry
// of live players, holds the handle's lock and forwards to the player.
#include "QdApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "handle/HandleManager.h"
#include "os/AutoLock.h"
#include "player/FisheyeGeometry.h"
#include "player/Player.h"
#include "FisheyeTypes.h"

namespace {
// The library's global lock: handle creation and managed destruction.
OS_CRITICAL_SECTION g_csGlobal;
// Declared after g_csGlobal, so it is constructed later and destroyed earlier than the lock it
// refers to; swapping the two lines would reverse both. It lives as long as the library, unlike
// the scoped guards inside the functions below.
CAutoLock g_GlobalOwner(&g_csGlobal, CAutoLock::MODE_OWN);

// One call on a handle: pins the handle's record and, unless told not to,
// holds the handle lock until the call returns.
class CHandleCall {
public:
    // Pins first and locks second. The lock is reached through the record, so without the pin
    // another thread could destroy the handle and free both while this one waits. A handle the
    // registry does not know leaves m_pRecord null, takes no lock, and makes Player() return null.
    explicit CHandleCall(QD_HANDLE handle, bool lock = true)
    {
        m_pRecord = CHandleManager::Instance()->Acquire(handle);
        // A record without a lock belongs to a plain handle: calls on it are pinned but not
        // serialised here, whatever the lock argument says.
        if (m_pRecord && lock && m_pRecord->pLock) {
            OS_Lock(m_pRecord->pLock);
            m_bLocked = true;
        }
    }
    // Runs on every way out of the caller's scope, exceptions included, and does nothing when
    // Finish has already been called.
    ~CHandleCall() { Finish(); }
    // A copy would unlock and unpin the same record a second time.
    CHandleCall(const CHandleCall&) = delete;
    CHandleCall& operator=(const CHandleCall&) = delete;

    // The player, or null for a handle that is not (or no longer) live.
    CPlayer* Player() const
    {
        // Liveness is tested again although Acquire has already found the handle live: the
        // constructor may have waited for the lock while another thread destroyed the handle. Such
        // a late call gets null here instead of working on a closed player.
        if (!m_pRecord || !CHandleManager::Instance()->IsLive(m_pRecord))
            return nullptr;
        CPlayer* p = m_pRecord->pPlayer;
        // The player has a liveness test of its own, and both it and the registry must agree
        // before the pointer is given out.
        return p && p->IsLive() ? p : nullptr;
    }
    // Ends the call early: leaves the lock and unpins.
    void Finish()
    {
        // Makes a second call harmless: QD_DestroyHandle finishes early, and the destructor then
        // comes through here again.
        if (!m_pRecord)
            return;
        // The lock has to be left before Release, because dropping the last pin may let the
        // record, the player and the lock be freed.
        if (m_bLocked)
            OS_Unlock(m_pRecord->pLock);
        m_bLocked = false;
        // The member is cleared before the unpinning, so this object holds no pointer to a record
        // that may vanish inside Release.
        HANDLE_RECORD* r = m_pRecord;
        m_pRecord = nullptr;
        CHandleManager::Instance()->Release(r);
    }

private:
    HANDLE_RECORD* m_pRecord = nullptr;
    // True only when this call itself took the lock, so Finish never unlocks for a plain handle or
    // for a call made with lock = false.
    bool m_bLocked = false;
};

// No exception leaves an exported function.
template <class F>
uint32_t Guarded(F f) noexcept
{
    // Whatever is thrown comes back as QD_ERR_NO_MEMORY, even when memory was not the cause.
    // Objects inside the lambda are unwound before the handler runs, so a CHandleCall has left its
    // lock and dropped its pin by then.
    try {
        return f();
    } catch (...) {
        return QD_ERR_NO_MEMORY;
    }
}
} // namespace

// Opens the body of an exported function: declares call_, which keeps pin and lock until the
// enclosing lambda returns, and p, the player. It expands to several statements and a return, so
// it must stand at block level, once per scope, never as the body of an if. The closing semicolon
// comes from the place of use.
#define QD_PLAYER(h)                                                                                                   \
    CHandleCall call_(h);                                                                                              \
    CPlayer* p = call_.Player();                                                                                       \
    if (!p)                                                                                                            \
    return QD_ERR_HANDLE
// Like QD_PLAYER but without the handle lock. The call does not wait for others on the same handle
// and may run beside them, so whatever it reaches must cope with concurrent use.
#define QD_PLAYER_UNLOCKED(h)                                                                                          \
    CHandleCall call_(h, false);                                                                                       \
    CPlayer* p = call_.Player();                                                                                       \
    if (!p)                                                                                                            \
    return QD_ERR_HANDLE
// Adds a null test of an argument. It comes after the pin and lock but before the player is looked
// up, so a null pointer together with a dead handle yields QD_ERR_PARAM, not QD_ERR_HANDLE.
#define QD_CALL_WITH(h, ptr)                                                                                           \
    CHandleCall call_(h);                                                                                              \
    if (!(ptr))                                                                                                        \
        return QD_ERR_PARAM;                                                                                           \
    CPlayer* p = call_.Player();                                                                                       \
    if (!p)                                                                                                            \
    return QD_ERR_HANDLE
// Needs the p declared by one of the macros above. A player that lacks the module answers
// QD_ERR_NO_OBJECT, which lets callers tell it from a bad handle.
#define MODULE_OF(getter, name)                                                                                        \
    auto* name = p->getter();                                                                                          \
    if (!name)                                                                                                         \
    return QD_ERR_NO_OBJECT

// Builds the player completely before it is registered and hands the handle out last, so no other
// call can find a half-built player. After the null test, ordinary failures give QD_ERR_HANDLE,
// out of memory included, and leave *handle null.
QD_API uint32_t QD_CreateHandle(QD_HANDLE* handle, THREAD_STATUS status, int32_t value)
{
    return Guarded([&]() -> uint32_t {
        // Held to the end, so creations run one at a time and cannot overlap the unregistering
        // step of QD_DestroyHandle.
        CAutoLock global(&g_csGlobal);
        if (!handle)
            return QD_ERR_PARAM;
        *handle = nullptr;
        CHandleManager* registry = CHandleManager::Instance();
        OS_CRITICAL_SECTION* lock = nullptr;
        // The lock created here is what makes a handle managed: later code asks whether a lock
        // exists, not which status was given. For any other status it stays null. Players
        // destroyed earlier are purged first, so their memory is returned before more is taken.
        if (status == QD_HANDLE_MANAGED) {
            registry->PurgePending();
            lock = new (std::nothrow) OS_CRITICAL_SECTION;
            if (!lock)
                return QD_ERR_HANDLE;
            OS_InitLock(lock);
        }
        // The player gets the same lock pointer that is registered below, null for a plain handle;
        // QD_DestroyHandle later reads it back through GetHandleLock.
        CPlayer* player = new (std::nothrow) CPlayer(lock, value);
        // The tests run left to right and stop at the first failure, so Register sees only a
        // player whose module chain was built.
        if (!player || player->BuildModuleChain() != QD_OK || !registry->Register(player, lock)) {
            // player may be null here, which delete accepts. It goes before the lock because it
            // was given a pointer to that lock.
            delete player;
            if (lock) {
                OS_DeleteLock(lock);
                delete lock;
            }
            return QD_ERR_HANDLE;
        }
        *handle = player;
        return QD_OK;
    });
}

// Takes the handle out of the registry first, so new calls no longer find it, and only then tears
// the player down. Managed and plain handles part ways after that: the first are closed here and
// freed later, the second are deleted once the last call lets go.
QD_API uint32_t QD_DestroyHandle(QD_HANDLE handle)
{
    return Guarded([&]() -> uint32_t {
        // This call holds a pin of its own, which keeps p valid after Unregister. For a managed
        // handle it also holds the handle lock, so calls that use that lock have finished before
        // the teardown starts.
        CHandleCall call(handle);
        CPlayer* p = call.Player();
        if (!p)
            return QD_ERR_HANDLE;
        {
            // The global lock is taken while the handle lock may already be held. Code that owns
            // the global lock must therefore never wait for a handle lock, or the two threads
            // would block each other.
            CAutoLock global(&g_csGlobal);
            // Two threads destroying the same plain handle can both get this far, since no handle
            // lock separates them. The one that finds no matching record reports a bad handle and
            // leaves the player alone.
            if (!CHandleManager::Instance()->Unregister(p))
                return QD_ERR_HANDLE;
        }
        if (p->GetHandleLock()) {
            // Stopped at once; the memory goes at the next managed creation.
            p->Close();
            // Modules are freed after Close has stopped the player. The CPlayer object itself
            // stays, because calls waiting for its lock still have to wake up, see that the handle
            // is dead and leave.
            p->FreeModules();
            return QD_OK;
        }
        // Plain: deleted as this call lets go of it, or by the last call
        // that still holds it.
        call.Finish();
        // p may already be deleted at this point, so nothing after Finish may touch it.
        return QD_OK;
    });
}

QD_API uint32_t QD_SetVideoEngine(QD_HANDLE h, VIDEO_ENGINE engine)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->SetVideoEngine((int32_t)engine);
    });
}

QD_API uint32_t QD_GetVideoEngine(QD_HANDLE h, VIDEO_ENGINE* engine)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, engine);
        MODULE_OF(GetRenderer, r);
        // The renderer writes to a local, so the caller's variable keeps its old value when the
        // query fails.
        int32_t v = 0;
        uint32_t res = r->GetVideoEngine(&v);
        if (res == QD_OK)
            *engine = (VIDEO_ENGINE)v;
        return res;
    });
}

QD_API uint32_t QD_SetAudioEngine(QD_HANDLE h, AUDIO_ENGINE engine)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->SetAudioEngine((int32_t)engine);
    });
}

QD_API uint32_t QD_GetAudioEngine(QD_HANDLE h, AUDIO_ENGINE* engine)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, engine);
        MODULE_OF(GetRenderer, r);
        // Same pattern as the video engine: the caller's variable changes only on QD_OK.
        int32_t v = 0;
        uint32_t res = r->GetAudioEngine(&v);
        if (res == QD_OK)
            *engine = (AUDIO_ENGINE)v;
        return res;
    });
}

QD_API uint32_t QD_SetTimerType(QD_HANDLE h, QD_TIMER type)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetTimerType((int32_t)type);
    });
}

QD_API uint32_t QD_GetTimerType(QD_HANDLE h, QD_TIMER* type)
{
    return Guarded([&]() -> uint32_t {
        // GetTimerType has no error result, so once handle and pointer have passed, the call
        // succeeds.
        QD_CALL_WITH(h, type);
        *type = (QD_TIMER)p->GetTimerType();
        return QD_OK;
    });
}

QD_API uint32_t QD_SetBufferValue(QD_HANDLE h, QD_BUFFER kind, uint32_t value, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetBufferValue((uint32_t)kind, value, index);
    });
}

QD_API uint32_t QD_GetBufferValue(QD_HANDLE h, QD_BUFFER kind, uint32_t* value, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, value);
        return p->GetBufferValue((uint32_t)kind, value, index);
    });
}

QD_API uint32_t QD_ResetBuffer(QD_HANDLE h, QD_BUFFER kind, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->ResetBuffer((uint32_t)kind, index);
    });
}

// Answers without looking at the handle, so even an invalid one gets QD_ERR_NOT_SUPPORTED.
QD_API uint32_t QD_OpenURL(QD_HANDLE, const char*) { return QD_ERR_NOT_SUPPORTED; }

QD_API uint32_t QD_SetStreamMode(QD_HANDLE h, QD_STREAM_PARA* para)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, para);
        return p->SetStreamMode(para);
    });
}

QD_API uint32_t QD_GetStreamMode(QD_HANDLE h, QD_STREAM_PARA* para)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, para);
        return p->GetStreamMode(para);
    });
}

QD_API uint32_t QD_SetVideoWindow(QD_HANDLE h, HWND window, uint32_t region, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetVideoWindow(window, region, index);
    });
}

// rect is not tested here; a null one reaches the renderer, which decides what it means.
QD_API uint32_t QD_SetVideoDisplayRegion(QD_HANDLE h, const QD_RECT* rect, uint32_t region, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->SetDisplayRegion(rect, region, index);
    });
}

QD_API uint32_t QD_FrameForward(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->FrameForward();
    });
}

QD_API uint32_t QD_FrameBackward(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->FrameBackward();
    });
}

QD_API uint32_t QD_GetMediaInfo(QD_HANDLE h, QD_MEDIA_INFO* info)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, info);
        return p->GetMediaInfo(info);
    });
}

QD_API uint32_t QD_SetVolume(QD_HANDLE h, uint16_t volume)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->SetVolume(volume);
    });
}

QD_API uint32_t QD_AdjustWaveAudio(QD_HANDLE h, int32_t value)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->AdjustWaveAudio(value);
    });
}

QD_API uint32_t QD_GetVolume(QD_HANDLE h, uint16_t* volume)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, volume);
        MODULE_OF(GetRenderer, r);
        return r->GetVolume(volume);
    });
}

QD_API uint32_t QD_OpenFile(QD_HANDLE h, const char* path)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->OpenFile(path);
    });
}

// A null header is refused here, whereas QD_OpenFile passes its path on untested and leaves the
// answer to the player.
QD_API uint32_t QD_OpenStream(QD_HANDLE h, QD_STREAM_DATA* header)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, header);
        return p->OpenStream(header);
    });
}

QD_API uint32_t QD_OpenStreamAdvanced(QD_HANDLE h, int32_t kind, VCX_SESSION_INFO* session)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, session);
        return p->OpenStreamAdvanced(kind, session);
    });
}

// Takes the handle lock like the control calls, so on a managed handle feeding data waits while
// another locked call is running, and the other way round.
QD_API uint32_t QD_InputData(QD_HANDLE h, QD_STREAM_DATA* data, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, data);
        return p->InputData(data, index);
    });
}

// Play, stop and pause share CPlayer::Control and differ in the command number: 0 plays, 2 stops,
// and QD_Pause sends 1 or 5.
QD_API uint32_t QD_Play(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->Control(0);
    });
}

QD_API uint32_t QD_Stop(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->Control(2);
    });
}

// Closes the player but leaves its record registered: the handle stays known to the registry and
// still has to be given to QD_DestroyHandle.
QD_API uint32_t QD_Close(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->Close();
    });
}

QD_API uint32_t QD_Pause(QD_HANDLE h, uint32_t pause)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        // The handle is examined first, so a bad handle wins over a bad pause value.
        if (pause > 1)
            return QD_ERR_PARAM;
        // pause = 1 sends command 1, pause = 0 sends command 5; larger values were refused above.
        return p->Control(pause == 1 ? 1 : 5);
    });
}

QD_API uint32_t QD_SetPlaySpeed(QD_HANDLE h, int32_t speed)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetPlaySpeed(speed);
    });
}

QD_API uint32_t QD_GetPlaySpeed(QD_HANDLE h, int32_t* speed)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, speed);
        *speed = p->GetPlaySpeed();
        return QD_OK;
    });
}

QD_API uint32_t QD_SetPlayPosition(QD_HANDLE h, QD_POS_TYPE kind, QD_POS_INFO pos)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetPlayPosition((uint32_t)kind, pos);
    });
}

QD_API uint32_t QD_GetPlayPosition(QD_HANDLE h, QD_POS_TYPE kind, QD_POS_INFO* pos)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, pos);
        return p->GetPlayPosition((uint32_t)kind, pos);
    });
}

QD_API uint32_t QD_GetCurrentFrameInfo(QD_HANDLE h, QD_FRAME_INFO* info, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, info);
        return p->GetCurrentFrameInfo(info, index);
    });
}

QD_API uint32_t QD_SetSkipType(QD_HANDLE h, QD_SKIP_TYPE kind, uint32_t value)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetSkipType((uint32_t)kind, value, 1);
    });
}

QD_API uint32_t QD_SetDecodeType(QD_HANDLE h, QD_DECODE_TYPE type, uint32_t pin)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetDecodeType((uint32_t)type, pin);
    });
}

// Only size is tested here; buffer travels on as given, null included. The parameter named unused
// is forwarded to the renderer all the same.
QD_API uint32_t QD_GetPictureData(QD_HANDLE h, QD_PICTURE format, int32_t quality, uint8_t* buffer, uint32_t* size,
                                  intptr_t unused, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, size);
        MODULE_OF(GetRenderer, r);
        // The request lives on this stack frame and carries the caller's own pointers, so the
        // renderer must not keep its address beyond the call.
        QD_PICTURE_REQUEST req{(int32_t)format, quality, buffer, size};
        return r->GetPictureData(&req, unused, index);
    });
}

QD_API uint32_t QD_GetPictureFile(QD_HANDLE h, QD_PICTURE format, int32_t quality, const char* path,
                                  intptr_t unused, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        QD_FILE_REQUEST req{(int32_t)format, quality, path};
        return r->GetPictureFile(&req, unused, index);
    });
}

QD_API uint32_t QD_SetDecryptKey(QD_HANDLE h, QD_DECRYPT_KEY* key, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        // The null test covers the key structure, not the pKey inside it, which goes to the
        // splitter as it is.
        QD_CALL_WITH(h, key);
        MODULE_OF(GetSplitter, s);
        return s->SetDecryptKey(key->nKeyType, key->nKeyBits, key->pKey, index);
    });
}

QD_API uint32_t QD_RegisterFileIndexCB(QD_HANDLE h, QD_FILE_INDEX_CB cb, void* user)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->RegisterFileIndexCB(cb, user);
    });
}

QD_API uint32_t QD_RegisterPlayEndCB(QD_HANDLE h, QD_PLAY_END_CB cb, void* user)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->RegisterPlayEndCB(cb, user);
    });
}

QD_API uint32_t QD_RegisterDecodeCB(QD_HANDLE h, QD_DECODE_CB cb, void* user, uint32_t pin)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->RegisterDecodeCB(cb, user, pin);
    });
}

QD_API uint32_t QD_RegisterDisplayCB(QD_HANDLE h, QD_CALLBACK cb, void* user, int32_t option, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->RegisterDisplayCB(cb, user, option, index);
    });
}

// Registers the callback with two modules. Both are looked up before either is touched, so a
// player without a renderer does not end up with the callback in the splitter alone.
QD_API uint32_t QD_RegisterWatermarkCB(QD_HANDLE h, QD_CALLBACK cb, void* user, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetSplitter, s);
        MODULE_OF(GetRenderer, r);
        uint32_t a = s->RegisterWatermarkCB(cb, user, index);
        uint32_t b = r->RegisterWatermarkCB(cb, user, index);
        // Both registrations have run by now, whatever the first one returned. The splitter's
        // error takes precedence; the renderer's is reported only when the splitter succeeded.
        return a != QD_OK ? a : b;
    });
}

QD_API uint32_t QD_RegisterEncryptTypeCB(QD_HANDLE h, uint32_t kind, QD_ENCRYPT_TYPE_CB cb, void* user,
                                         uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        // Kinds 0 and 1 are accepted; the type is unsigned, so one comparison covers the whole
        // range.
        if (kind > 1)
            return QD_ERR_PARAM;
        MODULE_OF(GetSplitter, s);
        return s->RegisterEncryptTypeCB(kind, cb, user, index);
    });
}

QD_API uint32_t QD_RegisterDrawCB(QD_HANDLE h, QD_CALLBACK cb, void* user, int32_t region, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->RegisterDrawCB(cb, user, region, index);
    });
}

QD_API uint32_t QD_RegisterIVSDrawFunCB(QD_HANDLE h, QD_CALLBACK cb, void* user, int32_t option, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->RegisterIVSDrawCB(cb, user, option, index);
    });
}

QD_API uint32_t QD_SetVideoEffect(QD_HANDLE h, QD_VIDEO_EFFECT kind, int32_t value, uint32_t region, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetVideoEffect((uint32_t)kind, value, region, index);
    });
}

QD_API uint32_t QD_GetVideoEffect(QD_HANDLE h, QD_VIDEO_EFFECT kind, int32_t* value, uint32_t region,
                                  uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_CALL_WITH(h, value);
        return p->GetVideoEffect((uint32_t)kind, value, region, index);
    });
}

QD_API uint32_t QD_SetDisplayMode(QD_HANDLE h, uint32_t mode)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetDisplayMode((int32_t)mode);
    });
}

QD_API uint32_t QD_RegisterVideoDimensionCB(QD_HANDLE h, QD_CALLBACK cb, void* user, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->RegisterVideoDimensionCB(cb, user, index);
    });
}

QD_API uint32_t QD_BackPlay(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->BackPlay();
    });
}

// Derives the time from the current frame of index 0 by copying out its absolute time. The
// caller's structure is written only when the frame query succeeds.
QD_API uint32_t QD_GetSystemTime(QD_HANDLE h, QD_SYSTEM_TIME* time)
{
    return Guarded([&]() -> uint32_t {
        // Tested before the handle is pinned, so a null pointer is reported without touching the
        // registry or waiting for a lock.
        if (!time)
            return QD_ERR_PARAM;
        QD_PLAYER(h);
        QD_FRAME_INFO fi;
        std::memset(&fi, 0, sizeof(fi));
        uint32_t r = p->GetCurrentFrameInfo(&fi, 0);
        if (r == QD_OK)
            *time = fi.stAbsTime;
        return r;
    });
}

// Works without the handle lock, so it can run while another call on the same handle is busy.
// buffer is not tested here; length must be present.
QD_API uint32_t QD_GetRefValue(QD_HANDLE h, uint8_t* buffer, uint32_t* length)
{
    return Guarded([&]() -> uint32_t {
        if (!length)
            return QD_ERR_PARAM;
        QD_PLAYER_UNLOCKED(h);
        MODULE_OF(GetSource, s);
        return s->GetRefValue(buffer, length, 0);
    });
}

QD_API uint32_t QD_SetRefValue(QD_HANDLE h, const uint8_t* buffer, uint32_t length)
{
    return Guarded([&]() -> uint32_t {
        // An empty value is refused as well as a null one, before the handle is looked at.
        if (!buffer || length == 0)
            return QD_ERR_PARAM;
        QD_PLAYER_UNLOCKED(h);
        MODULE_OF(GetSource, s);
        return s->SetRefValue(buffer, length, 0);
    });
}

QD_API uint32_t QD_SetVideoPostProcess(QD_HANDLE h, uint32_t kind, uint32_t value)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER_UNLOCKED(h);
        MODULE_OF(GetDecoder, d);
        // The decoder may refuse the setting. The player's kept pictures are dropped only after it
        // has been accepted; a refusal leaves them as they were.
        uint32_t r = d->SetPostProcess(kind, value, 0);
        if (r == QD_OK)
            p->ForgetKeptPictures();
        return r;
    });
}

QD_API uint32_t QD_GetVideoPostProcess(QD_HANDLE h, uint32_t kind, uint32_t* value)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER_UNLOCKED(h);
        MODULE_OF(GetDecoder, d);
        // value is passed on untested, unlike in the getters that use QD_CALL_WITH.
        return d->GetPostProcess(kind, value, 0);
    });
}

QD_API uint32_t QD_SetSyncGroup(QD_HANDLE h, uint32_t group)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetSyncGroup(group);
    });
}

// The time is never read. A dead handle still gets QD_ERR_HANDLE, while a live one gets
// QD_ERR_NOT_SUPPORTED.
QD_API uint32_t QD_SetSyncStartTime(QD_HANDLE h, QD_SYSTEM_TIME*)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return QD_ERR_NOT_SUPPORTED;
    });
}

QD_API uint32_t QD_RefreshPlay(QD_HANDLE h, uint32_t region)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->RefreshPlay(region);
    });
}

// Needs no handle and takes no lock, so it can be called before the first handle exists.
QD_API uint32_t QD_GetSdkVersion(void) { return QD_SDK_VERSION; }

QD_API uint32_t QD_GetKeyFramePos(QD_HANDLE h, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetSource, s);
        // Positions can be looked up only once the source has an index; until then the answer is
        // QD_ERR_STATE, whatever the other arguments are.
        if (!s->HasIndex())
            return QD_ERR_STATE;
        return s->GetKeyFramePos((uint32_t)kind, value, pos, index);
    });
}

QD_API uint32_t QD_GetNextKeyFramePos(QD_HANDLE h, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos,
                                      uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetSource, s);
        // Same precondition as in QD_GetKeyFramePos: without an index there is nothing to search.
        if (!s->HasIndex())
            return QD_ERR_STATE;
        return s->GetNextKeyFramePos((uint32_t)kind, value, pos, index);
    });
}

QD_API uint32_t QD_SetDisplayType(QD_HANDLE h, uint32_t flags)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetDisplayType(flags);
    });
}

QD_API uint32_t QD_GetDisplayType(QD_HANDLE h, uint32_t* flags)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->GetDisplayType(flags);
    });
}

QD_API uint32_t QD_SetRotateAngle(QD_HANDLE h, uint32_t region, int32_t angle)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->SetRotateAngle(region, angle);
    });
}

QD_API uint32_t QD_FEC_Enable(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_Enable();
    });
}

QD_API uint32_t QD_FEC_Disable(QD_HANDLE h)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_Disable();
    });
}

// In this family subPort and the pointers are handed to the renderer untested, so errors about
// them come from there.
QD_API uint32_t QD_FEC_GetPort(QD_HANDLE h, int32_t placeType, int32_t correctType, int32_t* subPort)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_GetPort(placeType, correctType, subPort);
    });
}

QD_API uint32_t QD_FEC_DelPort(QD_HANDLE h, int32_t subPort)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_DelPort(subPort);
    });
}

QD_API uint32_t QD_FEC_SetParam(QD_HANDLE h, int32_t subPort, tagFECParam* param)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_SetParam(subPort, param);
    });
}

QD_API uint32_t QD_FEC_GetParam(QD_HANDLE h, int32_t subPort, tagFECParam* param)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_GetParam(subPort, param);
    });
}

QD_API uint32_t QD_FEC_SetWnd(QD_HANDLE h, int32_t subPort, HWND window)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_SetWnd(subPort, window);
    });
}

QD_API uint32_t QD_FEC_SetCallBack(QD_HANDLE h, int32_t subPort, QD_CALLBACK cb, void* user)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_SetCallBack(subPort, cb, user);
    });
}

namespace {
constexpr float kPi = 3.1415926f;
// Both coordinates must lie in 0 to 1, ends included. A NaN fails too, since its comparisons are
// false.
bool InUnit(const PTZParam& pt) { return pt.fValue1 >= 0.0f && pt.fValue1 <= 1.0f && pt.fValue2 >= 0.0f && pt.fValue2 <= 1.0f; }
} // namespace

// Turns a pointer drag from one point to another into a new centre for a PTZ view, starting at
// start. The result is only returned through x and y; nothing here moves the sub port.
QD_API uint32_t QD_FEC_PTZ2Window(QD_HANDLE h, int32_t subPort, PTZParam start, PTZParam from, PTZParam to, float* x,
                                  float* y)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        (void)p;
        tagFECParam param;
        std::memset(&param, 0, sizeof param);
        // Goes through the exported function, so the same thread pins the record a second time and
        // takes the handle lock again while holding it. The lock must therefore allow re-entry by
        // its owner.
        const uint32_t r = QD_FEC_GetParam(h, subPort, &param);
        if (r != QD_OK)
            return r;
        // Tested after the parameters were read, so an error about the sub port is reported ahead
        // of a null pointer or a target outside 0 to 1.
        if (!x || !y || !InUnit(to))
            return QD_ERR_PARAM;
        *x = param.stPTZParam.fValue1;
        *y = param.stPTZParam.fValue2;
        if (param.nPlaceAndCorrect % 100 == 1) {
            *x = to.fValue1;
            *y = to.fValue2;
            return QD_OK;
        }
        float sx = start.fValue1, sy = start.fValue2;
        // A point at the centre (0.5, 0.5) has no direction from it, so a start closer than 0.01
        // is replaced by (0.6, 0.6). For example (0.505, 0.5) is 0.005 away and is replaced, while
        // (0.52, 0.5) is 0.02 away and is kept.
        if (std::sqrt((sx - 0.5f) * (sx - 0.5f) + (sy - 0.5f) * (sy - 0.5f)) < 0.01f)
            sx = sy = 0.6f;
        float px, py;
        // The horizontal part of the drag, scaled so that the full width equals pi: from 0.25 to
        // 0.75 gives 0.5 * pi, about 1.57. If this step fails, x and y hold the sub port's current
        // position stored above.
        if (!FecPtzToWindow(0, sx, sy, (to.fValue1 - from.fValue1) * kPi, &px, &py))
            return QD_ERR_PARAM;
        // The vertical part starts from the point the first step produced, so the two cannot be
        // swapped freely. Its scale is half as large: a drag of 0.5 gives about 0.785.
        if (!FecPtzToWindow(1, px, py, (to.fValue2 - from.fValue2) * kPi / 2, x, y))
            return QD_ERR_PARAM;
        return QD_OK;
    });
}

// Computes the next position of a scan from the sub port's current one. The position is returned,
// not applied, so for the scan to advance the caller has to set it on the sub port before calling
// again.
QD_API uint32_t QD_FEC_Scan(QD_HANDLE h, int32_t subPort, float step, float* x, float* y, int32_t placeType)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        (void)p;
        tagFECParam param;
        std::memset(&param, 0, sizeof param);
        const uint32_t r = QD_FEC_GetParam(h, subPort, &param);
        if (r != QD_OK)
            return r;
        if (!x || !y)
            return QD_ERR_PARAM;
        *x = param.stPTZParam.fValue1;
        *y = param.stPTZParam.fValue2;
        // The caller's placeType decides here; the placement stored in the parameters just read is
        // not consulted.
        if (placeType == FEC_PLACE_WALL) {
            FecScanStep(step, x, y);
            return QD_OK;
        }
        // Other placements use the same operation as a horizontal drag in QD_FEC_PTZ2Window, with
        // step given directly as the amount and not multiplied by pi.
        return FecPtzToWindow(0, *x, *y, step, x, y) ? QD_OK : QD_ERR_PARAM;
    });
}

// Handles a drag made in one view, targetPort, that steers the PTZ view of another, subPort. Both
// pointer positions are mapped to the fisheye picture, their difference is applied to start, and
// the result is limited to a circle. With two different ports, x and y are written only on
// success.
QD_API uint32_t QD_FEC_PTZ2WindowEx(QD_HANDLE h, int32_t subPort, int32_t targetPort, PTZParam start, PTZParam from,
                                    PTZParam to, float* x, float* y)
{
    // Dragging inside the PTZ view itself is the simpler case; the function called has its own
    // exception guard, so none is needed around it.
    if (targetPort == subPort)
        return QD_FEC_PTZ2Window(h, subPort, start, from, to, x, y);
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        tagFECParam ptz, target;
        std::memset(&ptz, 0, sizeof ptz);
        std::memset(&target, 0, sizeof target);
        // Both sub ports must be readable. The second query is skipped when the first fails, so rc
        // holds the first error.
        uint32_t rc = r->FEC_GetParam(subPort, &ptz);
        if (rc == QD_OK)
            rc = r->FEC_GetParam(targetPort, &target);
        if (rc != QD_OK)
            return rc;
        // The low byte holds the placement and the bits above it the correction type: 0x0203
        // splits into correction 0x200 and placement 3.
        const int32_t correct = static_cast<int32_t>(target.nPlaceAndCorrect) & ~0xFF;
        const int32_t place = static_cast<int32_t>(target.nPlaceAndCorrect) & 0xFF;
        // The roles are strict: the view dragged in must not be a PTZ view, and the view being
        // steered must be one. Both pointer positions must lie within 0 to 1.
        if (!x || !y || !InUnit(from) || !InUnit(to) || correct == FEC_CORRECT_PTZ ||
            static_cast<int32_t>(ptz.nPlaceAndCorrect & ~0xFFu) != FEC_CORRECT_PTZ)
            return QD_ERR_PARAM;
        // Both points as positions on the fisheye picture.
        float fx, fy, tx, ty;
        // from and to are relative to the target view. After mapping, they share the coordinates
        // of start, so differences between them can be added to it.
        rc = r->FEC_ViewToFisheye(targetPort, from.fValue1, from.fValue2, &fx, &fy);
        if (rc == QD_OK)
            rc = r->FEC_ViewToFisheye(targetPort, to.fValue1, to.fValue2, &tx, &ty);
        if (rc != QD_OK)
            return rc;
        float nx, ny;
        // A plain shift is enough here. With start (0.5, 0.5) and a pointer going from (0.4, 0.5)
        // to (0.5, 0.55) on the fisheye picture, the new centre is (0.6, 0.55).
        if (correct == FEC_CORRECT_FISHEYE || place == FEC_PLACE_WALL) {
            // The outline follows the pointer across the picture.
            nx = start.fValue1 + (tx - fx);
            ny = start.fValue2 + (ty - fy);
        } else {
            // Panoramas of floor and ceiling: the pointer turns the view about
            // the centre and moves it along the radius.
            const auto polar = [](float px, float py, float* a, float* d) {
                *a = std::atan2(py - 0.5f, px - 0.5f);
                *d = std::sqrt((px - 0.5f) * (px - 0.5f) + (py - 0.5f) * (py - 0.5f));
            };
            // Angle and distance from the centre for the start, the old pointer and the new
            // pointer. With start (0.7, 0.5) and a pointer from (0.6, 0.5) to (0.5, 0.8), the
            // angle grows by pi/2 and the radius by 0.2, so the centre moves to (0.5, 0.9).
            float sa, sd, fa, fd, ta, td;
            polar(start.fValue1, start.fValue2, &sa, &sd);
            polar(fx, fy, &fa, &fd);
            polar(tx, ty, &ta, &td);
            // The radius stops at 0: with 0.1 at the start and a pointer moving inwards by 0.2,
            // the view rests at the centre, where a negative radius would throw it to the opposite
            // side.
            const float a = sa + (ta - fa), d = std::max(0.0f, sd + (td - fd));
            // The angle difference needs no wrapping. A pointer crossing from 3.1 to -3.1 gives
            // -6.2, and sine and cosine treat that like the small turn of about 0.08 that was
            // made.
            nx = 0.5f + std::cos(a) * d;
            ny = 0.5f + std::sin(a) * d;
        }
        // Kept inside the circle.
        const float dx = nx - 0.5f, dy = ny - 0.5f, d = std::sqrt(dx * dx + dy * dy);
        // Scaling both offsets by 0.45 / d shortens the distance and keeps the direction: (1.0,
        // 0.5) becomes (0.95, 0.5). The division happens only when d exceeds 0.45, so it is never
        // by zero.
        if (d > 0.45f) {
            nx = 0.5f + dx * 0.45f / d;
            ny = 0.5f + dy * 0.45f / d;
        }
        *x = nx;
        *y = ny;
        return QD_OK;
    });
}

QD_API uint32_t QD_FEC_GetCurrentPTZPort(QD_HANDLE h, float x, float y, int32_t* subPort)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_GetPTZPortAt(x, y, subPort);
    });
}

QD_API uint32_t QD_FEC_SetCurrentPTZPort(QD_HANDLE h, int32_t subPort)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_SetCurrentPTZPort(subPort);
    });
}

QD_API uint32_t QD_FEC_SetPTZOutLineShowMode(QD_HANDLE h, int32_t mode)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_SetOutlineMode(mode);
    });
}

QD_API uint32_t QD_FEC_Capture(QD_HANDLE h, int32_t subPort, int32_t format, const char* path)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->FEC_Capture(subPort, format, path);
    });
}

QD_API uint32_t QD_VIE_SetModuConfig(QD_HANDLE h, int32_t bits, int32_t enable)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->VIE_SetModuConfig(bits, enable);
    });
}

// region and rect are left for the renderer to judge; a null rect is not refused at this level.
QD_API uint32_t QD_VIE_SetRegion(QD_HANDLE h, int32_t region, const QD_RECT* rect)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->VIE_SetRegion(region, rect);
    });
}

QD_API uint32_t QD_VIE_GetModuConfig(QD_HANDLE h, int32_t* bits)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->VIE_GetModuConfig(bits);
    });
}

QD_API uint32_t QD_VIE_SetParaConfig(QD_HANDLE h, _VCX_VIE_DYNPARAM_* param)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->VIE_SetParaConfig(param);
    });
}

QD_API uint32_t QD_VIE_GetParaConfig(QD_HANDLE h, _VCX_VIE_DYNPARAM_* param)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->VIE_GetParaConfig(param);
    });
}

QD_API uint32_t QD_MotionFlow(QD_HANDLE h, uint32_t mode)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        // Modes 0, 1 and 2 go through unchanged. Anything larger, 7 for instance, reaches the
        // player as -1, so the player gives the verdict on an unknown mode.
        return p->SetMotionFlow(mode > 2 ? -1 : static_cast<int32_t>(mode));
    });
}

QD_API uint32_t QD_GetCropPictureData(QD_HANDLE h, QD_PICTURE format, int32_t quality, QD_CROP_PIC_INFO* info)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        MODULE_OF(GetRenderer, r);
        return r->GetCropPictureData((int32_t)format, quality, info);
    });
}

QD_API uint32_t QD_RenderPrivateData(QD_HANDLE h, int32_t kind, int32_t enable)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        // Kinds 1 to 7 are accepted, ends included. The range is tested before the renderer is
        // looked up, so a wrong kind gives QD_ERR_PARAM even when there is no renderer.
        if (kind < 1 || kind > 7)
            return QD_ERR_PARAM;
        MODULE_OF(GetRenderer, r);
        return r->RenderPrivateData(kind, enable);
    });
}

QD_API uint32_t QD_SetPreRecordFlag(QD_HANDLE h, uint32_t enable)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->SetPreRecordFlag(enable);
    });
}

// Unlike the display and draw callbacks, this one is registered with the player itself, so it does
// not depend on a renderer being present.
QD_API uint32_t QD_RegisterPreRecordCB(QD_HANDLE h, QD_CALLBACK cb, void* user, uint32_t index)
{
    return Guarded([&]() -> uint32_t {
        QD_PLAYER(h);
        return p->RegisterPreRecordCB(cb, user, index);
    });
}
