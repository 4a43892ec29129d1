// The INI reader on any text: every section and key named in the text is
// looked up in every section, with buffers of several sizes, as strings and
// as integers.
#include <cstdint>
#include <string>
#include <vector>

#include "KIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  KIniFile ini;
  if (!ini.loadFromMemory(reinterpret_cast<const char *>(data), static_cast<int>(size))) return 0;
  // Names found in the text: "[name]" sections and "name=" keys.
  std::vector<std::string> sections = {"MAPINFO", "1_WORM", ""}, keys = {"start", "count", ""};
  std::string text(reinterpret_cast<const char *>(data), size);
  for (size_t open = text.find('['); open != std::string::npos && sections.size() < 12;
       open = text.find('[', open + 1)) {
    size_t close = text.find(']', open);
    if (close != std::string::npos && close - open < 64) sections.push_back(text.substr(open + 1, close - open - 1));
  }
  for (size_t equals = text.find('='); equals != std::string::npos && keys.size() < 12;
       equals = text.find('=', equals + 1)) {
    size_t start = text.find_last_of("\r\n]", equals);
    start = start == std::string::npos ? 0 : start + 1;
    if (equals - start < 64) keys.push_back(text.substr(start, equals - start));
  }
  char buffer[300];
  for (const std::string &section : sections)
    for (const std::string &key : keys) {
      for (int bufferSize : {0, 1, 2, 16, 300}) ini.getString(section.c_str(), key.c_str(), buffer, bufferSize);
      ini.getInt(section.c_str(), key.c_str(), 5);
    }
  ini.getString(nullptr, "x", buffer, 16);
  ini.getString("x", nullptr, buffer, 16);
  return 0;
}
