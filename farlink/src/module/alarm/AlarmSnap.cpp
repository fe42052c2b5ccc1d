// Kind 23, the snapshot with pictures: whole in one message, or a 220-byte
// record whose pictures follow in numbered fragments and an end message.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/alarm/AlarmSession.h"
#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

const uint32_t kSnapCommand = 0x2800;
const uint32_t kPictureLimit = 0xA00000;  // 10 MiB
const uint64_t kFragmentHead = 20;
const uint32_t kFragmentOverhead = 28;  // alarm head and fragment head

int Drop(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// A picture that the converter placed, or none when its bytes are not all there.
bool Placed(const uint8_t* p, uint64_t len) { return len == 0 || p != nullptr; }

}  // namespace

// Gives up the assembly and its counters, and may be called with nothing held, as free accepts
// null. m_dwPicTotal stays until the next 220-byte start message sets it.
void CAlarmSession::FreePicture()
{
    std::free(m_pPicBuf);
    m_pPicBuf = nullptr;
    m_pPicWrite = nullptr;
    m_dwPicReceived = 0;
    m_dwNextFragment = 0;
}

// Decides by length: more than the fixed record means the pictures are in this message, less is
// dropped, and exactly that size can announce fragments. An unfinished earlier assembly is given
// up first.
int CAlarmSession::ProcessSnapStart(const uint8_t* body, uint64_t bodyLength)
{
    FreePicture();
    uint8_t* record = const_cast<uint8_t*>(body);
    if (bodyLength > kSnapPlateWireSize) {
        return ProcessSnapAlarm(record, bodyLength);
    }
    if (bodyLength < kSnapPlateWireSize) {
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    const uint32_t total = GetBe32(body + 52);
    m_dwPicTotal = total;
    // The buffer holds the record and then the pictures, so a total of 5000 takes 5220 bytes and
    // the fragments are written from offset 220. With a total of 0, or of 10 MiB and more, nothing
    // is assembled and the record is delivered by itself.
    if (total > 0 && total < kPictureLimit) {
        m_pPicBuf = static_cast<uint8_t*>(std::calloc(1, uint64_t(total) + kSnapPlateWireSize));
        if (m_pPicBuf == nullptr) {
            return Drop(FLK_ERR_ALLOC_RESOURCE);
        }
        std::memcpy(m_pPicBuf, body, kSnapPlateWireSize);
        m_pPicWrite = m_pPicBuf + kSnapPlateWireSize;
        m_dwPicReceived = 0;
        m_dwNextFragment = 1;
        return 0;
    }
    return ProcessSnapAlarmHead(record, bodyLength);
}

// A reset starts the picture over: the write position goes back with the count,
// so that what is accepted after it is written inside the buffer.
void CAlarmSession::ResetPictureAssembly()
{
    m_dwNextFragment = 0;
    m_dwPicReceived = 0;
    m_pPicWrite = m_pPicBuf != nullptr ? m_pPicBuf + kSnapPlateWireSize : nullptr;
}

int CAlarmSession::ProcessSnapFragment(const uint8_t* body, uint64_t bodyLength, uint32_t alarmLength)
{
    if (bodyLength < kFragmentHead) {
        ResetPictureAssembly();
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    const uint32_t number = GetBe32(body);
    const uint32_t n = GetBe32(body + 4);
    // A fragment with n = 1000 must come with an alarm length of 1028. Numbers run from 1 without
    // gaps; a reset sets the expected number to 0, so the later fragments of the same run are
    // refused too.
    if (uint64_t(alarmLength) != uint64_t(n) + kFragmentOverhead || number != m_dwNextFragment) {
        ResetPictureAssembly();
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    if (m_pPicBuf == nullptr) {
        return 0;
    }
    // A fragment that would carry the picture past its announced total resets
    // the assembly, as a number mismatch does.
    if (uint64_t(m_dwPicReceived) + n > m_dwPicTotal) {
        ResetPictureAssembly();
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    std::memcpy(m_pPicWrite, body + kFragmentHead, n);
    m_pPicWrite += n;
    m_dwPicReceived += n;
    ++m_dwNextFragment;
    return 0;
}

int CAlarmSession::ProcessSnapEnd()
{
    m_dwNextFragment = 0;
    if (m_pPicBuf != nullptr) {
        // When bytes are lacking, a marker replaces the announced total in the record.
        // ProcessSnapAlarm compares a length with the same marker and then delivers the record
        // without pictures.
        if (m_dwPicReceived != m_dwPicTotal) {
            PutBe32(m_pPicBuf + 52, kSnapIncomplete);
        }
        ProcessSnapAlarm(m_pPicBuf, uint64_t(m_dwPicTotal) + kSnapPlateWireSize);
    }
    // Has to follow the delivery, because ProcessSnapAlarm reads straight from this buffer.
    FreePicture();
    return 0;
}

// Turns a record with its pictures behind it into one block: converts the record, selects the
// pictures, checks that their bytes are there and copies them. It serves whole messages and
// assembled buffers alike.
int CAlarmSession::ProcessSnapAlarm(uint8_t* record, uint64_t dataLength)
{
    if (record == nullptr) {
        return Drop(FLK_ERR_PARAMETER);
    }
    if (dataLength < kSnapPlateWireSize) {
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    if (GetBe32(record) != kSnapPlateWireSize) {
        return Drop(FLK_ERR_VERSION_MISMATCH);
    }
    SNAP_PLATE_RESULT api;
    std::memset(&api, 0, sizeof api);
    if (ConvertSnapPlateResult(WireSpan{record, dataLength}, &api, dataLength, 1) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "SnapAlarm picture data error[%d]", static_cast<int>(dataLength));
        return -1;
    }
    const uint64_t a = api.dwPicLenA, c = api.dwPicLenC;
    if (a != 0 && c != 0) {
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    if (c == kSnapIncomplete) {
        return Deliver(kSnapCommand, &api, sizeof api);
    }
    struct Part {
        const uint8_t* p;
        uint64_t len;
        uint8_t* SNAP_PLATE_RESULT::*slot;
    };
    std::vector<Part> parts;
    const Part rest[] = {{api.pPicB, api.dwPicLenB, &SNAP_PLATE_RESULT::pPicB},
                         {api.pPicD, api.dwPicLenD, &SNAP_PLATE_RESULT::pPicD},
                         {api.pPicE, api.dwPicLenE, &SNAP_PLATE_RESULT::pPicE},
                         {api.pPicF, api.dwPicLenF, &SNAP_PLATE_RESULT::pPicF}};
    // A and C are not both set here. With A set the order is A, B, D, E, F; with neither it is B,
    // D, E, F; with C set there is one picture, of length C, whose pointer is in pPicA.
    if (a != 0) {
        parts.push_back({api.pPicA, a, &SNAP_PLATE_RESULT::pPicA});
        parts.insert(parts.end(), rest, rest + 4);
    } else if (c == 0) {
        parts.insert(parts.end(), rest, rest + 4);
    } else {
        parts.push_back({api.pPicA, c, &SNAP_PLATE_RESULT::pPicA});
    }
    for (const Part& part : parts) {
        if (!Placed(part.p, part.len)) {
            return Drop(FLK_ERR_NETWORK_DATA);
        }
    }
    const uint64_t blockLength = sizeof api + a + c + uint64_t(api.dwPicLenB) + api.dwPicLenD + api.dwPicLenE +
                                 api.dwPicLenF;
    // The sum is made in 64 bits, where these 32-bit lengths cannot wrap. Deliver takes a 32-bit
    // length, hence the limit.
    if (blockLength > UINT32_MAX) {
        return Drop(FLK_ERR_NETWORK_DATA);
    }
    uint8_t* block = static_cast<uint8_t*>(std::calloc(1, blockLength));
    if (block == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "SnapAlarm alloc memory failed[syserr: %d]", errno);
        return Drop(FLK_ERR_ALLOC_RESOURCE);
    }
    // The caller gets pointers to the copies, not into the received message.
    uint64_t at = sizeof api;
    // With A of 1000 bytes and B of 200, the copy of A starts at sizeof api and that of B at
    // sizeof api + 1000. Empty parts take no room.
    for (const Part& part : parts) {
        if (part.len != 0) {
            std::memcpy(block + at, part.p, part.len);
            api.*part.slot = block + at;
            at += part.len;
        }
    }
    // Copied after the loop, so that the block's record carries the new pointers.
    std::memcpy(block, &api, sizeof api);
    Deliver(kSnapCommand, block, static_cast<uint32_t>(blockLength));
    std::free(block);
    return 0;
}

// Delivers the fixed record alone; the span is cut to the record's size, so the converter is given
// no bytes behind it.
int CAlarmSession::ProcessSnapAlarmHead(uint8_t* record, uint64_t dataLength)
{
    if (record == nullptr) {
        return Drop(FLK_ERR_PARAMETER);
    }
    SNAP_PLATE_RESULT api;
    std::memset(&api, 0, sizeof api);
    if (ConvertSnapPlateResult(WireSpan{record, dataLength < kSnapPlateWireSize ? dataLength : kSnapPlateWireSize}, &api,
                               0, 0) != 0) {
        return -1;
    }
    return Deliver(kSnapCommand, &api, sizeof api);
}
