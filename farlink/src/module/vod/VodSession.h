// One remote playback or download (module 1): its stream link with the open
// request, the command thread that carries out jumps and keeps the link
// alive, the stream messages, and what the stream feeds: the decode player,
// the data callbacks and the save file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/StreamConvert.h"
#include "module/vod/VodLabel.h"
#include "module/vod/VodRecords.h"
#include "module/vod/VodReply.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

class IPlayerInterface;

// (play handle, data type 1 header / 2 data, bytes, length, user value)
typedef void (*VOD_DATA_CALLBACK)(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t length, uintptr_t user);
typedef void (*VOD_DATA_CALLBACK_V40)(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t length, void* user);
typedef void (*VOD_DRAW_CALLBACK)(int32_t handle, void* surface, uintptr_t user);

// Control states; the command thread acts on the jump and the draw-frame switches.
enum VOD_CONTROL_STATE : uint32_t {
    VOD_CTRL_NONE = 0,
    VOD_CTRL_START = 1,
    VOD_CTRL_STOP = 2,
    VOD_CTRL_PAUSE = 4,
    VOD_CTRL_FAST = 5,
    VOD_CTRL_SLOW = 6,
    VOD_CTRL_SETPOS = 7,
    VOD_CTRL_FRAME = 8,
    VOD_CTRL_RESTART = 9,
    VOD_CTRL_DRAW_START = 31,
    VOD_CTRL_DRAW_STOP = 32,
};

// Device commands of a running playback, sent on the stream link without a reply.
enum : uint32_t {
    VOD_CMD_START = 0x30103,
    VOD_CMD_STOP = 0x30104,
    VOD_CMD_SETPOS = 0x30105,
    VOD_CMD_PAUSE = 0x30107,
    VOD_CMD_RESUME = 0x30108,
    VOD_CMD_KEEPALIVE = 0x30109,
    VOD_CMD_SETTIME = 0x30120,
    VOD_CMD_CONTROL_VALUE = 0x30122,
    VOD_CMD_FORWARD = 0x30125,
    VOD_CMD_REVERSE = 0x30126,
    VOD_CMD_CONVERT = 0x30127,
    VOD_CMD_DRAW_START = 0x30128,
    VOD_CMD_DRAW_STOP = 0x30129,
};

const uint32_t kVodExceptionPlayback = 0x8010;
const uint32_t kVodVersionOffsetStart = 0x0300209C;
const uint32_t kVodVersionTimeJump = 0x040028C1;
const uint32_t kVodCallbackPiece = 261120;

class CNetVODSession : public CBaseSession<CNetVODSession>, public CPooledSession<CNetVODSession> {
public:
    CNetVODSession();
    ~CNetVODSession() override;
    int32_t GetUserID() override { return m_request.lUserID; }
    int Stop() override { return SessionStop(); }
    int Fini() override { return FiniSync(); }

    int InitSync();
    int FiniSync();
    int VODStart(int32_t index, const VOD_REQUEST* request);
    int VODStart_V40(int32_t index, const VOD_PASSIVE_REQUEST* request);
    int SessionStop();

    // Wire side.
    int PlayStart(uint32_t offset, uint32_t* fileSize);
    int PlayStop();
    int PlayPause();
    int PlayRestart();
    int PlaySetPos(uint32_t percent);
    int GetPlayPos(uint32_t* percent);
    int SetPlayTime(const FLK_TIME* time);
    int SetPlayControlValue(uint32_t value);
    int VODCtrlPlayConvert(const uint8_t* record28);
    int StartDrawFrame(const uint8_t* timeEx8);
    int StopDrawFrame(const uint8_t* timeEx8);
    int GetStreamInfoA(uint32_t* out);
    int GetStreamInfoB(uint32_t* out);
    int GetFileSize(uint32_t* out);
    int GetTotalLen(uint32_t* out2);

    // Player, callbacks, files and captures.
    int PlayFast();
    int PlaySlow();
    int PlayFrame();
    int PlayNormal();
    int PlaySound();
    int StopSound();
    int PlaySoundShare();
    int StopSoundShare();
    int SetVolume(uint16_t volume);
    int ThrowBFrame(uint32_t count);
    int SetDecodeFrameType(uint32_t type);
    int RefreshPlay();
    int GetPlayedTime(uint32_t* out);
    int GetPlayedFrames(uint32_t* out);
    int GetPlayBackPlayerIndex(int32_t* port);
    int ResetPlayerBuffers();
    int SetPlayDataCallBack(VOD_DATA_CALLBACK fn, uintptr_t user);
    int SetPlayDataCallBack_V40(VOD_DATA_CALLBACK_V40 fn, void* user);
    int RigisterPlayBackDrawFun(VOD_DRAW_CALLBACK fn, uintptr_t user);
    int OpenSaveFile(const char* path);
    int CloseSaveFile();
    int SetCaptureFile(const char* path);
    int CapturePictureToFile(const char* path);
    int GetOsdTime(FLK_TIME* out);
    int InsertRecordLabel(const VOD_RECORD_LABEL* label, uint8_t* identifier64);
    int ChangeDirection(uint32_t direction, const FLK_TIME* time);
    // Stream conversion: the save file and the data callbacks get the stream
    // repackaged (types 1 to 3: program stream, transport stream, RTP).
    int SetConvertType(uint32_t type);

