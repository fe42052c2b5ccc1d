/*
 * Drives one channel of a Boxlink decode card per player and starts, stops and queries the card
 * itself. Every Boxlink function is fetched by name from the linker's table at the moment of use,
 * so a missing entry turns into an error instead of a crash. The card must be started before a
 * player is created, because a player claims a slot in the channel table that the start fills.
 * From then on the player holds only the slot's index and looks up the handle for each call. The
 * table sits under one lock, and the latest Boxlink status is shared by all players and card
 * functions.
 */
#include "module/player/HardDecodePlayer.h"

#include <atomic>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/mempool/MemPool.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/HardPlayerDLinker.h"
#include "xrt/XrtBase.h"

namespace {

// One slot per card channel; its position in the table is the channel number that players and the
// card functions use. The handle comes from HW_ChannelOpen and turns to -1 once CardResetDsp has
// closed the channel.
struct CardChannel {
    int32_t handle;
    int32_t inUse;
};

// The card state under the card lock, which is re-entrant: the card start
// calls the release and the DirectDraw start with it held.
struct CardState {
    CardState() { XRT_MutexCreate(&lock, 0); }
    ~CardState() { XRT_MutexDestroy(&lock); }
    XRT_MUTEX_T lock;
    std::vector<CardChannel> channels;
    // The number HW_InitDecDevice reported. It is set before the channels are opened, so during a
    // start it can be larger than the table; TakeChannel therefore checks an index against both.
    uint32_t count = 0;
    int32_t initialised = 0;
    // DirectDraw arguments waiting for the next card start. A first value of 0 means that nothing
    // is waiting, whatever the second one holds.
    uint32_t keptFirst = 0;
    uint32_t keptSecond = 0;
};

CardState g_card;
// One value for the whole process, not one per player or thread. It is atomic because players
// write it without holding the card lock.
std::atomic<uint32_t> g_lastResult{0};
CMemPool g_hardPool(sizeof(IHardDecodePlayer), 64, 64);

class CardLock {
public:
    CardLock() { XRT_MutexLock(&g_card.lock); }
    ~CardLock() { XRT_MutexUnlock(&g_card.lock); }
};

// Stores successes too, so a 0 replaces an earlier failure. It hands the status back so that a
// call can be stored and tested in one expression.
uint32_t Keep(uint32_t status)
{
    g_lastResult.store(status);
    return status;
}

}  // namespace

// Being noexcept, a null from the pool makes the new expression yield null without running the
// constructor. CreateHardDecodePlayer relies on this when it tests for null.
void* IHardDecodePlayer::operator new(size_t size) noexcept { return g_hardPool.Alloc(static_cast<uint32_t>(size)); }

void IHardDecodePlayer::operator delete(void* p, size_t size) noexcept
{
    if (p != nullptr) {
        g_hardPool.Free(p, static_cast<uint32_t>(size));
    }
}

IHardDecodePlayer::IHardDecodePlayer() {}

// Claims a slot for this player. Below 0 the lowest free one wins: with slots 0 and 1 in use and 2
// free, the player gets 2. Before the card is started the table is empty, so every request fails
// with FLK_ERR_CHANNEL and m_nChannel stays -1.
bool IHardDecodePlayer::TakeChannel(int32_t channel)
{
    // The search and the marking must happen under one lock, or two players could pick the same
    // free slot.
    CardLock lock;
    if (channel < 0) {
        for (size_t i = 0; i < g_card.channels.size() && i < g_card.count; ++i) {
            if (g_card.channels[i].inUse == 0) {
                g_card.channels[i].inUse = 1;
                m_nChannel = static_cast<int32_t>(i);
                WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "boxlink get channel index[%d]", m_nChannel);
                return true;
            }
        }
        SetLastErrorNumber(FLK_ERR_CHANNEL);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "boxlink get channel index failed, possibly no channel could be used");
        return false;
    }
    // Negative values were dealt with above, so the casts to unsigned cannot turn one into a large
    // index.
    if (static_cast<uint32_t>(channel) >= g_card.count || static_cast<size_t>(channel) >= g_card.channels.size()) {
        SetLastErrorNumber(FLK_ERR_CHANNEL);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "boxlink specified channel index[%d] invalid", channel);
        return false;
    }
    m_nChannel = channel;
    if (g_card.channels[channel].inUse != 0) {
        // A given channel is trusted even when another player has it.
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Channel[%d] in Boxlink is used!", channel);
    } else {
        g_card.channels[channel].inUse = 1;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "boxlink get channel index[%d]", channel);
    }
    return true;
}

