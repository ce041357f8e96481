#pragma once

class TapGestureRecognizer;

// The owner of a dimming layer: gives the layer its tap recogniser.
class ShadowViewDelegate {
 public:
  virtual ~ShadowViewDelegate() = default;
  virtual TapGestureRecognizer* getRecognizer() { return nullptr; }
};
