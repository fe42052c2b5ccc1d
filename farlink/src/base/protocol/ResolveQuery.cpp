/*
 * Asks a resolve server over a short-lived command connection, in a binary or an HTTP form. Both
 * forms build the request in a stack buffer, open the link, exchange one request and reply, parse
 * the reply and close the link. Failures come back as -1, and the last error is saved across the
 * close so that the caller sees the reason from the exchange.
 */
#include "base/protocol/ResolveQuery.h"

#include <cstdio>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireBytes.h"

namespace {

const uint32_t kPrivateReply = 256;
const uint32_t kHttpReply = 2048;
const uint32_t kHttpBodyArea = 200;
const uint32_t kHttpRequestArea = 600;
const uint32_t kKind1Body = 15;
const uint32_t kKind3Body = 41;
const uint32_t kMalformed = 97;

int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// The request without a head; 0 for an unknown query type.
uint32_t BuildPrivateRequest(const RESOLVE_QUERY* q, uint8_t* out)
{
    // The head is 13 bytes: the total length at 0, filled in at the end, and the query type at 12.
    // Name "cam" with serial "A1" makes 13 + 7 + 6 + 4 = 30 bytes.
    std::memset(out, 0, 13);
    out[12] = static_cast<uint8_t>(q->dwQueryType);
    uint32_t at = 13;
    if (q->dwQueryType == kResolveByName) {
        // A name or serial may fill its field without a terminator, so the field size bounds the
        // count.
        uint32_t n = static_cast<uint32_t>(strnlen(q->sNickName, sizeof q->sNickName));
        uint32_t m = static_cast<uint32_t>(strnlen(q->sSerialNumber, sizeof q->sSerialNumber));
        wire::PutLe32(out + at, n);
        std::memcpy(out + at + 4, q->sNickName, n);
        at += 4 + n;
        wire::PutLe32(out + at, m);
        std::memcpy(out + at + 4, q->sSerialNumber, m);
        at += 4 + m;
        wire::PutLe32(out + at, 0);
        at += 4;
    } else if (q->dwQueryType == kResolveByAddress) {
        wire::PutLe32(out + at, 4);
        // ip4 stands in network order already; another family sends 0.
        uint32_t ip = q->struDevAddr.family == XRT_AF_INET ? q->struDevAddr.ip4 : 0;
        std::memcpy(out + at + 4, &ip, 4);
        at += 8;
    } else {
        return 0;
    }
    // The total counts its own four bytes too; a query by address gives 13 + 8 = 21.
    wire::PutLe32(out, at);
    return at;
}

// The text between open and close, or null.
const char* Element(const char* text, const char* open, const char* close, size_t* length)
{
    const char* start = std::strstr(text, open);
    if (start == nullptr) {
        return nullptr;
    }
    start += std::strlen(open);
    const char* end = std::strstr(start, close);
    if (end == nullptr) {
        return nullptr;
    }
    *length = static_cast<size_t>(end - start);
    return start;
}

// Takes decimal digits only. The limit of five keeps the sum at 99999 or less, so it cannot
// overflow before the range check; 65536 is refused and 08000 gives 8000.
bool ParsePort(const char* text, size_t length, int* port)
{
    if (length == 0 || length > 5) {
        return false;
    }
    int v = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10 + (text[i] - '0');
    }
    if (v < 1 || v > 65535) {
        return false;
    }
    *port = v;
    return true;
}

int ParseHttpReply(const char* reply, char* addressOut, int* portOut)
{
    const char* ret = std::strstr(reply, "<ret>");
    if (ret == nullptr) {
        return Fail(kMalformed);
    }
    // The tag has five characters, so index 5 is the first one of its value.
    if (ret[5] == '1') {
        return Fail(FLK_ERR_DDNS_NOT_REGISTERED);
    }
    size_t ipLen = 0;
    size_t portLen = 0;
    const char* ip = Element(reply, "<ip>", "</ip>", &ipLen);
    const char* port = Element(reply, "<commport>", "</commport>", &portLen);
    int portValue = 0;
    if (ip == nullptr || port == nullptr || ipLen + 1 > kResolveAddressText || !ParsePort(port, portLen, &portValue)) {
        return Fail(kMalformed);
    }
    std::memcpy(addressOut, ip, ipLen);
    addressOut[ipLen] = '\0';
    *portOut = portValue;
    return 0;
}

}  // namespace

