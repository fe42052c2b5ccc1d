// The service requests of push-mode devices: each connection is handed to the
// push start of the module that serves it, and the device is told the outcome.
// A module works on its own descriptor of the connection, so that whatever it
// does with it on failure or stop, the answer and the close here touch only
// the server's own.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmEngine.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenSession.h"
#include "module/monitor/PushAnswer.h"
#include "module/preview/PreviewEngine.h"
#include "module/query/NetSearchEngine.h"
#include "module/query/SearchStartInfo.h"
#include "module/screenpic/PicUploadSession.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetSerialSession.h"
#include "module/transfer/NetUpgradeSession.h"
#include "module/vod/VodEngine.h"
#include "module/voice/VoiceTalkSession.h"

namespace {

// Upper limit for the text in by-name playback and preview requests, checked before the text is
// copied: 100 bytes pass, 101 are refused with kPushBadText.
const uint32_t kTextMax = 100;

// The module's own descriptor of the connection; -1 with 41 when none can be had.
int32_t ModuleSocket(int32_t sock)
{
    // Both descriptors refer to one connection, so closing either leaves it open through the
    // other. The close-on-exec flag is set in the same call, which leaves no moment in which
    // another thread's fork and exec could inherit the descriptor.
    const int fd = fcntl(sock, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push service socket[%d] dup failed[syserr: %d]", sock, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
    }
    return fd;
}

// After a start that failed: the module's descriptor is closed unless the module
// closed it already. A number it freed may name another file by now; only one
// that is still this connection's socket is ours.
void ReleaseModuleSocket(int32_t fd, int32_t sock)
{
    struct stat a;
    struct stat b;
    // Two descriptors of one socket show the same device and inode, while a reused number shows
    // others and is left alone. The comparison needs sock to be still open, so this has to run
    // before EndConnection. A negative fd, from a failed duplication, is skipped.
    if (fd >= 0 && fstat(fd, &a) == 0 && fstat(sock, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        XRT_CloseSocket(fd, 0);
    }
}

// Ends the server's part: the connection stays open only through a module that took it.
int EndConnection(int32_t sock, uint8_t status)
{
    // Has to be a handler's last step on the connection, after the answer is sent and any cleanup
    // that compares against sock. A status other than kPushDone takes the CloseAnswered path and
    // makes the handler return -1.
    if (status != kPushDone) {
        CloseAnswered(sock);
    } else {
        // The module keeps the connection through its own descriptor.
        XRT_CloseSocket(sock, 0);
    }
    return status == kPushDone ? 0 : -1;
}

// Answers first and closes second, as the answer needs the open socket. Handlers that may have to
// stop a started job between the two steps call SendPushAnswer and EndConnection themselves
// instead.
int Finish(int32_t sock, const uint8_t* head, PushAnswerForm form, uint8_t status, const uint8_t* content = nullptr,
           uint32_t length = 0)
{
    SendPushAnswer(sock, head, form, status, content, length);
    return EndConnection(sock, status);
}

bool UserKnown(int32_t user) { return GetUserCtrl()->CheckUserIndex(user) == 0; }

// Reads six big-endian 16-bit values, 12 bytes in all, which the caller must have checked to be
// present. The bytes 07 DA 00 0B at the start give year 2010 and month 11. The values are not
// range-checked here.
FLK_TIME WireTime(const uint8_t* p)
{
    FLK_TIME t;
    t.dwYear = wire::GetBe16(p);
    t.dwMonth = wire::GetBe16(p + 2);
    t.dwDay = wire::GetBe16(p + 4);
    t.dwHour = wire::GetBe16(p + 6);
    t.dwMinute = wire::GetBe16(p + 8);
    t.dwSecond = wire::GetBe16(p + 10);
    return t;
}

// The jobs whose content is a user and a 16-bit session index of the module.
template <typename Init, typename Start, typename Fini>
uint8_t AttachByIndex(const uint8_t* content, uint32_t length, int32_t sock, Init init, Start start, Fini fini)
{
    // Four bytes of user and two of index are needed; anything after them is ignored. The content
    // 00 00 00 03 00 05 means user 3, index 5.
    if (length < 6) {
        return kPushNotStarted;
    }
    const int32_t user = static_cast<int32_t>(wire::GetBe32(content));
    const int32_t index = wire::GetBe16(content + 4);
    // The user is checked before init, so this refusal has nothing to undo and can tell the device
    // its specific reason.
    if (!UserKnown(user)) {
        return kPushNoUser;
    }
    if (init() != 0) {
        return kPushNotStarted;
    }
    const int32_t fd = ModuleSocket(sock);
    // A failed duplication skips start but shares its cleanup. fini pairs with the init that
    // succeeded above, and it is not called on success: that init stays outstanding for the job
    // now running.
    if (fd < 0 || start(user, index, fd) != 0) {
        ReleaseModuleSocket(fd, sock);
        fini();
        return kPushNotStarted;
    }
    return kPushDone;
}

}  // namespace

int CListenSession::ProcessSerialQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    // The engine pointer is captured by value in the three callbacks, which AttachByIndex runs
    // before it returns; nothing keeps them longer.
    CNetSerialEngine* e = GetNetSerialEngineInstance();
    const uint8_t status = AttachByIndex(
        content, length, sock, [e] { return e->Init(); },
        [e](int32_t user, int32_t index, int32_t fd) { return e->SerialStartForPush(user, index, fd); },
        [e] { return e->Fini(); });
    // The log shows the handler's result, not the status byte: each refusal appears as -1, whether
    // the user was unknown or the start failed.
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessSerialQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    return Finish(sock, head, PushAnswerForm{}, status);
}

