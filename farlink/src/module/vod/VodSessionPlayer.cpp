// What a remote playback feeds: the decode player with its kept settings, the
// data callbacks, the save file, snapshots, the OSD time, record labels and
// the switch between forward and reverse.
#include <cstring>
#include <memory>
#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/player/IPlayerInterface.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/vod/VodPortTable.h"
#include "module/vod/VodRequest.h"
#include "module/vod/VodSession.h"

namespace {

// A user's stream key that matches this text in its first 16 characters counts as no key:
// CreatePlayer then leaves the player without a secret key.
const char kNoStreamKey[] = "ObwozwSyjJklezny";
// Bounds the retry loop of InputToPlayer, so a player that stays full can't hold the delivering
// thread for good.
const uint32_t kMaxInputTries = 4000;
const uint32_t kDisplayBuffers = 3;

void VODDrawCallBack(int32_t port, void* surface, void*);

} // namespace

// The answer holds only for the moment the lock was held. Code that goes on to use the player must
// take the lock itself and test m_player again, as the other methods here do.
bool CNetVODSession::HasPlayer()
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    return m_player != nullptr;
}

// Makes the player if there is none, opens it with the kept stream header and starts it in the
// current direction. The player lock is held from creation to the ready flag, so no other thread
// meets a half-opened player. On failure after creation the player is destroyed and m_player is
// null again, which lets a later call start afresh.
int CNetVODSession::CreatePlayer()
{
    // A session without a window and a download need no decoding; both count as success with no
    // player, so callers can't take 0 as proof that m_player is set.
    if (m_request.struWnd.hWnd == 0 || VodIsDownload(m_request.dwType)) {
        return 0;
    }
    uint8_t header[kVodHeaderRoom];
    const uint32_t headerLength = CopyHeader(header);
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    // An existing player is kept and opened again with the current header; only a missing one is
    // created.
    if (m_player == nullptr) {
        m_player = CreateSoftDecodePlayer();
        if (m_player == nullptr) {
            SetLastErrorNumber(FLK_ERR_LOAD_PLAYER_SDK);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod create player failed!", m_index.load());
            return -1;
        }
        // The version is packed one byte per part, highest first: 0x07030204 is logged as
        // v7.3.2.4.
        const uint32_t v = m_player->GetSdkVersion();
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]playback create player success, version is[v%x.%x.%x.%x]",
                    m_index.load(), v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    IPlayerInterface* p = m_player;
    // The key belongs to the logged-in user, not to this playback, and goes in before OpenStream.
    // Without a key, or with the placeholder, the call is skipped.
    const char* key = GetUserCtrl()->GetStreamKeyByIndex(m_request.lUserID);
    if (key != nullptr && std::strncmp(key, kNoStreamKey, 16) != 0) {
        p->SetSecretKey(1, key, 128);
    }
    p->SetDisplayCallBack(&CNetVODSession::VODDisplayCallBack, this);
    p->SetStreamOpenMode(1);
    bool ok = p->OpenStream(reinterpret_cast<const char*>(header), headerLength) == 0;
    if (ok) {
        p->SetDisplayBuf(kDisplayBuffers);
        p->ResetSourceBuffer();
        // A Play that fails leaves the player as made; the reverse start follows a Play that worked.
        if (p->Play(&m_request.struWnd.hWnd) == 0 && m_direction.load() == 2 && p->ReversePlay() != 0) {
            p->Stop();
            p->CloseStream();
            ok = false;
        }
    }
    if (!ok) {
        DestroySoftDecodePlayer(p);
        m_player = nullptr;
        return -1;
    }
    // The settings asked for before the player existed go in before anyone
    // can see the player; a caller that sees it may steer it at once.
    ApplyPendingSettings();
    int32_t port = -1;
    // The draw callback gets just a port number, so the port table has to lead from it back to
    // this session's index. ClosePlayer undoes the entry.
    if (p->GetPort(&port) == 0) {
        SetVODPortSession(port, m_index.load());
    }
    // Set last and still under the lock. The play, sound and volume methods test this flag under
    // the same lock, so a setting is either kept and applied above or goes straight to the
    // finished player; none falls in between.
    m_playerReady = 1;
    return 0;
}

