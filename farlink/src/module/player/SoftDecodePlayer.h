// The software player: every operation forwards to one Vidcore port function
// of the bound table. Vidcore's callbacks come back through process-wide
// dispatchers that find the player by its port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "module/player/IPlayerInterface.h"

class ISoftDecodePlayer : public IPlayerInterface {
public:
    ISoftDecodePlayer();
    ~ISoftDecodePlayer() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p, size_t size) noexcept;

    // Takes a Vidcore port and enters the player in the port map; false when none is free.
    bool AttachPort();

    int EnableOverlay(int32_t reserved, uint32_t colourKey) override;
    int DisableOverlay() override;
    int OpenFile(const char* fileName) override;
    int CloseFile() override;
    int SetStreamOpenMode(int32_t mode) override;
    int OpenStream(const char* header, uint32_t length) override;
    int CloseStream() override;
    int SetSecretKey(int32_t keyType, const char* key, int32_t keyBits) override;
    int OpenStreamEx(const char* header, uint32_t length) override;
    int CloseStreamEx() override;
    int Play(const void* displayRecord) override;
    int ReversePlay() override;
    int Stop() override;
    int InputData(const char* data, uint32_t length) override;
    int InputAudioData(const char* data, uint32_t length) override;
    int SetAudioPreview(int32_t enable) override;
    int GetSystemTime(VCX_SYSTEM_TIME* time) override;
    int SetPlayedTimeEx(uint32_t ms) override;
    int GetPictureSize(int32_t* width, int32_t* height) override;
    int GetYV12Image(char* buffer, uint32_t size) override;
    int SetDisplayPara(void* record) override;
    int RefreshPlay() override;
    int SetDisplayBuf(uint32_t count) override;
    int GetDisplayBuf(int32_t* count) override;
    int ThrowBFrameNum(uint32_t count) override;
    int PlaySound() override;
    int StopSound() override;
    int PlaySoundShare() override;
    int StopSoundShare() override;
    int GetSoundMode() override;
    int SetVolume(uint16_t volume) override;
    int GetVolume(uint16_t* volume) override;
    int CheckDiscontinuousFrameNum(int32_t flag) override;
    int GetPlayedTime() override;
    int GetPlayedFrames() override;
    int GetSpecialData() override;
    int SetDecCallBack(PLAYER_DEC_CALLBACK fn, void* user) override;
    int SetDisplayCallBack(PLAYER_DISPLAY_CALLBACK fn, void* user) override;
    int RigisterDrawFun(PLAYER_DRAW_CALLBACK fn, void* user) override;
    int GetSourceBufferRemain() override;
    int ResetSourceBuffer() override;
    int ResetBuffer(uint32_t kind) override;
    int Pause() override;
    int Resume() override;
    int Fast() override;
    int Slow() override;
    int OneByOne() override;
    float GetPlayPos() override;
    int SetPlayPos(float position) override;
    int GetFileTime() override;
    int GetFileTotalFrames() override;
    int OneByOneBack() override;
    int SetFileEndCallback(PLAYER_FILEEND_CALLBACK fn, void* user) override;
    int ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                         const char* fileName) override;
    int ConvertToJpegFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                          const char* fileName) override;
    int GetPort(int32_t* port) override;
    int GetChanHandle(int32_t* handle) override;
    int GetLastError() override;
    int GetBMP(char* buffer, uint32_t size, uint32_t* written) override;
    int GetJPEG(char* buffer, uint32_t size, uint32_t* written) override;
    uint32_t GetSdkVersion() override;
    int SetDecodeFrameType(uint32_t type) override;
    int FEC_Enable(int32_t enable) override;
    int FEC_GetPort(int32_t placement, int32_t correction, int32_t* subPort) override;
    int FEC_DelPort(int32_t subPort) override;
    int FEC_GetParam(int32_t subPort, void* param) override;
    int FEC_SetParam(int32_t subPort, void* param) override;
    int FEC_SetWnd(int32_t subPort, uintptr_t window) override;
    int FEC_SetCallBack(int32_t subPort, PLAYER_FEC_CALLBACK fn, void* user) override;

private:
    friend struct SoftPlayerDispatch;
    int VcxError();
    int Failed(int n);

    int32_t m_port = -1;
    // Each callback with its user value, read by the dispatchers on Vidcore's threads.
    std::mutex m_callbackLock;
    PLAYER_FILEEND_CALLBACK m_fnFileEnd = nullptr;
    void* m_pFileEndUser = nullptr;
    PLAYER_DEC_CALLBACK m_fnDec = nullptr;
    void* m_pDecUser = nullptr;
    PLAYER_DISPLAY_CALLBACK m_fnDisplay = nullptr;
    void* m_pDisplayUser = nullptr;
    int32_t m_bSoundShare = 0;
    PLAYER_FEC_CALLBACK m_fnFec = nullptr;
    void* m_pFecUser = nullptr;
};

// A new player with its own Vidcore port, or null (51 when no port was free).
IPlayerInterface* CreateSoftDecodePlayer();
// 0; -1 with 17 for a null pointer or a player of the other kind.
int DestroySoftDecodePlayer(IPlayerInterface* player);

// The functions that exported functions call without a player.
int SoftPlayerIsSupport(int32_t* caps);
int SoftPlayerInitDDrawDevice();
int SoftPlayerReleaseDDrawDevice();
int SoftPlayerGetDDrawDeviceTotalNums(int32_t* count);
int SoftPlayerSetDDrawDevice(int32_t port, uint32_t device);
int StopSound();

// For tests: the player that holds a port in the map, and the pool's blocks in use.
IPlayerInterface* SoftPlayerAtPort(int32_t port);
uint32_t SoftPlayerPoolBlocksInUse();
