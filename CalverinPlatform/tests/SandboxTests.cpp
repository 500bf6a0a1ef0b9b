#include "calverin/platform/Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace calverin::platform;

namespace {

// Runs in a child process: the filter cannot be lifted, so the test program itself never gets it.
[[noreturn]] void deniedChild() {
  if (sandbox::networkDenied()) std::_Exit(10);
  sandbox::denyNetwork();
  sandbox::denyNetwork();  // a second call changes nothing
  if (!sandbox::networkDenied()) std::_Exit(11);
  for (int family : {AF_INET, AF_INET6, AF_NETLINK, AF_PACKET}) {
    errno = 0;
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd >= 0 || errno != EAFNOSUPPORT) std::_Exit(12);
  }
  const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (local < 0) std::_Exit(13);
  ::close(local);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(14);
  // The kernel reports the filter, as `grep Seccomp /proc/<pid>/status` shows it.
  std::ifstream status("/proc/self/status");
  std::string line;
  bool filtered = false;
  while (std::getline(status, line)) filtered |= line.starts_with("Seccomp:") && line.find('2') != std::string::npos;
  std::_Exit(filtered ? 0 : 15);
}

}  // namespace

TEST(SandboxDeathTest, OnlyLocalSocketsAfterDenyNetwork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FALSE(sandbox::networkDenied());
  EXPECT_EXIT(deniedChild(), ::testing::ExitedWithCode(0), "");
  // The parent keeps its network.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}
