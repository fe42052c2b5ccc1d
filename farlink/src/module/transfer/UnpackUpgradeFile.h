// Firmware packages: a scrambled head ("02QZ" multi-part, "RVQZ" single-part)
// with 44-byte part entries, and the reader that picks the parts meant for a
// logged-in device by its type text.
#pragma once

#include <cstdint>

#include "xrt/XrtFile.h"

const uint32_t kPackHeadFixed = 64;     // fields before the first entry
const uint32_t kPackEntrySize = 44;
const uint32_t kPackMaxParts = 64;
const uint32_t kPackMaxHead = 65536;    // this reader's bound
const uint32_t kPackNameSize = 20;
const uint32_t kDeviceTypeSize = 48;

class CUnpackUpgradeFile {
public:
    CUnpackUpgradeFile();
    ~CUnpackUpgradeFile() {}

    // out[p] = key[(p + p / n) mod n] ^ in[p] for p in [start, size); the same
    // routine scrambles. in and out may be one buffer.
    static int Descramble(const uint8_t* key, uint32_t keyLength, const uint8_t* in, uint8_t* out, uint32_t size,
                          uint32_t start);
    // Wrapping 32-bit sum of the bytes.
    static int ByteSum(const uint8_t* data, int32_t length, uint32_t* sum);
    // Descrambles with the package key.
    static int DescramblePackage(const uint8_t* in, uint8_t* out, uint32_t size, uint32_t start);

    // 0 when the file is a multi-part package with a part for the user's device.
    int OpenPackage(int32_t user, const char* path);
    int ParsePackage(int32_t user, XRT_FILE_T file);
    // ParsePackage after the device type is known (set by GetDeviceType or SetDeviceType).
    int ParseOpenedPackage(XRT_FILE_T file);
    int GetDeviceType(int32_t user);
    void SetDeviceType(const char* type);
    int MatchDeviceType(const char* name, uint32_t length) const;

    int32_t GetPartCount() const { return m_partCount; }
    void GetPartTable(uint32_t offsets[kPackMaxParts], uint32_t lengths[kPackMaxParts]) const;

private:
    int32_t m_partCount = 0;
    uint32_t m_partOffsets[kPackMaxParts];
    uint32_t m_partLengths[kPackMaxParts];
    char m_deviceType[kDeviceTypeSize + 1];
};
