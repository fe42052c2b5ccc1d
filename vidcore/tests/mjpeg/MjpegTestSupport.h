// Helpers of the motion-JPEG decoder tests: our decode into YV12-style planes,
// libjpeg-turbo's and FFmpeg's decodes brought to the same 4:2:0 layout.
#pragma once
#include "codecs/mjpeg/MjpegDec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mjtest {

std::string FixturePath(const std::string& name);
std::vector<uint8_t> ReadFile(const std::string& path);

struct Picture {
    int width = 0, height = 0;  // of the 4:2:0 picture
    std::vector<uint8_t> y, cb, cr;
};

// One decoder instance made the way Vidcore's adapter makes it.
class Decoder {
public:
    // From the first picture's header; false when any step fails.
    bool Open(const std::vector<uint8_t>& first, int32_t* failure = nullptr);
    // Decodes into a fresh buffer; returns the decoder's result.
    int32_t Decode(const std::vector<uint8_t>& jpeg, Picture* out);
    void* Handle() const { return handle_; }
    ~Decoder();

private:
    void* raw_ = nullptr;
    void* handle_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Native component planes of a reference decode.
struct Planes {
    int width = 0, height = 0;
    int count = 0;
    int w[3] = {}, h[3] = {};
    std::vector<uint8_t> p[3];
};

bool LibjpegDecode(const std::vector<uint8_t>& jpeg, Planes* out);
// FFmpeg's raw output with its ".ffinfo" line (width,height,pix_fmt).
bool FfmpegDecode(const std::string& base, Planes* out);

// The reference brought to 4:2:0 by the decoder's own halving rules.
Picture To420(const Planes& ref);

struct Diff {
    int maxAbs = 0;
    double meanAbs = 0, meanSigned = 0;
};
Diff Compare(const Picture& ours, const Picture& ref);

}  // namespace mjtest
