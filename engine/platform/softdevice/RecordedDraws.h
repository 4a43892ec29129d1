// RecordedDraws: the software device's draws kept for later, in batches.
// A batch holds the raster setups its draws use, the draws (commands) and
// their screen vertices; the band pool draws each batch once per band of
// rows, every command that reaches the band's rows in the order recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/softdevice/Rasterizer.h"

namespace kengine::softdevice {

enum : uint8_t { CMD_RECT, CMD_PAIR, CMD_TRIANGLES, CMD_LINES, CMD_POINTS, CMD_FILL };

// A recorded draw: its kind, its setup (an index into its batch's setups),
// the rows it may reach (bottom exclusive), its vertices in the batch's, and
// for a fast rectangle its plan (for a fill, the value in the format of the
// surface filled).
struct Command {
  uint8_t kind = CMD_TRIANGLES;
  uint32_t setup = 0;
  int top = 0, bottom = 0;
  size_t first = 0, count = 0;
  RectPlan rect;
};

// The setups the draws use, with the content version of each setup's
// texture (0 for none) when it was recorded, the draws, their vertices.
struct Batch {
  std::vector<RasterSetup> setups;
  std::vector<uint64_t> textureVersions;
  std::vector<Command> commands;
  std::vector<ScreenVertex> vertices;

  bool empty() const { return commands.empty(); }
  void clear() {
    setups.clear();
    textureVersions.clear();
    commands.clear();
    vertices.clear();
  }
};

// Draws the commands of a batch that reach rows [top, bottom) with r, clipped to those rows.
void drawRecorded(const Batch &batch, Rasterizer &r, int top, int bottom);

bool sameSetup(const RasterSetup &a, const RasterSetup &b);
// Whether a command writes every pixel of its target whatever was there.
bool coversWhole(const Command &c, const RasterSetup &s);
// Whether two batches draw the same: the same setups over textures of the
// same content, the same draws of the same vertices.
bool sameBatch(const Batch &a, const Batch &b);

}  // namespace kengine::softdevice
