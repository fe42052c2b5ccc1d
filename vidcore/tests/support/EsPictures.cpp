/*
 * Finds picture starts by scanning for marker bytes and cuts the stream there. Each splitter
 * collects start offsets and picture types side by side, and Cut turns them into access units.
 */
#include "EsPictures.h"

namespace gs {
namespace {

// Needs one type for each start. A unit runs to the next start, the last to the end of the stream,
// and bytes before the first start are left out.
std::vector<AccessUnit> Cut(const Bytes& es, const std::vector<size_t>& starts, const std::vector<char>& types)
{
    std::vector<AccessUnit> v;
    for (size_t i = 0; i < starts.size(); ++i) {
        size_t end = i + 1 < starts.size() ? starts[i + 1] : es.size();
        AccessUnit au;
        au.bytes.assign(es.begin() + long(starts[i]), es.begin() + long(end));
        au.type = types[i];
        au.idr = types[i] == 'I';
        v.push_back(au);
    }
    return v;
}

} // namespace

std::vector<AccessUnit> SplitMpeg4Pictures(const Bytes& es)
{
    std::vector<size_t> starts;
    std::vector<char> types;
    for (size_t i = 0; i + 4 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB6) {
            starts.push_back(starts.empty() ? 0 : i);
            // The top two bits hold the coding type: 0x80 >> 6 is 2, a B picture.
            const int coding = es[i + 4] >> 6;
            types.push_back(coding == 0 ? 'I' : coding == 2 ? 'B' : 'P');
        }
    }
    return Cut(es, starts, types);
}

std::vector<AccessUnit> SplitMpeg2Pictures(const Bytes& es)
{
    std::vector<size_t> starts;
    std::vector<char> types;
    bool picture = false;
    for (size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
            continue;
        const uint8_t code = es[i + 3];
        if (code != 0xB3 && code != 0xB8 && code != 0x00)
            continue;
        // Only the first header after a picture opens a new unit, so sequence, group and picture
        // headers stay together. P is a placeholder until the picture header gives the type.
        if (starts.empty() || picture) {
            starts.push_back(i);
            types.push_back('P');
            picture = false;
        }
        if (code == 0x00) {
            picture = true;
            const int coding = (es[i + 5] >> 3) & 7;
            types.back() = coding == 1 ? 'I' : coding == 3 ? 'B' : 'P';
        }
    }
    return Cut(es, starts, types);
}

std::vector<AccessUnit> SplitJpegPictures(const Bytes& es)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < es.size(); ++i)
        if (es[i] == 0xFF && es[i + 1] == 0xD8 && es[i + 2] == 0xFF)
            starts.push_back(i);
    return Cut(es, starts, std::vector<char>(starts.size(), 'I'));
}

} // namespace gs
