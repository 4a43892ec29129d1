// Reads a key from an INI file and a file from inside a registered TAR
// archive, through an installed engine.
//   consumer INI SECTION KEY TAR ENTRY
#include <kengine/kengine.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: consumer INI SECTION KEY TAR ENTRY\n");
    return 2;
  }
  KIniFile ini;
  char value[256];
  if (!ini.load(argv[1]) || !ini.getString(argv[2], argv[3], value, sizeof(value))) {
    fprintf(stderr, "key not found\n");
    return 1;
  }
  printf("ini: %s\n", value);

  if (KDataFile::registerArchive(argv[4]) != K_FILE_OK) {
    fprintf(stderr, "archive not registered\n");
    return 1;
  }
  KDataFile file;
  int size = 0;
  if (file.open(argv[5], K_FILE_READMODE) != K_FILE_OK || file.seek(0, 2) != K_FILE_OK ||
      file.tell(&size) != K_FILE_OK || size <= 0 || file.seek(0, 0) != K_FILE_OK) {
    fprintf(stderr, "entry not opened\n");
    return 1;
  }
  std::vector<char> data(size + 1, 0);
  if (file.read(data.data(), size) != K_FILE_OK) {
    fprintf(stderr, "entry not read\n");
    return 1;
  }
  file.close();
  printf("tar: %s\n", data.data());
  return 0;
}
