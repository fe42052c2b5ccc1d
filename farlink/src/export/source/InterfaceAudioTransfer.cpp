// The device's numbered audio files: upload and download as sessions of the
// audio transfer engine, and the one-shot audio control.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/audio/AudioUploadDownloadSession.h"

using namespace flkexport;

// The engine receives these records by pointer with no size beside them, so their layout is pinned
// at compile time.
static_assert(sizeof(FLK_AUDIO_UPLOAD_PARAM) == 288 && sizeof(FLK_AUDIO_DOWNLOAD_PARAM) == 288,
              "the audio records");

namespace {

constexpr uint32_t kCmdAudioCtrl = 0x11124B;

// The group checks the user before its argument and leaves the engine's use
// count alone when a start fails.
template <typename StartCall>
int32_t StartAudio(int32_t userId, const void* argument, StartCall start)
{
    if (!Started() || !UserLoggedIn(userId)) {
        return -1;
    }
    // For the two named-file starts this argument is the file name, for the other two it is the
    // record, so one null test covers all four before the engine is touched.
    if (argument == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CAudioUploadDownloadEngine* engine = GetAudioUploadDownloadEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    // The callable picks the engine's start method and fills the handle. It runs before StartAudio
    // returns, so the lambdas may capture the export's parameters by reference.
    if (start(engine, &handle) != 0) {
        return -1;
    }
    return Succeed(handle);
}

// Upload and download handles come from the same engine, so this one query serves both. The value
// travels through an out parameter because the engine's return value only tells success or
// failure; -1 to the caller means the query failed.
int32_t Progress(int32_t handle)
{
    if (!Started()) {
        return -1;
    }
    int32_t progress = -1;
    if (GetAudioUploadDownloadEngineInstance()->GetAudioProgress(handle, &progress) != 0) {
        return -1;
    }
    return Succeed(progress);
}

// Same pattern as Progress: a failed query gives -1, and the state read is handed on unchanged.
int32_t State(int32_t handle)
{
    if (!Started()) {
        return -1;
    }
    int32_t state = 0;
    if (GetAudioUploadDownloadEngineInstance()->GetAudioState(handle, &state) != 0) {
        return -1;
    }
    return Succeed(state);
}

// Gives a bool because the exports above it differ in what they return: FLK_StopUploadFile answers
// 1 or -1, the other two TRUE or FALSE. The engine use taken in StartAudio is released only when
// the stop succeeded, so a bad handle does not lower the count.
bool Stop(int32_t handle)
{
    if (!Started()) {
        return false;
    }
    CAudioUploadDownloadEngine* engine = GetAudioUploadDownloadEngineInstance();
    if (engine->StopAudioOperate(handle) != 0) {
        return false;
    }
    engine->Fini();
    SetLastErrorNumber(FLK_ERR_NONE);
    return true;
}

}  // namespace

extern "C" {

int32_t FLK_StartUploadAudio(int32_t lUserID, uint32_t dwAudioIndex, uint32_t dwType, const char* sFileName)
{
    return StartAudio(lUserID, sFileName, [&](CAudioUploadDownloadEngine* e, int32_t* h) {
        return e->StartUploadAudio(lUserID, dwAudioIndex, dwType, sFileName, h);
    });
}

int32_t FLK_StartDownloadAudio(int32_t lUserID, uint32_t dwAudioIndex, const char* sFileName)
{
    return StartAudio(lUserID, sFileName, [&](CAudioUploadDownloadEngine* e, int32_t* h) {
        return e->StartDownloadAudio(lUserID, dwAudioIndex, sFileName, h);
    });
}

int32_t FLK_GetAudioProgress(int32_t lHandle) { return Progress(lHandle); }

int32_t FLK_StopAudioOperate(int32_t lHandle) { return Stop(lHandle) ? TRUE : FALSE; }

int32_t FLK_AudioCtrl(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2)
{
    if (!Started()) {
        return FALSE;
    }
    uint8_t body[8];
    const uint32_t words[2] = {dwValue1, dwValue2};
    // Both words go out with the high byte first, whatever the host's order. With dwValue1 =
    // 0x01020304 and dwValue2 = 5 the body is 01 02 03 04 00 00 00 05.
    for (int w = 0; w < 2; ++w) {
        body[4 * w] = uint8_t(words[w] >> 24);
        body[4 * w + 1] = uint8_t(words[w] >> 16);
        body[4 * w + 2] = uint8_t(words[w] >> 8);
        body[4 * w + 3] = uint8_t(words[w]);
    }
    // The outcome is taken from the return value alone; the four bytes and the length received are
    // never read.
    uint8_t scratch[4];
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdAudioCtrl, body, sizeof body, 0, scratch, sizeof scratch, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StartUploadFile(int32_t lUserID, FLK_AUDIO_UPLOAD_PARAM* pParam)
{
    return StartAudio(lUserID, pParam, [&](CAudioUploadDownloadEngine* e, int32_t* h) {
        return e->StartUploadFile(lUserID, pParam, h);
    });
}

int32_t FLK_GetUploadFileProgress(int32_t lHandle) { return Progress(lHandle); }

int32_t FLK_GetUploadFileState(int32_t lHandle) { return State(lHandle); }

// Failure is -1 here, not FALSE as in FLK_StopDownloadFile, so the two results cannot be tested in
// the same way.
int32_t FLK_StopUploadFile(int32_t lHandle) { return Stop(lHandle) ? 1 : -1; }

int32_t FLK_StartDownloadFile(int32_t lUserID, FLK_AUDIO_DOWNLOAD_PARAM* pParam)
{
    return StartAudio(lUserID, pParam, [&](CAudioUploadDownloadEngine* e, int32_t* h) {
        return e->StartDownloadFile(lUserID, pParam, h);
    });
}

int32_t FLK_GetDownloadFileProgress(int32_t lHandle) { return Progress(lHandle); }

int32_t FLK_GetDownloadFileState(int32_t lHandle) { return State(lHandle); }

int32_t FLK_StopDownloadFile(int32_t lHandle) { return Stop(lHandle) ? TRUE : FALSE; }

}  // extern "C"
