// Building RTP packets and length-prefixed records for the RTP tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rtpt {

using Bytes = std::vector<uint8_t>;

struct Packet {
    uint32_t pt = 96;
    uint32_t seq = 1;
    uint32_t ts = 0;
    bool marker = false;
    uint32_t ssrc = 0x11223344;
    uint32_t csrcCount = 0;
    uint32_t padding = 0;       // bytes of padding, the last one the count
    bool extension = false;
    uint32_t profile = 0;
    Bytes extData;              // a multiple of 4 bytes
    Bytes payload;
};

inline void Be16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void Be32(Bytes& b, uint32_t v)
{
    Be16(b, v >> 16);
    Be16(b, v);
}

inline Bytes Build(const Packet& p)
{
    Bytes b;
    b.push_back((uint8_t)(0x80 | (p.padding ? 0x20 : 0) | (p.extension ? 0x10 : 0) | (p.csrcCount & 15)));
    b.push_back((uint8_t)((p.marker ? 0x80 : 0) | (p.pt & 0x7F)));
    Be16(b, p.seq);
    Be32(b, p.ts);
    Be32(b, p.ssrc);
    for (uint32_t i = 0; i < p.csrcCount; ++i)
        Be32(b, 0x1000 + i);
    if (p.extension) {
        Be16(b, p.profile);
        Be16(b, (uint32_t)(p.extData.size() / 4));
        b.insert(b.end(), p.extData.begin(), p.extData.end());
    }
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    for (uint32_t i = 0; i < p.padding; ++i)
        b.push_back(i + 1 == p.padding ? (uint8_t)p.padding : 0);
    return b;
}

inline Bytes Record(const Bytes& pkt)
{
    Bytes r(4);
    uint32_t n = (uint32_t)pkt.size();
    r[0] = (uint8_t)n;
    r[1] = (uint8_t)(n >> 8);
    r[2] = (uint8_t)(n >> 16);
    r[3] = (uint8_t)(n >> 24);
    r.insert(r.end(), pkt.begin(), pkt.end());
    return r;
}
inline Bytes Record(const Packet& p) { return Record(Build(p)); }

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A media header record of system format 4 (length word, then 40 bytes).
inline Bytes HeaderRecord(uint16_t video, uint16_t audio, uint8_t channels = 0, uint32_t rate = 0)
{
    Bytes h(40, 0);
    std::memcpy(h.data(), "ZQWB", 4);
    h[8] = 4;
    h[10] = (uint8_t)video;
    h[11] = (uint8_t)(video >> 8);
    h[12] = (uint8_t)audio;
    h[13] = (uint8_t)(audio >> 8);
    h[14] = channels;
    h[15] = 16;
    for (int i = 0; i < 4; ++i)
        h[16 + i] = (uint8_t)(rate >> (8 * i));
    return Record(h);
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Splits a file of 4-byte little-endian lengths and records.
inline std::vector<Bytes> ReadRecords(const std::string& path)
{
    Bytes all = ReadFile(path);
    std::vector<Bytes> v;
    size_t pos = 0;
    while (pos + 4 <= all.size()) {
        uint32_t n = all[pos] | (all[pos + 1] << 8) | (all[pos + 2] << 16) | ((uint32_t)all[pos + 3] << 24);
        pos += 4;
        if (pos + n > all.size())
            break;
        v.emplace_back(all.begin() + pos, all.begin() + pos + n);
        pos += n;
    }
    return v;
}

} // namespace rtpt