// Calling it again is harmless, since a missing player ends it early. Taking the lock waits for a
// call in progress on the player, and whoever gets the lock afterwards finds a null pointer rather
// than a destroyed object.
void CNetVODSession::ClosePlayer()
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "vod %d in closePlay%x ", m_index.load(),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_player)));
    if (m_player == nullptr) {
        return;
    }
    m_player->Stop();
    m_player->CloseStream();
    int32_t port = -1;
    // The port has to be asked for while the player still exists. Its table entry goes to -1 so
    // that a later draw callback on this port doesn't lead to this session.
    if (m_player->GetPort(&port) == 0) {
        SetVODPortSession(port, -1);
    }
    DestroySoftDecodePlayer(m_player);
    m_player = nullptr;
    // From here on speed, frame, sound and volume requests are kept again for the next player
    // instead of failing.
    m_playerReady = 0;
}

// Offers one buffer until the player takes it. The player lock is held for each attempt only, not
// during the waits, so that pausing, closing or steering the player can go on while it is full.
// The buffer is dropped if there is no player, or if a stop, a control request, a pause, a
// direction switch or the try limit ends the loop.
void CNetVODSession::InputToPlayer(const uint8_t* buffer, uint32_t length)
{
    for (uint32_t tries = 0;; ++tries) {
        {
            std::lock_guard<std::recursive_mutex> g(m_playerLock);
            if (m_player == nullptr || m_player->InputData(reinterpret_cast<const char*>(buffer), length) == 0) {
                return;
            }
        }
        // A full player: wait on both semaphores, giving back what was posted.
        if (XRT_SemTimedWait(&m_stopSem, 5) == 0) {
            // The wait has consumed the post that another waiter on this semaphore still needs, so
            // it goes back before leaving. The same holds for the control semaphore below.
            XRT_SemPost(&m_stopSem);
            return;
        }
        if (XRT_SemTimedWait(&m_controlSem, 5) == 0) {
            XRT_SemPost(&m_controlSem);
            return;
        }
        // Tested after an attempt has failed, so even a paused or switching session offers its
        // buffer once. With the limit of 4000, tries runs from 0 to 3999 and the last failed
        // attempt returns here.
        if (m_running.load() == 0 || m_switching.load() != 0 || m_state.load() == VOD_CTRL_PAUSE ||
            tries + 1 >= kMaxInputTries) {
            return;
        }
    }
}

// Waits until the player has used up what it was given, then sets m_finished. There are two other
// ways out: a post on the stop semaphore returns at once without setting it, and m_running going
// to 0 ends the loop and discards the rest of the source buffer.
void CNetVODSession::WaitPlayerDrain()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        // The null buffer with length -1 carries no stream data. If the player refuses it, or
        // there is no player, there is nothing to wait for and the playback counts as finished.
        if (m_player == nullptr || m_player->InputData(nullptr, static_cast<uint32_t>(-1)) != 0) {
            m_finished = 1;
            return;
        }
    }
    // A paused player wouldn't use up its buffers, so they are emptied here; otherwise the loop
    // below could wait for as long as the pause lasts.
    if (m_state.load() == VOD_CTRL_PAUSE) {
        ResetPlayerBuffers();
    }
    while (m_running.load() != 0) {
        {
            std::lock_guard<std::recursive_mutex> g(m_playerLock);
            // Vidcore reports an empty source buffer as 0 and a failure as -1: either ends the wait.
            if (m_player == nullptr || m_player->GetSourceBufferRemain() <= 0) {
                WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "vod %d no data remain", m_index.load());
                m_finished = 1;
                return;
            }
        }
        // The wait doubles as the polling interval, outside the player lock, so a stop is noticed
        // between two looks at the buffer.
        if (XRT_SemTimedWait(&m_stopSem, 10) == 0) {
            XRT_SemPost(&m_stopSem);
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player != nullptr) {
        m_player->ResetSourceBuffer();
    }
}

