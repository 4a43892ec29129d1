// Types and constants of the software device: the CPU stand-in for
// DirectDraw 7 and Direct3D 7 that the DirectX window and pictures draw with.
// Constants that name Direct3D states keep their documented Direct3D 7
// values, so code written against that API reads the same here.
#pragma once

#include <cstdint>

namespace kengine::softdevice {

// Results. 0 is success, as in DirectX; the others are this device's own.
enum Result : int32_t {
  RESULT_OK = 0,
  RESULT_FAILED = -1,
  RESULT_INVALID = -2,
  RESULT_SURFACE_LOST = -3,
  RESULT_NOT_IN_SCENE = -4,
  RESULT_IN_SCENE = -5,
  RESULT_NO_DEVICE = -6,  // a hardware device type was asked for
  RESULT_OUT_OF_MEMORY = -7,
  RESULT_NO_DISPLAY = -8,  // the display mode cannot be set
};

enum PixelFormat {
  FORMAT_A8R8G8B8,  // 32 bits, bytes in memory B, G, R, A
  FORMAT_X8R8G8B8,  // 32 bits, alpha byte not meaningful (display surfaces)
  FORMAT_A4R4G4B4,
  FORMAT_X1R5G5B5,
  FORMAT_R5G6B5,
  FORMAT_D16,  // 16-bit depth
};

// Surface capabilities (DirectDraw 7 values).
enum : uint32_t {
  CAPS_BACKBUFFER = 0x00000004,
  CAPS_COMPLEX = 0x00000008,
  CAPS_FLIP = 0x00000010,
  CAPS_OFFSCREENPLAIN = 0x00000040,
  CAPS_PRIMARYSURFACE = 0x00000200,
  CAPS_SYSTEMMEMORY = 0x00000800,
  CAPS_TEXTURE = 0x00001000,
  CAPS_3DDEVICE = 0x00002000,
  CAPS_VIDEOMEMORY = 0x00004000,
  CAPS_ZBUFFER = 0x00020000,
  CAPS2_TEXTUREMANAGE = 0x00000010,
};

// Cooperative levels (DirectDraw 7 values).
enum : uint32_t {
  COOP_FULLSCREEN = 0x00000001,
  COOP_ALLOWREBOOT = 0x00000002,
  COOP_NORMAL = 0x00000008,
  COOP_EXCLUSIVE = 0x00000010,
  COOP_FPUSETUP = 0x00008000,
};

// Device types; only the software RGB device exists here.
enum DeviceType { DEVICE_TNLHAL, DEVICE_HAL, DEVICE_MMX, DEVICE_RGB };

// Render states (Direct3D 7 values).
enum RenderState : uint32_t {
  RS_ANTIALIAS = 2,
  RS_TEXTUREPERSPECTIVE = 4,
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_EDGEANTIALIAS = 40,
  RS_CLIPPING = 136,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_COUNT = 256,
};

enum ShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum ZBufferType : uint32_t { ZB_FALSE = 0, ZB_TRUE = 1 };
// Where lighting takes a material colour from: the material, or the
// vertex's diffuse (COLOR1) or specular (COLOR2) colour when it has one.
enum MaterialSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Blend factors (Direct3D 7 values).
enum BlendFactor : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
};

enum CullMode : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum CompareFunc : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};

// Texture-stage states (Direct3D 7 values).
enum StageState : uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_ADDRESS = 12,
  TSS_ADDRESSU = 13,
  TSS_ADDRESSV = 14,
  TSS_MAGFILTER = 16,
  TSS_MINFILTER = 17,
  TSS_MIPFILTER = 18,
  TSS_COUNT = 32,
};

enum StageOp : uint32_t { TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4 };
enum StageArg : uint32_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2 };
enum AddressMode : uint32_t { ADDRESS_WRAP = 1, ADDRESS_MIRROR = 2, ADDRESS_CLAMP = 3, ADDRESS_BORDER = 4 };
enum Filter : uint32_t { FILTER_NONE = 0, FILTER_POINT = 1, FILTER_LINEAR = 2 };

enum TransformType : uint32_t { TRANSFORM_WORLD = 1, TRANSFORM_VIEW = 2, TRANSFORM_PROJECTION = 3 };

enum PrimitiveType : uint32_t {
  PRIM_POINTLIST = 1,
  PRIM_LINELIST = 2,
  PRIM_LINESTRIP = 3,
  PRIM_TRIANGLELIST = 4,
  PRIM_TRIANGLESTRIP = 5,
  PRIM_TRIANGLEFAN = 6,
};

// Flexible vertex formats: a vertex holds, in this order, its position, a
// reserved word or a normal, a diffuse and a specular colour, and texture
// coordinate pairs (the first pair is used).
enum : uint32_t {
  FVF_XYZ = 0x002,
  FVF_POSITION_MASK = 0x00E,
  FVF_NORMAL = 0x010,
  FVF_RESERVED1 = 0x020,
  FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080,
  FVF_TEXCOUNT_MASK = 0xF00,
  FVF_TEXCOUNT_SHIFT = 8,
  // Lit vertices: position, reserved, diffuse, specular, one texture pair.
  FVF_LVERTEX = 0x1E2,
  // Vertices lit by the device: position, normal, one texture pair.
  FVF_VERTEX = 0x112,
};
enum : uint32_t { DRAW_WAIT = 1 };

// Clear flags.
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

struct LVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t diffuse;  // ARGB
  uint32_t specular;
  float tu, tv;
};
static_assert(sizeof(LVertex) == 32, "lit vertices are 32 bytes");

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
static_assert(sizeof(Vertex) == 32, "vertices are 32 bytes");

struct ColorValue {
  float r, g, b, a;
};

struct Vector3 {
  float x, y, z;
};

enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
// The largest range a light can have: the square root of the largest float.
constexpr float LIGHT_RANGE_MAX = 1.8446743e19f;

// A light in world space. Point and spot lights reach range units and fade
// by 1 / (attenuation0 + attenuation1 d + attenuation2 d^2); a spot light's
// cone has the full-light angle theta and the outer angle phi (radians),
// with falloff between them.
struct Light {
  uint32_t type = LIGHT_DIRECTIONAL;
  ColorValue diffuse{1, 1, 1, 0}, specular{0, 0, 0, 0}, ambient{0, 0, 0, 0};
  Vector3 position{0, 0, 0}, direction{0, 0, 1};
  float range = 0, falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

struct Material {
  ColorValue diffuse{1, 1, 1, 1}, ambient{0, 0, 0, 0}, specular{0, 0, 0, 0}, emissive{0, 0, 0, 0};
  float power = 0;
};

// Row-vector 4 x 4 matrix: a point is (x, y, z, 1) x M, translation in row 3.
struct Matrix {
  float m[4][4];
  static Matrix identity();
  static Matrix translation(float x, float y, float z);
  static Matrix scaling(float x, float y, float z);
  static Matrix rotationZ(float radians);
  Matrix operator*(const Matrix &o) const;
  // This matrix followed by a translation by (x, y, 0): the product without the zeros.
  Matrix translated(float x, float y) const {
    Matrix r = *this;
    for (int i = 0; i < 4; ++i) {
      r.m[i][0] += m[i][3] * x;
      r.m[i][1] += m[i][3] * y;
    }
    return r;
  }
};

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
};

struct Rect {
  int left, top, right, bottom;
};

}  // namespace kengine::softdevice
