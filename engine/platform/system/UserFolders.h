// UserFolders: the user's special folders after the XDG base directory and
// user directory conventions: application data ($XDG_DATA_HOME, else
// ~/.local/share), documents (XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents) and pictures (XDG_PICTURES_DIR, else ~/Pictures). POSIX only.
#pragma once

#include <string>

namespace kengine::platform {

// The application-data folder, created if missing; empty when it cannot be had.
std::string applicationDataFolder();

// The documents folder, created if missing; empty when it cannot be had.
std::string documentsFolder();

// The pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures),
// created if missing; empty when it cannot be had.
std::string picturesFolder();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::string homeFolder();

// Creates a folder and its missing parents (mode 0700); true when it exists afterwards.
bool makeFolders(const std::string &path);

}  // namespace kengine::platform