// Empties the source buffer first and then the four numbered buffers behind it. Without a player
// there is nothing to empty, and that is success too.
int CNetVODSession::ResetPlayerBuffers()
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player != nullptr) {
        m_player->ResetSourceBuffer();
        for (uint32_t kind : {1u, 3u, 2u, 4u}) {
            m_player->ResetBuffer(kind);
        }
    }
    return 0;
}

void CNetVODSession::ResetPlayedTime()
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player != nullptr) {
        m_player->SetPlayedTimeEx(0);
    }
}

// Replays onto a new player what was asked for while none was ready. CreatePlayer calls it with
// the player lock already held, which works because the mutex is recursive.
int CNetVODSession::ApplyPendingSettings()
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    IPlayerInterface* p = m_player;
    if (p == nullptr) {
        return 0;
    }
    // The kept speed is a signed count of steps: 3 gives three Fast calls, -2 gives two Slow
    // calls, and 0 skips both loops.
    for (int32_t i = 0; i < m_pendingSpeed; ++i) {
        p->Fast();
    }
    for (int32_t i = 0; i > m_pendingSpeed; --i) {
        p->Slow();
    }
    if (m_pendingFrame != 0) {
        p->OneByOne();
        m_pendingFrame = 0;
    }
    if (m_pendingBFrames != 0) {
        p->ThrowBFrameNum(m_pendingBFrames);
        m_pendingBFrames = 0;
    }
    if (m_pendingSoundOff != 0) {
        p->StopSound();
        m_pendingSoundOff = 0;
    }
    if (m_pendingSoundOn != 0) {
        p->PlaySound();
        m_pendingSoundOn = 0;
    }
    if (m_pendingShareOff != 0) {
        p->StopSoundShare();
        m_pendingShareOff = 0;
    }
    if (m_pendingShareOn != 0) {
        p->PlaySoundShare();
        m_pendingShareOn = 0;
    }
    if (m_pendingVolumeSet != 0) {
        p->SetVolume(m_pendingVolume);
        m_pendingVolumeSet = 0;
    }
    return 0;
}

// Direction 1 plays forward, anything else in reverse. The player's own result isn't passed on;
// the return value is 0 in each case.
int CNetVODSession::StartPlayDirection(uint32_t direction)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player != nullptr) {
        if (direction == 1) {
            m_player->Play(&m_request.struWnd.hWnd);
        } else {
            m_player->ReversePlay();
        }
    }
    return 0;
}

// A second pause does nothing, so the device gets one pause command per pause. The state changes
// before the player lock is taken, which lets an InputToPlayer that is waiting on a full player
// see it and give up.
int CNetVODSession::PlayPause()
{
    if (m_state.load() == VOD_CTRL_PAUSE) {
        return 0;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d]VOD_PAUSE", m_index.load());
    m_state = VOD_CTRL_PAUSE;
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player != nullptr) {
            m_player->Pause();
        }
    }
    return SendControl(VOD_CMD_PAUSE, 0);
}

// Leaves the paused state, so that a later PlayPause works again and ResumeIfPaused has nothing to
// send. The player is resumed before the device, so it is ready when data flows again.
int CNetVODSession::PlayRestart()
{
    m_state = VOD_CTRL_RESTART;
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player != nullptr) {
            m_player->Resume();
        }
    }
    return SendControl(VOD_CMD_RESUME, 0);
}

// Restarts the device's stream only; the player and m_state stay as they are. Callers must run it
// before they store their new state, because it recognises a pause by the old one.
void CNetVODSession::ResumeIfPaused()
{
    if (m_state.load() == VOD_CTRL_PAUSE) {
        SendControl(VOD_CMD_RESUME, 0);
    }
}

