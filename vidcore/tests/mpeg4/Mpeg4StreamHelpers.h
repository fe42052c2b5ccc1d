// Test helpers for whole streams: fixture files, splitting an elementary
// stream into one input per VOP, and a decoder in its own work memory.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/mpeg4/Mpeg4Dec.h"

namespace mpeg4test {

inline std::string FixturePath(const std::string& name) {
  const char* dir = std::getenv("SUITE_FIXTURE_DIR");
  return std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/mpeg4/" + name;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One input per VOP: the headers before a VOP travel with it.
inline std::vector<std::vector<uint8_t>> SplitVops(const std::vector<uint8_t>& s) {
  std::vector<size_t> vops;
  for (size_t i = 0; i + 4 <= s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0xB6) vops.push_back(i);
  std::vector<std::vector<uint8_t>> out;
  size_t start = 0;
  for (size_t k = 0; k < vops.size(); ++k) {
    const size_t end = k + 1 < vops.size() ? vops[k + 1] : s.size();
    out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return out;
}

struct Decoder {
  std::vector<uint8_t> memory;
  void* handle = nullptr;
  int32_t width, height;
  std::vector<uint8_t> picture;  // YV12 slot: luma, Cb, Cr packed

  Decoder(int32_t w, int32_t h) : width(w), height(h), picture(static_cast<size_t>(w) * h * 3 / 2) {
    MPEG4DEC_PARAM p = {};
    p.width = w;
    p.height = h;
    MPEG4DEC_GetMemSize(&p);
    memory.assign(static_cast<size_t>(p.workSize), 0xAA);
    p.workMemory = memory.data();
    created = MPEG4DEC_Create(&p, &handle);
  }
  int32_t Decode(const std::vector<uint8_t>& in) {
    MPEG4DEC_FRAME f = {};
    f.planes[0] = picture.data();
    f.planes[1] = picture.data() + static_cast<size_t>(width) * height;
    f.planes[2] = f.planes[1] + static_cast<size_t>(width) * height / 4;
    f.input = in.data();
    f.inputLen = static_cast<int32_t>(in.size());
    return MPEG4DEC_Decode(handle, &f);
  }
  int32_t created = 0;
};

}  // namespace mpeg4test
