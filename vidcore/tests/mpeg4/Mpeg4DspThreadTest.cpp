// Decoder creations refill the routine table while other decoders use it:
// a reader must always find the routine it found before.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codecs/mpeg4/Mpeg4Dsp.h"

using namespace mpeg4;

TEST(Mpeg4DspThreads, RefillingWhileReadingKeepsEverySlot) {
  Mpeg4ClearForcedCpuFeatures();
  Mpeg4DspSetup();
  const IdctBlocksFn idct = Slot(g_mpeg4Dsp.IdctPutBlocks);
  const McFn put = Slot(g_mpeg4Dsp.McPut16x16);
  const DeblockFn deblock = Slot(g_mpeg4Dsp.DeblockVerEdge);
  std::atomic<bool> stop{false};
  std::atomic<int> changed{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (Slot(g_mpeg4Dsp.IdctPutBlocks) != idct || Slot(g_mpeg4Dsp.McPut16x16) != put ||
          Slot(g_mpeg4Dsp.DeblockVerEdge) != deblock)
        changed.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < 2000; ++i) Mpeg4DspSetup();
  stop = true;
  reader.join();
  EXPECT_EQ(0, changed.load());
}
