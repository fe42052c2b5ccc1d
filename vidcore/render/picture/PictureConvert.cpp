/*
 * Turns YV12 pictures into JPEG, and YV12, UYVY or RGB32 ones into BMP, in the caller's buffer or
 * in a file. Arguments are checked first, then a single field is doubled in height, and the result
 * goes to the encoder or a pixel converter. SaveJpegFile runs EncodeJpeg into a buffer of its own
 * and writes that out, while SaveBmpFile writes headers and pixels itself. The JPEG path reads the
 * quality kept by SetJpegQuality. The remaining methods check their arguments and pass the planes
 * on to helpers.
 */
#include "render/picture/PictureConvert.h"

#include "imagehelp/ImageHelpers.h"
#include "render/picture/JpegEncoder.h"
#include "render/picture/SnapshotFile.h"
#include "render/picture/SnapshotPicture.h"

#include <climits>
#include <memory>
#include <new>

namespace {

constexpr int kMinSide = 32;
constexpr int kMaxSide = 6000;

bool SideInRange(int v) { return v >= kMinSide && v <= kMaxSide; }

// Full-size luma plus two quarter-size chroma planes: 704 x 288 gives 304128 bytes. The sides are
// widened before multiplying, so the product is not formed in int.
size_t Yv12Length(int width, int height) { return size_t(width) * size_t(height) * 3 / 2; }

// 704 x 288 and 704 x 240 are single fields, shown and saved at double height.
bool IsField(int width, int height) { return width == 704 && (height == 288 || height == 240); }

std::unique_ptr<uint8_t[]> Allocate(size_t bytes) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]); }

// The field doubled into a new buffer; null when memory runs out.
std::unique_ptr<uint8_t[]> DoubleField(const uint8_t* data, int width, int height)
{
    std::unique_ptr<uint8_t[]> doubled = Allocate(Yv12Length(width, 2 * height));
    if (doubled)
        LineDoubleYV12(data, doubled.get(), width, 2 * height);
    return doubled;
}

}  // namespace

// A value above 100 becomes 80, not 100; others are stored as given.
uint32_t CPictureConvert::SetJpegQuality(int quality)
{
    m_nJpegQuality = quality > 100 ? 80 : quality;
    return PICCONV_OK;
}

// Up to three buffers are chained, each step reading the one before: doubled field, padding, full
// range. output->size holds the buffer's capacity on entry and the JPEG's length after success; on
// failure it is left alone.
uint32_t CPictureConvert::EncodeJpeg(int format, const uint8_t* data, size_t length, int width, int height,
                                     PICTURE_OUTPUT* output)
{
    if (!output || !output->size || !data || !output->buffer || length == 0 ||
        format != PICTURE_FORMAT_YV12 || !SideInRange(width) || !SideInRange(height) ||
        length != Yv12Length(width, height))
        return PICCONV_ERR_BAD_ARGUMENT;

    const uint8_t* picture = data;
    std::unique_ptr<uint8_t[]> doubled, padded;
    // The length was checked against the single field, so height may change only from here on; all
    // later sizes use the doubled value.
    if (IsField(width, height)) {
        doubled = DoubleField(data, width, height);
        if (!doubled)
            return PICCONV_ERR_NO_MEMORY;
        picture = doubled.get();
        height *= 2;
    }
    // The encoder reads whole macroblocks; the file keeps the picture's size.
    const int paddedWidth = (width + 15) & ~15, paddedHeight = (height + 15) & ~15;
    // 1920 x 1080 is padded to 1088 lines while height stays 1080 for the encoder's parameters.
    if (paddedWidth != width || paddedHeight != height) {
        padded = Allocate(Yv12Length(paddedWidth, paddedHeight));
        if (!padded)
            return PICCONV_ERR_NO_MEMORY;
        PadYV12ToMacroblocks(picture, padded.get(), width, height);
        picture = padded.get();
    }
    // The planes are video range; JPEG readers take full range.
    std::unique_ptr<uint8_t[]> full = Allocate(Yv12Length(paddedWidth, paddedHeight));
    if (!full)
        return PICCONV_ERR_NO_MEMORY;
    // Works on the padded size, so the added border is converted along with the picture.
    ExpandYV12ToFullRange(picture, full.get(), paddedWidth, paddedHeight);
    picture = full.get();

    int32_t quality = m_nJpegQuality;
    JPGENC_PARAM param{width, height, nullptr, 0, &quality};
    // The size query fills in memorySize, so it must come before the allocation, and the memory
    // must be in param before the encoder is created. work has to outlive the encoder, which lives
    // in it.
    JPGENC_GetMemSize(&param);
    std::unique_ptr<uint8_t[]> work = Allocate(size_t(param.memorySize));
    if (!work)
        return PICCONV_ERR_NO_MEMORY;
    param.memory = work.get();
    void* encoder = nullptr;
    if (JPGENC_Create(&param, &encoder) != JPGENC_OK)
        return PICCONV_ERR_NO_MEMORY;

    const size_t luma = size_t(paddedWidth) * paddedHeight;
    // YV12 stores V before U, so the U plane starts at 5 / 4 of the luma size and V right after
    // the luma. The offsets follow the padded size, as that is how the buffer is laid out.
    const JPGENC_PLANES planes{picture, picture + luma * 5 / 4, picture + luma};
    const JPGENC_PICTURE pic{width, height, nullptr, 0};
    // The capacity is 32-bit unsigned but the encoder's field is signed, so larger values are cut
    // to INT32_MAX instead of turning negative.
    JPGENC_FRAME frame{&planes, output->buffer, int32_t(*output->size > INT32_MAX ? INT32_MAX : *output->size),
                       0, &pic};
    const uint32_t rc = JPGENC_Encode(encoder, &frame);
    if (rc == JPGENC_ERR_BUFFER)
        return PICCONV_ERR_BUFFER_FULL;
    if (rc == JPGENC_ERR_SIZE)
        return PICCONV_ERR_BAD_ARGUMENT;
    if (rc != JPGENC_OK)
        return PICCONV_ERR_NO_MEMORY;
    *output->size = uint32_t(frame.outputSize);
    return PICCONV_OK;
}

