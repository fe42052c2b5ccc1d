#include "PstsSupport.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "AesEncrypt.h"
#include "graph/ErrorCodes.h"
#include "splitter/WatermarkDecrypt.h"

namespace pst {

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/psts/" + name; }

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

namespace {
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> v;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');)
        v.push_back(f);
    return v;
}
int64_t Num(const std::string& s) { return s == "N/A" || s.empty() ? -1 : std::stoll(s); }
} // namespace

std::vector<Packet> ReadPackets(const char* csv, const char* videoEs, const char* audioEs)
{
    std::vector<Packet> v;
    std::ifstream f(Fixture(csv));
    for (std::string l; std::getline(f, l);) {
        std::vector<std::string> x = Fields(l);
        if (x.size() < 6)
            continue;
        Packet p;
        p.stream = (int)Num(x[0]);
        p.pts = Num(x[1]);
        p.dts = Num(x[2]);
        p.size = (uint32_t)Num(x[3]);
        p.pos = Num(x[4]);
        p.key = x[5].size() > 0 && x[5][0] == 'K';
        v.push_back(p);
    }
    Bytes es[2];
    if (videoEs)
        es[0] = ReadFile(Fixture(videoEs));
    if (audioEs)
        es[1] = ReadFile(Fixture(audioEs));
    size_t off[2] = {0, 0};
    for (Packet& p : v) {
        int s = p.stream;
        if (s < 0 || s > 1 || es[s].empty() || off[s] + p.size > es[s].size())
            continue;
        p.data.assign(es[s].begin() + off[s], es[s].begin() + off[s] + p.size);
        off[s] += p.size;
    }
    return v;
}

char PictureType(const char* csv, int64_t pts)
{
    std::ifstream f(Fixture(csv));
    for (std::string l; std::getline(f, l);) {
        std::vector<std::string> x = Fields(l);
        if (x.size() >= 2 && Num(x[0]) == pts && !x[1].empty())
            return x[1][0];
    }
    return '?';
}

Bytes DateDescriptor(const Date& d, uint8_t code, const char* mark)
{
    Bytes b(16, 0xFF);
    b[0] = 0x40;
    b[1] = 14;
    b[2] = (uint8_t)mark[0];
    b[3] = (uint8_t)mark[1];
    b[4] = 0x01;
    b[5] = 0x00;
    b[6] = (uint8_t)(d.year - 2000);
    b[7] = (uint8_t)((d.month << 4) | ((d.day >> 1) & 0x0F));
    b[8] = (uint8_t)(((d.day & 1) << 7) | (d.hour << 2) | ((d.minute >> 4) & 3));
    b[9] = (uint8_t)(((d.minute & 0x0F) << 4) | ((d.second >> 2) & 0x0F));
    b[10] = (uint8_t)(((d.second & 3) << 6) | 0x20 | ((d.ms >> 5) & 0x1F));
    b[11] = (uint8_t)(((d.ms & 0x1F) << 3) | (code & 7));
    b[12] = 0;
    return b;
}

Bytes DeviceDescriptor(const uint32_t w[4], const char* mark)
{
    Bytes b = {0x41, 18, (uint8_t)mark[0], (uint8_t)mark[1]};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back((uint8_t)(w[i] >> (8 * k)));
    return b;
}

Bytes VideoDescriptor(uint16_t width, uint16_t height, int bFrames, int interlace, uint32_t ticks)
{
    Bytes b(16, 0);
    b[0] = 0x42;
    b[1] = 14;
    b[2] = 0x00;
    b[3] = 0x01;
    b[4] = (uint8_t)(14 << 1);
    b[5] = 0x1E;
    b[6] = (uint8_t)(width >> 8);
    b[7] = (uint8_t)width;
    b[8] = (uint8_t)(height >> 8);
    b[9] = (uint8_t)height;
    b[10] = (uint8_t)((interlace << 7) | ((bFrames & 3) << 5));
    b[11] = 0x0F;
    b[12] = 0xFF;
    b[13] = (uint8_t)(ticks >> 15);
    b[14] = (uint8_t)(ticks >> 7);
    b[15] = (uint8_t)(((ticks & 0x7F) << 1) | 1);
    return b;
}

namespace {
void Put22(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 14);
    p[1] = (uint8_t)(v >> 6);
    p[2] = (uint8_t)(((v & 0x3F) << 2) | 3);
}
} // namespace

Bytes AudioDescriptor(int channels, uint32_t sampleRate, uint32_t bitRate)
{
    Bytes b(12, 0xFF);
    b[0] = 0x43;
    b[1] = 10;
    b[2] = 0;
    b[3] = 1;
    b[4] = (uint8_t)(0xFE | ((channels - 1) & 1));
    Put22(&b[5], sampleRate);
    Put22(&b[8], bitRate);
    return b;
}