// Gives the slot back. A player whose TakeChannel failed still has -1 and frees nothing, and the
// size check covers a card that was stopped in the meantime, when the table is empty.
IHardDecodePlayer::~IHardDecodePlayer()
{
    CardLock lock;
    if (m_nChannel >= 0 && static_cast<size_t>(m_nChannel) < g_card.channels.size()) {
        g_card.channels[m_nChannel].inUse = 0;
    }
    m_nChannel = -1;
}

// Looks the handle up afresh each time, because a card restart puts new handles under the same
// index. The result is -1 when the player has no channel or the table no longer reaches that far.
int32_t IHardDecodePlayer::Handle() const
{
    // The table changes only while the card starts or stops.
    return m_nChannel >= 0 && static_cast<size_t>(m_nChannel) < g_card.channels.size()
               ? g_card.channels[m_nChannel].handle
               : -1;
}

// Entry null gives 67; the status is kept as the last Boxlink result; any
// status other than 0 gives 68.
#define HARD_STD(name, call)                        \
    do {                                            \
        auto fn = HARD_FN(name);                    \
        if (fn == nullptr) {                        \
            SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);                 \
            return -1;                              \
        }                                           \
        if (Keep(call) == 0) {                      \
            return 0;                               \
        }                                           \
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);                     \
        return -1;                                  \
    } while (0)

// The second macro argument is evaluated after the null test and uses the macro's own local fn, so
// Handle() is not called when the entry is missing. The macro returns on every path; nothing
// placed after it would run.
int IHardDecodePlayer::OpenFile(const char* fileName) { HARD_STD(HW_OpenFile, fn(Handle(), fileName)); }
int IHardDecodePlayer::CloseFile() { HARD_STD(HW_CloseFile, fn(Handle())); }
// Only mode 1 becomes 0 for Boxlink; any other value, 0 included, becomes 3.
int IHardDecodePlayer::SetStreamOpenMode(int32_t mode) { HARD_STD(HW_SetStreamOpenMode, fn(Handle(), mode == 1 ? 0 : 3)); }
int IHardDecodePlayer::OpenStream(const char* header, uint32_t length) { HARD_STD(HW_OpenStream, fn(Handle(), header, length)); }
int IHardDecodePlayer::CloseStream() { HARD_STD(HW_CloseStream, fn(Handle())); }
int IHardDecodePlayer::OpenStreamEx(const char* header, uint32_t length)
{
    HARD_STD(HW_OpenStreamEx, fn(Handle(), header, length));
}
int IHardDecodePlayer::CloseStreamEx() { HARD_STD(HW_CloseStreamEx, fn(Handle())); }

// Sends the display parameters first and starts playing only if the card accepted them. The
// record, when given, must be at least 24 bytes long, as six 32-bit values are copied from it.
int IHardDecodePlayer::Play(const void* displayRecord)
{
    auto setPara = HARD_FN(HW_SetDisplayPara);
    auto play = HARD_FN(HW_Play);
    // Both entries are checked before either is called, so a missing HW_Play cannot leave new
    // display parameters set with nothing playing.
    if (setPara == nullptr || play == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    // A null record leaves all six values 0, and those zeros are still sent to the card.
    int32_t w[6] = {};
    if (displayRecord != nullptr) {
        std::memcpy(w, displayRecord, sizeof(w));
    }
    // Boxlink wants the last two values in front and a 0 at the end: a record of 1, 2, 3, 4, 5, 6
    // goes out as 5, 6, 1, 2, 3, 4, 0.
    const int32_t block[7] = {w[4], w[5], w[0], w[1], w[2], w[3], 0};
    uint32_t status = Keep(setPara(Handle(), block));
    if (status != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "card channel [%d] HW_SetDisplayPara[%d-%d-%d-%d] failed[%#08x]",
                    m_nChannel, w[0], w[1], w[2], w[3], status);
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        return -1;
    }
    HARD_STD(HW_Play, fn(Handle()));
}

