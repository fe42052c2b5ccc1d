/*
 * Builds a push answer from the request's own head and sends it in one piece, then ends the
 * connection in a way that lets the device read it.
 */
#include "module/monitor/PushAnswer.h"

#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/PushHead.h"
#include "base/protocol/WireBytes.h"

int SendPushAnswer(XRT_SOCKET_T sock, const uint8_t* head, PushAnswerForm form, uint8_t status,
                   const uint8_t* content, uint32_t length)
{
    std::vector<uint8_t> out(kPushHeadSize + length, 0);
    std::memcpy(out.data(), head, kPushHeadSize);
    out[4] = form.version;
    out[5] = kPushHeadSize;
    out[6] = status;
    // A request flags byte of 0x01 becomes 0x81, or plain 0x80 with exactFlags.
    out[7] = form.exactFlags ? 0x80 : static_cast<uint8_t>(out[7] | 0x80);
    wire::PutBe32(&out[16], status);
    wire::PutBe32(&out[28], length);
    if (length != 0) {
        std::memcpy(&out[kPushHeadSize], content, length);
    }
    const int32_t total = static_cast<int32_t>(out.size());
    // A partial send counts as failure too.
    return XRT_SendWithTimeOut(sock, out.data(), total, 5000) == total ? 0 : -1;
}

void CloseAnswered(XRT_SOCKET_T sock)
{
    XRT_LingerOff(sock);
    shutdown(sock, SHUT_WR);
    XRT_CloseSocket(sock, 0);
}