int CListenSession::ProcessFormatQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    CNetFormatEngine* e = GetNetFormatEngineInstance();
    // The format job follows the same path as the serial one; the index in the request is handed
    // to the format engine together with the duplicated descriptor.
    const uint8_t status = AttachByIndex(
        content, length, sock, [e] { return e->Init(); },
        [e](int32_t user, int32_t index, int32_t fd) { return e->FormatDiskForPush(user, index, fd); },
        [e] { return e->Fini(); });
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessFormatQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    return Finish(sock, head, PushAnswerForm{}, status);
}

namespace {

uint8_t StartSearch(const uint8_t* content, uint32_t length, int32_t sock, uint32_t kind)
{
    CNetSearchEngine* e = GetNetSearchEngineInstance();
    // The kind is captured by init, start and fini alike, so a failed start releases the same kind
    // of search that was initialised.
    return AttachByIndex(
        content, length, sock, [e, kind] { return e->Init(kind); },
        [e, kind](int32_t user, int32_t index, int32_t fd) {
            if (e->Start3GSearch(user, index, kind, fd) != 0) {
                if (kind == kSearchKindFile) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Start3GSearch failed!");
                } else {
                    // The last error is read here, inside the start callback, because the
                    // descriptor release and fini that follow a failure could change it.
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Start3GSearch failed : %d!",
                                static_cast<int>(GetLastErrorNumber()));
                }
                // Any nonzero result of the engine is reduced to -1, which is enough for
                // AttachByIndex to clean up and report kPushNotStarted.
                return -1;
            }
            return 0;
        },
        [e, kind] { return e->Fini(kind); });
}

}  // namespace

int CListenSession::ProcessFileSearchQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    // The kind is fixed by the handler and not by the command, so the three commands routed here
    // start the same kind of search.
    const uint8_t status = StartSearch(content, length, sock, kSearchKindFile);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "2010-11-04*File search finish : %d!", status);
    return Finish(sock, head, PushAnswerForm{}, status);
}

int CListenSession::ProcessLogSearchQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    const uint8_t status = StartSearch(content, length, sock, kSearchKindLog);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "2010-11-04*File search finish : %d!", status);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessLogSearchQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    PushAnswerForm form;
    // The flag has to be set on the form before Finish, which sends the answer at once. File
    // search uses the default form instead.
    form.exactFlags = true;
    return Finish(sock, head, form, status);
}

int CListenSession::ProcessLongCfgQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    CLongCfgEngine* e = GetLongCfgEngineInstance();
    // A long configuration job is picked up by its index like the others; on success the engine
    // keeps the duplicated descriptor and Finish closes the server's one.
    const uint8_t status = AttachByIndex(
        content, length, sock, [e] { return e->Init(); },
        [e](int32_t user, int32_t index, int32_t fd) { return e->Start3GLongCfg(user, index, fd); },
        [e] { return e->Fini(); });
    return Finish(sock, head, PushAnswerForm{}, status);
}