// A ready flag without a player gives 12 and -2.
int CNetVODSession::PlayerCall(int (*call)(IPlayerInterface*))
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return call(m_player);
}

// Before the player is ready, steps are counted instead of sent. PlaySlow uses the same counter,
// so two fast and one slow leave one fast step, and the limits of 4 and -4 bound what
// ApplyPendingSettings replays.
int CNetVODSession::PlayFast()
{
    ResumeIfPaused();
    m_state = VOD_CTRL_FAST;
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        if (m_pendingSpeed < 4) {
            ++m_pendingSpeed;
        }
        return 0;
    }
    // PlayerCall takes the player lock a second time on this thread, which the recursive mutex
    // allows. Holding it since the ready test keeps ClosePlayer from coming in between.
    return PlayerCall([](IPlayerInterface* p) { return p->Fast(); });
}

int CNetVODSession::PlaySlow()
{
    ResumeIfPaused();
    m_state = VOD_CTRL_SLOW;
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        if (m_pendingSpeed > -4) {
            --m_pendingSpeed;
        }
        return 0;
    }
    return PlayerCall([](IPlayerInterface* p) { return p->Slow(); });
}

int CNetVODSession::PlayFrame()
{
    ResumeIfPaused();
    m_state = VOD_CTRL_FRAME;
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        m_pendingFrame = 1;
        return 0;
    }
    return PlayerCall([](IPlayerInterface* p) { return p->OneByOne(); });
}

// Nothing has to be kept for a player that isn't ready, as CreatePlayer starts at normal speed in
// the current direction anyway. With a player, Play or ReversePlay is called again according to
// m_direction.
int CNetVODSession::PlayNormal()
{
    ResumeIfPaused();
    m_state = VOD_CTRL_START;
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        return 0;
    }
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return m_direction.load() == 1 ? m_player->Play(&m_request.struWnd.hWnd) : m_player->ReversePlay();
}

// Name stands for both the session's method and the player's method of the same name, so the two
// must stay alike. Before the player is ready, the request is only noted in the flag for
// ApplyPendingSettings.
#define VOD_KEPT_SOUND(Name, flag)                                                        \
    int CNetVODSession::Name()                                                            \
    {                                                                                     \
        std::lock_guard<std::recursive_mutex> g(m_playerLock);                            \
        if (m_playerReady.load() == 0) {                                                  \
            flag = 1;                                                                     \
            return 0;                                                                     \
        }                                                                                 \
        return PlayerCall([](IPlayerInterface* p) { return p->Name(); });              \
    }
VOD_KEPT_SOUND(PlaySound, m_pendingSoundOn)
VOD_KEPT_SOUND(StopSound, m_pendingSoundOff)
VOD_KEPT_SOUND(PlaySoundShare, m_pendingShareOn)
VOD_KEPT_SOUND(StopSoundShare, m_pendingShareOff)
#undef VOD_KEPT_SOUND

int CNetVODSession::SetVolume(uint16_t volume)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        // The volume needs a flag of its own, because 0 is a valid volume and can't mean that
        // nothing was asked for.
        m_pendingVolumeSet = 1;
        m_pendingVolume = volume;
        return 0;
    }
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return m_player->SetVolume(volume);
}

int CNetVODSession::ThrowBFrame(uint32_t count)
{
    // Counts of 0, 1 and 2 are accepted. A kept 0 is the same as no request, since
    // ApplyPendingSettings passes on only a nonzero count.
    if (count >= 3) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_playerReady.load() == 0) {
        m_pendingBFrames = count;
        return 0;
    }
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return m_player->ThrowBFrameNum(count);
}

// Without a player this succeeds and the type isn't kept for a later one.
int CNetVODSession::SetDecodeFrameType(uint32_t type)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    return m_player != nullptr ? m_player->SetDecodeFrameType(type) : 0;
}

int CNetVODSession::RefreshPlay()
{
    return PlayerCall([](IPlayerInterface* p) { return p->RefreshPlay(); });
}

