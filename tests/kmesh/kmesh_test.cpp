// The kmesh tool run as a program: what info prints, that convert writes
// what the engine's loaders and saveBinary write, and the errors and exit
// statuses of bad command lines and bad files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "mesh/MeshTestSupport.h"
#include "support/TestFiles.h"

using testfiles::TempFolder;

// Starts the built kmesh program as a child process and checks what a user would see: exit status,
// standard output and standard error. Each test goes through one helper, which waits for the child
// and returns all three together. The convert test also loads and saves the same mesh inside the
// test process and compares the two files byte for byte. The expected statuses are 0 for success,
// 1 for a file that cannot be read or written and 2 for a bad command line.
extern char **environ;

namespace {

struct Result {
  // Stays -1 when the program could not be started or was ended by a signal; a normal exit gives 0
  // to 255, so -1 matches no expected status.
  int status = -1;
  std::string out, err;
};

// Runs kmesh with the arguments, its output and errors caught in files.
Result kmesh(const std::vector<std::string> &arguments) {
  TempFolder folder;
  std::string outPath = folder / "out", errPath = folder / "err";
  std::vector<std::string> all = {KMESH_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // The pointers lead into the strings of all, so all must not grow or change from here until the
  // child has been spawned.
  for (std::string &a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child only, so the test's own output streams are untouched. With
  // files instead of pipes, the child cannot block on a full pipe while the parent waits.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Result result;
  pid_t child;
  if (posix_spawn(&child, KMESH_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after waitpid, when the child has finished writing.
  result.out = testfiles::readFile(outPath);
  result.err = testfiles::readFile(errPath);
  return result;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Kmesh, InfoTellsCountsBoundsAndTexture) {
  Result ase = kmesh({"info", meshtest::sampleMesh("rock.ase")});
  EXPECT_EQ(ase.status, 0) << ase.err;
  EXPECT_TRUE(contains(ase.out, "format: ASE\n")) << ase.out;
  EXPECT_TRUE(contains(ase.out, "vertices: 162\n")) << ase.out;
  EXPECT_TRUE(contains(ase.out, "faces: 320\n")) << ase.out;
  // Checks just that the lower x bound is negative; the figures themselves are compared between
  // the two formats below.
  EXPECT_TRUE(contains(ase.out, "bounds: x -")) << ase.out;
  EXPECT_TRUE(contains(ase.out, "texture coordinates: yes\n")) << ase.out;
  EXPECT_TRUE(contains(ase.out, "texture: C:\\3dsmax\\maps\\rock.png\n")) << ase.out;
  EXPECT_EQ(ase.err, "");

  Result text = kmesh({"info", meshtest::sampleMesh("rock.txt")});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(contains(text.out, "format: text mesh\n")) << text.out;
  EXPECT_TRUE(contains(text.out, "texture coordinates: none\n")) << text.out;
  EXPECT_TRUE(contains(text.out, "texture: (none)\n")) << text.out;
  // The same geometry: the same bounds.
  auto boundsLine = [](const std::string &out) {
    // Cuts from "bounds:" up to "size:". If "bounds:" is missing, find gives npos and substr
    // throws, so the test fails instead of comparing two empty strings.
    return out.substr(out.find("bounds:"), out.find("size:") - out.find("bounds:"));
  };
  EXPECT_EQ(boundsLine(text.out), boundsLine(ase.out));
}

TEST(Kmesh, ConvertWritesWhatTheEngineWrites) {
  TempFolder folder;
  std::string out = folder / "harvester.bin";
  Result run = kmesh({"convert", meshtest::sampleMesh("harvester.ase"), out, "--scale", "2.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "wrote " + out)) << run.out;

  meshtest::TestMesh mesh(" D3K");
  // The scale must equal the --scale argument above. 2.5 is exact in binary floating point, so
  // parsing the text cannot introduce a rounding difference.
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("harvester.ase").c_str(), 2.5f, false));
  ASSERT_TRUE(mesh.saveBinary((folder / "expected.bin").c_str()));
  EXPECT_EQ(testfiles::readFile(out), testfiles::readFile(folder / "expected.bin"));

  Result info = kmesh({"info", out});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(contains(info.out, "format: binary mesh\n")) << info.out;
  EXPECT_TRUE(contains(info.out, "texture: C:\\3dsmax\\maps\\harvester.png\n")) << info.out;

  // A binary file converts to itself.
  Result again = kmesh({"convert", out, folder / "again.bin"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(testfiles::readFile(folder / "again.bin"), testfiles::readFile(out));
}

TEST(Kmesh, ErrorsAndExitStatus) {
  TempFolder folder;
  ASSERT_TRUE(testfiles::writeFile(folder / "empty.ase", "*3DSMAX_ASCIIEXPORT 200\r\n"));
  // The first 5000 bytes end inside the vertex list: the case below expects loading to stop at
  // vertex 68 of the 162 declared.
  ASSERT_TRUE(
      testfiles::writeFile(folder / "cut.ase", testfiles::readFile(meshtest::sampleMesh("rock.ase")).substr(0, 5000)));
  std::string rock = meshtest::sampleMesh("rock.ase");
  // Neither mesh.obj nor a.bin is created by the setup, and the earlier cases naming a.bin expect
  // a refusal. So the last case expects --scale to be rejected with status 2 before the missing
  // input is reported with status 1.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;  // a part of what goes to standard error
  } cases[] = {
      {{}, 2, "usage: kmesh info FILE"},
      {{"info"}, 2, "usage:"},
      {{"show", rock}, 2, "usage:"},
      {{"convert", rock}, 2, "usage:"},
      {{"convert", rock, folder / "a.bin", folder / "b.bin"}, 2, "usage:"},
      {{"convert", rock, folder / "a.bin", "--scale"}, 2, "usage:"},
      {{"convert", rock, folder / "a.bin", "--scale", "big"}, 2, "--scale needs a non-zero number, not \"big\""},
      {{"convert", rock, folder / "a.bin", "--scale", "0"}, 2, "--scale needs a non-zero number"},
      {{"convert", meshtest::sampleMesh("rock.txt"), folder / "a.bin", "--scale", "nan"}, 2, "--scale needs"},
      {{"info", folder / "missing.ase"}, 1, "kmesh: File not found: " + (folder / "missing.ase")},
      {{"info", folder / "empty.ase"}, 1, "kmesh: No Vertices\n"},
      {{"info", folder / "cut.ase"}, 1, "kmesh: Damaged mesh file: " + (folder / "cut.ase") + ": vertex 68 of 162"},
      {{"info", folder / "mesh.obj"}, 1, "unknown mesh format"},
      {{"info", folder / "empty.ase"}, 1, "cannot load it as ASE"},
      {{"convert", rock, folder / "no/folder/a.bin"}, 1, "cannot write it: No such file or directory"},
      {{"convert", folder / "a.bin", folder / "b.bin", "--scale", "2"}, 2, "--scale applies to .ase and .txt files"},
  };
  for (const Case &c : cases) {
    Result run = kmesh(c.arguments);
    std::string line;
    // Joins the arguments so that a failure message shows which command line it belongs to.
    for (const std::string &a : c.arguments) line += a + " ";
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
    EXPECT_TRUE(contains(run.err, c.error)) << line << "\n" << run.err;
  }
}
