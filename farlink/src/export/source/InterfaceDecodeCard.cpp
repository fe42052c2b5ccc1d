// Decode cards over the hard player (Boxlink), live views onto a card's
// display channel, and the DirectDraw device that the soft player draws on.
// Without a card the results are whatever the hard player gives.
#include <atomic>

#include "ExportFrame.h"
#include "module/player/HardDecodePlayer.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/preview/PreviewEngine.h"

using namespace flkexport;

namespace {

// The display channels the last card start opened; 0 before and after release.
std::atomic<uint32_t> g_cardChannels{0};

CNetPreviewEngine* Engine() { return GetNetPreviewEngineInstance(); }

// Runs a player call once the library is started and maps its result, 0 for success, to TRUE or
// FALSE. The operation is a callable so that nothing of it runs before that check. The soft
// player's DirectDraw calls use it too.
template <typename Op>
int32_t Card(Op op)
{
    if (!Started()) {
        return FALSE;
    }
    return op() == 0 ? Succeed(TRUE) : FALSE;
}

// The counterpart of Card for calls on a running view: the preview engine is fetched after the
// start check and passed to the operation.
template <typename Op>
int32_t Steer(Op op)
{
    if (!Started()) {
        return FALSE;
    }
    return op(Engine()) == 0 ? Succeed(TRUE) : FALSE;
}

// Copies at most `room` characters; the field is zero-filled behind a shorter text.
void CopyBounded(char* field, size_t room, const char* text)
{
    // The length search stops at the field's size, so a long text is not scanned further. Nothing
    // is written behind a shorter text: the zeros there must already be in place, as they are
    // after the memset in FLK_RealPlay_Card_V30.
    const size_t n = BoundedLength(text, room);
    std::memcpy(field, text, n < room ? n : room);
}

}  // namespace

