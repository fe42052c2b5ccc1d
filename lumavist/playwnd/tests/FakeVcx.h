// A recording stand-in of the engine's port API: every call is written down
// as text, results can be set per function, and the registered callbacks are
// kept so that a test can fire them.
#pragma once
#include "VcxApi.h"

#include <map>
#include <string>
#include <vector>

namespace fakevcx {

struct State {
  std::vector<std::string> calls;
  std::map<std::string, int> results;  // function name -> result (default 1)
  int nextPort = 0;
  int totalFrames = 100;
  int currentFrame = 0;
  int picWidth = 704, picHeight = 576;
  std::string lastKey;                  // 16 bytes given to Vcx_SetSecretKey
  std::string lastPath;
  VCX_DisplayCallBackEx display = nullptr;
  void* displayUser = nullptr;
  VCX_DrawCallBack draw[2] = {nullptr, nullptr};
  void* drawUser[2] = {nullptr, nullptr};
  VCX_PortCallBack fileEnd = nullptr, fileRef = nullptr;
  void* fileEndUser = nullptr;
  void* fileRefUser = nullptr;
  VCX_WatermarkCallBack watermark = nullptr;
  void* watermarkUser = nullptr;
  VCX_DecCallBack dec = nullptr;
  void* decUser = nullptr;
};

State& S();
void Reset();
// Calls whose text starts with the prefix, in order.
std::vector<std::string> Calls(const std::string& prefix);
int Count(const std::string& prefix);

}  // namespace fakevcx
