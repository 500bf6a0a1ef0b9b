#include "calverin/platform/Sandbox.h"

#include <seccomp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace calverin::platform::sandbox {

namespace {

std::atomic<bool> denied{false};
std::mutex installing;

struct FilterDeleter {
  void operator()(void* ctx) const noexcept { seccomp_release(ctx); }
};

void check(int rc, const char* what) {
  if (rc < 0)
    throw SandboxError(std::string("the network filter could not be installed (") + what + ": " + std::strerror(-rc) +
                       ")");
}

}  // namespace

void denyNetwork() {
  const std::lock_guard lock(installing);
  if (denied.load()) return;
  std::unique_ptr<void, FilterDeleter> ctx(seccomp_init(SCMP_ACT_ALLOW));
  if (!ctx) throw SandboxError("the network filter could not be made");
  // Every thread at once: worker pools started before this call are covered too.
  check(seccomp_attr_set(ctx.get(), SCMP_FLTATR_CTL_TSYNC, 1), "thread sync");
  // Any socket family but local sockets fails as if the kernel had no such family. The comparison is
  // spelt out: the library's SCMP_A0 macro is a C compound literal, which C++ compilers warn about.
  scmp_arg_cmp notLocal{};
  notLocal.arg = 0;
  notLocal.op = SCMP_CMP_NE;
  notLocal.datum_a = static_cast<scmp_datum_t>(AF_UNIX);
  check(seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1, notLocal), "socket");
  check(seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socketpair), 1, notLocal), "socketpair");
  // io_uring can open sockets without the socket call, so it is refused altogether.
  check(seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(io_uring_setup), 0), "io_uring_setup");
  check(seccomp_load(ctx.get()), "load");
  denied.store(true);
}

bool networkDenied() noexcept { return denied.load(); }

bool denyNetworkOrSay(const char* program) noexcept {
  try {
    denyNetwork();
    return true;
  } catch (const SandboxError& error) {
    std::fprintf(stderr, "%s: the network could not be switched off: %s\n", program, error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: the network could not be switched off: %s\n", program, error.what());
  }
  return false;
}

}  // namespace calverin::platform::sandbox
