/*
 * Draws a mesh in OpenGL immediate mode, between a begin3D that sets projection, depth test and
 * light and an end3D that switches depth test and lighting off. Both draw methods go through
 * prepareDraw for the matrix, blending and texture, then send each face as three separate
 * vertices. The screen size and the orthographic flag are shared by all meshes, so a begin3D on
 * one changes how the others place themselves. Call begin3D before drawing, since prepareDraw
 * reads that flag.
 */
#include "KMesh3DGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "KGraphicGL.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace {

// Shared by every OpenGL mesh.
float s_screenWidth = 640.0f, s_screenHeight = 480.0f;
bool s_orthoMode = false;

}  // namespace

// Kept as floats so that begin3D's width / height keeps its fraction. The height must not be 0
// there.
void KMesh3DGL::setScreenSize(int width, int height) {
  s_screenWidth = static_cast<float>(width);
  s_screenHeight = static_cast<float>(height);
}

float KMesh3DGL::getScreenWidth() { return s_screenWidth; }
float KMesh3DGL::getScreenHeight() { return s_screenHeight; }
bool KMesh3DGL::isOrthoMode() { return s_orthoMode; }

KMesh3DGL::KMesh3DGL() { setBlendMode(true); }

KMesh3DGL::~KMesh3DGL() = default;

KGraphic *KMesh3DGL::newTexturePicture() { return new (std::nothrow) KGraphicGL(); }

// Only stores the factors; prepareDraw hands them to OpenGL, so a change shows from the next draw
// on.
void KMesh3DGL::setBlendMode(bool alphaBlend) {
  m_blendSource = GL_SRC_ALPHA;
  m_blendDestination = alphaBlend ? GL_ONE_MINUS_SRC_ALPHA : GL_DST_ALPHA;
}

void KMesh3DGL::setPerspective(double fovY, double aspect, double zNear, double zFar) {
  // The factor is about pi / 360: it halves fovY and turns degrees into radians. For 45 degrees
  // and zNear 0.1, ymax is about 0.041.
  double ymax = zNear * std::tan(fovY * 0.0087266465028127);
  double xmax = ymax * aspect;
  glFrustum(-xmax, xmax, -ymax, ymax, zNear, zFar);
}

void KMesh3DGL::begin3D(bool clearDepth, bool ortho) {
  glFlush();
  glViewport(0, 0, static_cast<GLsizei>(s_screenWidth), static_cast<GLsizei>(s_screenHeight));
  glMatrixMode(GL_PROJECTION);
  // glFrustum multiplies the current matrix, so without this reset the projections of successive
  // calls would pile up.
  glLoadIdentity();
  setPerspective(45, s_screenWidth / s_screenHeight, 0.1f, 500);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  if (clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
  // OpenGL transforms a light's position by the modelview matrix in force when it is set, so the
  // identity must be loaded before the light is placed.
  glLoadIdentity();
  // A positional light at (1, 1, 1) in eye coordinates.
  const GLfloat white[4] = {1, 1, 1, 1}, position[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT1, GL_AMBIENT, white);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT1);
  s_orthoMode = ortho;
  if (ortho) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Here y grows upward from the bottom edge, which is why prepareDraw flips it.
    glOrtho(0, s_screenWidth, 0, s_screenHeight, -500, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
}

void KMesh3DGL::end3D() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glViewport(0, 0, static_cast<GLsizei>(s_screenWidth), static_cast<GLsizei>(s_screenHeight));
}

float KMesh3DGL::drawAlpha() const {
  // The opacity multiplies the mesh's alpha while blending is on.
  if (!m_blendEnabled) return 1.0f;
  float a = std::clamp(m_opacity, 0.0f, 1.0f);
  // A NaN passes through clamp and is unequal to itself, so it ends as 0, fully transparent.
  return a == a ? a : 0.0f;
}

void KMesh3DGL::prepareDraw(float x, float y, float z, float rx, float ry, float rz) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (s_orthoMode) y = s_screenHeight - y;
  glTranslatef(x, y, z);
  // OpenGL applies the last call to the vertices first: they turn about z, y, then x, are scaled
  // along the unrotated axes, and are moved last.
  if (m_scaleX != 1.0f || m_scaleY != 1.0f || m_scaleZ != 1.0f) glScalef(m_scaleX, m_scaleY, m_scaleZ);
  if (rx != 0) glRotatef(rx, 1, 0, 0);
  if (ry != 0) glRotatef(ry, 0, 1, 0);
  if (rz != 0) glRotatef(rz, 0, 0, 1);
  if (m_blendEnabled)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  glBlendFunc(m_blendSource, m_blendDestination);
  if (m_texture) {
    m_texture->bindForMesh();
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    // The pictures enable texturing again when they bind next.
    KGraphicGL::boundTexture = -1;
  }
}

void KMesh3DGL::drawFlat(float x, float y, float z, float rx, float ry, float rz) {
  if (m_faces.empty()) return;
  prepareDraw(x, y, z, rx, ry, rz);
  glShadeModel(GL_FLAT);
  // While colour material is on, glColor overwrites the material, so it must be off for the
  // diffuse alpha set below to hold.
  glDisable(GL_COLOR_MATERIAL);
  glColor4f(1, 1, 1, 1);
  // Lighting takes its alpha from the material's diffuse colour.
  GLfloat diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  diffuse[3] = drawAlpha();
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glBegin(GL_TRIANGLES);
  for (const MeshFace &f : m_faces) {
    glNormal3f(f.nx, f.ny, f.nz);
    const int32_t index[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; ++k) {
      const MeshVertex &v = m_vertices[static_cast<size_t>(index[k])];
      // Texture coordinates belong to the face's corner, not the vertex, so faces sharing a vertex
      // can map it differently.
      glTexCoord2f(f.corner[k].u, f.corner[k].v);
      glVertex3f(v.x, v.y, v.z);
    }
  }
  glEnd();
}

void KMesh3DGL::drawSmooth(float x, float y, float z, float rx, float ry, float rz) {
  if (m_faces.empty()) return;
  prepareDraw(x, y, z, rx, ry, rz);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(0.7f, 0.7f, 0.7f, drawAlpha());
  glBegin(GL_TRIANGLES);
  for (const MeshFace &f : m_faces) {
    const int32_t index[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; ++k) {
      const MeshVertex &v = m_vertices[static_cast<size_t>(index[k])];
      glNormal3f(v.nx, v.ny, v.nz);
      glTexCoord2f(f.corner[k].u, f.corner[k].v);
      glVertex3f(v.x, v.y, v.z);
    }
  }
  glEnd();
  // Colour material is still on, so this also resets the material that drawFlat later reads back.
  glColor4f(1, 1, 1, 1);
}
