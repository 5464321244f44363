// Scene files and the files they name that are devices or pipes (POSIX systems): never read, so that
// they cannot hang the reader or fill the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/scene_format.h"

namespace {

namespace fs = std::filesystem;
using kav::sim::SceneParseResult;

TEST(SceneFormat, DevicesAndPipesAreNotRead) {
  const fs::path dir = fs::temp_directory_path() / ("kav_scene_pipe_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), pipe.string()}) {
    const SceneParseResult r = kav::sim::ParseScene("truth " + path + "\n", "");
    EXPECT_FALSE(r.ok) << path;
    EXPECT_NE(r.message.find("truth file '" + path + "': not a regular file"), std::string::npos) << r.message;
  }
  for (const char* scene : {"/dev/zero", "/dev/null"}) {
    const SceneParseResult r = kav::sim::LoadSceneFile(scene);
    EXPECT_FALSE(r.ok) << scene;
    EXPECT_NE(r.message.find("not a regular file"), std::string::npos) << r.message;
  }
  fs::remove_all(dir);
}

}  // namespace
