// Watches the Cliplib calls Snipper makes in this test program: each of its
// four CLIPLIB_ functions is defined here, counts the call and passes it on to
// libCliplib.so, except that CLIPLIB_CreateHandle answers 0 while
// refuseHandles is set. The clip's arguments and result are kept. Widgetry's
// free-space answer is also taken through the linker: freeBytes, when not
// negative, is the free space the window sees.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "Cliplib.h"

struct SnipperCliplibWatch {
  std::atomic<int> createHandle{0}, clipEntered{0}, clipReturned{0}, getPercent{0}, stop{0};
  std::atomic<bool> refuseHandles{false};
  std::atomic<int32_t> lastResult{0};
  std::atomic<CLIPLIB_HANDLE> lastHandle{nullptr};
  std::atomic<long long> freeBytes{-1};
  std::mutex mx;
  std::string source, target;
  uint32_t startMs = 0, endMs = 0;

  void Reset() {
    createHandle = clipEntered = clipReturned = getPercent = stop = 0;
    refuseHandles = false;
    lastResult = 0;
    freeBytes = -1;
  }
};

SnipperCliplibWatch& Watch();
