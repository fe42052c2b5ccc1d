// The play-control interface through which the panorama view control drives
// one recording; it never calls the engine itself.
#pragma once
#include <QString>

#include "PlayControlOps.h"
#include "VcxApi.h"

class CPlayControl {
 public:
  CPlayControl() = default;
  virtual ~CPlayControl() = default;
  CPlayControl(const CPlayControl&) = delete;
  CPlayControl& operator=(const CPlayControl&) = delete;

#define PLAY_CONTROL_PURE(ret, name, params, args, fail) virtual ret name params = 0;
  PLAY_CONTROL_OPERATIONS(PLAY_CONTROL_PURE)
#undef PLAY_CONTROL_PURE

 protected:
  // The engine port of an implementation; -1 while it has none. The other
  // two are kept at -1.
  int m_nHandle = -1;
  int m_nHandle2 = -1;
  int m_nHandle3 = -1;
};
