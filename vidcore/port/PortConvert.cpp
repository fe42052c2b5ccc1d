// Conversions of a caller's own frame to BMP or JPEG, in memory or into a
// file. They need no port and keep no error: every failure is 0.
#include <cstring>
#include <memory>
#include <new>

#include "imagehelp/ImageHelpers.h"
#include "os/OsFile.h"
#include "VcxApi.h"
#include "render/picture/JpegEncoder.h"
#include "render/picture/SnapshotPicture.h"

namespace {

// Turns one raw frame into a picture with no state kept between calls. Each memory conversion
// checks its arguments, doubles the lines of a single field, and writes into the caller's buffer;
// the JPEG path also pads, widens the value range and runs an encoder. The file versions size a
// temporary buffer, run the memory version on it through ConvertToFile, and write what it reports.
// Temporary frames belong to unique_ptr locals, while a plain pointer moves on to whichever holds
// the current picture.
constexpr int kMinWidth = 96, kMaxWidth = 3840, kMinHeight = 64, kMaxHeight = 3072;
constexpr int kJpegQuality = 80;
constexpr int kOpenCreateWrite = 2;

bool SizeInLimits(int width, int height) {
    return width >= kMinWidth && width <= kMaxWidth && height >= kMinHeight && height <= kMaxHeight;
}

// 704 x 288 and 704 x 240 frames are one field: shown line-doubled.
bool IsSingleField(int width, int height) { return width == 704 && (height == 288 || height == 240); }

// A full-size Y plane and two chroma planes of a quarter each: 352 x 288 gives 152064. The casts
// come first so that the product is made in size_t.
size_t Yv12Length(int width, int height) { return size_t(width) * size_t(height) * 3 / 2; }

// Bytes a frame of the type holds; 0 for a type the conversions do not take.
size_t FrameLength(int type, int width, int height) {
    switch (type) {
    case PICTURE_FORMAT_YV12: return Yv12Length(width, height);
    case PICTURE_FORMAT_UYVY: return size_t(width) * size_t(height) * 2;
    case PICTURE_FORMAT_RGB32: return size_t(width) * size_t(height) * 4;
    default: return 0;
    }
}

// Memory failure comes back as null instead of an exception, so each caller tests the pointer. The
// bytes start uninitialised.
std::unique_ptr<uint8_t[]> Allocate(size_t n) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]); }

// Writes the whole buffer; a short write is a failure.
int WriteWhole(OS_FILE file, const uint8_t* data, size_t length) {
    return OS_WriteFile(file, uint32_t(length), data) == length ? 1 : 0;
}

}  // namespace

VCX_API int Vcx_ConvertToJpeg(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                              int nDestSize, int* pJpegLen) {
    // The length must match exactly, 608256 bytes for 704 x 576, and the width must be a multiple
    // of 16, since only the height is padded below. A refusal here leaves *pJpegLen as it was.
    if (!pJpegLen || !pData || !pDest || nLength <= 0 || nType != PICTURE_FORMAT_YV12 || nWidth % 16 != 0 ||
        !SizeInLimits(nWidth, nHeight) || size_t(nLength) != Yv12Length(nWidth, nHeight) || nDestSize <= 0)
        return 0;
    const uint8_t* picture = reinterpret_cast<const uint8_t*>(pData);
    int width = nWidth, height = nHeight;
    std::unique_ptr<uint8_t[]> doubled, padded;
    if (IsSingleField(width, height)) {
        doubled = Allocate(Yv12Length(width, height * 2));
        if (!doubled) return 0;
        LineDoubleYV12(picture, doubled.get(), width, height * 2);
        picture = doubled.get();
        height *= 2;
    }
    // The encoder reads whole macroblocks; the file keeps the picture's size.
    const int paddedHeight = (height + 15) & ~15;
    // A height of 1080 becomes 1088, while 576 needs no copy.
    if (paddedHeight != height) {
        padded = Allocate(Yv12Length(width, paddedHeight));
        if (!padded) return 0;
        PadYV12ToMacroblocks(picture, padded.get(), width, height);
        picture = padded.get();
    }
    // The planes are video range; JPEG readers take full range.
    std::unique_ptr<uint8_t[]> full = Allocate(Yv12Length(width, paddedHeight));
    if (!full) return 0;
    // Runs after the padding so that the added rows are converted too.
    ExpandYV12ToFullRange(picture, full.get(), width, paddedHeight);
    picture = full.get();
    *pJpegLen = 0;
    int32_t quality = kJpegQuality;
    JPGENC_PARAM param{width, height, nullptr, 0, &quality};
    // The encoder states its memory need first; the block must be in param before the create call
    // and stay alive until encoding ends.
    if (JPGENC_GetMemSize(&param) != JPGENC_OK) return 0;
    std::unique_ptr<uint8_t[]> work = Allocate(size_t(param.memorySize));
    if (!work) return 0;
    param.memory = work.get();
    void* encoder = nullptr;
    if (JPGENC_Create(&param, &encoder) != JPGENC_OK) return 0;
    const size_t luma = size_t(width) * size_t(paddedHeight);
    // YV12 stores V before U, so the second pointer skips a quarter of the luma size: for 352 x
    // 288, U starts at 126720 and V at 101376. The offsets use the padded height, because the
    // buffer is laid out that way.
    const JPGENC_PLANES planes{picture, picture + luma * 5 / 4, picture + luma};
    const JPGENC_PICTURE pic{width, height, nullptr, 0};
    JPGENC_FRAME frame{&planes, reinterpret_cast<uint8_t*>(pDest), nDestSize, 0, &pic};
    if (JPGENC_Encode(encoder, &frame) != JPGENC_OK) return 0;
    *pJpegLen = frame.outputSize;
    return 1;
}