Bytes DisplayDescriptor(uint16_t v1, uint16_t v2, uint16_t w, uint16_t h)
{
    Bytes b(12, 0xFF);
    b[0] = 0x44;
    b[1] = 10;
    b[2] = (uint8_t)(v1 >> 8);
    b[3] = (uint8_t)v1;
    b[4] = (uint8_t)(0x80 | ((v2 >> 7) & 0x7F));
    b[5] = (uint8_t)(((v2 & 0x7F) << 1) | 1);
    b[6] = (uint8_t)(w >> 8);
    b[7] = (uint8_t)w;
    b[8] = (uint8_t)(h >> 8);
    b[9] = (uint8_t)h;
    return b;
}

Bytes PackHeader(uint64_t scr, int64_t number)
{
    Bytes b(14, 0);
    b[0] = 0;
    b[1] = 0;
    b[2] = 1;
    b[3] = 0xBA;
    b[4] = (uint8_t)(0x40 | ((scr >> 27) & 0x38) | 0x04 | ((scr >> 28) & 3));
    b[5] = (uint8_t)(scr >> 20);
    b[6] = (uint8_t)(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 3));
    b[7] = (uint8_t)(scr >> 5);
    b[8] = (uint8_t)(((scr << 3) & 0xF8) | 0x04);
    b[9] = 0x01;
    uint32_t rate = 10000;
    b[10] = (uint8_t)(rate >> 14);
    b[11] = (uint8_t)(rate >> 6);
    b[12] = (uint8_t)(((rate & 0x3F) << 2) | 3);
    if (number < 0) {
        b[13] = 0xF8;
        return b;
    }
    b[13] = 0xF8 | 6;
    uint32_t n = (uint32_t)number;
    Bytes s = {0xFF, 0xFF, (uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n};
    Append(b, s);
    return b;
}

Bytes ProgramStreamMap(const Bytes& pd, const std::vector<MapEntry>& entries)
{
    Bytes es;
    for (const MapEntry& e : entries) {
        es.push_back(e.type);
        es.push_back(e.id);
        es.push_back((uint8_t)(e.descriptors.size() >> 8));
        es.push_back((uint8_t)e.descriptors.size());
        Append(es, e.descriptors);
    }
    uint32_t L = 10 + (uint32_t)pd.size() + (uint32_t)es.size();
    Bytes b = {0, 0, 1, 0xBC, (uint8_t)(L >> 8), (uint8_t)L, 0x80, 0xFF, (uint8_t)(pd.size() >> 8),
               (uint8_t)pd.size()};
    Append(b, pd);
    b.push_back((uint8_t)(es.size() >> 8));
    b.push_back((uint8_t)es.size());
    Append(b, es);
    uint32_t crc = Crc32Mpeg2(b.data(), (uint32_t)b.size());
    for (int k = 3; k >= 0; --k)
        b.push_back((uint8_t)(crc >> (8 * k)));
    return b;
}

Bytes Pes(uint8_t id, int64_t pts, const uint8_t* data, size_t length, int flagByte, uint8_t scrambling)
{
    Bytes h;
    if (pts >= 0) {
        uint64_t t = (uint64_t)pts;
        h = {(uint8_t)(0x21 | ((t >> 29) & 0x0E)), (uint8_t)(t >> 22), (uint8_t)(((t >> 14) & 0xFE) | 1),
             (uint8_t)(t >> 7), (uint8_t)(((t << 1) & 0xFE) | 1)};
    }
    if (flagByte >= 0)
        h.push_back((uint8_t)flagByte);
    size_t L = 3 + h.size() + length;
    Bytes b = {0, 0, 1, id, (uint8_t)(L >> 8), (uint8_t)L, (uint8_t)(0x80 | (scrambling << 4)),
               (uint8_t)(pts >= 0 ? 0x80 : 0), (uint8_t)h.size()};
    Append(b, h);
    b.insert(b.end(), data, data + length);
    return b;
}

void AppendFrame(Bytes& out, uint8_t id, int64_t pts, const Bytes& frame, bool maker, uint8_t scrambling,
                 size_t maxPayload)
{
    size_t off = 0;
    do {
        size_t n = std::min(maxPayload, frame.size() - off);
        bool last = off + n >= frame.size();
        // Bit 0 clear: this piece ends the frame.
        int flag = maker ? (last ? 0xFE : 0xFF) : -1;
        Append(out, Pes(id, pts, frame.data() + off, n, flag, scrambling));
        off += n;
    } while (off < frame.size());
}

namespace {
Bytes Section(uint8_t table, uint16_t idField, const Bytes& body)
{
    uint16_t len = (uint16_t)(5 + body.size() + 4);
    Bytes b = {table, (uint8_t)(0xB0 | (len >> 8)), (uint8_t)len, (uint8_t)(idField >> 8), (uint8_t)idField, 0xC1, 0, 0};
    Append(b, body);
    uint32_t crc = Crc32Mpeg2(b.data(), (uint32_t)b.size());
    for (int k = 3; k >= 0; --k)
        b.push_back((uint8_t)(crc >> (8 * k)));
    return b;
}
} // namespace