// The two failures can be told apart: -1 for a null out pointer, -2 for a missing player.
// GetPlayedFrames and GetPlayBackPlayerIndex follow the same scheme.
int CNetVODSession::GetPlayedTime(uint32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    *out = static_cast<uint32_t>(m_player->GetPlayedTime());
    return 0;
}

int CNetVODSession::GetPlayedFrames(uint32_t* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    *out = static_cast<uint32_t>(m_player->GetPlayedFrames());
    return 0;
}

int CNetVODSession::GetPlayBackPlayerIndex(int32_t* port)
{
    if (port == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return m_player->GetPort(port);
}

// If the stream header is already here, the new callback gets it at once as type 1, before it is
// installed. The data lock is held throughout, so Deliver can't slip stream data in ahead of the
// header. A null function removes the callback and clears its user value.
int CNetVODSession::SetPlayDataCallBack(VOD_DATA_CALLBACK fn, uintptr_t user)
{
    std::lock_guard<std::recursive_mutex> g(m_dataLock);
    uint8_t header[kVodHeaderRoom];
    const uint32_t length = CopyHeader(header);
    if (fn != nullptr && length > 0) {
        fn(m_index.load(), 1, header, length, user);
    }
    m_dataFn = fn;
    m_dataUser = fn != nullptr ? user : 0;
    return 0;
}

int CNetVODSession::SetPlayDataCallBack_V40(VOD_DATA_CALLBACK_V40 fn, void* user)
{
    std::lock_guard<std::recursive_mutex> g(m_dataLock);
    uint8_t header[kVodHeaderRoom];
    const uint32_t length = CopyHeader(header);
    if (fn != nullptr && length > 0) {
        fn(m_index.load(), 1, header, length, user);
    }
    m_dataFnV40 = fn;
    m_dataUserV40 = fn != nullptr ? user : nullptr;
    return 0;
}

// Hands a buffer to both callbacks in pieces of at most kVodCallbackPiece bytes: 600000 bytes
// arrive as 261120, 261120 and 77760. The data lock is held for the whole buffer, which
// ChangeDirection relies on to wait for a delivery under way.
void CNetVODSession::Deliver(uint32_t type, const uint8_t* buffer, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> g(m_dataLock);
    if (m_dataFn == nullptr && m_dataFnV40 == nullptr) {
        return;
    }
    const int32_t index = m_index.load();
    uint8_t* p = const_cast<uint8_t*>(buffer);
    // The second condition lets an empty buffer through once, so the callbacks still get one call
    // with length 0; the break at the end of the loop stops it there.
    for (uint32_t at = 0; at < length || (length == 0 && at == 0); at += kVodCallbackPiece) {
        const uint32_t n = length - at < kVodCallbackPiece ? length - at : kVodCallbackPiece;
        // Both pointers are tested for each piece because a callback may remove itself from inside
        // the call: the recursive lock lets it in on this thread.
        if (m_dataFnV40 != nullptr) {
            m_dataFnV40(index, type, p + at, n, m_dataUserV40);
        }
        if (m_dataFn != nullptr) {
            m_dataFn(index, type, p + at, n, m_dataUser);
        }
        if (length == 0) {
            break;
        }
    }
}

// The player is given the file's own VODDrawCallBack, which finds the session through the port and
// calls Draw; the caller's function is stored here and called from there. It needs an existing
// player, and a null function unregisters with the player too.
int CNetVODSession::RigisterPlayBackDrawFun(VOD_DRAW_CALLBACK fn, uintptr_t user)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    m_drawFn = fn;
    m_drawUser = user;
    return fn != nullptr ? m_player->RigisterDrawFun(&VODDrawCallBack, reinterpret_cast<void*>(user))
                         : m_player->RigisterDrawFun(nullptr, nullptr);
}

void CNetVODSession::Draw(void* surface)
{
    VOD_DRAW_CALLBACK fn = m_drawFn;
    if (fn != nullptr) {
        fn(m_index.load(), surface, m_drawUser);
    }
}

