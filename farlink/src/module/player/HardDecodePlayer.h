// The hardware player: one decode channel of the card behind Boxlink, and the
// card functions behind the decode-card exports. The card's channels are
// opened once by CardInitDecDevice and shared by every hard player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/player/IPlayerInterface.h"

// Operations that the card player does not offer return -2 right here, without touching Boxlink or
// the last error. The rest go to Boxlink or answer from the player's own state. An object is
// usable only after TakeChannel has succeeded, so make it with CreateHardDecodePlayer, which also
// takes the library reference.
class IHardDecodePlayer : public IPlayerInterface {
public:
    IHardDecodePlayer();
    // Frees the channel slot but does not give back the library reference; DestroyHardDecodePlayer
    // does that, so a plain delete would leave the library's count one too high.
    ~IHardDecodePlayer() override;

    // Takes players from a fixed-block pool sized for this class, so a derived class with more
    // fields would not fit its blocks.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p, size_t size) noexcept;

    // Below 0: the first free channel. false with last error 4 when none can be had.
    bool TakeChannel(int32_t channel);

    int EnableOverlay(int32_t, uint32_t) override { return -2; }
    int DisableOverlay() override { return -2; }
    int OpenFile(const char* fileName) override;
    int CloseFile() override;
    int SetStreamOpenMode(int32_t mode) override;
    int OpenStream(const char* header, uint32_t length) override;
    int CloseStream() override;
    int SetSecretKey(int32_t, const char*, int32_t) override { return -2; }
    int OpenStreamEx(const char* header, uint32_t length) override;
    int CloseStreamEx() override;
    int Play(const void* displayRecord) override;
    int ReversePlay() override { return -2; }
    int Stop() override;
    int InputData(const char* data, uint32_t length) override;
    int InputAudioData(const char* data, uint32_t length) override;
    int SetAudioPreview(int32_t enable) override;
    int GetSystemTime(VCX_SYSTEM_TIME*) override { return -2; }
    int SetPlayedTimeEx(uint32_t) override { return -2; }
    int GetPictureSize(int32_t* width, int32_t* height) override;
    int GetYV12Image(char* buffer, uint32_t size) override;
    int SetDisplayPara(void* record) override;
    int RefreshPlay() override { return -2; }
    int SetDisplayBuf(uint32_t) override { return -2; }
    int GetDisplayBuf(int32_t*) override { return -2; }
    int ThrowBFrameNum(uint32_t) override { return -2; }
    int PlaySound() override;
    int StopSound() override;
    int PlaySoundShare() override { return -2; }
    int StopSoundShare() override { return -2; }
    // Never 2, since shared sound is refused; it repeats what the last successful PlaySound or
    // StopSound left.
    int GetSoundMode() override { return m_bSound != 0 ? 1 : 0; }
    int SetVolume(uint16_t volume) override;
    int GetVolume(uint16_t*) override { return -2; }
    int CheckDiscontinuousFrameNum(int32_t) override { return -2; }
    int GetPlayedTime() override;
    int GetPlayedFrames() override;
    int GetSpecialData() override;
    int SetDecCallBack(PLAYER_DEC_CALLBACK, void*) override { return -2; }
    int SetDisplayCallBack(PLAYER_DISPLAY_CALLBACK, void*) override { return -2; }
    int RigisterDrawFun(PLAYER_DRAW_CALLBACK fn, void* user) override;
    // A fixed 0, whatever the card still has waiting, so it cannot be used to pace InputData.
    int GetSourceBufferRemain() override { return 0; }
    int ResetSourceBuffer() override { return -2; }
    int ResetBuffer(uint32_t) override { return -2; }
    int Pause() override;
    int Resume() override;
    int Fast() override { return -2; }
    int Slow() override { return -2; }
    int OneByOne() override { return -2; }
    float GetPlayPos() override;
    int SetPlayPos(float position) override;
    int GetFileTime() override;
    int GetFileTotalFrames() override;
    int OneByOneBack() override { return -2; }
    int SetFileEndCallback(PLAYER_FILEEND_CALLBACK, void*) override { return -2; }
    int ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                         const char* fileName) override;
    int ConvertToJpegFile(char*, int32_t, int32_t, int32_t, int32_t, const char*) override { return -2; }
    int GetPort(int32_t* port) override;
    int GetChanHandle(int32_t* handle) override;
    int GetLastError() override;
    int GetBMP(char*, uint32_t, uint32_t*) override { return -2; }
    int GetJPEG(char*, uint32_t, uint32_t*) override { return -2; }
    // The return type is unsigned, so 0 stands here where the other unsupported operations give
    // -2.
    uint32_t GetSdkVersion() override { return 0; }
    int SetDecodeFrameType(uint32_t) override { return -2; }
    int FEC_Enable(int32_t) override { return -2; }
    int FEC_GetPort(int32_t, int32_t, int32_t*) override { return -2; }
    int FEC_DelPort(int32_t) override { return -2; }
    int FEC_GetParam(int32_t, void*) override { return -2; }
    int FEC_SetParam(int32_t, void*) override { return -2; }
    int FEC_SetWnd(int32_t, uintptr_t) override { return -2; }
    int FEC_SetCallBack(int32_t, PLAYER_FEC_CALLBACK, void*) override { return -2; }

private:
    // The Boxlink handle of the channel, or -1; it reads the card table without taking the card
    // lock.
    int32_t Handle() const;

    // Index into the card table, -1 until TakeChannel succeeds. The destructor frees whatever slot
    // it names.
    int32_t m_nChannel = -1;
    // 1 after a successful PlaySound, 0 after a successful StopSound; read only by GetSoundMode.
    int32_t m_bSound = 0;
};

// A player on a card channel (below 0: the first free one), or null.
IPlayerInterface* CreateHardDecodePlayer(int32_t channel);
// Gives -1 with FLK_ERR_PARAMETER for null or for a player of another class, which is then left
// untouched.
int DestroyHardDecodePlayer(IPlayerInterface* player);

// Must succeed before any player can be created. The pointer may be null when the number of
// channels is not wanted.
int CardInitDecDevice(uint32_t* channels);
// Does not wait for players: those still alive keep their index but lose their handle, so destroy
// them first.
int CardReleaseDecDevice();
// May be called before the card start; the values are then kept and applied at its end.
int CardInitDirectDraw(uint32_t first, uint32_t second);
int CardReleaseDirectDraw();
int CardRefreshSurface();
int CardRestoreSurface();
int CardClearSurface();
// The channel is an index from 0 up to the number of opened channels less one; anything else gives
// FLK_ERR_PARAMETER.
int CardResetDsp(int32_t channel);
int CardSetDspErrMsg(uint32_t first, uint32_t second);
// Takes the same index as CardResetDsp, and a null serial is refused with FLK_ERR_PARAMETER.
int CardGetSerialNo(int32_t channel, uint32_t* serial);
// The result of the latest Boxlink call that returns a status.
uint32_t CardGetLastError();

uint32_t HardPlayerPoolBlocksInUse();