void TsWriter::Tables(uint16_t program, const Bytes& pd, const std::vector<TsStream>& streams)
{
    const uint16_t pmt = 0x100;
    Bytes pat = {(uint8_t)(program >> 8), (uint8_t)program, (uint8_t)(0xE0 | (pmt >> 8)), (uint8_t)pmt};
    Bytes sec = {0};
    Append(sec, Section(0, 1, pat));
    Packets(0, sec);
    Bytes body = {0xE0 | 0x01, 0x00, (uint8_t)(0xF0 | (pd.size() >> 8)), (uint8_t)pd.size()};
    Append(body, pd);
    for (const TsStream& s : streams) {
        Bytes e = {s.type, (uint8_t)(0xE0 | (s.pid >> 8)), (uint8_t)s.pid, (uint8_t)(0xF0 | (s.descriptors.size() >> 8)),
                   (uint8_t)s.descriptors.size()};
        Append(body, e);
        Append(body, s.descriptors);
    }
    Bytes psec = {0};
    Append(psec, Section(2, program, body));
    Packets(pmt, psec);
}

void TsWriter::Packets(uint16_t pid, const Bytes& pes)
{
    size_t off = 0;
    do {
        size_t n = std::min<size_t>(184, pes.size() - off);
        Bytes p = {0x47, (uint8_t)((off == 0 ? 0x40 : 0) | (pid >> 8)), (uint8_t)pid, 0};
        if (n < 184) {
            // Stuffing in an adaptation field fills the packet.
            size_t alen = 183 - n;
            p[3] = (uint8_t)(0x30 | (cc[pid] & 0x0F));
            p.push_back((uint8_t)alen);
            if (alen > 0) {
                p.push_back(0x00);
                p.insert(p.end(), alen - 1, 0xFF);
            }
        } else {
            p[3] = (uint8_t)(0x10 | (cc[pid] & 0x0F));
        }
        ++cc[pid];
        p.insert(p.end(), pes.begin() + off, pes.begin() + off + n);
        Append(out, p);
        off += n;
    } while (off < pes.size());
}

void EncryptNalUnits(Bytes& au, const uint8_t key[16], int rounds)
{
    auto isCode = [&](size_t i) { return au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 0 && au[i + 3] == 1; };
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= au.size(); ++i)
        if (isCode(i))
            starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t s = starts[k] + 4, e = k + 1 < starts.size() ? starts[k + 1] : au.size();
        size_t n = e - s;
        uint8_t* u = au.data() + s;
        if (rounds == 3) {
            uint32_t type = n ? u[0] & 0x1F : 0;
            if (type != 5 && type != 1 && n > 16)
                for (size_t o = 16; o < n; o += 4096)
                    gs::AesEncrypt(u + o, (uint32_t)std::min<size_t>(4096, n - o), key, 3);
            gs::AesEncrypt(u, (uint32_t)std::min<size_t>(n, 16), key, 3);
        } else {
            for (size_t o = 0; o < n; o += 4096)
                gs::AesEncrypt(u + o, (uint32_t)std::min<size_t>(4096, n - o), key, rounds);
        }
    }
}

Bytes PrivateFrame(uint16_t kind, uint16_t sub, uint32_t value, const Bytes& data)
{
    Bytes b(12, 0);
    Append(b, data);
    while (b.size() % 4)
        b.push_back(0);
    uint16_t words = (uint16_t)((b.size() - 4) / 4);
    b[0] = (uint8_t)(kind >> 8);
    b[1] = (uint8_t)kind;
    b[2] = (uint8_t)(words >> 8);
    b[3] = (uint8_t)words;
    b[4] = (uint8_t)(sub >> 8);
    b[5] = (uint8_t)sub;
    b[7] = (uint8_t)(value >> 24);
    b[8] = (uint8_t)(value >> 16);
    b[10] = (uint8_t)(value >> 8);
    b[11] = (uint8_t)value;
    return b;
}

void Rig::Feed(const Bytes& b, bool queued, bool flush)
{
    Append(pending, b);
    for (int guard = 0; guard < 200000 && !pending.empty(); ++guard) {
        uint32_t left = 0;
        uint32_t r = sp.InputData(pending.data(), (uint32_t)pending.size(), &left);
        if (left > pending.size())
            left = (uint32_t)pending.size();
        pending.erase(pending.begin(), pending.end() - left);
        if (r != QD_ERR_NEED_DATA)
            results.push_back(r);
        if (queued) {
            sp.Split();
            while (sp.OutputFrame() != QD_ERR_NEED_DATA) {
            }
        } else {
            sp.ProcessStream();
        }
        if (r == QD_ERR_NEED_DATA)
            break;
    }
    if (flush)
        sp.FlushFrame();
}

} // namespace pst