// Opens the file and writes the header first, so that the data added by WriteSaveFile follows it.
// With no header yet, the file starts empty.
int CNetVODSession::OpenSaveFile(const char* path)
{
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t header[kVodHeaderRoom];
    uint32_t headerLength = CopyHeader(header);
    std::lock_guard<std::mutex> g(m_fileLock);
    // With a conversion set, the device's header would not fit the repackaged data, so it is
    // replaced by the converter's. A length of 0 means that none has been made yet and nothing is
    // written here.
    if (m_convertType.load() != 0) {
        // The converter's header, once it has made one; else it comes with
        // the converter's output.
        headerLength = m_convertHeaderLen.load();
        std::memcpy(header, m_convertHeader, headerLength);
    }
    // A file still open is closed before the new one is opened, so a failed open leaves the
    // session with no save file at all.
    if (m_saveFile != XRT_INVALID_FILE) {
        XRT_CloseFile(m_saveFile);
        m_saveFile = XRT_INVALID_FILE;
    }
    m_saveFile = XRT_OpenFile(path, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
    if (m_saveFile == XRT_INVALID_FILE) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod create save file failed", m_index.load());
        SetLastErrorNumber(FLK_ERR_CREATE_FILE);
        return -1;
    }
    m_writeError = 0;
    if (headerLength > 0) {
        uint32_t written = 0;
        if (XRT_WriteFile(m_saveFile, header, headerLength, &written) != 0 || written != headerLength) {
            m_writeError = 1;
        }
    }
    return 0;
}

int CNetVODSession::WriteSaveFile(const uint8_t* buffer, uint32_t length)
{
    std::lock_guard<std::mutex> g(m_fileLock);
    // Saving is optional, so data without an open file counts as written.
    if (m_saveFile == XRT_INVALID_FILE) {
        return 0;
    }
    // Each write starts with a clear flag, so m_writeError tells about the latest write only. A
    // short write counts as a failure as well.
    m_writeError = 0;
    uint32_t written = 0;
    if (XRT_WriteFile(m_saveFile, buffer, length, &written) != 0 || written != length) {
        SetLastErrorNumber(FLK_ERR_WRITE_FILE);
        m_writeError = 1;
        return -1;
    }
    return 0;
}

int CNetVODSession::CloseSaveFile()
{
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_saveFile == XRT_INVALID_FILE) {
        // A download without an open file still returns -1 but leaves the last error alone; for a
        // playback the call is reported as out of order.
        if (!VodIsDownload(m_request.dwType)) {
            SetLastErrorNumber(FLK_ERR_ORDER);
        }
        return -1;
    }
    XRT_CloseFile(m_saveFile);
    m_saveFile = XRT_INVALID_FILE;
    return 0;
}

// Only notes the request; the picture is taken by VODDisplayCallBack from a frame shown later.
// That is why it is refused while paused or stepping, when the next frame may not come.
int CNetVODSession::SetCaptureFile(const char* path)
{
    // 256 characters plus the terminator fit the 260 bytes of m_capturePath, so an accepted path
    // is never cut short.
    if (path == nullptr || std::strlen(path) > 256) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint32_t state = m_state.load();
    if (state == VOD_CTRL_PAUSE || state == VOD_CTRL_FRAME) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        // The error separates a session that has a window but no player (41) from one that was
        // opened without a window (12).
        SetLastErrorNumber(m_request.struWnd.hWnd != 0 ? 41 : 12);
        return -1;
    }
    // The path is written before the flag is raised, and under the player lock that the display
    // callback takes before it reads the path.
    std::snprintf(m_capturePath, sizeof m_capturePath, "%s", path);
    m_capturePending = 1;
    return 0;
}