int CListenSession::ProcessUpgradeQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    // Filled by the start callback through its pointer; it stays 0 if the request is refused
    // before the start is reached.
    uint32_t continueAt = 0;
    int32_t handle = -1;
    int32_t user = -1;
    // User and index are read here as well as in AttachByIndex because the log and the later
    // go-ahead need them. A request under 6 bytes leaves both at -1.
    if (length >= 6) {
        user = static_cast<int32_t>(wire::GetBe32(content));
        handle = wire::GetBe16(content + 4);
    }
    const uint8_t status = AttachByIndex(
        content, length, sock, [] { return CNetUpgradeEngine::Init(); },
        [&continueAt](int32_t u, int32_t index, int32_t fd) {
            return CNetUpgradeEngine::Upgrade3GStart(u, index, fd, &continueAt);
        },
        [] { return CNetUpgradeEngine::Fini(); });
    // The first content byte is 1 when the start reported a nonzero position and 2 otherwise. A
    // position of 4096 gives 1 0 0 0; a fresh or refused upgrade gives 2 0 0 0.
    uint8_t out[4] = {static_cast<uint8_t>(continueAt != 0 ? 1 : 2), 0, 0, 0};
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessUpgradeQuest out nRet[%d], nUpgradeHandle[%d], nUserID[%d]",
                status == kPushDone ? 0 : -1, handle, user);
    PushAnswerForm form;
    form.exactFlags = true;
    // The answer leaves before the first firmware byte: the send thread waits for the go.
    const int rc = Finish(sock, head, form, status, out, sizeof out);
    // The go-ahead is given only for a started upgrade. The server's descriptor is already closed
    // by now, which does no harm because the module sends through its own. The handle passed on is
    // the index from the request.
    if (status == kPushDone) {
        CNetUpgradeEngine::AllowUpgradeSend(handle);
    }
    return rc;
}

int CListenSession::ProcessAlarmSetupQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    uint8_t status = kPushNotStarted;
    CAlarmEngine* e = GetAlarmEngineInstance();
    // Valid only once started is true. Keeping the two apart lets the code after the answer stop
    // exactly the channel that was set up.
    int32_t handle = -1;
    bool started = false;
    // The channel's start reads the user's entry unchecked: a user that is not
    // logged in is refused here, as a start that fails.
    if (length >= 4 && UserKnown(static_cast<int32_t>(wire::GetBe32(content))) && e->Init() == 0) {
        const int32_t user = static_cast<int32_t>(wire::GetBe32(content));
        const int32_t fd = ModuleSocket(sock);
        // The command from the head is passed along, so the engine can tell 0x30400 from 0x111020,
        // which both arrive here.
        if (fd >= 0 && e->SetupAlarmChan(user, wire::GetBe32(head + 8), &handle, fd, nullptr) == 0) {
            started = true;
            // The application is asked only after the channel runs, since it is given the
            // channel's handle. A nonzero reply turns the running channel into a refusal.
            status = MsgCallBack_AlarmSetupResponse(user, handle) == 0 ? kPushDone : kPushResponseRefused;
        } else {
            ReleaseModuleSocket(fd, sock);
            // Undoes the Init of this request. started stays false on this path, so the block
            // after the answer does not call Fini a second time.
            e->Fini();
        }
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessAlarmSetupQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    // The answer goes out before a refused channel is stopped, because the module's descriptor
    // shares the connection and stopping may affect it for both.
    SendPushAnswer(sock, head, PushAnswerForm{}, status, nullptr, 0);
    if (started && status != kPushDone) {
        // A refused channel must not keep running on the connection it is refused on.
        e->CloseAlarmChan(handle);
        e->Fini();
    }
    return EndConnection(sock, status);
}

