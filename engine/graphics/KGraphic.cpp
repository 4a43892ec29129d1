/*
 * Records the blend mode, colour key and colour modulation; nothing is drawn here.
 */
#include "KGraphic.h"

// Modes: 0 (SRC_ALPHA, DST_ALPHA), 1 (SRC_ALPHA, ONE_MINUS_SRC_ALPHA, the
// default), 2 (ONE, ONE_MINUS_SRC_ALPHA), 3 (ZERO, ONE_MINUS_SRC_ALPHA).
void KGraphic::setBlendMode(int mode) {
  if (mode >= 0 && mode <= 3) m_blendMode = mode;
}

void KGraphic::setColorKey(bool enabled, unsigned char r, unsigned char g, unsigned char b) {
  m_keyOn = enabled;
  m_keyR = r;
  m_keyG = g;
  m_keyB = b;
}

static float clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }

void KGraphic::setColor(float r, float g, float b, float a) {
  // Tested before clamping: (2, 1, 1, 1) is stored as white yet turns modulation on, while exact
  // white leaves the stored colour unchanged.
  if (r == 1.0f && g == 1.0f && b == 1.0f && a == 1.0f) {
    m_colorOn = false;
    return;
  }
  m_colorR = clamp01(r);
  m_colorG = clamp01(g);
  m_colorB = clamp01(b);
  m_colorA = clamp01(a);
  m_colorOn = true;
}
