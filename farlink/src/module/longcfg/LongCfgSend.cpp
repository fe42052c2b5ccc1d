// What the client sends on an exchange besides acknowledgements: the messages
// of SendRemoteConfig (through the send thread) and the file of the file
// commands (the data-send thread).
#include <cstring>
#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "module/longcfg/LongCfgSession.h"

namespace {

// Room for one formed message. For 0x113537 it limits a call to 689 records: 689 * 380 + 12 is
// 261832, while 690 would need 262212 of the 262144 bytes.
const uint32_t kSendBufferSize = 256 * 1024;
const uint32_t kSendPiece = 0x20000;
const uint32_t kVehicleControlRecord = 380;
const uint32_t kFilePacket = 0x9000;
const uint32_t kFilePacketLongMode = 1452;

// The send type each converting command takes.
bool TypeConverts(uint32_t command, uint32_t type)
{
    // Commands not listed take any type, because PrepareSendData passes their bytes on
    // unconverted.
    switch (command) {
    case 0x113030:
        return type == 51;
    case 0x113523:
    case 0x11352C:
        return type == 1;
    case 0x113537:
        return type == 0;
    default:
        return true;
    }
}

}  // namespace

// Hands one message to the send thread and polls every 50 ms until it is done. Returns 0, or -1
// with the last error number set.
int CLongCfgSession::SerialSend(uint32_t type, const void* buffer, uint32_t length)
{
    if (buffer == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] SerialSend in,nLen[%d]", m_index, static_cast<int>(length));
    // Only the commands with a send thread send; anything else would wait for ever.
    if (!m_row->sendThread || m_sendThread == nullptr) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    // Held until the wait is over, so a second caller cannot overwrite m_sendBuffer, m_sendData or
    // m_sendLength while the thread still reads them.
    std::lock_guard<std::mutex> g(m_sendLock);
    if (!TypeConverts(m_command, type)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_sendType = type;
    if (PrepareSendData(type, buffer, length) != 0) {
        return -1;
    }
    // The mark goes up last: once the thread sees m_sendPending it reads the data and length and
    // stores its own result, which a later reset here would wipe out.
    m_sendResult.store(0);
    m_sendPending.store(1);
    // The send thread clears the mark; a stop or a failed exchange ends the wait too.
    while (m_sendPending.load() != 0) {
        if (m_stopping.load() != 0 || m_failed.load() != 0) {
            // The thread may still be on the wire with these bytes: wait for it to let go.
            while (m_sendPending.load() != 0 && m_sendThread != nullptr && m_stopping.load() == 0) {
                XRT_Sleep(50);
            }
            m_sendData = nullptr;
            SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
            return -1;
        }
        XRT_Sleep(50);
    }
    m_sendData = nullptr;
    // The thread's result serves directly as the last error number: 0 for a full send, 8 for one
    // that did not finish.
    const uint32_t result = m_sendResult.load();
    SetLastErrorNumber(result);
    return result == 0 ? 0 : -1;
}

// Points m_sendData and m_sendLength at what DoSendData will send: a message formed in
// m_sendBuffer, or the caller's own bytes. SerialSend calls it with m_sendLock held.
int CLongCfgSession::PrepareSendData(uint32_t type, const void* buffer, uint32_t length)
{
    if (m_sendBuffer.empty()) {
        try {
            m_sendBuffer.assign(kSendBufferSize, 0);
        } catch (const std::bad_alloc&) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc memory error, err = %d", ENOMEM);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    const uint8_t* api = static_cast<const uint8_t*>(buffer);
    uint8_t* out = m_sendBuffer.data();
    uint32_t total = 0;
    int rc = 0;
    LONGCFG_SEND_CONVERTER convert = nullptr;
    bool converts = true;
    // The converter is chosen before any byte is formed. 0x11352C and 0x113537 share one: the
    // first sends a single record, the second a counted list of them.
    switch (m_command) {
    case 0x113030:
        convert = GetLongCfgSendConverter(LongCfgSendConv::Cfg0x113050);
        break;
    case 0x113523:
        convert = GetLongCfgSendConverter(LongCfgSendConv::VcaLongCfgItem);
        break;
    case 0x11352C:
    case 0x113537:
        convert = GetLongCfgSendConverter(LongCfgSendConv::VehicleControlInfo);
        break;
    default:
        converts = false;
        break;
    }
    // A unit whose converter is not there cannot form the message.
    if (converts && convert == nullptr) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    switch (m_command) {
    case 0x113030:
        // 8 header bytes plus a 76-byte body; the next two cases follow the same pattern with 428
        // and 380. The buffer is reused, so it is zeroed first to keep bytes of an earlier message
        // out of places the converter leaves untouched.
        total = 84;
        std::memset(out, 0, total);
        rc = convert(api, length, out + 8, 76);
        break;
    case 0x113523:
        total = 436;
        std::memset(out, 0, total);
        rc = convert(api, length, out + 8, 428);
        break;
    case 0x11352C:
        total = 388;
        std::memset(out, 0, total);
        rc = convert(api, length, out + 8, 380);
        break;
    case 0x113537: {
        // Only whole records count: a length of 800 gives n = 2 and a total of 2 * 380 + 12 = 772,
        // and the last 40 bytes are not sent. The total is computed in 64 bits so that a large
        // length cannot wrap past the size check.
        const uint32_t n = length / kVehicleControlRecord;
        const uint64_t want = uint64_t(n) * kVehicleControlRecord + 12;
        if (n == 0 || want > kSendBufferSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        total = uint32_t(want);
        std::memset(out, 0, total);
        PutBe32(out + 8, n);
        // The first record that fails to convert ends the loop, and then the whole message is
        // refused.
        for (uint32_t i = 0; rc == 0 && i < n; ++i) {
            rc = convert(api + uint64_t(i) * kVehicleControlRecord, kVehicleControlRecord,
                         out + 12 + uint64_t(i) * kVehicleControlRecord, kVehicleControlRecord);
        }
        break;
    }
    default:
        // Sent as the caller gave it, from the caller's buffer (the caller waits for the send).
        m_sendData = api;
        // No header is added in this case, so the type does not go out with the bytes; it is only
        // kept in m_sendType.
        m_sendLength = length;
        return 0;
    }
    if (rc != 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The length word covers the whole message, its own 8-byte header included.
    PutBe32(out, total);
    PutBe32(out + 4, type);
    m_sendData = out;
    m_sendLength = total;
    return 0;
}

// Runs on the send thread and returns 0 or 8. Data goes out in pieces of at most 131072 bytes, so
// 300000 bytes take 131072, 131072 and 37856 when each piece is sent whole.
int CLongCfgSession::DoSendData()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] LongCfg DoSendData in,m_TmpSendBuf.len[%d]", m_index,
                static_cast<int>(m_sendLength));
    const uint8_t* p = m_sendData;
    uint64_t left = m_sendLength;
    int result = 0;
    while (left > 0 && m_stopping.load() == 0) {
        const uint32_t piece = left < kSendPiece ? uint32_t(left) : kSendPiece;
        uint32_t sent = 0;
        // A failed call that still moved some bytes counts as progress; only a failure with
        // nothing sent gives up.
        if (SendWire(p, piece, 5000, &sent) != 0 && sent == 0) {
            result = 8;
            break;
        }
        // A partial piece goes on with the rest.
        p += sent;
        left -= sent;
    }
    // A stop in mid-message leaves bytes unsent, which must not be reported as success.
    if (left > 0 && result == 0) {
        result = 8;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] LongCfg DoSendData out", m_index);
    return result;
}

uint32_t CLongCfgSession::LongCfgSendThread(void* param)
{
    CLongCfgSession* s = static_cast<CLongCfgSession*>(param);
    SuspendRecvInConnection(s->m_link.load(), 1);
    while (s->m_stopping.load() == 0) {
        // The semaphore ends the thread; it does not announce work. A message is found by looking
        // at m_sendPending after each wait that returns nonzero, so it may sit for about 50 ms
        // first.
        if (XRT_SemTimedWait(&s->m_sendTrigger, 50) == 0) {
            break;
        }
        if (s->m_sendPending.load() != 0) {
            // The result is stored before the mark is cleared, because SerialSend reads it as soon
            // as it sees 0.
            s->m_sendResult.store(uint32_t(s->DoSendData()));
            s->m_sendPending.store(0);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] LongCfgSendThread DoSendData Finish", s->m_index);
        }
    }
    // A waiting SendRemoteConfig is let go.
    if (s->m_sendPending.load() != 0) {
        // Without this the caller would read the 0 that SerialSend stored beforehand and take the
        // unsent message as sent.
        s->m_sendResult.store(8);
        s->m_sendPending.store(0);
    }
    return 0;
}

