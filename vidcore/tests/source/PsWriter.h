// A test-side writer of headerless MPEG-2 program streams: pack headers, a
// program stream map (optionally with the maker's date and audio
// descriptors) and PES packets around the x264 clip.
#pragma once
#include <cstdint>
#include <vector>

#include "GroupStreamWriter.h"

namespace ps {

using gs::Bytes;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

inline Bytes PackHeader(bool mpeg2 = true)
{
    Bytes b = {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    if (!mpeg2)
        b[4] = 0x21; // MPEG-1 form
    return b;
}

inline Bytes DateDescriptor(const char mark[2])
{
    Bytes d = {0x40, 14, (uint8_t)mark[0], (uint8_t)mark[1], 0x01, 0x00, 0x0E, 0x4F, 0x2C, 0x5E, 0x78, 0x08, 0x00,
               0xFF, 0xFF, 0xFF};
    return d;
}

inline void Put22(Bytes& d, uint32_t v)
{
    d.push_back((uint8_t)(v >> 14));
    d.push_back((uint8_t)(v >> 6));
    d.push_back((uint8_t)(((v & 0x3F) << 2) | 3));
}

inline Bytes AudioDescriptor(uint32_t channels, uint32_t rate, uint32_t bitRate)
{
    Bytes d = {0x43, 10, 0, 0, (uint8_t)(0xFE | ((channels - 1) & 1))};
    Put22(d, rate);
    Put22(d, bitRate);
    d.push_back(0xFF);
    return d;
}

struct Entry {
    uint8_t type, id;
    Bytes descriptors;
};

inline Bytes StreamMap(const Bytes& programDescriptors, const std::vector<Entry>& entries)
{
    Bytes es;
    for (const Entry& e : entries) {
        es.push_back(e.type);
        es.push_back(e.id);
        Put16(es, (uint32_t)e.descriptors.size());
        es.insert(es.end(), e.descriptors.begin(), e.descriptors.end());
    }
    Bytes b = {0, 0, 1, 0xBC};
    Put16(b, (uint32_t)(2 + 2 + programDescriptors.size() + 2 + es.size() + 4));
    b.push_back(0xE0);
    b.push_back(0xFF);
    Put16(b, (uint32_t)programDescriptors.size());
    b.insert(b.end(), programDescriptors.begin(), programDescriptors.end());
    Put16(b, (uint32_t)es.size());
    b.insert(b.end(), es.begin(), es.end());
    b.insert(b.end(), {0, 0, 0, 0}); // CRC, not checked by the readers
    return b;
}

inline void Pes(Bytes& out, uint8_t id, uint64_t pts, const uint8_t* data, size_t n)
{
    while (n > 0) {
        size_t take = n > 60000 ? 60000 : n;
        out.insert(out.end(), {0, 0, 1, id});
        Put16(out, (uint32_t)(3 + 5 + take));
        out.push_back(0x80);
        out.push_back(0x80);
        out.push_back(5);
        out.push_back((uint8_t)(0x21 | ((pts >> 29) & 0x0E)));
        out.push_back((uint8_t)(pts >> 22));
        out.push_back((uint8_t)(0x01 | ((pts >> 14) & 0xFE)));
        out.push_back((uint8_t)(pts >> 7));
        out.push_back((uint8_t)(0x01 | ((pts << 1) & 0xFE)));
        out.insert(out.end(), data, data + take);
        data += take;
        n -= take;
    }
}

// The clip's access units, one pack each, a map before every IDR picture.
inline Bytes ClipProgramStream(const std::vector<gs::AccessUnit>& aus, const Bytes& map)
{
    Bytes out;
    uint64_t pts = 90000;
    for (const gs::AccessUnit& au : aus) {
        Bytes p = PackHeader();
        out.insert(out.end(), p.begin(), p.end());
        if (au.idr)
            out.insert(out.end(), map.begin(), map.end());
        Pes(out, 0xE0, pts, au.bytes.data(), au.bytes.size());
        pts += 3600;
    }
    out.insert(out.end(), {0, 0, 1, 0xB9});
    return out;
}

} // namespace ps