int IHardDecodePlayer::Stop() { HARD_STD(HW_Stop, fn(Handle())); }

// Returns a byte count, not 0, on success. If 4096 bytes are offered and the card takes 1000, the
// result is 1000 and the caller goes on from offset 1000. The count does not pass through Keep,
// since it would overwrite the last Boxlink status with something that is not one.
int IHardDecodePlayer::InputData(const char* data, uint32_t length)
{
    auto fn = HARD_FN(HW_InputData);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    // The bytes the card took, so that the caller feeds the rest again.
    uint32_t taken = fn(Handle(), data, length);
    // Nothing taken counts as a failure, so the caller sees -1 and never 0.
    if (taken == 0) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        return -1;
    }
    return static_cast<int>(taken);
}

int IHardDecodePlayer::InputAudioData(const char* data, uint32_t length)
{
    HARD_STD(HW_InputAudioData, fn(Handle(), data, length));
}

// Enabling calls SetDecoderAudioOutput first and goes no further if that fails; disabling skips
// it. Both entries must be present in either case.
int IHardDecodePlayer::SetAudioPreview(int32_t enable)
{
    auto output = HARD_FN(SetDecoderAudioOutput);
    auto preview = HARD_FN(HW_SetAudioPreview);
    if (output == nullptr || preview == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    int32_t h = Handle();
    if (enable != 0 && Keep(output(h, 1, static_cast<uint32_t>(h) >> 1)) != 0) {
        return -1;
    }
    HARD_STD(HW_SetAudioPreview, fn(h, static_cast<uint32_t>(enable)));
}

int IHardDecodePlayer::GetPictureSize(int32_t* width, int32_t* height)
{
    HARD_STD(HW_GetPictureSize, fn(Handle(), width, height));
}
int IHardDecodePlayer::GetYV12Image(char* buffer, uint32_t size) { HARD_STD(HW_GetYV12Image, fn(Handle(), buffer, size)); }
// Passes the caller's record on unchanged, so it must already be in the order that Boxlink
// expects, unlike the record given to Play.
int IHardDecodePlayer::SetDisplayPara(void* record) { HARD_STD(HW_SetDisplayPara, fn(Handle(), record)); }

// Written out instead of using HARD_STD, because the macro returns at once on success and would
// leave no place to set the flag.
int IHardDecodePlayer::PlaySound()
{
    auto fn = HARD_FN(HW_PlaySound);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    if (Keep(fn(Handle())) != 0) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        return -1;
    }
    // Set only after the card has agreed, so GetSoundMode does not report sound that failed to
    // start.
    m_bSound = 1;
    return 0;
}

int IHardDecodePlayer::StopSound()
{
    auto fn = HARD_FN(HW_StopSound);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    if (Keep(fn(Handle())) != 0) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        return -1;
    }
    // A failed stop returns earlier and leaves the flag at 1, so GetSoundMode goes on reporting
    // sound.
    m_bSound = 0;
    return 0;
}

int IHardDecodePlayer::SetVolume(uint16_t volume) { HARD_STD(HW_SetVolume, fn(Handle(), volume & 0xFFFFu)); }

// A getter through an out word: the value, or `failed` with 67 or 68.
#define HARD_GET(name, failed)                       \
    do {                                             \
        auto fn = HARD_FN(name);                     \
        if (fn == nullptr) {                         \
            SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);                  \
            return failed;                           \
        }                                            \
        uint32_t value = 0;                          \
        if (Keep(fn(Handle(), &value)) != 0) {       \
            SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);                  \
            return failed;                           \
        }                                            \
        return static_cast<int>(value);              \
    } while (0)

