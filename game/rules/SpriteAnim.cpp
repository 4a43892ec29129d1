#include "SpriteAnim.h"

#include <cmath>

#include "GameAssets.h"
#include "KGraphic.h"

SpriteAnim::SpriteAnim(int width, int height, const char *file, const GameAssets &assets) {
  load(width, height, file, assets);
}

short toScreenShort(double value) {
  if (!(value > -32768.0)) return -32768;  // also NaN
  if (value > 32767.0) return 32767;
  return static_cast<short>(static_cast<int>(value));
}

SpriteAnim::~SpriteAnim() { reset(); }

void SpriteAnim::reset() {
  delete picture;
  picture = nullptr;
  frameWidth = frameHeight = frameCount = row = 0;
  frame = 0;
}

bool SpriteAnim::load(int width, int height, const char *file, const GameAssets &assets) {
  delete picture;
  picture = nullptr;
  frameWidth = width;
  frameHeight = height;
  frameCount = 0;
  row = 0;
  frame = 0;
  if (!assets.newPicture) return false;
  picture = assets.newPicture();
  if (!picture) return false;
  // A failed load keeps the empty picture attached, so the sheet is not tried
  // again; the player is told once.
  if (!picture->loadImage(assets.path(file).c_str(), true, true)) {
    assets.reportLoadFault("picture", file);
    return false;
  }
  if (frameWidth > 0) frameCount = static_cast<int32_t>(picture->getWidth() / static_cast<float>(frameWidth));
  return true;
}

void SpriteAnim::update(float frames) {
  if (frameCount <= 0) return;
  frame += frames;
  while (static_cast<double>(frame) >= static_cast<double>(frameCount) - static_cast<double>(0.1f))
    frame -= static_cast<float>(frameCount);
}

void SpriteAnim::setRow(int newRow, float newFrame) {
  row = newRow;
  if (newFrame > 0) frame = newFrame;
}

void SpriteAnim::sourceRect(float *x1, float *y1, float *x2, float *y2) const {
  // The wrap in update can leave the frame just below 0: that is column 0,
  // not the column left of the sheet (which would blink the sprite out).
  float column = std::floor(frame);
  if (!(column >= 0)) column = 0;
  *x1 = column * static_cast<float>(frameWidth);
  *x2 = (column + 1) * static_cast<float>(frameWidth);
  *y1 = static_cast<float>(row * frameHeight);
  *y2 = static_cast<float>((row + 1) * frameHeight);
}

void SpriteAnim::draw(float x, float y) {
  if (!picture) return;
  float sx1, sy1, sx2, sy2;
  sourceRect(&sx1, &sy1, &sx2, &sy2);
  short dx = toScreenShort(x - static_cast<float>(frameWidth / 2));
  short dy = toScreenShort(y - static_cast<float>(frameHeight / 2));
  picture->blitRegionAlpha(sx1, sy1, sx2, sy2, dx, dy, false, false);
}
