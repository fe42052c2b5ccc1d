// The push-mode device server: every push-head request of a TCP listener is
// read, dispatched by command and either handed to a module with its socket or
// answered and closed.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PushHead.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/monitor/ListenSession.h"
#include "module/monitor/PushAnswer.h"

namespace {

using Handler = int (CListenSession::*)(const uint8_t*, uint32_t, const uint8_t*, int32_t);

struct PushCommandRow {
    uint32_t command;
    Handler handler;
};

// The table is scanned from the top and the first equal command wins. Commands that share a
// handler are told apart inside it, where needed, by reading the command again from the head:
// 0x30101 and 0x30102 both reach the playback handler, which parses them differently. Logout has
// no row on purpose of the check after the loop.
const PushCommandRow kPushCommands[] = {
    {kPushCmdLogin, &CListenSession::ProcessLogonQuest},
    {kPushCmdLoginB, &CListenSession::ProcessLogonQuest},
    {0x30000, &CListenSession::ProcessPreviewQuest},
    {0x30001, &CListenSession::ProcessPreviewQuest},
    {0x30101, &CListenSession::ProcessPlayBackQuest},
    {0x30102, &CListenSession::ProcessPlayBackQuest},
    {0x30500, &CListenSession::ProcessVoiceQuest},
    {0x111030, &CListenSession::ProcessVoiceQuest},
    {0x30400, &CListenSession::ProcessAlarmSetupQuest},
    {0x111020, &CListenSession::ProcessAlarmSetupQuest},
    {0x30600, &CListenSession::ProcessSerialQuest},
    {0x30C00, &CListenSession::ProcessFormatQuest},
    {0x30100, &CListenSession::ProcessFileSearchQuest},
    {0x90413, &CListenSession::ProcessFileSearchQuest},
    {0x111040, &CListenSession::ProcessFileSearchQuest},
    {0x30E00, &CListenSession::ProcessLogSearchQuest},
    {0x111000, &CListenSession::ProcessLogSearchQuest},
    {0x111001, &CListenSession::ProcessLogSearchQuest},
    {0x111003, &CListenSession::ProcessLogSearchQuest},
    {0x30B00, &CListenSession::ProcessUpgradeQuest},
    {0x1118A5, &CListenSession::ProcessLongCfgQuest},
    {0x11601E, &CListenSession::ProcessLongCfgQuest},
    {0x1119D0, &CListenSession::ProcessPicViewQuest},
};

}  // namespace

// Takes over sock: it is either closed here or passed on to a handler, so the caller must not use
// it afterwards. The content pointer given to a handler points into data, which therefore has to
// stay valid until the handler returns.
int CListenSession::Process3GQuest(const uint8_t* data, uint32_t length, const XRT_ADDR_T* peer, int32_t sock)
{
    (void)peer;
    uint8_t head[kPushHeadSize];
    if (ConvertPushHead(data, length, head) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CListenSession::Process3GQuest GetPushCMSHead failed");
        XRT_CloseSocket(sock, 0);
        return -1;
    }
    // The head as it came (20 bytes for version 1) is what the content follows.
    const uint32_t headLength = data[5];
    const uint32_t contentLength = wire::GetBe32(head + 28);
    // The head length is compared first so that the unsigned subtraction cannot wrap. With length
    // 50 and a 20-byte head, 30 bytes remain: a content length of 30 passes and 31 is refused.
    // Bytes beyond the content are ignored.
    if (headLength > length || length - headLength < contentLength) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CListenSession::Process3GQuest FAILED, nBufLen = %d, nContentLen = %d",
                    static_cast<int>(length), static_cast<int>(contentLength));
        // No module takes such a connection: it is closed rather than left open.
        XRT_CloseSocket(sock, 0);
        return -1;
    }
    const uint32_t command = wire::GetBe32(head + 8);
    const uint8_t* content = data + headLength;
    for (const PushCommandRow& row : kPushCommands) {
        if (row.command == command) {
            // The handler gets the converted head, not the received bytes, so its fixed offsets
            // hold whatever length the head arrived with. It also gets the socket, which is why
            // nothing is closed here after the call.
            return (this->*row.handler)(content, contentLength, head, sock);
        }
    }
    // A logout is expected here and is not logged as unknown, yet it ends like an unknown command:
    // the socket is closed and -1 returned.
    if (command != kPushCmdLogout) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Unknown command in Process3GQuest, command=%d",
                    static_cast<int>(command));
    }
    XRT_CloseSocket(sock, 0);
    return -1;
}