int CListenSession::ProcessVoiceQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    uint8_t status = kPushNotStarted;
    int32_t handle = -1;
    bool started = false;
    // A user that is not there fails the start anyway; asked first, the refusal
    // still reaches the device before a module has shut the connection down.
    if (length >= 9 && UserKnown(static_cast<int32_t>(wire::GetBe32(content))) && VoiceTalkEngineInit() == 0) {
        PUSH_MODE_PARAM config{};
        GetGlobalCtrl()->GetPushModeParam(&config);
        VOICE_TALK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.lUserID = static_cast<int32_t>(wire::GetBe32(content));
        p.dwCommand = wire::GetBe32(head + 8);
        p.dwChannel = content[4];
        // Local audio is switched on only when the configured byAlarmMode is 0; any other value
        // gives 0.
        p.bLocalAudio = config.byAlarmMode == 0 ? 1 : 0;
        p.byDeviceInitiated = 1;
        p.byAudioType = content[8];
        // The descriptor is stored before it is tested, so the failure path can release it from
        // the same field; a -1 there is skipped by ReleaseModuleSocket.
        p.iSocket = ModuleSocket(sock);
        if (p.iSocket >= 0 && StartVoiceCom(&p, &handle) == 0) {
            started = true;
            // The callback gets the channel and audio type straight from the request, next to the
            // handle of the session that is already running. Refusing it leads to the stop after
            // the answer.
            status = MsgCallBack_VoiceResponse(p.lUserID, handle, content[4], content[8]) == 0 ? kPushDone
                                                                                               : kPushResponseRefused;
        } else {
            ReleaseModuleSocket(p.iSocket, sock);
            VoiceTalkEngineFini();
        }
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessVoiceQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    PushAnswerForm form;
    form.version = 1;
    // A refused session is stopped before the connection closes.
    SendPushAnswer(sock, head, form, status, nullptr, 0);
    // A start that failed has already called VoiceTalkEngineFini, so only a session that ran and
    // was then refused is stopped and released here.
    if (started && status != kPushDone) {
        StopVoiceCom(handle);
        VoiceTalkEngineFini();
    }
    return EndConnection(sock, status);
}

int CListenSession::ProcessPlayBackQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    const uint32_t command = wire::GetBe32(head + 8);
    const bool byName = command == 0x30101;
    // With head byte 4 above 1, a by-name request must carry 4 bytes after its text, and a by-time
    // request has one more word read at offset 80.
    const bool extra = head[4] > 1;
    VOD_PASSIVE_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.dwType = byName ? 1 : 2;
    r.dwCommand = command;
    // A request too short to hold a user gets -1; the length checks below refuse it before that
    // value is used.
    r.lUserID = length >= 4 ? static_cast<int32_t>(wire::GetBe32(content)) : -1;
    uint8_t status = kPushDone;
    if (byName) {
        // The fixed part of a by-name request is 120 bytes, with the text following it, so the
        // reads up to offset 117 are covered by this test.
        if (length < 120) {
            status = kPushNotStarted;
        } else {
            std::memcpy(r.byTarget, content + 4, sizeof r.byTarget);
            r.dwFileSize = wire::GetBe32(content + 104);
            r.dwInfoA = wire::GetBe32(content + 108);
            r.dwInfoB = wire::GetBe32(content + 112);
            const uint32_t n = wire::GetBe16(content + 116);
            if (n > kTextMax) {
                status = kPushBadText;
            } else if (120 + n + (extra ? 4 : 0) > length) {
                status = kPushNotStarted;
            } else {
                r.dwHeaderLen = n;
                std::memcpy(r.byHeader, content + 120, n);
            }
        }
    } else if (length < 92) {
        status = kPushNotStarted;
    } else {
        VOD_TARGET_BY_TIME t;
        std::memset(&t, 0, sizeof t);
        t.lChannel = wire::GetBe16(content + 4);
        // Each time takes 12 bytes: the start fills offsets 8 to 19 and the stop 20 to 31.
        t.struStart = WireTime(content + 8);
        t.struStop = WireTime(content + 20);
        if (extra) {
            t.dwWordA = wire::GetBe32(content + 80);
        }
        // The target area holds either the by-name bytes or this structure; dwType tells which, 1
        // for name and 2 for time. Clearing t first keeps unset fields at zero.
        std::memcpy(r.byTarget, &t, sizeof t);
        r.dwFileSize = wire::GetBe32(content + 60);
        r.dwInfoA = wire::GetBe32(content + 64);
        r.dwInfoB = wire::GetBe32(content + 88);
    }
    int32_t handle = -1;
    bool started = false;
    CNetVODEngine* e = GetNetVODEngineInstance();
    if (status == kPushDone) {
        // Up to here kPushDone meant that the request parsed. It is reset so that an unknown user,
        // a failed Init or a failed start all report kPushNotStarted without setting it again.
        status = kPushNotStarted;
        if (UserKnown(r.lUserID) && e->Init() == 0) {
            r.iSocket = ModuleSocket(sock);
            if (r.iSocket >= 0 && e->PlayBackStart_V40(&r, &handle) == 0) {
                started = true;
                // The callback receives the request record along with the handle, while the
                // playback already exists. kPushDone is restored only if it accepts.
                status = MsgCallBack_PlaybackResponse(r.lUserID, handle, &r) == 0 ? kPushDone : kPushResponseRefused;
            } else {
                ReleaseModuleSocket(r.iSocket, sock);
                e->Fini();
            }
        }
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessPlayBackQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    SendPushAnswer(sock, head, PushAnswerForm{}, status, nullptr, 0);
    // Reached with started set only when the application refused; the stop comes before Fini
    // because it still needs the engine.
    if (started && status != kPushDone) {
        e->StopPlayBack(handle);
        e->Fini();
    }
    return EndConnection(sock, status);
}

