// meshes: a mesh viewer. Loads a mesh file (ASE, simple text or binary, by
// its extension), turns it in the middle of a 2D frame, lit, textured, in
// perspective or flat on the screen. Software device by default.
//
//   meshes [FILE] [--opengl] [--flat] [--ortho] [--screenshot PNG]
//
// FILE defaults to the harvester beside this example. Keys: F flat / smooth,
// P perspective / orthographic, B blending, T texture on / off, F12 a
// screenshot (meshes_N.png in the current folder; Shift+Print Screen writes
// the window's numbered TGA), Escape quits. --flat and --ortho choose how
// it starts; --screenshot draws one still frame, writes it to PNG and quits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KGraphic.h"
#include "KInputState.h"
#include "KMesh3D.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "KWindowEvent.h"

namespace {

struct Options {
  std::string file;
  bool openGL = false;
  std::string screenshot;
};

// What the keys switch.
struct ViewState {
  bool smooth = true;
  bool ortho = false;
  bool blending = false;
  bool textured = true;
  bool screenshotAsked = false;
  bool quit = false;
};
ViewState g_view;

bool onEvent(KWindowEvent *e) {
  if (e->type != K_EVENT_KEYDOWN) return true;
  switch (e->key) {
    case K_KEY_F:
      g_view.smooth = !g_view.smooth;
      break;
    case K_KEY_P:
      g_view.ortho = !g_view.ortho;
      break;
    case K_KEY_B:
      g_view.blending = !g_view.blending;
      break;
    case K_KEY_T:
      g_view.textured = !g_view.textured;
      break;
    case K_KEY_F12:
      g_view.screenshotAsked = true;
      break;
    case K_KEY_ESCAPE:
      g_view.quit = true;
      break;
    default:
      break;
  }
  return true;
}

bool endsWith(const std::string &s, const char *tail) {
  size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

bool loadMesh(KMesh3D &mesh, const std::string &file) {
  if (endsWith(file, ".bin")) return mesh.loadBinary(file.c_str(), false);
  if (endsWith(file, ".txt")) return mesh.loadTextMesh(file.c_str(), 1.0f, false);
  return mesh.loadASE(file.c_str(), 1.0f, false);
}

// The mesh's texture, beside the mesh file under the bitmap name's last part.
std::unique_ptr<KGraphic> loadTexture(const KMesh3D &mesh, const std::string &file) {
  std::string name = mesh.getTextureName();
  if (name.empty()) return nullptr;
  size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  size_t folderEnd = file.find_last_of('/');
  std::string path = folderEnd == std::string::npos ? name : file.substr(0, folderEnd + 1) + name;
  std::unique_ptr<KGraphic> picture(newGraphic());
  if (!picture || !picture->loadImage(path.c_str(), true, true)) return nullptr;
  return picture;
}

// The largest distance of a vertex from the mesh's origin.
float radiusOf(const KMesh3D &mesh) {
  float r = 0;
  const MeshVertex *v = mesh.getVertices();
  for (uint32_t i = 0; i < mesh.getVertexCount(); ++i)
    r = std::max(r, std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z));
  return r > 0 ? r : 1.0f;
}

// A 2D backdrop: bands of colour and a frame, so the mesh sits in a 2D scene.
void drawBackdrop(KGraphic &pen, int width, int height) {
  for (int i = 0; i < 12; ++i) {
    float t = i / 11.0f;
    pen.fillRect(0, height * i / 12.0f, static_cast<float>(width), height * (i + 1) / 12.0f, 0.10f + 0.10f * t,
                 0.12f + 0.08f * t, 0.20f + 0.05f * t, 1);
  }
  pen.fillRect(20, 20, width - 20.0f, 24, 0.9f, 0.7f, 0.2f, 1);
  pen.fillRect(20, height - 24.0f, width - 20.0f, height - 20.0f, 0.9f, 0.7f, 0.2f, 1);
}

}  // namespace