extern "C" {

// Has to succeed before FLK_RealPlay_Card_V30 can accept display channel 0 or above, because that
// function checks against the count stored here. A failed start leaves the earlier count in place.
int32_t FLK_InitDevice_Card(uint32_t* pDeviceTotalChan)
{
    if (!Started()) {
        return FALSE;
    }
    uint32_t count = 0;
    if (CardInitDecDevice(&count) != 0) {
        return FALSE;
    }
    g_cardChannels.store(count);
    // The caller may pass null when the count is of no interest; it is remembered either way.
    if (pDeviceTotalChan != nullptr) {
        *pDeviceTotalChan = count;
    }
    return Succeed(TRUE);
}

int32_t FLK_ReleaseDevice_Card(void)
{
    return Card([] {
        const int r = CardReleaseDecDevice();
        // The count is cleared only after a successful release; if the release fails, the channels
        // still count as open.
        if (r == 0) {
            g_cardChannels.store(0);
        }
        return r;
    });
}

// An X11 window id fits the hard player's 32-bit word.
int32_t FLK_InitDDraw_Card(uintptr_t hParent, uint32_t colorKey)
{
    return Card([&] { return CardInitDirectDraw(static_cast<uint32_t>(hParent), colorKey); });
}

int32_t FLK_ReleaseDDraw_Card(void) { return Card([] { return CardReleaseDirectDraw(); }); }

int32_t FLK_RefreshSurface_Card(void) { return Card([] { return CardRefreshSurface(); }); }

int32_t FLK_ClearSurface_Card(void) { return Card([] { return CardClearSurface(); }); }

int32_t FLK_RestoreSurface_Card(void) { return Card([] { return CardRestoreSurface(); }); }

int32_t FLK_ResetDSP_Card(int32_t iChannel) { return Card([&] { return CardResetDsp(iChannel); }); }

// The hard player takes the two values the other way round.
int32_t FLK_SetDspErrMsg_Card(uint32_t dwFirst, uint32_t dwSecond)
{
    return Card([&] { return CardSetDspErrMsg(dwSecond, dwFirst); });
}

int32_t FLK_GetSerialNum_Card(int32_t lChannelNum, uint32_t* pDeviceSerialNo)
{
    return Card([&] { return CardGetSerialNo(lChannelNum, pDeviceSerialNo); });
}

int32_t FLK_GetCardLastError_Card(void)
{
    if (!Started()) {
        return -1;
    }
    // The hard player's own error value is the result here, so it bypasses the TRUE or FALSE
    // mapping of Card.
    return static_cast<int32_t>(CardGetLastError());
}

// Starts a live view whose picture goes to a card display channel and returns its handle, or -1 on
// failure. That handle is what the sound, volume, capture and display functions below take. The
// unnamed fourth argument has no effect.
int32_t FLK_RealPlay_Card_V30(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum, uint32_t,
                              int32_t bBlock, FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // Signed 64-bit arithmetic keeps the limit right when no channel is open: a count of 0 gives
    // -1, so channel 0 is refused, where unsigned arithmetic would wrap to a huge limit. With 16
    // channels the highest accepted number is 15.
    if (lpCardInfo == nullptr ||
        static_cast<int64_t>(lChannelNum) > static_cast<int64_t>(g_cardChannels.load()) - 1) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    PREVIEW_PARA para;
    // Clearing the whole block gives the fields not set below a defined zero and supplies the
    // zeros that CopyBounded leaves to its caller.
    std::memset(&para, 0, sizeof para);
    para.lUserID = lUserID;
    para.lChannel = lpCardInfo->lChannel;
    para.bBlocked = bBlock;
    para.bCard = 1;
    para.lCardChannel = lChannelNum;
    // One caller-supplied word yields both the preview mode and the stream type.
    SplitLinkModeWord(lpCardInfo->lLinkMode, &para.nPreviewMode, &para.dwStreamType);
    // Six 32-bit words: the four display values, then the two flags.
    const uint32_t display[6] = {lpCardInfo->dwDisplay[0], lpCardInfo->dwDisplay[1], lpCardInfo->dwDisplay[2],
                                 lpCardInfo->dwDisplay[3], lpCardInfo->dwFlag[0],     lpCardInfo->dwFlag[1]};
    // Stops the build if the display block changes size, since the memcpy below relies on both
    // sides being 24 bytes.
    static_assert(sizeof display == sizeof para.struDisplay, "the 24-byte display block");
    std::memcpy(&para.struDisplay, display, sizeof display);
    if (lpCardInfo->sMultiCastIP != nullptr) {
        const char* text = lpCardInfo->sMultiCastIP;
        // A colon marks an IPv6 address, as dotted IPv4 text has none. The search is limited to
        // the size of the larger decision field, sMultiCastIPv6, and one of the two fields is
        // filled, never both.
        if (std::memchr(text, ':', BoundedLength(text, sizeof para.sMultiCastIPv6)) != nullptr) {
            CopyBounded(para.sMultiCastIPv6, sizeof para.sMultiCastIPv6, text);
        } else {
            CopyBounded(para.sMultiCastIP, sizeof para.sMultiCastIP, text);
        }
    }
    // The two callback types differ, so the pointer is converted through a plain function type. A
    // null callback, as FLK_RealPlay_Card passes, stays null.
    para.fnDataCallBack = reinterpret_cast<PREVIEW_DATA_CALLBACK>(reinterpret_cast<void (*)()>(fRealDataCallBack));
    para.dwUser = reinterpret_cast<uintptr_t>(pUser);
    para.dwSourceKind = PREVIEW_SOURCE_CHANNEL;
    int32_t handle = -1;
    CNetPreviewEngine* engine = Engine();
    // Init comes before the start and is undone by Fini if the start fails. After a successful
    // start it remains in force for the running view.
    engine->Init();
    if (engine->PreviewStart(&para, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    return Succeed(handle);
}

int32_t FLK_RealPlay_Card(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum)
{
    // The short form: no blocking, no data callback and no user pointer. The 3 lands in the
    // argument that the V30 function ignores.
    return FLK_RealPlay_Card_V30(lUserID, lpCardInfo, lChannelNum, 3, 0, nullptr, nullptr);
}

int32_t FLK_ResetPara_Card(int32_t lRealHandle, void* lpDisplayPara)
{
    return Steer([&](CNetPreviewEngine* e) { return e->ResetPara_Card(lRealHandle, lpDisplayPara); });
}

int32_t FLK_OpenSound_Card(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->OpenSound(lRealHandle); });
}

int32_t FLK_CloseSound_Card(int32_t lRealHandle)
{
    return Steer([&](CNetPreviewEngine* e) { return e->CloseSound(lRealHandle); });
}

int32_t FLK_SetVolume_Card(int32_t lRealHandle, uint16_t wVolume)
{
    return Steer([&](CNetPreviewEngine* e) { return e->Volume(lRealHandle, wVolume); });
}

int32_t FLK_AudioPreview_Card(int32_t lRealHandle, int32_t bEnable)
{
    return Steer([&](CNetPreviewEngine* e) { return e->AudioPreview_Card(lRealHandle, bEnable); });
}

// Failure is reported as 0 here, not as -1 as in the functions that return a view handle or a
// count.
int32_t FLK_GetChanHandle_Card(int32_t lRealHandle)
{
    if (!Started()) {
        return 0;
    }
    int32_t channelHandle = 0;
    if (Engine()->GetChanHandle_Card(lRealHandle, &channelHandle) != 0) {
        return 0;
    }
    return Succeed(channelHandle);
}

int32_t FLK_CapturePicture_Card(int32_t lRealHandle, const char* sPicFileName)
{
    return Steer([&](CNetPreviewEngine* e) { return e->CapturePicture_Card(lRealHandle, sPicFileName); });
}

int32_t FLK_InitDDrawDevice(void) { return Card([] { return SoftPlayerInitDDrawDevice(); }); }

int32_t FLK_ReleaseDDrawDevice(void) { return Card([] { return SoftPlayerReleaseDDrawDevice(); }); }

// Returns the count itself, so -1 marks failure and 0 remains a valid answer.
int32_t FLK_GetDDrawDeviceTotalNums(void)
{
    if (!Started()) {
        return -1;
    }
    int32_t count = 0;
    if (SoftPlayerGetDDrawDeviceTotalNums(&count) != 0) {
        return -1;
    }
    return Succeed(count);
}

int32_t FLK_SetDDrawDevice(int32_t lPlayPort, uint32_t nDeviceNum)
{
    return Card([&] { return SoftPlayerSetDDrawDevice(lPlayPort, nDeviceNum); });
}

}  // extern "C"