    bool HasPlayer();
    void Draw(void* surface);

private:
    int LinkToDvr();
    void CloseLink();
    int SendControl(uint32_t command, uint32_t value);
    int SendControlData(uint32_t command, const uint8_t* body, uint32_t length);
    int HandleMessage(const uint8_t* message, uint32_t length);
    int HandleHeaderMessage(const uint8_t* payload, uint32_t length);
    void HandleData(const uint8_t* payload, uint32_t length);
    void CommandLoop();
    int DoJump(uint32_t state);
    static int32_t RecvDataCallBack(void* user, void* data, uint32_t length, uint32_t status);
    static uint32_t CommandThread(void* self);

    int CreatePlayer();
    void ClosePlayer();
    void InputToPlayer(const uint8_t* buffer, uint32_t length);
    void WaitPlayerDrain();
    int ApplyPendingSettings();
    int StartPlayDirection(uint32_t direction);
    int WriteSaveFile(const uint8_t* buffer, uint32_t length);
    void Deliver(uint32_t type, const uint8_t* buffer, uint32_t length);
    int PlayerCall(int (*call)(IPlayerInterface*));
    void ResumeIfPaused();
    static void VODDisplayCallBack(char* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                   int32_t type, void* user);
    // The player's played time back to 0 after a jump.
    void ResetPlayedTime();
    void SetHeader(const uint8_t* header, uint32_t length);
    uint32_t CopyHeader(uint8_t* out) const;
    int CreateStreamConvert();
    int CreateConvertHeader();
    void DeleteStreamConvert();
    // True when the bytes went to the converter instead of the file and the callbacks.
    bool ConvertData(const uint8_t* buffer, uint32_t length);
    static void RmxlDataCallBack(void* record, void* user);

    std::atomic<int32_t> m_link{-1};
    VOD_REQUEST m_request;
    std::atomic<int32_t> m_index{-1};
    mutable std::mutex m_headerLock;
    uint8_t m_header[kVodHeaderRoom] = {};
    uint32_t m_headerLen = 0;
    uint32_t m_drawFrameCapable = 0;
    VOD_DRAW_CALLBACK m_drawFn = nullptr;
    uintptr_t m_drawUser = 0;
    std::atomic<uint32_t> m_basePercent{0};
    std::atomic<uint32_t> m_bytesSinceBase{0};
    std::atomic<uint32_t> m_sizeLow{0};
    std::atomic<uint32_t> m_sizeHigh{0};
    std::atomic<uint32_t> m_infoA{0};
    std::atomic<uint32_t> m_infoB{0};
    std::recursive_mutex m_dataLock;
    VOD_DATA_CALLBACK m_dataFn = nullptr;
    uintptr_t m_dataUser = 0;
    VOD_DATA_CALLBACK_V40 m_dataFnV40 = nullptr;
    void* m_dataUserV40 = nullptr;
    std::recursive_mutex m_playerLock;
    IPlayerInterface* m_player = nullptr;
    XRT_THREAD_T m_commandThread = nullptr;
    std::mutex m_fileLock;
    XRT_FILE_T m_saveFile = XRT_INVALID_FILE;
    std::atomic<uint32_t> m_capturePending{0};
    char m_capturePath[260] = {};
    uint8_t m_drawFrameTime[8] = {};
    std::atomic<uint32_t> m_errorToReport{0};
    XRT_SEM_T m_stopSem = nullptr;
    XRT_SEM_T m_controlSem = nullptr;
    bool m_syncMade = false;
    std::atomic<uint32_t> m_state{VOD_CTRL_NONE};
    std::atomic<uint32_t> m_allFilesEnded{0};
    std::atomic<uint32_t> m_finished{0};
    std::atomic<uint32_t> m_playerReady{0};
    // Kept settings, under the player lock.
    uint32_t m_pendingBFrames = 0;
    int32_t m_pendingSpeed = 0;
    uint32_t m_pendingFrame = 0;
    uint32_t m_pendingSoundOff = 0;
    uint32_t m_pendingSoundOn = 0;
    uint32_t m_pendingShareOff = 0;
    uint32_t m_pendingShareOn = 0;
    uint32_t m_pendingVolumeSet = 0;
    uint16_t m_pendingVolume = 0;
    std::atomic<uint32_t> m_timeouts{0};
    std::atomic<uint32_t> m_timeoutLimit{0};
    std::atomic<uint32_t> m_normalExit{1};
    std::atomic<uint32_t> m_running{1};
    std::atomic<uint32_t> m_writeError{0};
    int32_t m_attachedSocket = -1;
    uint8_t m_attached = 0;
    std::atomic<uint32_t> m_sizeFlag{0};
    std::atomic<uint64_t> m_timeTotalLen{0};
    std::atomic<uint64_t> m_timePlayLen{0};
    std::atomic<uint32_t> m_direction{1};
    std::atomic<uint32_t> m_switching{0};
    std::atomic<uint32_t> m_convertAnswered{0};
    std::atomic<uint32_t> m_convertStatus{1};
    bool m_moduleLinkAdded = false;
    // The converter's target (2, 3 or 4; 0 none) and the converter, under the
    // convert lock; its output arrives on Remuxlib's thread.
    std::atomic<uint32_t> m_convertType{0};
    std::mutex m_convertLock;
    std::unique_ptr<CStreamConvert> m_converter;
    // The converter's own header, kept apart from the stream's so that a
    // player made again still opens the device's stream.
    uint8_t m_convertHeader[kVodMediaHeaderLength] = {};
    std::atomic<uint32_t> m_convertHeaderLen{0};
};

using CNetVODModule = CBaseModule<CNetVODSession, ModuleParams::VOD.id, CNetVODSession, ModuleParams::VOD.cap>;
