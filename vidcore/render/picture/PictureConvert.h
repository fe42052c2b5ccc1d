// Snapshots of the displayed picture as BMP or JPEG, into a caller buffer or a file, and
// the picture effects the video display applies through it.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PICCONV_OK = 0,
    PICCONV_ERR_NO_MEMORY = 0x80000003u,
    PICCONV_ERR_NOT_READY = 0x80000005u,
    PICCONV_ERR_BUFFER_FULL = 0x80000007u,
    PICCONV_ERR_BAD_ARGUMENT = 0x80000008u,
    PICCONV_ERR_WRONG_STATE = 0x8000000du,
};

// Where a buffer-form snapshot goes.
struct PICTURE_OUTPUT {
    int32_t kind;       // 0 BMP, 1 JPEG
    int32_t quality;    // JPEG quality of the request
    uint8_t* buffer;
    uint32_t* size;     // in: capacity in bytes; out: bytes written
};

class CPictureConvert {
public:
    CPictureConvert() = default;

    // Above 100 becomes 80; anything else is kept as given.
    uint32_t SetJpegQuality(int quality);
    int JpegQuality() const { return m_nJpegQuality; }

    uint32_t EncodeJpeg(int format, const uint8_t* data, size_t length, int width, int height,
                        PICTURE_OUTPUT* output);
    uint32_t SaveJpegFile(int format, const uint8_t* data, size_t length, int width, int height,
                          const char* fileName);
    uint32_t EncodeBmp(int format, const uint8_t* data, size_t length, int width, int height,
                       PICTURE_OUTPUT* output);
    uint32_t SaveBmpFile(int format, const uint8_t* data, size_t length, int width, int height,
                         const char* fileName);

    uint32_t HalfScaleYV12(const uint8_t* src, uint8_t* dst, int width, int height);
    uint32_t AdjustColor(float brightness, float contrast, float hue, float saturation, int samples,
                         uint8_t* y, uint8_t* u, uint8_t* v);
    uint32_t Sharpen(uint8_t* picture, int width, int height, int level);
    uint32_t Filter(uint8_t* picture, int width, int height);

private:
    int32_t m_nJpegQuality = 80;
};
