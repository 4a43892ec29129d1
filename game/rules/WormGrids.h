// The grids the worms' steering finds its neighbours through: one of the
// worms, rebuilt every frame, and one of the objects that matter to worms,
// each object listed in every cell its boxes reach. Kept with the world they
// serve, so that two worlds never share one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct WormGrid {
  double originX = 0, originY = 0, cell = 1;
  long columns = 0, rows = 0;
  std::vector<int> first;  // cell c holds items[first[c] .. first[c + 1])
  std::vector<int> items;

  // A grid over [x0, x1] x [y0, y1] with cells of at least minCell pixels and
  // at most about maxCells cells.
  void shape(double x0, double y0, double x1, double y1, double minCell, double maxCells) {
    originX = x0;
    originY = y0;
    double w = std::min(std::max(x1 - x0, 1.0), 1e12), h = std::min(std::max(y1 - y0, 1.0), 1e12);
    // At most about 3 x maxCells cells, however long and thin the extent.
    cell = std::max({minCell, std::sqrt(w * h / maxCells), w / maxCells, h / maxCells});
    columns = static_cast<long>(w / cell) + 1;
    rows = static_cast<long>(h / cell) + 1;
  }
  static long index(double offset, double cell, long count) {
    double at = std::floor(offset / cell);
    if (!(at > 0)) return 0;  // also NaN
    return at >= static_cast<double>(count - 1) ? count - 1 : static_cast<long>(at);
  }
  long column(double x) const { return index(x - originX, cell, columns); }
  long row(double y) const { return index(y - originY, cell, rows); }
  bool inside(double x, double y) const {
    return x >= originX && y >= originY && x < originX + static_cast<double>(columns) * cell &&
           y < originY + static_cast<double>(rows) * cell;
  }
  // Fills the cells from (item, box) pairs given in item order, so that every
  // cell lists its items in ascending order.
  template <typename Boxes>
  void fill(size_t count, Boxes boxOf) {
    first.assign(static_cast<size_t>(columns * rows + 1), 0);
    double box[4];
    for (size_t i = 0; i < count; i++) {
      if (!boxOf(i, box)) continue;
      for (long r = row(box[1]); r <= row(box[3]); r++)
        for (long c = column(box[0]); c <= column(box[2]); c++) first[static_cast<size_t>(r * columns + c + 1)]++;
    }
    for (size_t c = 1; c < first.size(); c++) first[c] += first[c - 1];
    items.assign(static_cast<size_t>(first.back()), 0);
    std::vector<int> next(first.begin(), first.end() - 1);
    for (size_t i = 0; i < count; i++) {
      if (!boxOf(i, box)) continue;
      for (long r = row(box[1]); r <= row(box[3]); r++)
        for (long c = column(box[0]); c <= column(box[2]); c++)
          items[static_cast<size_t>(next[static_cast<size_t>(r * columns + c)]++)] = static_cast<int>(i);
    }
  }
};

struct WormGrids {
  // The worms: cells of 100 pixels over the worms' own extent.
  WormGrid worms;
  // The objects that steer or stop worms (drop 0 or below), over the map.
  WormGrid objects;
  // Objects too large for the grid are checked for every worm.
  std::vector<int> largeObjects;
  std::vector<int> candidates;
  // The extent of the worms' positions, from the last build of the worms' grid.
  float wormsX0 = 0, wormsY0 = 0, wormsX1 = 0, wormsY1 = 0;
};
