// The length the window reads from Vidcore: Vcx_GetFileTime is defined in
// this test program and passes the call on to libvidcore.so, except that it
// answers -1 (a length Vidcore cannot tell) while unknownLength is set. The
// engine refuses to open the recordings that would give -1 (no video), so no
// file made here reaches that answer through the real call.
#pragma once
#include <atomic>

struct FileTimeWatch {
  std::atomic<bool> unknownLength{false};
  std::atomic<int> calls{0};
};

FileTimeWatch& TimeWatch();
