// Record labels and the recorded time span of a channel: deleting labels by
// identifier, renaming one, and asking the first and last recorded times.
#include <cstring>
#include <vector>

#include "FlkTools.h"
#include "OneShotReply.h"
#include "module/config/ConvertRecordLabel.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

constexpr uint32_t kCmdDelLabel = 0x111157;
constexpr uint32_t kCmdModifyLabel = 0x111165;
constexpr uint32_t kCmdTimeSpan = 0x116107;
constexpr uint32_t kModifyBody = 176;
constexpr uint32_t kInquirySize = 68;
constexpr uint32_t kTimeSpanSize = 88;

// These sizes are relied on below: the delete record is converted at this fixed length, and the
// time span is copied over the caller's structure as raw bytes. A changed member then stops the
// build instead of shifting fields.
static_assert(sizeof(FLK_DEL_LABEL_PARAM) == kDelRecordLabelCondLength, "label delete record");
static_assert(sizeof(FLK_RECORD_TIME_SPAN_INQUIRY) == kInquirySize, "time span question");
static_assert(sizeof(FLK_RECORD_TIME_SPAN) == kTimeSpanSize, "time span");

}  // namespace

extern "C" {

int32_t FLK_DelRecordLabel(int32_t lUserID, FLK_DEL_LABEL_PARAM* lpDelLabelParam)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpDelLabelParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The converter takes a writable pointer, so it works on a copy and the caller's record is
    // left alone.
    FLK_DEL_LABEL_PARAM copy = *lpDelLabelParam;
    std::vector<uint8_t> body(kDelRecordLabelCondLength, 0);
    if (ConvertDelRecordLabelCond(body.data(), reinterpret_cast<uint8_t*>(&copy), 0) != 0) {
        return FALSE;
    }
    return Send(lUserID, kCmdDelLabel, body);
}

int32_t FLK_ModifyRecordLabel(int32_t lUserID, FLK_MODIFY_LABEL_PARAM* lpModLabelParam)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpModLabelParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kModifyBody, 0);
    std::memcpy(body.data(), lpModLabelParam->byLabelID, sizeof lpModLabelParam->byLabelID);
    // The identifier starts at 0 and the new name at 96, leaving 176 - 96 = 80 bytes for it. Gaps
    // stay zero from the vector's fill.
    std::memcpy(body.data() + 96, lpModLabelParam->sLabelName, sizeof lpModLabelParam->sLabelName);
    return Send(lUserID, kCmdModifyLabel, body);
}

// The caller must set lpInquiry->dwSize to 68. lpResult is written only after the reply has passed
// its checks.
int32_t FLK_InquiryRecordTimeSpan(int32_t lUserID, uint32_t dwChannel, FLK_RECORD_TIME_SPAN_INQUIRY* lpInquiry,
                                  FLK_RECORD_TIME_SPAN* lpResult)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpInquiry == nullptr || lpResult == nullptr || lpInquiry->dwSize != kInquirySize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The channel comes first, then the 68-byte question with its own length and type, 72 bytes in
    // all. Of the caller's question only dwType is carried over; the rest goes as zeros.
    std::vector<uint8_t> body(4 + kInquirySize, 0);
    PutBe32(&body[0], dwChannel);
    PutBe32(&body[4], kInquirySize);
    PutBe32(&body[8], lpInquiry->dwType);
    uint8_t reply[kTimeSpanSize];
    if (!ExactReply(lUserID, kCmdTimeSpan, body, reply, sizeof reply)) {
        return FALSE;
    }
    if (GetBe32(reply) != kTimeSpanSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    uint8_t out[kTimeSpanSize] = {};
    PutHost<uint32_t>(out, kTimeSpanSize);
    // Twelve 32-bit numbers, at 4 to 48, change to host order. Byte 52 is copied as it is, and
    // bytes 53 to 87 reach the caller as zero whatever the device sent there.
    for (uint32_t at = 4; at < 52; at += 4) {
        PutHost<uint32_t>(out + at, GetBe32(reply + at));
    }
    out[52] = reply[52];
    std::memcpy(lpResult, out, sizeof out);
    return Succeed(TRUE);
}

}  // extern "C"
