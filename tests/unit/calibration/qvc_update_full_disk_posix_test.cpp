// Rewriting the parameter file on a full disk, made with a file-size limit (setrlimit, POSIX systems).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvc_update_fixture.h"

namespace {

namespace fs = std::filesystem;
using qvctest::QvcUpdateTest;
using qvctest::ReadText;

// Files of this process cannot grow past `bytes` while it lives: writes beyond fail as on a full
// disk (even for a privileged user).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  void (*m_handler)(int) = SIG_DFL;
};

TEST_F(QvcUpdateTest, AFileThatCannotBeWrittenWholeIsLeftAsItWas) {
  int err = -1;
  // As on a full disk: the old file survives, and nothing of the new one is left.
  {
    const FileSizeLimit limit(original.size() / 2);
    t.m_calParams[2] = 1.0f;
    EXPECT_FALSE(t.TrackerPrmFileCopy(&err));
    EXPECT_EQ(err, 54);
  }
  EXPECT_EQ(ReadText(prm()), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "no temporary file left";
}

}  // namespace