uint32_t CPictureConvert::SaveJpegFile(int format, const uint8_t* data, size_t length, int width, int height,
                                       const char* fileName)
{
    if (!fileName || !data || format != PICTURE_FORMAT_YV12 || !SideInRange(width) || !SideInRange(height) ||
        length != Yv12Length(width, height))
        return PICCONV_ERR_BAD_ARGUMENT;
    CSnapshotFile file;
    // Created before any encoding, so a name that cannot be opened returns early.
    if (!file.Create(fileName))
        return PICCONV_ERR_BAD_ARGUMENT;
    std::unique_ptr<uint8_t[]> jpeg = Allocate(length);
    if (!jpeg)
        return PICCONV_ERR_NO_MEMORY;
    // Goes into EncodeJpeg as the buffer's capacity and comes back as the number of bytes to
    // write.
    uint32_t size = uint32_t(length > UINT32_MAX ? UINT32_MAX : length);
    PICTURE_OUTPUT out{1, m_nJpegQuality, jpeg.get(), &size};
    const uint32_t rc = EncodeJpeg(format, data, length, width, height, &out);
    if (rc != PICCONV_OK)
        return rc;
    const bool written = file.Write(jpeg.get(), size);
    // Close stands first in the condition, so the file is closed even when the write failed;
    // success needs both.
    if (!file.Close() || !written)
        return PICCONV_ERR_WRONG_STATE;
    return PICCONV_OK;
}

// As in EncodeJpeg, output->size is the capacity on entry and the used length after success. A 704
// x 576 picture needs 1622016 bytes of pixels plus the headers.
uint32_t CPictureConvert::EncodeBmp(int format, const uint8_t* data, size_t length, int width, int height,
                                    PICTURE_OUTPUT* output)
{
    if (!data || !output || !output->buffer || !output->size || !SideInRange(width) || !SideInRange(height))
        return PICCONV_ERR_BAD_ARGUMENT;

    const bool field = IsField(width, height);
    const uint8_t* picture = data;
    std::unique_ptr<uint8_t[]> doubled;
    if (field) {
        // Only a YV12 field converts at double height; other formats fail below.
        if (format == PICTURE_FORMAT_YV12) {
            // DoubleField is given no length, so the input must be checked before it reads a whole
            // field.
            if (length != Yv12Length(width, height))
                return PICCONV_ERR_NO_MEMORY;
            doubled = DoubleField(data, width, height);
            if (!doubled)
                return PICCONV_ERR_NO_MEMORY;
            picture = doubled.get();
            length = Yv12Length(width, 2 * height);
        }
        // Doubled for any format of field size, so the size needed below is that of the
        // full-height picture.
        height *= 2;
    }

    const size_t needed = size_t(width) * height * 4 + kBmpHeaderSize;
    if (*output->size < needed)
        return PICCONV_ERR_BUFFER_FULL;
    // The headers are written before the conversion, so a failed conversion leaves them in the
    // buffer with the size unchanged.
    WriteBmpHeaders(output->buffer, width, height);
    uint8_t* pixels = output->buffer + kBmpHeaderSize;
    int ok = 0;
    if (format == PICTURE_FORMAT_YV12)
        ok = ConvertYV12ToBmpPixels(pixels, picture, length, width, height);
    else if (format == PICTURE_FORMAT_UYVY && !field)
        ok = ConvertUYVYToBmpPixels(pixels, picture, length, width, height, kMinSide, kMaxSide, kMinSide,
                                    kMaxSide);
    else if (format == PICTURE_FORMAT_RGB32 && !field)
        ok = CopyRGB32ToBmpPixels(pixels, picture, length, width, height);
    if (!ok)
        return PICCONV_ERR_NO_MEMORY;
    *output->size = uint32_t(needed);
    return PICCONV_OK;
}

