// Helpers of the snapshot tests: fixture pictures, external decoders and a small reader of
// the baseline JPEG files the encoder writes (segments and quantised coefficients).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pictest {

inline std::string FixtureDir()
{
    const char* d = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(d ? d : SUITE_FIXTURE_DIR) + "/picture";
}

inline std::string ScratchDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base ? base : "/tmp") + "/vidcore-picture-XXXXXX";
    std::vector<char> buf(dir.begin(), dir.end());
    buf.push_back(0);
    const char* made = mkdtemp(buf.data());
    return made ? made : "/tmp";
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A testsrc2 frame (yuv420p: Y, U, V) turned into YV12 order (Y, V, U).
inline std::vector<uint8_t> LoadYV12(int w, int h)
{
    std::vector<uint8_t> i420 = ReadFile(FixtureDir() + "/testsrc2_" + std::to_string(w) + "x" +
                                         std::to_string(h) + ".yuv");
    const size_t luma = size_t(w) * h, chroma = luma / 4;
    if (i420.size() != luma * 3 / 2)
        return {};
    std::vector<uint8_t> yv12(i420.begin(), i420.begin() + luma);
    yv12.insert(yv12.end(), i420.begin() + luma + chroma, i420.end());
    yv12.insert(yv12.end(), i420.begin() + luma, i420.begin() + luma + chroma);
    return yv12;
}

// Runs a shell command of the test's own making; its exit status.
inline int RunCommand(const std::string& cmd) { return std::system(cmd.c_str()); }

// FFmpeg's decode of a JPEG file as planar 4:2:0 (Y, Cb, Cr) without any range change.
inline std::vector<uint8_t> FfmpegDecode(const std::string& jpeg, const std::string& raw)
{
    if (RunCommand("ffmpeg -v error -y -i '" + jpeg + "' -f rawvideo -pix_fmt yuvj420p '" + raw + "'") != 0)
        return {};
    return ReadFile(raw);
}

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body;  // without marker and length
};

// Markers up to the start of scan, then the scan data, then what follows.
struct JpegFile {
    std::vector<Segment> segments;
    std::vector<uint8_t> scan;     // entropy-coded bytes, still stuffed
    std::vector<uint8_t> trailer;  // bytes after the scan (EOI expected)
    bool ok = false;
};

inline JpegFile ParseJpeg(const std::vector<uint8_t>& d)
{
    JpegFile f;
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return f;
    f.segments.push_back({0xD8, {}});
    size_t p = 2;
    while (p + 4 <= d.size()) {
        if (d[p] != 0xFF)
            return f;
        const uint8_t m = d[p + 1];
        const size_t len = size_t(d[p + 2]) << 8 | d[p + 3];
        if (len < 2 || p + 2 + len > d.size())
            return f;
        f.segments.push_back({m, std::vector<uint8_t>(d.begin() + p + 4, d.begin() + p + 2 + len)});
        p += 2 + len;
        if (m == 0xDA) {
            size_t q = p;
            while (q + 1 < d.size() && !(d[q] == 0xFF && d[q + 1] != 0x00))
                ++q;
            f.scan.assign(d.begin() + p, d.begin() + q);
            f.trailer.assign(d.begin() + q, d.end());
            f.ok = true;
            return f;
        }
    }
    return f;
}

// Quantised coefficients (zig-zag order) of every block of a 4:2:0 baseline scan,
// macroblock by macroblock: Y0 Y1 Y2 Y3 Cb Cr, DC already summed up.
struct Coefficients {
    int width = 0, height = 0;
    std::vector<std::vector<int>> blocks;
    bool ok = false;
};

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& s)
    {
        for (size_t i = 0; i < s.size(); ++i) {
            m_bytes.push_back(s[i]);
            if (s[i] == 0xFF)
                ++i;  // stuffed zero
        }
    }
    int Bit()
    {
        if (m_pos >= m_bytes.size() * 8)
            return -1;
        const int b = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return b;
    }
    int Bits(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = Bit();
            if (b < 0)
                return -1;
            v = v << 1 | b;
        }
        return v;
    }
    size_t RemainingBits() const { return m_bytes.size() * 8 - m_pos; }
    bool RestAreOnes() const
    {
        for (size_t p = m_pos; p < m_bytes.size() * 8; ++p)
            if (!((m_bytes[p / 8] >> (7 - p % 8)) & 1))
                return false;
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

struct Huffman {
    std::map<std::pair<int, int>, int> codes;  // (length, code) -> symbol
    int Decode(BitReader& r) const
    {
        int code = 0;
        for (int len = 1; len <= 16; ++len) {
            const int b = r.Bit();
            if (b < 0)
                return -1;
            code = code << 1 | b;
            auto it = codes.find({len, code});
            if (it != codes.end())
                return it->second;
        }
        return -1;
    }
};

inline int Extend(int v, int n) { return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v; }

inline Coefficients DecodeCoefficients(const JpegFile& f)
{
    Coefficients c;
    std::map<int, Huffman> tables;  // class << 4 | id
    for (const Segment& s : f.segments) {
        if (s.marker == 0xC0 && s.body.size() >= 5) {
            c.height = s.body[1] << 8 | s.body[2];
            c.width = s.body[3] << 8 | s.body[4];
        }
        if (s.marker != 0xC4)
            continue;
        size_t p = 0;
        while (p + 17 <= s.body.size()) {
            const int key = s.body[p];
            Huffman h;
            int code = 0, k = 0;
            for (int len = 1; len <= 16; ++len) {
                for (int i = 0; i < s.body[p + len]; ++i, ++k)
                    h.codes[{len, code++}] = s.body[p + 17 + k];
                code <<= 1;
            }
            tables[key] = h;
            p += 17 + k;
        }
    }
    if (!f.ok || c.width <= 0 || c.height <= 0)
        return c;
    const int mbs = ((c.width + 15) / 16) * ((c.height + 15) / 16);
    BitReader r(f.scan);
    int pred[3] = {0, 0, 0};
    for (int mb = 0; mb < mbs; ++mb) {
        for (int b = 0; b < 6; ++b) {
            const int comp = b < 4 ? 0 : b - 3;
            const Huffman& dc = tables[comp ? 0x01 : 0x00];
            const Huffman& ac = tables[comp ? 0x11 : 0x10];
            std::vector<int> zz(64, 0);
            const int n = dc.Decode(r);
            if (n < 0)
                return c;
            const int bits = n ? r.Bits(n) : 0;
            if (bits < 0)
                return c;
            pred[comp] += n ? Extend(bits, n) : 0;
            zz[0] = pred[comp];
            for (int k = 1; k < 64;) {
                const int sym = ac.Decode(r);
                if (sym < 0)
                    return c;
                if (sym == 0x00)
                    break;
                if (sym == 0xF0) {
                    k += 16;
                    continue;
                }
                k += sym >> 4;
                const int size = sym & 15;
                if (k > 63 || size == 0)
                    return c;
                zz[k++] = Extend(r.Bits(size), size);
            }
            c.blocks.push_back(zz);
        }
    }
    c.ok = r.RemainingBits() < 8 && r.RestAreOnes();
    return c;
}

}  // namespace pictest
