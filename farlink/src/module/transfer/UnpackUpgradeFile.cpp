/*
 * Reads the scrambled head of a firmware package and picks the parts whose name fits the device.
 * ParsePackage asks the device for its type and passes on to ParseOpenedPackage, which descrambles
 * the head, checks its size, sum and magic, and filters the entries through MatchDeviceType. The
 * resulting offsets and lengths point into the package file, so the caller can send the parts
 * without unpacking them. The device type has to be set before the entries are matched, because an
 * empty type matches every name.
 */
#include "module/transfer/UnpackUpgradeFile.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "base/DeviceProtocolValues.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"

namespace {

const uint32_t kCmdDeviceType = 0x113028;
const uint32_t kDeviceTypeReply = 116;
const uint32_t kDeviceTypeAt = 4;
const uint32_t kPackPrefix = 16;

// Treats a short read as a failure, so callers never work on a half-filled buffer.
bool ReadExactly(XRT_FILE_T file, uint8_t* p, uint32_t n)
{
    uint32_t got = 0;
    return XRT_ReadFile(file, p, n, &got) == 0 && got == n;
}

} // namespace

CUnpackUpgradeFile::CUnpackUpgradeFile()
{
    std::memset(m_partOffsets, 0, sizeof m_partOffsets);
    std::memset(m_partLengths, 0, sizeof m_partLengths);
    std::memset(m_deviceType, 0, sizeof m_deviceType);
}

// The key index moves on by one extra place after each full key length. With a 16-byte key,
// positions 0 to 15 use key bytes 0 to 15, position 16 uses byte 1 and position 31 byte 0. Bytes
// of out before start are left as they are, and an empty range is an error.
int CUnpackUpgradeFile::Descramble(const uint8_t* key, uint32_t keyLength, const uint8_t* in, uint8_t* out,
                                   uint32_t size, uint32_t start)
{
    if (key == nullptr || keyLength == 0 || in == nullptr || out == nullptr || start >= size) {
        return -1;
    }
    for (uint32_t p = start; p < size; ++p) {
        // 64-bit: p + p / n must not wrap for positions near 4 GiB.
        const uint64_t k = (uint64_t(p) + p / keyLength) % keyLength;
        out[p] = static_cast<uint8_t>(key[k] ^ in[p]);
    }
    return 0;
}

int CUnpackUpgradeFile::ByteSum(const uint8_t* data, int32_t length, uint32_t* sum)
{
    if (data == nullptr || sum == nullptr || length <= 0) {
        return -1;
    }
    uint32_t s = 0;
    for (int32_t i = 0; i < length; ++i) {
        s += data[i];
    }
    *sum = s;
    return 0;
}

int CUnpackUpgradeFile::DescramblePackage(const uint8_t* in, uint8_t* out, uint32_t size, uint32_t start)
{
    uint8_t key[16];
    devproto::BuildPackageKey(key);
    const int rc = Descramble(key, sizeof key, in, out, size, start);
    // Wipes the key from the stack; a plain memset of a dying local could be optimised away.
    explicit_bzero(key, sizeof key);
    return rc;
}

// Closes the file whatever the outcome, as ParsePackage leaves the handle to its caller. Only the
// part table outlasts the call.
int CUnpackUpgradeFile::OpenPackage(int32_t user, const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    XRT_FILE_T file = XRT_OpenFile(path, XRT_FILE_READ, 0);
    if (file == XRT_INVALID_FILE) {
        return -1;
    }
    const int rc = ParsePackage(user, file);
    XRT_CloseFile(file);
    return rc;
}

int CUnpackUpgradeFile::GetDeviceType(int32_t user)
{
    const uint8_t body[4] = {1, 0, 0, 0};
    uint8_t reply[kDeviceTypeReply] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(user, kCmdDeviceType, body, sizeof body, 0, reply, sizeof reply, &got, 0, 1) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack get device type failed, user[%d]", user);
        return -1;
    }
    // One byte longer than the field and zeroed, so a type that fills all 48 bytes still ends in a
    // terminator.
    char type[kDeviceTypeSize + 1] = {};
    std::memcpy(type, reply + kDeviceTypeAt, kDeviceTypeSize);
    SetDeviceType(type);
    return 0;
}

