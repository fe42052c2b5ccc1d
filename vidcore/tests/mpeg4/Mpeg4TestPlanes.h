// Test helpers: a padded sample plane with guard bytes and a fixed-seed
// random source.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace mpeg4test {

// A plane of `width` x `height` samples with a border of `margin` samples on
// every side, so vectors may point outside the visible part.
struct Plane {
  int32_t width, height, margin, stride;
  std::vector<uint8_t> data;

  Plane(int32_t w, int32_t h, int32_t m = 32, uint8_t fill = 0)
      : width(w), height(h), margin(m), stride(w + 2 * m),
        data(static_cast<size_t>(w + 2 * m) * (h + 2 * m), fill) {}
  uint8_t* Origin() { return data.data() + static_cast<size_t>(margin) * stride + margin; }
  const uint8_t* Origin() const { return data.data() + static_cast<size_t>(margin) * stride + margin; }
  uint8_t& At(int32_t x, int32_t y) { return Origin()[static_cast<ptrdiff_t>(y) * stride + x]; }
  void Randomise(std::mt19937& rng, int lo = 0, int hi = 255) {
    std::uniform_int_distribution<int> u(lo, hi);
    for (auto& v : data) v = static_cast<uint8_t>(u(rng));
  }
};

// Random content of mixed kinds: noise, extremes and smooth ramps, so both
// saturating and ordinary paths are exercised.
inline void RandomMixed(Plane& p, std::mt19937& rng) {
  switch (rng() % 3) {
    case 0: p.Randomise(rng); break;
    case 1:
      for (auto& v : p.data) v = (rng() & 1) ? 255 : 0;
      break;
    default: {
      const int base = static_cast<int>(rng() % 200), step = static_cast<int>(rng() % 3);
      for (size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = static_cast<uint8_t>(base + step * static_cast<int>(i % p.stride) / 4 + static_cast<int>(rng() % 3));
    }
  }
}

}  // namespace mpeg4test