uint32_t CPictureConvert::SaveBmpFile(int format, const uint8_t* data, size_t length, int width, int height,
                                      const char* fileName)
{
    if (format != PICTURE_FORMAT_YV12 || length != Yv12Length(width, height) || !SideInRange(width) ||
        !SideInRange(height) || !fileName || !data)
        return PICCONV_ERR_BAD_ARGUMENT;
    const bool field = IsField(width, height);
    // Kept apart from height, because DoubleField still needs the height of the single field.
    const int outHeight = field ? 2 * height : height;

    CSnapshotFile file;
    if (!file.Create(fileName))
        return PICCONV_ERR_NOT_READY;
    // Sized for the height written, doubled or not.
    std::unique_ptr<uint8_t[]> pixels = Allocate(size_t(width) * outHeight * 4);
    if (!pixels)
        return PICCONV_ERR_WRONG_STATE;
    uint8_t headers[kBmpHeaderSize];
    WriteBmpHeaders(headers, width, outHeight);
    // The 14-byte file header and the 40-byte info header go out as two writes, ahead of the
    // pixels.
    if (!file.Write(headers, 14) || !file.Write(headers + 14, 40))
        return PICCONV_ERR_WRONG_STATE;

    const uint8_t* picture = data;
    std::unique_ptr<uint8_t[]> doubled;
    if (field) {
        doubled = DoubleField(data, width, height);
        if (!doubled)
            return PICCONV_ERR_NO_MEMORY;
        picture = doubled.get();
        // The converter gets the length along with the size, so it has to match the doubled
        // picture.
        length = Yv12Length(width, outHeight);
    }
    if (!ConvertYV12ToBmpPixels(pixels.get(), picture, length, width, outHeight))
        return PICCONV_ERR_WRONG_STATE;
    const bool written = file.Write(pixels.get(), size_t(width) * outHeight * 4);
    if (!file.Close() || !written)
        return PICCONV_ERR_WRONG_STATE;
    return PICCONV_OK;
}

uint32_t CPictureConvert::HalfScaleYV12(const uint8_t* src, uint8_t* dst, int width, int height)
{
    // The :: is needed: without it the name would find this method itself and call it again
    // without end. The null checks and the width test come first, so the helper runs only on
    // arguments that pass.
    if (!src || !dst || width % 16 || !::HalfScaleYV12(src, dst, width, height))
        return PICCONV_ERR_BAD_ARGUMENT;
    return PICCONV_OK;
}

uint32_t CPictureConvert::AdjustColor(float brightness, float contrast, float hue, float saturation, int samples,
                                      uint8_t* y, uint8_t* u, uint8_t* v)
{
    if (!y || !u || !v)
        return PICCONV_ERR_BAD_ARGUMENT;
    AdjustColour(brightness, contrast, hue, saturation, samples, y, u, v);
    return PICCONV_OK;
}

// Only the pointer is checked here; sides and level reach the helper as given.
uint32_t CPictureConvert::Sharpen(uint8_t* picture, int width, int height, int level)
{
    if (!picture)
        return PICCONV_ERR_BAD_ARGUMENT;
    SharpenPlane(picture, width, height, level);
    return PICCONV_OK;
}

// Works on the caller's picture in place, and only when both sides are multiples of 16.
uint32_t CPictureConvert::Filter(uint8_t* picture, int width, int height)
{
    if (!picture || width % 16 || height % 16)
        return PICCONV_ERR_BAD_ARGUMENT;
    ExpandVideoRange(picture, width, height);
    return PICCONV_OK;
}
