// Where a world's files come from: the game's data folder, the maker of
// pictures for the current renderer, and who is told when a level cannot be
// played. Left empty, the rules load no pictures and report nothing, which is
// how the tests and the level check run without a window.
#pragma once

#include <string>
#include <vector>

class KGraphic;

struct GameAssets {
  // The folder the game's data (levels, pictures, font, sounds) is read from;
  // empty: names are used as they are.
  std::string dataFolder;
  // Makes an empty picture for the current renderer (the game sets the engine
  // factory's newGraphic); null: no pictures are loaded at all.
  KGraphic *(*newPicture)() = nullptr;
  // When set, tells the size of a picture file that was not loaded (the level
  // check uses it to know the objects' sizes without a renderer).
  bool (*pictureSize)(const char *path, float *width, float *height) = nullptr;
  // Shows a damaged level or a file of the game that did not load to the
  // player (the game sets the engine's message box); null: nothing is shown
  // (the fault of a level is still kept in the world's levelFault).
  void (*reportFault)(const char *caption, const char *text) = nullptr;

  // name inside the data folder (name itself when no folder is set or the name is absolute).
  std::string path(const char *name) const;
  // A picture made through newPicture and loaded from the data folder; null
  // when no picture maker is set. `loaded` tells whether the file loaded; one
  // that did not is reported (reportLoadFault) unless `report` is false.
  KGraphic *makePicture(const char *fileName, bool trueColor, bool hasAlpha, bool *loaded = nullptr,
                        bool report = true) const;
  // Tells the player, once per file, that a file of the game (`kind`: "picture",
  // "sound") did not load and that the game goes on without it: missing, or
  // there but damaged, of another kind or beyond the memory at hand.
  void reportLoadFault(const char *kind, const char *fileName) const;
  // True when pictures or their sizes can be known.
  bool picturesKnown() const { return newPicture != nullptr || pictureSize != nullptr; }

 private:
  // The files reported so far: each is told once.
  mutable std::vector<std::string> m_reported;
};

// The files a data folder must hold for the game to run.
const std::vector<std::string> &requiredGameFiles();
// Picks the data folder: `folder` when it is not empty, else data/ beside the
// executable, then the installed data folder: the first of these that is a
// folder goes into *found. True when one was found and holds every required
// file; otherwise `problem` says what is missing and where the game looked.
bool findGameData(const std::string &folder, std::string *found, std::string *problem);
