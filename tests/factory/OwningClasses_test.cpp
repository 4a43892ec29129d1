// The classes that own a window, a texture, a font face, a mesh, a sound, an
// open file, a file being written or a text cannot be copied: a copy would
// free what it owns a second time. Checked when this file compiles, against
// the public headers.
#include <type_traits>

#include "KDataFile.h"
#include "KGameWindow.h"
#include "KGameWindowDX.h"
#include "KGameWindowGL.h"
#include "KGraphic.h"
#include "KGraphicDX.h"
#include "KGraphicGL.h"
#include "KIniFile.h"
#include "KLogger.h"
#include "KMesh3D.h"
#include "KMesh3DDX.h"
#include "KMesh3DGL.h"
#include "KMusic.h"
#include "KSaveFile.h"
#include "KSound.h"
#include "KTTFont.h"
#include "KTarArchive.h"

namespace {

template <typename T>
constexpr bool neitherCopiedNorMoved() {
  // Without a copy, and with no move of their own, these never move either:
  // a move falls back to the deleted copy.
  return !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> && !std::is_move_constructible_v<T> &&
         !std::is_move_assignable_v<T>;
}

static_assert(neitherCopiedNorMoved<KGameWindow>());
static_assert(neitherCopiedNorMoved<KGameWindowGL>());
static_assert(neitherCopiedNorMoved<KGameWindowDX>());
static_assert(neitherCopiedNorMoved<KGraphic>());
static_assert(neitherCopiedNorMoved<KGraphicGL>());
static_assert(neitherCopiedNorMoved<KGraphicDX>());
static_assert(neitherCopiedNorMoved<KTTFont>());
static_assert(neitherCopiedNorMoved<KMesh3D>());
static_assert(neitherCopiedNorMoved<KMesh3DGL>());
static_assert(neitherCopiedNorMoved<KMesh3DDX>());
static_assert(neitherCopiedNorMoved<KSound>());
static_assert(neitherCopiedNorMoved<KMusic>());
static_assert(neitherCopiedNorMoved<KDataFile>());
static_assert(neitherCopiedNorMoved<KTarArchive>());
static_assert(neitherCopiedNorMoved<KIniFile>());
static_assert(neitherCopiedNorMoved<KLogger>());
static_assert(neitherCopiedNorMoved<KSaveFile>());

}  // namespace