int CListenSession::ProcessPreviewQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    uint8_t out[4] = {};
    if (length < 28) {
        // The content must hold the 28 fixed bytes. A shorter request is answered with four zero
        // bytes, as no index could be read from it.
        return Finish(sock, head, PushAnswerForm{}, kPushNotStarted, out, sizeof out);
    }
    PREVIEW_PUSH_PARA p;
    std::memset(&p, 0, sizeof p);
    // The user sits at offset 4 here, not at 0 as in the alarm, voice and playback requests.
    p.lUserID = static_cast<int32_t>(wire::GetBe32(content + 4));
    p.lChannel = wire::GetBe16(content + 8);
    // The command selects the link mode: 0x30001 gives 1, and 0x30000, the other command routed
    // here, gives 0.
    p.nLinkMode = wire::GetBe32(head + 8) == 0x30001 ? 1 : 0;
    p.dwStreamType = content[10];
    const int32_t reconnect = content[11] != 0 ? 1 : 0;
    // The index in the request matters to the start only for a reconnect, where it names the
    // preview to resume; for a new preview it is replaced below.
    int32_t index = wire::GetBe16(content + 12);
    p.wUdpPort = wire::GetBe16(content + 14);
    p.byFlowguard = content[16];
    p.byPreviewMode = content[17];
    p.dwStreamId = wire::GetBe32(content + 20);
    const uint32_t n = wire::GetBe16(content + 24);
    uint32_t reconnectOn = 0;
    uint32_t interval = 0;
    GetGlobalCtrl()->GetReconnect(&reconnectOn, &interval);
    uint8_t status = kPushDone;
    bool started = false;
    CNetPreviewEngine* e = GetNetPreviewEngineInstance();
    // An empty text is refused here, unlike in playback. A 100-byte text needs 128 bytes of
    // content; with 127 it is refused. This runs before Init, so there is nothing to undo.
    if (n == 0 || n > kTextMax || 28 + n > length) {
        status = kPushBadText;
    } else if (e->Init() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "2010-11-10 PreviewInit failed bReconnect: %d,bSupportReconnect = %d, nIndex = %d!", reconnect,
                    static_cast<int>(reconnectOn), index);
        status = kPushNotStarted;
    } else if (reconnect != 0 && reconnectOn == 0) {
        e->Fini();
        status = kPushNoReconnect;
    } else if (!UserKnown(p.lUserID)) {
        e->Fini();
        status = kPushNotStarted;
    } else {
        p.dwHeaderLength = n;
        std::memcpy(p.byHeader, content + 28, n);
        p.bRestart = reconnect;
        p.iPushSocket = ModuleSocket(sock);
        if (reconnect == 0) {
            // -1 marks a preview without an index yet; the start takes the variable by address,
            // and the value found in it afterwards is used for the callback, the answer and the
            // stop.
            index = -1;
        }
        if (p.iPushSocket < 0 || e->Preview3GStart(&p, &index) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "2010-11-10 failed bReconnect: %d,bSupportReconnect = %d, nIndex = %d!",
                        reconnect, static_cast<int>(reconnectOn), index);
            ReleaseModuleSocket(p.iPushSocket, sock);
            e->Fini();
            status = kPushNotStarted;
        } else {
            started = true;
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "2010-11-10 success,reconnect: %d,bSupportReconnect = %d, nIndex = %d!", reconnect,
                        static_cast<int>(reconnectOn), index);
            // The application is asked about new previews only. A reconnect skips the callback and
            // keeps kPushDone, so it cannot be refused at this point.
            if (reconnect == 0) {
                PUSH_PREVIEW_RESPONSE rsp;
                std::memset(&rsp, 0, sizeof rsp);
                rsp.lChannel = p.lChannel;
                rsp.byLinkType = static_cast<uint8_t>(p.nLinkMode);
                rsp.byStreamType = content[10];
                rsp.byByte17 = content[17];
                rsp.dwValue20 = p.dwStreamId;
                if (MsgCallBack_PreviewResponse(p.lUserID, index, &rsp) != 0) {
                    status = kPushResponseRefused;
                }
            }
        }
    }
    // The index goes out as its low 16 bits, big-endian: 5 becomes 00 05, and an index still at -1
    // becomes FF FF. After an early refusal it is the number the device sent itself.
    wire::PutBe16(out, static_cast<uint16_t>(index));
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "2010-11-10 bReconnect: %d,bSupportReconnect = %d, nIndex = %d,status = %d!",
                reconnect, static_cast<int>(reconnectOn), index, status);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessPreviewQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    SendPushAnswer(sock, head, PushAnswerForm{}, status, out, sizeof out);
    // status differs from kPushDone with started set only after a callback refusal; the stop uses
    // the index of the running preview and must precede Fini.
    if (started && status != kPushDone) {
        e->PreviewStop(index);
        e->Fini();
    }
    return EndConnection(sock, status);
}

