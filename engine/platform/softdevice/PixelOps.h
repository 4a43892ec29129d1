// PixelOps: the software device's row operations on ARGB 8888 pixels:
// modulation of texels by a colour and blending of a source row into a
// target row with Direct3D blend factors, and fills (16-bit rows too).
// Every blending variant computes the same per-channel formula (products
// a x b / 255 rounded, sums saturated); the vector variants only do it
// four pixels at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kengine::softdevice {

// dst[i] = src[i] with colour and/or alpha multiplied by the colour's.
void modulateRow(uint32_t *dst, const uint32_t *src, int n, uint32_t color, bool colorToo, bool alphaToo);
// The same with src read backwards (src[0], src[-1], ...): mirrored blits.
void modulateRowReversed(uint32_t *dst, const uint32_t *src, int n, uint32_t color, bool colorToo, bool alphaToo);

// Blends n source pixels into a 32-bit target row. blend false: copy.
// targetAlpha false: the target has no alpha (DESTALPHA reads as 255).
void blendRow32(uint32_t *dst, const uint32_t *src, int n, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                bool targetAlpha);

// A w x h rectangle of source pixels modulated as modulateRow does, then
// blended into a 32-bit target as blendRow32 does. Pitches count pixels;
// a negative source pitch reads the rows upwards.
void blendRect32(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src, ptrdiff_t srcPitch, int w, int h,
                 uint32_t color, bool colorToo, bool alphaToo, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                 bool targetAlpha);

// The pixels [x0, x1) x [y0, y1) of rows pitch bytes apart, 4 or 2 bytes
// each, set to value (its low 16 bits for 2), 16 bytes at a time (a scalar
// loop stores one pixel per cycle: about 0.15 ms for an 800 x 600 clear).
void fillRect(uint8_t *bits, size_t pitch, int bytesPerPixel, int x0, int y0, int x1, int y1, uint32_t value);

// Texels fetched along a line: texel (u >> 32, v >> 32) of the texture rows
// for each of n pixels, (u, v) stepping by (du, dv) in 32.32 fixed point.
struct TexelLine {
  int64_t u, v, du, dv;
  int n;
};

// Blends the texels of one or more lines, one after the other, into a
// 32-bit target row, as modulateRow then blendRow32 would. Every sample must
// lie inside the texture. The texels never pass through memory between
// fetching and blending.
void blendTexelLines(uint32_t *dst, const uint32_t *texels, size_t pitch, const TexelLine *lines, int count,
                     uint32_t color, bool colorToo, bool alphaToo, bool blend, uint32_t srcFactor, uint32_t dstFactor,
                     bool targetAlpha);

// One pixel, the reference for all the row variants.
uint32_t blendPixel(uint32_t src, uint32_t dst, uint32_t srcFactor, uint32_t dstFactor, bool targetAlpha);

}  // namespace kengine::softdevice