void CNetVODSession::VODDisplayCallBack(char* buffer, int32_t size, int32_t width, int32_t height, int32_t,
                                        int32_t type, void* user)
{
    auto* s = static_cast<CNetVODSession*>(user);
    // A quick test without the lock, as this runs for displayed frames and a capture is rarely
    // pending. A frame of another type leaves the request in place for a later frame.
    if (s->m_capturePending.load() == 0 || (type != 1 && type != 3 && type != 7)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> g(s->m_playerLock);
    // Tested again under the lock: the exchange takes the request and clears it in one step, so
    // one request gives at most one picture.
    if (s->m_capturePending.exchange(0) == 0 || s->m_player == nullptr) {
        return;
    }
    uint32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    if (mode == 0) {
        s->m_player->ConvertToBmpFile(buffer, size, width, height, type, s->m_capturePath);
    } else if (mode == 1) {
        s->m_player->ConvertToJpegFile(buffer, size, width, height, type, s->m_capturePath);
    }
}

// Unlike SetCaptureFile, this fetches the picture from the player and writes it before returning.
// The file is created first, so a later failure leaves it behind without a full picture.
int CNetVODSession::CapturePictureToFile(const char* path)
{
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    XRT_FILE_T f = XRT_OpenFile(path, XRT_FILE_WRITE | XRT_FILE_CREATE | XRT_FILE_TRUNCATE, 0);
    if (f == XRT_INVALID_FILE) {
        SetLastErrorNumber(FLK_ERR_CREATE_FILE);
        return -1;
    }
    int rc = -1;
    int32_t width = 0;
    int32_t height = 0;
    if (m_player->GetPictureSize(&width, &height) == 0 && width > 0 && height > 0) {
        // A picture of 704 by 288 or 240 has half its lines, so the height is doubled to 576 or
        // 480 to make room for the full frame.
        if (width == 704 && (height == 288 || height == 240)) {
            height *= 2;
        }
        // Four bytes per pixel and 100 spare for the file header: 704 by 576 gives 1622116 bytes.
        const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4 + 100;
        std::unique_ptr<char[]> picture(new (std::nothrow) char[size]);
        uint32_t mode = 0;
        GetGlobalCtrl()->GetCapturePictureMode(&mode);
        uint32_t written = 0;
        if (!picture) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview capture block alloc[%u] failed", m_index.load(),
                        size);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        } else if (mode > 1) {
            SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        } else if ((mode == 0 ? m_player->GetBMP(picture.get(), size, &written)
                              : m_player->GetJPEG(picture.get(), size, &written)) == 0) {
            uint32_t out = 0;
            if (XRT_WriteFile(f, picture.get(), written, &out) != 0 || out != written) {
                SetLastErrorNumber(FLK_ERR_WRITE_FILE);
            } else {
                SetLastErrorNumber(FLK_ERR_NONE);
                rc = 0;
            }
        }
    }
    XRT_CloseFile(f);
    return rc;
}

int CNetVODSession::GetOsdTime(FLK_TIME* out)
{
    if (out == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(m_playerLock);
    if (m_player == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    // The time comes packed in 32 bits: from the top 6 for the year since 2000, 4 month, 5 day, 5
    // hour, 6 minute and 6 second. A year field of 24 gives 2024, and low bits of 0xA7AD give
    // 10:30:45. The failure value -1 can't be a real time, as its month would be 15.
    const int32_t v = m_player->GetSpecialData();
    if (v == -1) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] GetSpecialData failed", m_index.load());
        return -1;
    }
    const uint32_t w = static_cast<uint32_t>(v);
    out->dwYear = (w >> 26) + 2000;
    out->dwMonth = (w >> 22) & 15;
    out->dwDay = (w >> 17) & 31;
    out->dwHour = (w >> 12) & 31;
    out->dwMinute = (w >> 6) & 63;
    out->dwSecond = w & 63;
    return 0;
}