VCX_API int Vcx_ConvertToBmp(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                             int nDestSize, int* pBmpLen) {
    if (!pData || !pBmpLen || !pDest || nLength <= 0 || !SizeInLimits(nWidth, nHeight)) return 0;
    // The data must hold the whole frame of its type, or the converter would
    // read past it. A type the converter does not take fails after the headers.
    const size_t needed = FrameLength(nType, nWidth, nHeight);
    // Extra data is accepted here; only a short frame is refused. A needed size of 0 marks an
    // unknown type and is let through to the later test.
    if (needed != 0 && size_t(nLength) < needed) return 0;
    const bool field = IsSingleField(nWidth, nHeight);
    const int height = field ? nHeight * 2 : nHeight;
    const size_t bmpSize = size_t(nWidth) * size_t(height) * 4 + kBmpHeaderSize;
    if (nDestSize < 0 || size_t(nDestSize) < bmpSize) return 0;
    uint8_t* dest = reinterpret_cast<uint8_t*>(pDest);
    WriteBmpHeaders(dest, nWidth, height);
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(pData);
    size_t length = size_t(nLength);
    std::unique_ptr<uint8_t[]> doubled;
    if (needed == 0) return 0;
    if (field) {
        // Only YV12 can be line-doubled, so a 704 x 288 UYVY or RGB32 frame ends here.
        if (nType != PICTURE_FORMAT_YV12) return 0;
        length = Yv12Length(nWidth, height);
        doubled = Allocate(length);
        if (!doubled) return 0;
        LineDoubleYV12(frame, doubled.get(), nWidth, height);
        frame = doubled.get();
    }
    if (!ConvertToBmpData(dest + kBmpHeaderSize, frame, length, nWidth, height, nType)) return 0;
    *pBmpLen = int(bmpSize);
    return 1;
}

namespace {

// Runs convert on a buffer of outputSize bytes and writes only the bytes it reports. The callback
// takes its size as an int, hence the INT32_MAX limit; a larger request leaves out null and goes
// straight to the close.
template <typename Convert>
int ConvertToFile(const char* path, size_t outputSize, Convert convert) {
    if (!path) return 0;
    OS_FILE file = OS_OpenFile(path, kOpenCreateWrite);
    if (!file) return 0;
    int ok = 0;
    std::unique_ptr<uint8_t[]> out = outputSize <= size_t(INT32_MAX) ? Allocate(outputSize) : nullptr;
    if (out) {
        int written = 0;
        if (convert(reinterpret_cast<char*>(out.get()), int(outputSize), &written) && written > 0)
            ok = WriteWhole(file, out.get(), size_t(written));
    }
    OS_CloseFile(file);
    return ok;
}

}  // namespace

VCX_API int Vcx_ConvertToJpegFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                  const char* pFile) {
    if (nWidth <= 0 || nHeight <= 0) return 0;
    // The JPEG may be as large as the raw frame it encodes, after doubling: 704 x 288 gets 608256
    // bytes.
    size_t size = Yv12Length(nWidth, nHeight) * (IsSingleField(nWidth, nHeight) ? 2 : 1);
    return ConvertToFile(pFile, size, [&](char* out, int outSize, int* written) {
        return Vcx_ConvertToJpeg(pData, nLength, nWidth, nHeight, nType, out, outSize, written);
    });
}

VCX_API int Vcx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile) {
    if (nWidth <= 0 || nHeight <= 0) return 0;
    const int height = IsSingleField(nWidth, nHeight) ? nHeight * 2 : nHeight;
    size_t size = size_t(nWidth) * size_t(height) * 4 + kBmpHeaderSize;
    return ConvertToFile(pFile, size, [&](char* out, int outSize, int* written) {
        return Vcx_ConvertToBmp(pData, nLength, nWidth, nHeight, nType, out, outSize, written);
    });
}

// A second exported name that differs only in letter case; both give the same result.
VCX_API int VCx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile) {
    return Vcx_ConvertToBmpFile(pData, nLength, nWidth, nHeight, nType, pFile);
}
