// What live view and playback drive to put a stream on screen: 70 operations,
// each 0 on success, -1 with the calling thread's last error, or -2 when this
// player does not offer it (no last error). Getters marked value in their
// comment return the value itself. Callers serialise the calls on one player.
#pragma once

#include <cstdint>

struct VCX_SYSTEM_TIME;
struct VCX_FRAME_INFO;

// Decoded picture: data, size, the engine's frame information, user value.
typedef void (*PLAYER_DEC_CALLBACK)(char* data, int32_t size, VCX_FRAME_INFO* info, void* user);
// Displayed picture: buffer, size, width, height, time stamp, picture type, user value.
typedef void (*PLAYER_DISPLAY_CALLBACK)(char* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                        int32_t type, void* user);
// Drawing on the display surface: handed to the engine unchanged (port, surface, user value).
typedef void (*PLAYER_DRAW_CALLBACK)(int32_t port, void* surface, void* user);
typedef void (*PLAYER_FILEEND_CALLBACK)(void* user);
// A fisheye view's drawing: 0, the drawing context, two values of the engine, user value, 0, 0.
typedef void (*PLAYER_FEC_CALLBACK)(int32_t zero, void* dc, int32_t first, int32_t second, void* user, int32_t zero2,
                                    int32_t zero3);

class IPlayerInterface {
public:
    virtual ~IPlayerInterface() {}
    virtual int EnableOverlay(int32_t reserved, uint32_t colourKey) = 0;
    virtual int DisableOverlay() = 0;
    virtual int OpenFile(const char* fileName) = 0;
    virtual int CloseFile() = 0;
    virtual int SetStreamOpenMode(int32_t mode) = 0;  // 0 real-time stream, 1 file-like stream
    virtual int OpenStream(const char* header, uint32_t length) = 0;
    virtual int CloseStream() = 0;
    virtual int SetSecretKey(int32_t keyType, const char* key, int32_t keyBits) = 0;
    virtual int OpenStreamEx(const char* header, uint32_t length) = 0;
    virtual int CloseStreamEx() = 0;
    virtual int Play(const void* displayRecord) = 0;
    virtual int ReversePlay() = 0;
    virtual int Stop() = 0;
    virtual int InputData(const char* data, uint32_t length) = 0;  // hard player: value, bytes taken
    virtual int InputAudioData(const char* data, uint32_t length) = 0;
    virtual int SetAudioPreview(int32_t enable) = 0;
    virtual int GetSystemTime(VCX_SYSTEM_TIME* time) = 0;
    virtual int SetPlayedTimeEx(uint32_t ms) = 0;
    virtual int GetPictureSize(int32_t* width, int32_t* height) = 0;
    virtual int GetYV12Image(char* buffer, uint32_t size) = 0;
    virtual int SetDisplayPara(void* record) = 0;
    virtual int RefreshPlay() = 0;
    virtual int SetDisplayBuf(uint32_t count) = 0;
    virtual int GetDisplayBuf(int32_t* count) = 0;
    virtual int ThrowBFrameNum(uint32_t count) = 0;
    virtual int PlaySound() = 0;
    virtual int StopSound() = 0;
    virtual int PlaySoundShare() = 0;
    virtual int StopSoundShare() = 0;
    virtual int GetSoundMode() = 0;  // value: 1 exclusive, 2 shared, 0 neither
    virtual int SetVolume(uint16_t volume) = 0;
    virtual int GetVolume(uint16_t* volume) = 0;
    virtual int CheckDiscontinuousFrameNum(int32_t flag) = 0;
    virtual int GetPlayedTime() = 0;          // value
    virtual int GetPlayedFrames() = 0;        // value
    virtual int GetSpecialData() = 0;         // value
    virtual int SetDecCallBack(PLAYER_DEC_CALLBACK fn, void* user) = 0;
    virtual int SetDisplayCallBack(PLAYER_DISPLAY_CALLBACK fn, void* user) = 0;
    virtual int RigisterDrawFun(PLAYER_DRAW_CALLBACK fn, void* user) = 0;
    virtual int GetSourceBufferRemain() = 0;  // value
    virtual int ResetSourceBuffer() = 0;
    virtual int ResetBuffer(uint32_t kind) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Fast() = 0;
    virtual int Slow() = 0;
    virtual int OneByOne() = 0;
    virtual float GetPlayPos() = 0;  // value, 0.0 to 1.0
    virtual int SetPlayPos(float position) = 0;
    virtual int GetFileTime() = 0;        // value
    virtual int GetFileTotalFrames() = 0;  // value
    virtual int OneByOneBack() = 0;
    virtual int SetFileEndCallback(PLAYER_FILEEND_CALLBACK fn, void* user) = 0;
    virtual int ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                                 const char* fileName) = 0;
    virtual int ConvertToJpegFile(char* buffer, int32_t size, int32_t width, int32_t height, int32_t type,
                                  const char* fileName) = 0;
    virtual int GetPort(int32_t* port) = 0;
    virtual int GetChanHandle(int32_t* handle) = 0;
    virtual int GetLastError() = 0;  // value: the engine's own error number
    virtual int GetBMP(char* buffer, uint32_t size, uint32_t* written) = 0;
    virtual int GetJPEG(char* buffer, uint32_t size, uint32_t* written) = 0;
    virtual uint32_t GetSdkVersion() = 0;  // value
    virtual int SetDecodeFrameType(uint32_t type) = 0;
    virtual int FEC_Enable(int32_t enable) = 0;
    virtual int FEC_GetPort(int32_t placement, int32_t correction, int32_t* subPort) = 0;
    virtual int FEC_DelPort(int32_t subPort) = 0;
    virtual int FEC_GetParam(int32_t subPort, void* param) = 0;
    virtual int FEC_SetParam(int32_t subPort, void* param) = 0;
    virtual int FEC_SetWnd(int32_t subPort, uintptr_t window) = 0;
    virtual int FEC_SetCallBack(int32_t subPort, PLAYER_FEC_CALLBACK fn, void* user) = 0;
};
