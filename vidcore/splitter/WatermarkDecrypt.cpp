/*
 * Decrypts a watermark block with an AES key that depends on the sampled picture, then tests the
 * result's framing. The key string must be filled in and the sample taken before decrypting; the
 * validity test reads the output and length left in the same record.
 */
#include "splitter/WatermarkDecrypt.h"

#include <cstring>
#include <new>

#include "decoder/StreamDecrypt.h"
#include "splitter/ByteOrder.h"
#include "splitter/StreamKeys.h"

uint32_t Crc32Mpeg2(const uint8_t* data, uint32_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= (uint32_t)data[i] << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void InitWatermarkKey(WATERMARK_CHECK* check)
{
    if (check)
        std::memcpy(check->szKey, WATERMARK_KEY_STRING, WATERMARK_KEY_CHARS);
}

int WatermarkDecrypt(WATERMARK_CHECK* check, int rounds)
{
    if (!check || rounds < 1 || rounds > 10)
        return 0;
    // One 16-byte round key more than there are rounds: 10 rounds take 176 bytes, 3 take 64.
    uint8_t* schedule = new (std::nothrow) uint8_t[(rounds + 1) * 16];
    if (!schedule)
        return 0;
    int ok = 0;
    do {
        if (!check->pData || check->nLength % 4 != 0)
            break;
        // Zeroed before the remaining checks, so a failure past here leaves a length that
        // IsWatermarkOutputValid rejects.
        check->nOutputLength = 0;
        if (!check->pSample)
            break;
        uint8_t key[16];
        std::memcpy(key, check->szKey, WATERMARK_KEY_CHARS);
        // The CRC fills key bytes 12 to 15, low byte first, so a different sample yields a
        // different key.
        WriteLE32(key + WATERMARK_KEY_CHARS, Crc32Mpeg2(check->pSample, WATERMARK_SAMPLE_BYTES));
        if (check->nLength < 16 || check->nLength > 256 || !check->pOutput)
            break;
        check->nOutputLength = check->nLength;
        std::memcpy(check->pOutput, check->pData, check->nLength);
        std::memset(schedule, 0, (rounds + 1) * 16);
        AES_KeyExpansion(key, schedule, rounds);
        AES_DecryptData(check->pOutput, check->nLength, schedule, rounds);
        ok = 1;
    } while (false);
    delete[] schedule;
    return ok;
}

bool IsWatermarkOutputValid(const WATERMARK_CHECK& c)
{
    if (!c.pOutput || c.nOutputLength < 6)
        return false;
    bool tag = std::memcmp(c.pOutput, "ZWMI", 4) == 0 || std::memcmp(c.pOutput, "UWMI", 4) == 0;
    // A 32-byte output must carry 26 here; the length check above keeps the subtraction from
    // wrapping.
    return tag && ReadLE16(c.pOutput + 4) == c.nOutputLength - 6;
}
