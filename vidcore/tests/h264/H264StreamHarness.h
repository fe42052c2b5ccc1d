// What the stream decoding tests share: fixture files, NAL units and access
// units of a stream, the decoded picture as yuv420p and where it differs.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"

inline std::string H264FixtureDir(const std::string& area)
{
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(env ? env : SUITE_FIXTURE_DIR) + "/h264/" + area + "/";
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Nal {
    size_t offset, length;  // start code included
    int type;
    bool firstMb0;          // a slice with first_mb_in_slice 0
};

inline std::vector<Nal> SplitNals(const Bytes& s)
{
    std::vector<Nal> out;
    uint32_t off = 0;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t len = H264DEC_FindNalUnit(s.data() + off, uint32_t(s.size() - off), &start, &type);
        if (!len)
            break;
        const uint8_t* nal = s.data() + off + start;
        size_t header = nal[2] == 1 ? 3 : 4;
        bool first = (type == 1 || type == 5) && header + 1 < len && (nal[header + 1] & 0x80);
        out.push_back({off + start, len, type, first});
        off += start + len;
    }
    return out;
}

// Access units: everything up to the NAL before the next picture's first slice.
inline std::vector<Bytes> AccessUnits(const Bytes& s)
{
    std::vector<Bytes> units;
    Bytes cur;
    bool hasSlice = false;
    for (const Nal& n : SplitNals(s)) {
        bool slice = n.type == 1 || n.type == 5;
        if ((n.firstMb0 || (!slice && n.type != 0)) && hasSlice) {
            units.push_back(cur);
            cur.clear();
            hasSlice = false;
        }
        cur.insert(cur.end(), s.begin() + long(n.offset), s.begin() + long(n.offset + n.length));
        hasSlice |= slice;
    }
    if (!cur.empty())
        units.push_back(cur);
    return units;
}

inline Bytes OurPicture(const TestDecoder& d)
{
    const int w = d.io.outWidth, h = d.io.outHeight;
    Bytes out(d.io.y, d.io.y + size_t(w) * size_t(h));
    out.insert(out.end(), d.io.cb, d.io.cb + size_t(w / 2) * size_t(h / 2));
    out.insert(out.end(), d.io.cr, d.io.cr + size_t(w / 2) * size_t(h / 2));
    return out;
}

// First differing sample of a picture, for the failure message.
inline std::string FirstDifference(const Bytes& ours, const Bytes& ref, int w, int h)
{
    for (size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
        if (ours[i] == ref[i])
            continue;
        size_t luma = size_t(w) * size_t(h);
        std::string plane = "Y";
        size_t at = i, pw = size_t(w);
        if (i >= luma) {
            at = (i - luma) % (luma / 4);
            plane = i - luma < luma / 4 ? "Cb" : "Cr";
            pw = size_t(w / 2);
        }
        return plane + " x " + std::to_string(at % pw) + " y " + std::to_string(at / pw) + ": " +
               std::to_string(ours[i]) + " instead of " + std::to_string(ref[i]);
    }
    return "sizes differ";
}