int main(int argc, char **argv) {
  // Init
  std::string source = __FILE__;
  Options opt;
  opt.file = source.substr(0, source.rfind('/')) + "/../data/meshes/harvester.ase";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--opengl")
      opt.openGL = true;
    else if (a == "--flat")
      g_view.smooth = false;
    else if (a == "--ortho")
      g_view.ortho = true;
    else if (a == "--screenshot" && i + 1 < argc)
      opt.screenshot = argv[++i];
    else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "usage: %s [FILE] [--opengl] [--flat] [--ortho] [--screenshot PNG]\n", argv[0]);
      return 2;
    } else
      opt.file = a;
  }
  const int width = 800, height = 600;
  std::unique_ptr<KGameWindow> window(newGameWindow(opt.openGL ? K_OPENGL : K_DIRECTX, true));
  const char *title = opt.openGL ? "KEngine meshes (OpenGL)" : "KEngine meshes (software device)";
  // A window that cannot open has said why on standard error (no display, no OpenGL).
  if (!window || !window->openWindow(width, height, 32, true, title)) return 1;
  window->setClearColor(0, 0, 0, 1);
  window->setEventCallback(onEvent);

  std::unique_ptr<KMesh3D> mesh(newMesh3D());
  if (!mesh || !loadMesh(*mesh, opt.file)) {
    std::fprintf(stderr, "cannot load %s\n", opt.file.c_str());
    return 1;
  }
  std::unique_ptr<KGraphic> texture = loadTexture(*mesh, opt.file);
  std::unique_ptr<KGraphic> pen(newGraphic());
  KTTFont font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  font.setPixelHeight(16);
  float radius = radiusOf(*mesh);
  uint32_t start = KSysTools::getTimeMs();
  int shots = 0;
  bool still = !opt.screenshot.empty();

  while (!window->isQuitRequested() && !g_view.quit) {
    // Update
    float seconds = (KSysTools::getTimeMs() - start) / 1000.0f;
    float ry = std::fmod(seconds * 40.0f, 360.0f), rx = 20.0f * std::sin(seconds * 0.7f) - 25.0f;
    if (still) {
      ry = 35.0f;
      rx = -40.0f;
    }
    mesh->setShadeMode(g_view.smooth ? 1 : 0);
    mesh->setBlending(g_view.blending, 0.6f);
    mesh->setTexture(g_view.textured ? texture.get() : nullptr);

    // Draw: the 2D backdrop, the mesh, then the 2D text on top.
    window->setView(0, 0, 0, 1, true);
    window->resetView();
    drawBackdrop(*pen, width, height);
    mesh->begin3D(true, g_view.ortho);
    if (g_view.ortho) {
      float s = 180.0f / radius;  // about a third of the screen's height across
      mesh->setScale(s, s, s);
      mesh->draw(width / 2.0f, height / 2.0f, 0, rx, ry, 0);
    } else {
      float s = 100.0f / radius;
      mesh->setScale(s, s, s);
      mesh->draw(0, 0, -300, rx, ry, 0);
    }
    mesh->end3D();
    window->resetView();
    font.setColor(1, 1, 1, 1);
    char status[200];
    std::snprintf(status, sizeof status, "%s   %u faces   %s, %s%s%s", opt.openGL ? "OpenGL" : "software device",
                  mesh->getFaceCount(), g_view.ortho ? "orthographic" : "perspective",
                  g_view.smooth ? "smooth" : "flat", g_view.blending ? ", blended" : "",
                  texture && g_view.textured ? ", textured" : "");
    font.drawText(status, 30, 36, 0);
    font.setColor(0.9f, 0.8f, 0.5f, 1);
    font.drawText("F flat/smooth   P perspective/ortho   B blending   T texture   F12 screenshot   Esc quit", 30,
                  height - 50.0f, 0);

    if (still) {
      bool written = window->saveScreenshot(opt.screenshot.c_str(), K_SHOT_PNG, 0, 0);
      if (!written) std::fprintf(stderr, "screenshot not written\n");
      return written ? 0 : 1;
    }
    if (g_view.screenshotAsked) {
      g_view.screenshotAsked = false;
      char name[64];
      std::snprintf(name, sizeof name, "meshes_%d.png", shots++);
      if (window->saveScreenshot(name, K_SHOT_PNG, 0, 0)) std::printf("wrote %s\n", name);
    }
    window->presentFrame(true, true);
  }
  // Shutdown: the mesh and pictures go before the window.
  mesh.reset();
  texture.reset();
  pen.reset();
  return 0;
}
