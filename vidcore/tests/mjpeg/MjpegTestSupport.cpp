/*
 * Runs a JPEG through the decoder under test and through reference decodes, and brings the results
 * to one 4:2:0 form so they can be measured against each other. Decoder::Open must succeed before
 * Decode, because it creates the handle and stores the size that Decode allocates for. On the
 * reference side, LibjpegDecode decodes in process and FfmpegDecode loads stored output; both fill
 * a Planes at native chroma sampling. To420 reduces that to a Picture, and Compare takes two
 * Pictures and returns their error figures.
 */
#include "MjpegTestSupport.h"

#include "os/OsMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <jpeglib.h>

namespace mjtest {

std::string FixturePath(const std::string& name)
{
    // The environment variable wins over the directory compiled in through the macro of the same
    // name.
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/mjpeg/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that can't be opened gives an empty vector, not an error.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each step feeds the next: the parsed header sets the size parameters, these give memSize, and
// Create works in a block of that size. failure is rewritten after each step, so on return it
// holds the code of the last one that ran.
bool Decoder::Open(const std::vector<uint8_t>& first, int32_t* failure)
{
    MJPGDEC_IMAGE_INFO info{};
    MJPGDEC_HEADER_PARAM hp{};
    hp.imageInfo = &info;
    int32_t r = MJPGDEC_ParseHeader(first.data(), static_cast<int32_t>(first.size()), &hp);
    if (failure)
        *failure = r;
    if (r != MJPGDEC_OK)
        return false;
    MJPGDEC_PARAM p{};
    p.width = hp.width;
    p.height = hp.height;
    p.imageInfo = &info;
    r = MJPGDEC_GetMemSize(&p);
    if (failure)
        *failure = r;
    if (r != MJPGDEC_OK)
        return false;
    raw_ = OS_AlignedMalloc(p.memSize, 64);
    // Fills the work memory with a nonzero pattern, so a test can't pass merely because fresh
    // memory happened to be zero.
    std::memset(raw_, 0xC9, p.memSize);
    p.workMemory = raw_;
    r = MJPGDEC_Create(&p, &handle_);
    if (failure)
        *failure = r;
    if (r != MJPGDEC_OK || !handle_)
        return false;
    MJPGDEC_EnableUserData(handle_, 1);
    // Decode sizes its buffer from these, so later pictures are expected to have the size of the
    // first.
    width_ = hp.width;
    height_ = hp.height;
    return true;
}

int32_t Decoder::Decode(const std::vector<uint8_t>& jpeg, Picture* out)
{
    // The caller's buffer holds w x h x 3/2 bytes of the even-rounded size.
    const int w = width_ & ~1, h = height_ & ~1;
    // For a 97 x 97 picture w and h are 96 and luma is 9216: Cr starts at 9216, Cb at 11520, and
    // the picture ends at 13824.
    const size_t luma = static_cast<size_t>(w) * h;
    // Bytes the decoder doesn't write stay 0x5A; the 64 extra ones lie past the last plane.
    std::vector<uint8_t> buf(luma * 3 / 2 + 64, 0x5A);
    MJPGDEC_FRAME f{};
    f.planeY = buf.data();
    f.planeCb = buf.data() + luma * 5 / 4;
    f.planeCr = buf.data() + luma;
    f.bitstream = jpeg.data();
    f.bitstreamLen = static_cast<int32_t>(jpeg.size());
    const int32_t r = MJPGDEC_Decode(handle_, &f);
    // Filled whatever r is, so after a failed decode the planes may still hold the 0x5A fill.
    if (out) {
        out->width = f.outWidth;
        out->height = f.outHeight;
        out->y.assign(buf.begin(), buf.begin() + luma);
        out->cr.assign(buf.begin() + luma, buf.begin() + luma * 5 / 4);
        out->cb.assign(buf.begin() + luma * 5 / 4, buf.begin() + luma * 3 / 2);
    }
    return r;
}

Decoder::~Decoder()
{
    OS_AlignedFree(raw_);
}

namespace {

struct ErrorMgr {
    // Must stay the first member: OnError casts the pointer to pub back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default ends the process. The jump lands in
// LibjpegDecode's setjmp branch, which returns false.
void OnError(j_common_ptr c)
{
    longjmp(reinterpret_cast<ErrorMgr*>(c->err)->jump, 1);
}

}  // namespace

bool LibjpegDecode(const std::vector<uint8_t>& jpeg, Planes* out)
{
    jpeg_decompress_struct d;
    ErrorMgr err;
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    std::vector<std::vector<uint8_t>> bufs(3);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // Raw output skips upsampling and colour conversion, so the planes keep the file's own
    // sampling.
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    d.out_color_space = d.jpeg_color_space;
    jpeg_start_decompress(&d);
    const int n = d.num_components > 3 ? 3 : d.num_components;
    int stride[3], rowsAlloc[3];
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& ci = d.comp_info[c];
        // Raw reads write whole MCU rows, padding included, so the buffers exceed the visible
        // size. Luma 97 wide in 4:2:0 has 13 blocks; the stride is (13 + 2) * 8 = 120, above the
        // 112 that whole MCUs take.
        stride[c] = static_cast<int>(ci.width_in_blocks + ci.h_samp_factor) * 8;
        rowsAlloc[c] = static_cast<int>(ci.height_in_blocks + ci.v_samp_factor) * 8 + 16 * 8;
        bufs[c].assign(static_cast<size_t>(stride[c]) * rowsAlloc[c], 0);
    }
    const int rowsPerCall = d.max_v_samp_factor * 8;
    std::vector<JSAMPROW> rowPtrs[3];
    while (d.output_scanline < d.output_height) {
        JSAMPARRAY arrays[3];
        for (int c = 0; c < n; ++c) {
            const jpeg_component_info& ci = d.comp_info[c];
            const int rows = ci.v_samp_factor * 8;
            const int first = static_cast<int>(d.output_scanline) * ci.v_samp_factor / d.max_v_samp_factor;
            rowPtrs[c].resize(rows);
            for (int r = 0; r < rows; ++r)
                rowPtrs[c][r] = bufs[c].data() + static_cast<size_t>(first + r) * stride[c];
            arrays[c] = rowPtrs[c].data();
        }
        // With no rows delivered output_scanline would not advance, and the loop would not end.
        if (jpeg_read_raw_data(&d, arrays, rowsPerCall) == 0)
            break;
    }
    out->width = static_cast<int>(d.image_width);
    out->height = static_cast<int>(d.image_height);
    out->count = n;
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& ci = d.comp_info[c];
        // The downsampled size leaves out the block padding: 97 wide gives 49 chroma samples in
        // 4:2:0.
        out->w[c] = static_cast<int>(ci.downsampled_width);
        out->h[c] = static_cast<int>(ci.downsampled_height);
        out->p[c].resize(static_cast<size_t>(out->w[c]) * out->h[c]);
        for (int y = 0; y < out->h[c]; ++y)
            std::memcpy(out->p[c].data() + static_cast<size_t>(y) * out->w[c],
                        bufs[c].data() + static_cast<size_t>(y) * stride[c], static_cast<size_t>(out->w[c]));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

bool FfmpegDecode(const std::string& base, Planes* out)
{
    std::ifstream info(FixturePath(base + ".ffinfo"));
    std::string line;
    if (!std::getline(info, line))
        return false;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream is(line);
    std::string fmt;
    is >> out->width >> out->height >> fmt;
    const int w = out->width, h = out->height;
    // Halved sizes round up, so 97 gives 49.
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    int cw, ch;
    if (fmt == "gray") {
        out->count = 1;
        cw = ch = 0;
    } else if (fmt == "yuvj444p") {
        cw = w, ch = h;
    } else if (fmt == "yuvj422p") {
        cw = hw, ch = h;
    } else if (fmt == "yuvj420p") {
        cw = hw, ch = hh;
    } else if (fmt == "yuvj440p") {
        cw = w, ch = hh;
    } else {
        return false;
    }
    if (fmt != "gray")
        out->count = 3;
    const std::vector<uint8_t> raw = ReadFile(FixturePath(base + ".ffraw"));
    // 97 x 97 in yuvj420p needs 9409 + 2 * 49 * 49 = 14211 bytes. Longer files pass and their tail
    // is ignored; for gray the chroma term is zero.
    const size_t need = static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch;
    if (raw.size() < need)
        return false;
    out->w[0] = w, out->h[0] = h;
    out->p[0].assign(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(w) * h);
    for (int c = 1; c < out->count; ++c) {
        out->w[c] = cw, out->h[c] = ch;
        const size_t at = static_cast<size_t>(w) * h + static_cast<size_t>(c - 1) * cw * ch;
        out->p[c].assign(raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(cw) * ch));
    }
    return true;
}

// An odd last luma column or row is dropped, not averaged in.
Picture To420(const Planes& ref)
{
    Picture out;
    out.width = ref.width & ~1;
    out.height = ref.height & ~1;
    const int w = out.width, h = out.height;
    out.y.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.y.data() + static_cast<size_t>(y) * w, ref.p[0].data() + static_cast<size_t>(y) * ref.w[0],
                    static_cast<size_t>(w));
    const int cw = w / 2, ch = h / 2;
    for (int c = 1; c < 3; ++c) {
        std::vector<uint8_t>& dst = c == 1 ? out.cb : out.cr;
        // 128 is neutral chroma, and it stays when the reference is gray.
        dst.assign(static_cast<size_t>(cw) * ch, 128);
        if (ref.count < 3)
            continue;
        // Full-rate directions are halved with rounding up, like the decoder.
        const int fx = ref.w[c] > (ref.width + 1) / 2 ? 2 : 1;
        // A plane larger than the rounded-up half is full rate: at height 97, 97 rows exceed 49
        // and give 2, while 49 rows give 1.
        const int fy = ref.h[c] > (ref.height + 1) / 2 ? 2 : 1;
        // Samples 1, 2, 2, 2 sum to 7, and (7 + 2) / 4 gives 2. With both factors 1, half is 0 and
        // the sample is copied.
        const int half = fx * fy / 2;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                int sum = 0;
                for (int j = 0; j < fy; ++j)
                    for (int i = 0; i < fx; ++i)
                        sum += ref.p[c][static_cast<size_t>(fy * y + j) * ref.w[c] + fx * x + i];
                dst[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((sum + half) / (fx * fy));
            }
    }
    return out;
}

// A size mismatch sets maxAbs to 999, beyond the 255 that 8-bit samples can differ by, so it fails
// any sensible limit.
Diff Compare(const Picture& ours, const Picture& ref)
{
    Diff d;
    if (ours.width != ref.width || ours.height != ref.height) {
        d.maxAbs = 999;
        return d;
    }
    long n = 0;
    double sumAbs = 0, sum = 0;
    const std::vector<uint8_t>* a[3] = {&ours.y, &ours.cb, &ours.cr};
    const std::vector<uint8_t>* b[3] = {&ref.y, &ref.cb, &ref.cr};
    for (int c = 0; c < 3; ++c) {
        if (a[c]->size() != b[c]->size()) {
            d.maxAbs = 999;
            return d;
        }
        for (size_t i = 0; i < a[c]->size(); ++i) {
            const int e = int((*a[c])[i]) - int((*b[c])[i]);
            d.maxAbs = std::max(d.maxAbs, std::abs(e));
            sumAbs += std::abs(e);
            // Opposite errors cancel here, so meanSigned shows a constant bias that meanAbs can't
            // tell from noise.
            sum += e;
            ++n;
        }
    }
    d.meanAbs = sumAbs / n;
    d.meanSigned = sum / n;
    return d;
}

}  // namespace mjtest
