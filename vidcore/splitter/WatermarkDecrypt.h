// Decryption of the watermark blocks carried in program, transport and RTP
// streams, keyed by a fixed string and the CRC of a sample of the picture.
#pragma once
#include <cstdint>

enum : uint32_t {
    WATERMARK_SAMPLE_BYTES = 64,
    WATERMARK_OUTPUT_BYTES = 276,
    WATERMARK_KEY_CHARS = 12,
};

struct WATERMARK_CHECK {
    uint8_t* pSample;            // 64 bytes of the picture
    uint32_t nSampleTime;        // transport time stamp of the sampled frame
    const uint8_t* pData;
    uint32_t nLength;
    char szKey[WATERMARK_KEY_CHARS];
    uint8_t* pOutput;            // 276 bytes
    uint32_t nOutputLength;
};

// CRC-32/MPEG-2: polynomial 0x04C11DB7 MSB first, initial 0xFFFFFFFF, no
// reflection, no final inversion.
uint32_t Crc32Mpeg2(const uint8_t* data, uint32_t length);

// Fills the record's key string with the one the splitters share.
void InitWatermarkKey(WATERMARK_CHECK* check);

// Decrypts the watermark data into the output with `rounds` (3 or 10) AES
// rounds; 1 on success, 0 otherwise.
int WatermarkDecrypt(WATERMARK_CHECK* check, int rounds);

// The decrypted output starts "ZWMI" or "UWMI" and its LE16 at byte 4 is the
// output length less 6.
bool IsWatermarkOutputValid(const WATERMARK_CHECK& check);