int QueryDeviceIPByPrivate(const RESOLVE_QUERY* query, RESOLVE_RESULT* result)
{
    if (query == nullptr || result == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    // Sized for the longest request, both texts at full length: 105 bytes.
    uint8_t request[13 + 4 + 32 + 4 + 48 + 4];
    uint32_t requestLen = BuildPrivateRequest(query, request);
    if (requestLen == 0) {
        return Fail(FLK_ERR_PARAMETER);
    }
    LINK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.iSocket = -1;
    param.struDevAddr = query->struServerAddr;
    int32_t link = -1;
    if (OpenCommandConnection(&param, nullptr, nullptr, &link) != 0) {
        return -1;
    }
    uint8_t reply[kPrivateReply] = {};
    SEND_BUF send = {request, requestLen, 0};
    RECV_BUF recv;
    std::memset(&recv, 0, sizeof recv);
    recv.pBuf = reply;
    recv.len = sizeof reply;
    recv.bHostOrder = 1;
    int rc = SendContentWithRecvInConnection(link, &send, &recv);
    if (rc == 0) {
        // An empty body reports the length word's own 4 bytes.
        uint32_t got = recv.dwRecvLen <= sizeof reply ? recv.dwRecvLen : 0;
        uint8_t kind = got > 4 ? reply[4] : 0;
        // Nine bytes are the first word, the kind and the second word. An address reply adds 4
        // address and 2 port bytes for 15, a name reply 32 bytes for 41. A kind that does not fit
        // the query needs only the nine, and then just the words and the kind are handed back.
        uint32_t needed = 9;
        if (query->dwQueryType == kResolveByName && kind == 1) {
            needed = kKind1Body;
        } else if (query->dwQueryType == kResolveByAddress && kind == 3) {
            needed = kKind3Body;
        }
        if (got < needed) {
            rc = Fail(kMalformed);
        } else {
            // Cleared only once the reply is known to be long enough, so a failed query leaves the
            // caller's record as it was.
            std::memset(result, 0, sizeof *result);
            result->dwWordA = wire::GetLe32(reply);
            result->byReplyKind = kind;
            result->dwWordB = wire::GetLe32(reply + 5);
            if (needed == kKind1Body) {
                std::snprintf(result->struAddress.sAddress, sizeof result->struAddress.sAddress, "%u.%u.%u.%u",
                              reply[9], reply[10], reply[11], reply[12]);
                std::memcpy(&result->struAddress.wPort, reply + 13, 2);
            } else if (needed == kKind3Body) {
                // A 32-byte name fills the field with no terminator, so readers must bound it.
                std::memcpy(result->sName, reply + 9, sizeof result->sName);
            }
        }
    }
    uint32_t kept = GetLastErrorNumber();
    CloseCommandConnection(link);
    SetLastErrorNumber(kept);
    // Whatever non-zero code the exchange gave, the caller gets -1.
    return rc == 0 ? 0 : -1;
}

int QueryDeviceIPByHttp(const char* serverHost, uint16_t serverPort, const char* nickName, uint16_t nickNameFlag,
                        const char* serial, uint16_t serialFlag, char* addressOut, int* portOut)
{
    if (serverHost == nullptr || addressOut == nullptr || portOut == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    char body[kHttpBodyArea];
    char request[kHttpRequestArea];
    const char* path;
    int bodyLen;
    if (serial != nullptr && serialFlag != 0) {
        path = "queryDeviceInfoBySerial";
        bodyLen = std::snprintf(body, sizeof body,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\"%s\" version=\"1.0\"></request>",
                                serial);
    } else if (nickName != nullptr && nickNameFlag != 0) {
        path = "queryDeviceInfoByNickName";
        bodyLen = std::snprintf(body, sizeof body,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request nickname=\"%s\" version=\"1.0\"></request>",
                                nickName);
    } else {
        return Fail(FLK_ERR_PARAMETER);
    }
    // snprintf reports the length it wanted, so a result of 200 or more means the text was cut; it
    // is refused rather than sent incomplete.
    if (bodyLen < 0 || bodyLen >= static_cast<int>(sizeof body)) {
        return Fail(FLK_ERR_PARAMETER);
    }
    int requestLen = std::snprintf(request, sizeof request,
                                   "POST /deviceService/%s.do HTTP/1.1\r\nHost: %s\r\nContent-Type: text/xml; "
                                   "charset=utf-8\r\nContent-Length: %d\r\n\r\n%s",
                                   path, serverHost, bodyLen, body);
    if (requestLen < 0 || requestLen >= static_cast<int>(sizeof request)) {
        return Fail(FLK_ERR_PARAMETER);
    }
    LINK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.iSocket = -1;
    if (XRT_MakeAddrByString(XRT_AF_INET, serverHost, serverPort, &param.struDevAddr) != 0) {
        return Fail(FLK_ERR_PARAMETER);
    }
    int32_t link = -1;
    if (OpenCommandConnection(&param, nullptr, nullptr, &link) != 0) {
        return -1;
    }
    char reply[kHttpReply + 1] = {};
    SEND_BUF send = {request, static_cast<uint32_t>(requestLen), 0};
    RECV_BUF recv;
    std::memset(&recv, 0, sizeof recv);
    recv.dwValue = 5;
    recv.dwTimeout = 0;  // the reply's own 3000 ms
    recv.pBuf = reply;
    recv.len = sizeof reply;
    int rc = SendContentWithRecvInConnection(link, &send, &recv);
    if (rc == 0) {
        rc = ParseHttpReply(reply, addressOut, portOut);
    }
    uint32_t kept = GetLastErrorNumber();
    CloseCommandConnection(link);
    SetLastErrorNumber(kept);
    return rc == 0 ? 0 : -1;
}