// Plans the packets of a file, counting the 4-byte length word into the first. A file of 3000
// bytes with packets of 1452 gives 1452, 1452 and 100, in sum 3004. An empty file still gives one
// packet of 4.
std::vector<uint32_t> CLongCfgSession::FilePacketSizes(uint64_t fileLen, uint32_t packetSize)
{
    std::vector<uint32_t> out;
    // The first packet needs room for more than the length word, and below 4 the unsigned
    // subtraction would wrap.
    if (packetSize <= 4) {
        return out;
    }
    uint64_t left = fileLen;
    const uint64_t first = left < packetSize - 4 ? left : packetSize - 4;
    out.push_back(uint32_t(first + 4));
    left -= first;
    while (left > 0) {
        const uint64_t n = left < packetSize ? left : packetSize;
        out.push_back(uint32_t(n));
        left -= n;
    }
    return out;
}

uint32_t CLongCfgSession::DataSendThread(void* param)
{
    CLongCfgSession* s = static_cast<CLongCfgSession*>(param);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "DataSendThread start!");
    s->FileSend();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "DataSendThread exit!");
    return 0;
}

// Common end of the send once packets are under way: closes the file, frees the packet memory and
// closes the link. Setting m_file to -1 keeps a second call from closing the handle again.
void CLongCfgSession::EndFileSend(std::vector<uint8_t>& packet)
{
    if (m_file != -1) {
        XRT_CloseFile(m_file);
        m_file = -1;
    }
    std::vector<uint8_t>().swap(packet);
    LinkClose();
}