// A failure reads as 0 here and in the frame and file getters below, so the value alone does not
// tell it from a true 0.
int IHardDecodePlayer::GetPlayedTime() { HARD_GET(HW_GetCurrentFrameTime, 0); }
int IHardDecodePlayer::GetPlayedFrames() { HARD_GET(HW_GetPlayedFrames, 0); }
// Reads the same Boxlink value as GetPlayedTime but gives -1 on failure, which keeps a true 0
// apart from an error.
int IHardDecodePlayer::GetSpecialData() { HARD_GET(HW_GetCurrentFrameTime, -1); }
int IHardDecodePlayer::GetFileTime() { HARD_GET(HW_GetFileTime, 0); }
int IHardDecodePlayer::GetFileTotalFrames() { HARD_GET(HW_GetFileTotalFrames, 0); }

// A null callback removes the drawing function and any other installs it. Both entries are
// required up front, whichever of the two is going to be used.
int IHardDecodePlayer::RigisterDrawFun(PLAYER_DRAW_CALLBACK callback, void* user)
{
    auto reg = HARD_FN(HW_RegisterDrawFun);
    auto stop = HARD_FN(HW_StopRegisterDrawFun);
    if (reg == nullptr || stop == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    if (callback == nullptr) {
        // The macro returns on success and on failure, so a null callback never reaches the
        // registration below.
        HARD_STD(HW_StopRegisterDrawFun, fn(Handle()));
    }
    // The cast only changes the type, so PLAYER_DRAW_CALLBACK has to stay call-compatible with
    // BOXLINK_DRAW_CALLBACK.
    HARD_STD(HW_RegisterDrawFun, fn(Handle(), reinterpret_cast<BOXLINK_DRAW_CALLBACK>(callback), user));
}

// Pausing and resuming share one Boxlink entry; the last argument chooses, 1 to pause and 0 to go
// on.
int IHardDecodePlayer::Pause() { HARD_STD(HW_Pause, fn(Handle(), 1)); }
int IHardDecodePlayer::Resume() { HARD_STD(HW_Pause, fn(Handle(), 0)); }

// A missing entry or a failed call gives 0.0, which looks the same as the start of the file.
float IHardDecodePlayer::GetPlayPos()
{
    auto fn = HARD_FN(HW_GetPlayPos);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return 0.0f;
    }
    uint32_t percent = 0;
    if (Keep(fn(Handle(), &percent)) != 0) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        return 0.0f;
    }
    // Boxlink counts in whole per cent: 37 becomes 0.37.
    return static_cast<float>(percent * 0.01);
}

int IHardDecodePlayer::SetPlayPos(float position)
{
    // Whole per cent: the position times 10000, truncated, divided by 100.
    uint32_t percent = static_cast<uint32_t>(static_cast<int64_t>(position * 10000.0)) / 100u;
    // Fractions of a per cent are lost: 0.375 gives 3750, then 37, which GetPlayPos would show as
    // 0.37. The position is not checked here, so callers must keep it between 0.0 and 1.0.
    HARD_STD(HW_SetPlayPos, fn(Handle(), percent));
}

// Works on the caller's picture alone: no channel handle is passed, and the picture type is
// ignored.
int IHardDecodePlayer::ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t,
                                        const char* fileName)
{
    HARD_STD(HW_ConvertToBmpFile, fn(buffer, size, width, height, fileName, 0));
}

// The port is the channel's index in the card table, not its Boxlink handle. A null pointer is
// skipped and still gives 0.
int IHardDecodePlayer::GetPort(int32_t* port)
{
    if (port != nullptr) {
        *port = m_nChannel;
    }
    return 0;
}

int IHardDecodePlayer::GetChanHandle(int32_t* handle)
{
    if (handle != nullptr) {
        *handle = Handle();
    }
    return 0;
}

// The same shared value as CardGetLastError, so a call by another player may have replaced the
// status of this player's own failure.
int IHardDecodePlayer::GetLastError() { return static_cast<int>(g_lastResult.load()); }

// ---- creation and destruction ----