// Works in two steps tied together by a fresh UUID: the label goes out on the stream link without
// a reply, then a command on the user's login asks for the identifier the device gave to that
// UUID.
int CNetVODSession::InsertRecordLabel(const VOD_RECORD_LABEL* label, uint8_t* identifier64)
{
    if (label == nullptr || identifier64 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    XRT_UUID_T uuid;
    if (XRT_CreateUUID(&uuid) != 0) {
        return -1;
    }
    uint8_t body[16 + kVodLabelWireLength];
    std::memcpy(body, &uuid, 16);
    // The caller's label is const, so the conversion to wire form works on a copy. It lands behind
    // the 16 bytes of the UUID.
    VOD_RECORD_LABEL copy = *label;
    ConvertVODLabel(body + 16, &copy, 0);
    const int32_t link = m_link.load();
    if (link >= 0) {
        SEND_BUF send{body, sizeof body, 0};
        SendHeaderWithoutRecvInConnection(link, kVodInsertLabelCommand, &send);
    }
    uint8_t query[36] = {};
    std::memcpy(query, &uuid, 16);
    uint8_t answer[72] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(m_request.lUserID, kVodLabelIdCommand, query, sizeof query, 0, answer, sizeof answer, &got,
                           0, 1) != 0) {
        return -1;
    }
    // The caller's buffer must hold 64 bytes; it is written only when the query succeeds, and the
    // last 8 of the 72 answer bytes are not passed on.
    std::memcpy(identifier64, answer, 64);
    return 0;
}

// Switches between forward (1) and reverse while the link stays open. The device needs a time to
// go on from: the one shown in the player's current picture, or the caller's when there is no
// player.
int CNetVODSession::ChangeDirection(uint32_t direction, const FLK_TIME* time)
{
    if (direction == m_direction.load()) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (m_allFilesEnded.load() != 0) {
        SetLastErrorNumber(FLK_ERR_SOCKET_CLOSED);
        return -1;
    }
    FLK_TIME start{};
    {
        std::lock_guard<std::recursive_mutex> g(m_playerLock);
        if (m_player == nullptr && time == nullptr) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // The player is paused before its time is read, so the picture doesn't move on between the
        // reading and the switch. GetOsdTime takes the player lock again, which the recursive
        // mutex allows.
        if (m_player != nullptr) {
            m_player->Pause();
            if (GetOsdTime(&start) != 0) {
                return -1;
            }
        } else {
            start = *time;
        }
    }
    const int32_t link = m_link.load();
    if (link < 0) {
        return 0;
    }
    // Makes an InputToPlayer that is waiting on a full player give up its buffer, which belongs to
    // the old direction.
    m_switching = 1;
    SuspendRecvInConnection(link, 0);
    SendControl(VOD_CMD_PAUSE, 0);
    // Data already received still runs in the old direction and has to go before the new command
    // is sent. If that fails, receiving is turned on again, the switching flag is cleared and the
    // direction stays as it was.
    if (AbandonDataInConnection(link) != 0) {
        SuspendRecvInConnection(link, 1);
        m_normalExit = 0;
        m_switching = 0;
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] vod set time release buffer failed", m_index.load());
        return -1;
    }
    uint8_t body[24];
    PutVodTime(body, start);
    // The order matters: the device gets the new direction and start time while it is paused and
    // receiving is suspended, then the player turns round, and only after that does the resume
    // below let new data flow.
    SendControlData(direction == 1 ? VOD_CMD_FORWARD : VOD_CMD_REVERSE, body, sizeof body);
    StartPlayDirection(direction);
    m_direction = direction;
    {
        // Waits for a delivery under way.
        std::lock_guard<std::recursive_mutex> g(m_dataLock);
    }
    SendControl(VOD_CMD_RESUME, 0);
    SuspendRecvInConnection(link, 1);
    m_switching = 0;
    return 0;
}

namespace {

// Turns the player's port into a session index and that into the session, so no session pointer
// has to be held by the player. A lookup that finds no session drops the call.
void VODDrawCallBack(int32_t port, void* surface, void*)
{
    CNetVODSession* s = CNetVODModule::GetSession(VODPortSession(port));
    if (s != nullptr) {
        s->Draw(surface);
    }
}

} // namespace
