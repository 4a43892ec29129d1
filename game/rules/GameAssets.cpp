/*
 * Resolves file names against the data folder, loads pictures through the maker the game supplies,
 * and finds that folder. Loading and fault reports both go through path, so a fault is remembered
 * under the full name that was tried. findGameData needs no GameAssets object and hands the folder
 * back through a pointer.
 */
#include "GameAssets.h"

#include <sys/stat.h>
#include <unistd.h>

#include "KGraphic.h"
#include "KSysTools.h"

std::string GameAssets::path(const char *name) const {
  if (!name) return std::string();
  if (dataFolder.empty() || name[0] == '/') return name;
  return dataFolder + "/" + name;
}

// A picture that failed to load is still returned, so a non-null result does not mean success:
// `loaded` tells. Nothing is freed here; the level code keeps the pointer in world.pictures.
KGraphic *GameAssets::makePicture(const char *fileName, bool trueColor, bool hasAlpha, bool *loaded,
                                  bool report) const {
  if (loaded) *loaded = false;
  if (!newPicture) return nullptr;
  KGraphic *picture = newPicture();
  bool ok = picture && picture->loadImage(path(fileName).c_str(), trueColor, hasAlpha);
  if (loaded) *loaded = ok;
  if (!ok && report) reportLoadFault("picture", fileName);
  return picture;
}

void GameAssets::reportLoadFault(const char *kind, const char *fileName) const {
  // Without a reporter the file is not remembered either, so it can still be told once one is set.
  if (!reportFault || !fileName) return;
  std::string file = path(fileName);
  for (const std::string &reported : m_reported)
    if (reported == file) return;
  m_reported.push_back(file);
  // Tests existence only: a file that is there but unreadable gets the "could not be loaded" text.
  bool there = access(file.c_str(), F_OK) == 0;
  std::string text = std::string("The ") + kind + " " + file +
                     (there ? "\ncould not be loaded: it is damaged, not a " + std::string(kind) +
                                  " the game can read,\nor there was not enough memory."
                            : "\nis missing.") +
                     "\n\nThe game goes on without it.";
  reportFault("Mirzan: Worms", text.c_str());
}

const std::vector<std::string> &requiredGameFiles() {
  static const std::vector<std::string> files = {
      "map1.ini",    "Chiller.ttf", "frontscreen.png", "back.png", "overlay.png", "flowico.png", "shipico.png",
      "grenade.png", "greico.png",  "runner.png",      "worm.png", "boom.png",    "eat.png"};
  return files;
}

static bool isFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool findGameData(const std::string &folder, std::string *found, std::string *problem) {
  std::vector<std::string> candidates;
  if (!folder.empty()) {
    // A folder given by the caller is the sole candidate, with no fallback to the others.
    candidates.push_back(folder);
  } else {
    std::string app = KSysTools::getAppFolder();
    candidates.push_back(app + "/data");
#ifdef MIRZAN_INSTALLED_DATA
    // The installed data folder, relative to the installed executable.
    candidates.push_back(app + "/" MIRZAN_INSTALLED_DATA);
#endif
  }
  // The data folder is the first candidate that is a folder; what it lacks is
  // reported instead of looking further, so a damaged installation is named.
  for (const std::string &candidate : candidates) {
    if (!isFolder(candidate)) continue;
    // Set before the files are checked, so *found names the folder even when false is returned for
    // missing files.
    if (found) *found = candidate;
    std::string missing;
    // Goes through the whole list, so one message names every missing file; an unreadable one
    // counts as missing.
    for (const std::string &name : requiredGameFiles())
      if (access((candidate + "/" + name).c_str(), R_OK) != 0) missing += "  " + name + "\n";
    if (missing.empty()) return true;
    if (problem) *problem = "These files of the game are missing in the folder " + candidate + ":\n" + missing;
    return false;
  }
  if (found) found->clear();
  if (problem) {
    *problem = "The game's data folder was not found. Looked for it in:\n";
    for (const std::string &candidate : candidates) *problem += "  " + candidate + "\n";
  }
  return false;
}