IPlayerInterface* CreateHardDecodePlayer(int32_t channel)
{
    // Each player holds one reference on the library from here until DestroyHardDecodePlayer;
    // every failure below has to give it back.
    if (HardPlayerLoadLib() != 0) {
        return nullptr;
    }
    IHardDecodePlayer* player = new IHardDecodePlayer;
    if (player == nullptr) {
        HardPlayerUnloadLib();
        return nullptr;
    }
    if (!player->TakeChannel(channel)) {
        // The cleanup may set a last error of its own, so the reason from TakeChannel is saved
        // first and put back afterwards.
        uint32_t error = GetLastErrorNumber();
        delete player;
        HardPlayerUnloadLib();
        SetLastErrorNumber(error);
        return nullptr;
    }
    return player;
}

int DestroyHardDecodePlayer(IPlayerInterface* player)
{
    // The null test must come first, as typeid on a null pointer's target throws. The types must
    // match exactly, which is what makes the static_cast below valid.
    if (player == nullptr || typeid(*player) != typeid(IHardDecodePlayer)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    delete static_cast<IHardDecodePlayer*>(player);
    HardPlayerUnloadLib();
    return 0;
}

// ---- the card ----

int CardInitDecDevice(uint32_t* channels)
{
    // Held for the whole start, so a second caller waits and then finds the card ready.
    CardLock lock;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CardInitDecDevice before %d", static_cast<int>(g_card.count));
    // Starts are not counted: a repeated call just reports the channel number, and a single
    // CardReleaseDecDevice stops the card however many starts came before.
    if (g_card.initialised != 0) {
        if (channels != nullptr) {
            *channels = g_card.count;
        }
        return 0;
    }
    // This reference belongs to the card, apart from those of the players, and is given back by
    // CardReleaseDecDevice.
    if (HardPlayerLoadLib() != 0) {
        return -1;
    }
    auto init = HARD_FN(HW_InitDecDevice);
    auto open = HARD_FN(HW_ChannelOpen);
    if (init == nullptr || open == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        HardPlayerUnloadLib();
        return -1;
    }
    g_card.channels.clear();
    g_card.count = 0;
    uint32_t count = 0;
    uint32_t status = Keep(init(&count));
    if (status != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "card HW_InitDecDevice failed[%#08x]", status);
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
        CardReleaseDecDevice();
        return -1;
    }
    g_card.count = count;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "card HW_InitDecDevice %d", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        int32_t handle = -1;
        status = Keep(open(i, &handle));
        if (status != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "card HW_ChannelOpen failed[%#08x] in %d", status,
                        static_cast<int>(i));
            SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
            // Closes the channels opened so far and gives the library reference back. If the
            // fourth open fails, for example, the three handles already in the table are closed.
            CardReleaseDecDevice();
            return -1;
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "card HW_ChannelOpen in %d", static_cast<int>(i));
        try {
            g_card.channels.push_back(CardChannel{handle, 0});
        } catch (...) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push_back allo exception");
        }
    }
    // Must be set before the DirectDraw call below, which only stores its arguments while this is
    // 0.
    g_card.initialised = 1;
    // The result is ignored, so the card start succeeds even when DirectDraw does not.
    if (g_card.keptFirst != 0) {
        CardInitDirectDraw(g_card.keptFirst, g_card.keptSecond);
        // Cleared after the call, not before, because CardInitDirectDraw stores its arguments here
        // again.
        g_card.keptFirst = 0;
        g_card.keptSecond = 0;
    }
    if (channels != nullptr) {
        *channels = g_card.count;
    }
    return 0;
}

