// Forwards every play-control operation to the implementation it owns.
#pragma once
#include "PlayControl.h"

class CPlayCntrlProxy : public CPlayControl {
 public:
  explicit CPlayCntrlProxy(CPlayControl* impl);
  ~CPlayCntrlProxy() override;

  PLAY_CONTROL_OVERRIDES

 private:
  CPlayControl* m_pImpl;
};