void CLongCfgSession::FileSend()
{
    XRT_FINFO_T info;
    std::memset(&info, 0, sizeof info);
    if (m_file == -1 || XRT_FileStat(m_file, &info) != 0) {
        return;
    }
    const uint64_t fileLen = info.ullSize;
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "file length: %d", static_cast<int>(fileLen));
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    // Any nonzero environment value selects the 1452-byte packets; otherwise they are 36864 bytes.
    const uint32_t packetSize = environment != 0 ? kFilePacketLongMode : kFilePacket;
    std::vector<uint8_t> packet;
    try {
        packet.assign(packetSize, 0);
    } catch (const std::bad_alloc&) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return;
    }
    // The first word counts itself: file length + 4, as the device expects.
    const std::vector<uint32_t> plan = FilePacketSizes(fileLen, packetSize);
    for (size_t i = 0; i < plan.size() && m_stopFileSending.load() == 0; ++i) {
        uint32_t fill = 0;
        // Only the first packet carries the length word, so its file bytes start at offset 4.
        if (i == 0) {
            PutBe32(packet.data(), uint32_t(fileLen + 4));
            fill = 4;
        }
        // A read may return less than asked, so it repeats until the planned size is there. If the
        // file ends early, the length already announced cannot be met and the send is ended.
        while (fill < plan[i]) {
            uint32_t got = 0;
            if (XRT_ReadFile(m_file, packet.data() + fill, plan[i] - fill, &got) != 0 || got == 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CLongCfgSession::FileSend %d", static_cast<int>(plan[i] - fill));
                EndFileSend(packet);
                return;
            }
            fill += got;
        }
        uint32_t done = 0;
        // Progress is judged by the sent count alone, not by the return value. The rest of a
        // packet is tried again after 5 ms until it is out or m_stopFileSending is set.
        while (done < plan[i]) {
            uint32_t sent = 0;
            SendWire(packet.data() + done, plan[i] - done, 500, &sent);
            done += sent;
            if (done < plan[i]) {
                if (m_stopFileSending.load() != 0) {
                    EndFileSend(packet);
                    return;
                }
                XRT_Sleep(5);
            }
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] Packet:%d, Send data length: %d", m_link.load(),
                    static_cast<int>(i + 1), static_cast<int>(plan[i]));
    }
    // After the last packet the thread stays here, so the link is not closed until
    // m_stopFileSending is set.
    while (m_stopFileSending.load() == 0) {
        XRT_Sleep(5);
    }
    EndFileSend(packet);
}