// A null type clears the field, after which MatchDeviceType accepts every name.
void CUnpackUpgradeFile::SetDeviceType(const char* type)
{
    std::memset(m_deviceType, 0, sizeof m_deviceType);
    if (type != nullptr) {
        std::strncpy(m_deviceType, type, kDeviceTypeSize);
    }
}

// Returns 0 for a match and -1 otherwise. The name has to begin with the whole device type: type
// AB12 accepts AB12-X and refuses AB1. An empty name or an empty type puts no limit on the device
// and matches.
int CUnpackUpgradeFile::MatchDeviceType(const char* name, uint32_t length) const
{
    if (name == nullptr || length == 0 || name[0] == '\0') {
        return 0;
    }
    const size_t typeLength = std::strlen(m_deviceType);
    if (typeLength == 0) {
        return 0;
    }
    // A name of the full field width has no terminator.
    const size_t nameLength = strnlen(name, length);
    if (nameLength < typeLength) {
        return -1;
    }
    return std::memcmp(name, m_deviceType, typeLength) == 0 ? 0 : -1;
}

void CUnpackUpgradeFile::GetPartTable(uint32_t offsets[kPackMaxParts], uint32_t lengths[kPackMaxParts]) const
{
    std::memcpy(offsets, m_partOffsets, sizeof m_partOffsets);
    std::memcpy(lengths, m_partLengths, sizeof m_partLengths);
}

int CUnpackUpgradeFile::ParsePackage(int32_t user, XRT_FILE_T file)
{
    XRT_FINFO_T info;
    // Checked before the device is asked, which saves the command for an empty or unreadable file.
    if (XRT_FileStat(file, &info) != 0 || info.ullSize == 0) {
        return -1;
    }
    if (GetDeviceType(user) != 0) {
        return -1;
    }
    return ParseOpenedPackage(file);
}