int CListenSession::ProcessPicViewQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    uint8_t status = kPushNotStarted;
    PUSH_PICVIEW_RESPONSE r;
    std::memset(&r, 0, sizeof r);
    // Cleared to zero, the record would carry a handle that looks like a real one, so it is set to
    // -1 until the start fills it in.
    r.lHandle = -1;
    bool started = false;
    CPicUploadEngine* e = GetPicUploadEngineInstance();
    // The text length is read only when the fixed 48 bytes are there; the condition below tests
    // the length again, so the 0 used for a short request does not let it pass.
    const uint32_t n = length >= 48 ? wire::GetBe16(content + 44) : 0;
    // The start reads the user's entry: a user that is not logged in is refused
    // here, as a start that fails; so is a text past the request's end.
    if (length >= 48 && 48 + n <= length && UserKnown(static_cast<int32_t>(wire::GetBe32(content + 4))) &&
        e->Init() == 0) {
        r.lUserID = static_cast<int32_t>(wire::GetBe32(content + 4));
        r.wValue8 = wire::GetBe16(content + 8);
        r.dwValue12 = wire::GetBe32(content + 12);
        r.dwValue16 = wire::GetBe32(content + 16);
        r.dwValue20 = wire::GetBe32(content + 20);
        r.dwValue24 = wire::GetBe32(content + 24);
        // The device's length may exceed the record; only what fits is copied.
        r.wLength = static_cast<uint16_t>(n < kPushPicViewTextMax ? n : kPushPicViewTextMax);
        std::memcpy(r.byData, content + 48, r.wLength);
        const int32_t fd = ModuleSocket(sock);
        // The handle is written straight into the record, which is then passed whole to the
        // callback, so the application sees the handle together with the request's values.
        if (fd >= 0 && e->PicViewStartForPush(r.lUserID, &r.lHandle, fd) == 0) {
            started = true;
            status = MsgCallBack_PicViewResponse(&r) == 0 ? kPushDone : kPushResponseRefused;
        } else {
            ReleaseModuleSocket(fd, sock);
            e->Fini();
        }
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "ProcessPicViewQuest out nRet[%d]", status == kPushDone ? 0 : -1);
    PushAnswerForm form;
    form.exactFlags = true;
    SendPushAnswer(sock, head, form, status, nullptr, 0);
    // Runs only for a view that started and was then refused; a failed start has already released
    // its descriptor and called Fini above.
    if (started && status != kPushDone) {
        // A refused view must not keep running on the connection it is refused on.
        e->StopPicPreview(r.lHandle);
        e->Fini();
    }
    return EndConnection(sock, status);
}
