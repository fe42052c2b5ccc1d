/*
 * Translates a device's reply status into the thread's last error by searching a small table from
 * the top, with the raw status as the fallback number. The return value tells whether the status
 * was recognised, not whether the command succeeded.
 */
#include "base/protocol/StatusToError.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

struct StatusRow {
    uint32_t status;
    uint32_t error;
};

// Several statuses may share an error, as 9 and 10 both give 16, so the mapping cannot be
// reversed. Error 0 marks a status that is no failure.
const StatusRow kKnown[] = {
    {1, 0},   {3, 1},   {4, 2},   {5, 13},  {6, 6},   {7, 4},   {8, 15},  {9, 16},  {10, 16}, {11, 20},
    {12, 19}, {13, 23}, {14, 11}, {15, 18}, {16, 22}, {17, 14}, {18, 5},  {22, 48}, {23, 49}, {30, 47},
    {31, 52}, {32, 28}, {33, 29}, {34, 55}, {35, 55}, {36, 56}, {37, 54}, {38, 57}, {39, 0},  {42, 90},
    {43, 59}, {44, 60}, {45, 61}, {46, 62}, {47, 63}, {48, 78}, {49, 79}, {50, 80}, {51, 81}, {52, 82},
    {53, 83}, {54, 86}, {57, 91}, {60, 92}, {61, 93}, {62, 94}, {63, 95}, {64, 87}, {67, 99}, {100, 0},
    {955, 0},
};

// Statuses the devices define without a number of ours: they pass as they are, and
// the caller hears of it.
bool IsUnknown(uint32_t status)
{
    switch (status) {
    case 2: case 19: case 20: case 21: case 40: case 41: case 55: case 56: case 58: case 59:
        return true;
    default:
        return status >= 24 && status <= 29;
    }
}

}  // namespace

int ConvertCommandStatusToErrorCode(uint32_t status)
{
    for (const StatusRow& row : kKnown) {
        if (row.status == status) {
            SetLastErrorNumber(row.error);
            return 0;
        }
    }
    SetLastErrorNumber(status);
    if (IsUnknown(status)) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertCommandStatusToErrorCode: unknown status [%u]", status);
        return -1;
    }
    // A status in neither list, such as 70, becomes the last error unchanged and returns 0 without
    // a log line.
    return 0;
}