// Each break in the do block is a failure that leads to the shared cleanup, with ok still false.
// The members are written only after the checks have passed, so a rejected file leaves the former
// table in place.
int CUnpackUpgradeFile::ParseOpenedPackage(XRT_FILE_T file)
{
    XRT_FINFO_T info;
    if (XRT_FileStat(file, &info) != 0 || info.ullSize == 0) {
        return -1;
    }
    const uint32_t fileLength = static_cast<uint32_t>(info.ullSize);
    uint32_t offsets[kPackMaxParts] = {};
    uint32_t lengths[kPackMaxParts] = {};
    int32_t partIndex = -1;
    int32_t chosen = 0;
    bool multiPart = false;
    uint8_t* head = nullptr;
    bool ok = false;

    do {
        if (info.ullSize < kPackHeadFixed || XRT_FileSeek(file, 0, SEEK_SET, nullptr) != 0) {
            break;
        }
        uint8_t prefix[kPackPrefix];
        if (!ReadExactly(file, prefix, sizeof prefix)) {
            break;
        }
        // Descrambled into a separate buffer just to learn the head size. prefix stays scrambled,
        // because the whole head is descrambled in one pass later and a second XOR would scramble
        // these bytes again.
        uint8_t plain[kPackPrefix];
        if (DescramblePackage(prefix, plain, sizeof plain, 0) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack encode error");
            break;
        }
        const uint32_t headSize = wire::GetLe32(plain + 8);
        // The lower bound leaves at least one byte to read after the 16-byte prefix and five bytes
        // to sum; the upper bound limits the allocation.
        if (headSize < 17 || headSize > kPackMaxHead) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack head size error, headsize: %d",
                        static_cast<int>(headSize));
            break;
        }
        // At least the fixed fields are in memory; what lies past the head
        // size stays zero and is never taken for head bytes.
        const uint32_t room = headSize < kPackHeadFixed ? kPackHeadFixed : headSize;
        head = static_cast<uint8_t*>(std::calloc(room, 1));
        if (head == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack allocate memory error,size: %d",
                        static_cast<int>(headSize));
            break;
        }
        std::memcpy(head, prefix, sizeof prefix);
        if (!ReadExactly(file, head + kPackPrefix, headSize - kPackPrefix)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack read file error[%d]", errno);
            break;
        }
        if (DescramblePackage(head, head, headSize, 0) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack encode error");
            break;
        }
        uint32_t sum = 0;
        // The sum runs from byte 12 to the end of the head, so the stored sum at byte 4 and the
        // head size at byte 8 are not part of it.
        if (ByteSum(head + 12, static_cast<int32_t>(headSize - 12), &sum) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack checksum error");
            break;
        }
        if (sum != wire::GetLe32(head + 4)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack compare checksum error");
            break;
        }
        if (std::memcmp(head, "02QZ", 4) == 0) {
            const uint32_t packSize = wire::GetLe32(head + 16);
            if (packSize != fileLength) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack size error,packsize: %d",
                            static_cast<int>(packSize));
                break;
            }
            const uint32_t count = wire::GetLe32(head + 20);
            if (count < 1 || count > kPackMaxParts) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack number error,packcount: %d",
                            static_cast<int>(count));
                break;
            }
            // The entry table has to lie inside the bytes read and summed: 3 entries need 64 + 3 *
            // 44 = 196. count is bounded by now, so the product cannot overflow.
            if (headSize < kPackHeadFixed + kPackEntrySize * count) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack entry table past head, headsize: %d, packcount: %d",
                            static_cast<int>(headSize), static_cast<int>(count));
                break;
            }
            multiPart = true;
            bool bodyOk = true;
            // Matching entries are packed together: if entries 0 and 2 match, they become parts 0
            // and 1. chosen cannot pass count, which keeps both arrays in range. partIndex is
            // declared outside the loop because the error log below uses it.
            for (partIndex = 0; partIndex < static_cast<int32_t>(count); ++partIndex) {
                const uint8_t* entry = head + kPackHeadFixed + kPackEntrySize * uint32_t(partIndex);
                if (MatchDeviceType(reinterpret_cast<const char*>(entry), kPackNameSize) != 0) {
                    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "#Firm pack not the matched file,skip packindex: %d:",
                                partIndex);
                    continue;
                }
                // The range check on these two adds them in 64 bits, since a 32-bit sum could wrap
                // round and look small.
                const uint32_t offset = wire::GetLe32(entry + 32);
                const uint32_t length = wire::GetLe32(entry + 36);
                // Each value below the package size, and the part inside the file.
                if (offset >= packSize || length >= packSize || uint64_t(offset) + length > fileLength) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack body error");
                    bodyOk = false;
                    break;
                }
                offsets[chosen] = offset;
                lengths[chosen] = length;
                ++chosen;
            }
            if (!bodyOk) {
                break;
            }
        } else if (std::memcmp(head, "RVQZ", 4) == 0) {
            // The name takes bytes 44 to 63, so it counts only if the head really covers the 64
            // fixed bytes.
            if (headSize < kPackHeadFixed) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack head size error, headsize: %d",
                            static_cast<int>(headSize));
                break;
            }
            if (MatchDeviceType(reinterpret_cast<const char*>(head + 44), kPackNameSize) == 0) {
                // A single-part file is one part as a whole, head included.
                offsets[0] = 0;
                lengths[0] = fileLength;
                chosen = 1;
            } else {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "#Firm pack not the matched file,skip packindex: %d:", -1);
            }
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack magicnum error");
            break;
        }
        ok = true;
    } while (false);

    std::free(head);
    if (!ok) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "#Firm pack iPackIdx=%d, iPackNum=%d, error to exit", partIndex,
                    chosen);
        return -1;
    }
    m_partCount = chosen;
    std::memcpy(m_partOffsets, offsets, sizeof offsets);
    std::memcpy(m_partLengths, lengths, sizeof lengths);
    // A single-part file, or a package with no matching part, still stores its table but returns
    // -1; only a multi-part package with a part for this device gives 0.
    return multiPart && chosen > 0 ? 0 : -1;
}
