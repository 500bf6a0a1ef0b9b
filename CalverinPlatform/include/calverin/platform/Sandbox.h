#pragma once
// Taking the network away from a process that handles documents. Statements that the process had
// no network access are made only where this is in place.
#include <stdexcept>

namespace calverin::platform {

class SandboxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace sandbox {

// Installs a seccomp filter on every thread of the process that refuses to create any socket but
// a local (AF_UNIX) one, and the kernel interfaces that could create sockets past the filter.
// It cannot be lifted again, also not by child processes. Repeating it changes nothing. Throws
// SandboxError when the kernel refuses the filter; the process then keeps its network.
void denyNetwork();

// Whether denyNetwork() put its filter in place in this process.
bool networkDenied() noexcept;

// denyNetwork() for a program that goes on without the filter when the kernel refuses it: the
// refusal is said on standard error after the program's name. Whether the filter is in place.
bool denyNetworkOrSay(const char* program) noexcept;

}  // namespace sandbox

}  // namespace calverin::platform
