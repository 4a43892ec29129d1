// SpriteAnim: a picture of equal-sized animation frames, laid out left to
// right with one animation per row. Used for the runner, the worms and the
// explosions. Pictures come from the game's picture maker (GameAssets).
#pragma once

#include <cstdint>

class KGraphic;
struct GameAssets;

// A drawing position truncated toward zero and kept within the 16-bit range.
short toScreenShort(double value);

class SpriteAnim {
 public:
  SpriteAnim() = default;
  SpriteAnim(int frameWidth, int frameHeight, const char *file, const GameAssets &assets);
  ~SpriteAnim();
  SpriteAnim(const SpriteAnim &) = delete;
  SpriteAnim &operator=(const SpriteAnim &) = delete;

  // Replaces the picture with the file's (from the assets' data folder);
  // false when it did not load.
  bool load(int frameWidth, int frameHeight, const char *file, const GameAssets &assets);
  // Advances the frame, wrapping within the row.
  void update(float frames);
  // Sets the row; the frame only when frame > 0 (pass -1 to keep it).
  void setRow(int row, float frame);
  // Draws the current frame centred on (x, y); a frame below 0 draws column 0.
  void draw(float x, float y);
  // The part of the sheet draw shows: the current row and frame's column.
  void sourceRect(float *x1, float *y1, float *x2, float *y2) const;
  bool isEmpty() const { return picture == nullptr; }
  // Deletes the picture and empties the sheet.
  void reset();

  KGraphic *picture = nullptr;
  int32_t frameWidth = 0, frameHeight = 0;
  int32_t frameCount = 0;
  int32_t row = 0;
  float frame = 0;
};