// Closes every channel before releasing the device, then empties the table so that players still
// alive get -1 from Handle. Failed closes do not stop it: once both entries are found the result
// is 0, and the last status is that of HW_ReleaseDecDevice.
int CardReleaseDecDevice()
{
    CardLock lock;
    auto release = HARD_FN(HW_ReleaseDecDevice);
    auto close = HARD_FN(HW_ChannelClose);
    if (release == nullptr || close == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    for (const CardChannel& c : g_card.channels) {
        Keep(close(c.handle));
    }
    g_card.channels.clear();
    g_card.count = 0;
    Keep(release());
    HardPlayerUnloadLib();
    g_card.initialised = 0;
    return 0;
}

// Before the card start this only remembers the pair and returns 0, so success does not yet mean
// that DirectDraw runs. With the card running the pair is applied at once but also stays stored,
// so the next card start applies it again unless CardReleaseDirectDraw clears it.
int CardInitDirectDraw(uint32_t first, uint32_t second)
{
    CardLock lock;
    // Logs the pair stored until now; the new one is stored just below.
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "card HW_InitDirectDraw[%#08x-%#08x]", g_card.keptFirst,
                g_card.keptSecond);
    g_card.keptFirst = first;
    g_card.keptSecond = second;
    if (g_card.initialised == 0) {
        return 0;  // applied at the end of the card start
    }
    auto fn = HARD_FN(HW_InitDirectDraw);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_BOXLINK_FUNCTION_MISSING);
        return -1;
    }
    uint32_t status = Keep(fn(first, second));
    if (status == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "card HW_InitDirectDraw[%#08x-%#08x] success", first, second);
        return 0;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "card HW_InitDirectDraw[%#08x-%#08x] failed[%#08x]", first, second,
                status);
    SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
    return -1;
}

int CardReleaseDirectDraw()
{
    CardLock lock;
    auto fn = HARD_FN(HW_ReleaseDirectDraw);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    uint32_t status = Keep(fn());
    // Forgotten whatever the status, so that a later card start does not bring DirectDraw back.
    g_card.keptFirst = 0;
    g_card.keptSecond = 0;
    if (status == 0) {
        return 0;
    }
    SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
    return -1;
}

#define CARD_DEVICE_CALL(name)             \
    do {                                   \
        auto fn = HARD_FN(name);           \
        if (fn == nullptr) {               \
            SetLastErrorNumber(FLK_ERR_ORDER);        \
            return -1;                     \
        }                                  \
        if (Keep(fn()) == 0) {             \
            return 0;                      \
        }                                  \
        SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);            \
        return -1;                         \
    } while (0)

// These three act on the whole card and take no channel. A missing entry gives FLK_ERR_ORDER here,
// not the missing-function error that the players use.
int CardRefreshSurface() { CARD_DEVICE_CALL(HW_RefreshSurface); }
int CardRestoreSurface() { CARD_DEVICE_CALL(HW_RestoreSurface); }
int CardClearSurface() { CARD_DEVICE_CALL(HW_ClearSurface); }

// Closes the channel if it is open and then resets its DSP. Players on that channel get -1 from
// Handle afterwards, because nothing here opens it again.
int CardResetDsp(int32_t channel)
{
    CardLock lock;
    auto reset = HARD_FN(HW_ResetDsp);
    auto close = HARD_FN(HW_ChannelClose);
    if (reset == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (channel < 0 || static_cast<size_t>(channel) >= g_card.channels.size()) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CardChannel& c = g_card.channels[channel];
    // The -1 keeps a second reset from closing the same handle twice. A missing close entry only
    // skips this step.
    if (c.handle != -1 && close != nullptr) {
        Keep(close(c.handle));
        c.handle = -1;
    }
    // Takes the channel's index, where most channel calls take the handle.
    if (Keep(reset(static_cast<uint32_t>(channel))) == 0) {
        return 0;
    }
    SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
    return -1;
}

// Hands both values on unchanged and takes no lock, since it does not touch the channel table.
int CardSetDspErrMsg(uint32_t first, uint32_t second)
{
    auto fn = HARD_FN(HW_SetDspDeadlockMsg);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (Keep(fn(first, second)) == 0) {
        return 0;
    }
    SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
    return -1;
}

int CardGetSerialNo(int32_t channel, uint32_t* serial)
{
    auto fn = HARD_FN(HW_GetDeviceSerialNo);
    if (fn == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // The lock keeps the table in place between the range check and the use of the handle.
    CardLock lock;
    if (channel < 0 || static_cast<size_t>(channel) >= g_card.channels.size() || serial == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (Keep(fn(g_card.channels[channel].handle, serial)) == 0) {
        return 0;
    }
    SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
    return -1;
}

uint32_t CardGetLastError() { return g_lastResult.load(); }

uint32_t HardPlayerPoolBlocksInUse() { return g_hardPool.BlocksInUse(); }
