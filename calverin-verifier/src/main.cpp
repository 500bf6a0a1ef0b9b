// calverin-verifier: verifies one Office output for the app, in a process of its own that has no
// network, cannot gain privileges and dies with its parent. It answers exactly one request on fd 3
// and exits. The app trusts nothing it says unless it says it once, in form, and exits cleanly.
#include "calverin/verifier/Wire.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "calverin/platform/Sandbox.h"
#include "calverin/platform/Sanitizers.h"
#include "duzadezi/Model/ModelJSON.h"
#include "duzadezi/Pseudonymize.h"
#include "duzadezi/Report.h"
#include "duzadezi/Export.h"

namespace {

using calverin::verifier::Fd;
namespace wire = calverin::verifier::wire;
using Bytes = std::vector<std::uint8_t>;

class Refusal : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

void limit(int resource, rlim_t value) {
  const rlimit bound{value, value};
  if (::setrlimit(resource, &bound) != 0) throw Refusal("the verifier could not limit itself");
}

// Everything that narrows the process happens before a byte of the request is parsed.
void confine() {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) throw Refusal("the verifier could not tie itself to the app");
  // The app may have gone before the line above took effect.
  if (::getppid() == 1) std::_Exit(3);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) throw Refusal("the verifier could not drop privileges");
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_NOFILE, 64);
  // Beyond the app's own deadline, so a runaway verifier ends even if the app is stuck.
  limit(RLIMIT_CPU, 900);
#if !CALVERIN_ADDRESS_SANITIZER
  limit(RLIMIT_AS, rlim_t{16} << 30);
#endif
  calverin::platform::sandbox::denyNetwork();
}

Bytes readAll(int fd, bool mustBeSealed, const char* what) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw Refusal(std::string("the ") + what + " could not be read");
  if (!S_ISREG(info.st_mode)) throw Refusal(std::string("the ") + what + " is not a regular file");
  if (info.st_size < 0 || info.st_size > wire::maxFileBytes)
    throw Refusal(std::string("the ") + what + " is too large to verify");
  if (mustBeSealed) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & wire::requiredSeals()) != wire::requiredSeals())
      throw Refusal(std::string("the ") + what + " was not sealed");
  }
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Refusal(std::string("the ") + what + " could not be read");
    done += static_cast<std::size_t>(n);
  }
  // The output may not grow while it is read; anything past the size taken above is refused.
  std::uint8_t extra;
  if (::pread(fd, &extra, 1, static_cast<off_t>(done)) != 0)
    throw Refusal(std::string("the ") + what + " changed while it was read");
  return bytes;
}

nlohmann::json answer(const wire::Received& request) {
  if (request.truncated) throw Refusal("the request was too large");
  const auto body = wire::decodeFrame(request.bytes);
  if (!body) throw Refusal("the request was not understood");
  if (request.fds.size() != 2) throw Refusal("the request did not carry the output and its input");
  const std::string op = body->at("op").get<std::string>();
  if (op == wire::opCheckReport) {
    const Bytes output = readAll(request.fds[0].get(), false, "output");
    const Bytes json = readAll(request.fds[1].get(), true, "report");
    duzadezi::Report report;
    try {
      report = duzadezi::Report::decode(json);
    } catch (const std::exception&) {
      throw Refusal("the report could not be read");
    }
    const auto check = report.check(output, std::string(json.begin(), json.end()));
    nlohmann::json returned = nlohmann::json::array();
    for (const auto& r : check.returned)
      returned.push_back({{"category", r.category}, {"kept", r.kept}, {"found", r.found}});
    return {{"fileMatches", check.fileMatches},
            {"signatureValid", check.signatureValid ? nlohmann::json(*check.signatureValid) : nlohmann::json()},
            {"reread", check.reread},
            {"returned", returned}};
  }
  const auto choicesMember = body->find("choices");
  if (choicesMember == body->end()) throw Refusal("the request did not carry the choices");
  duzadezi::CleanChoices choices;
  try {
    choices = duzadezi::ModelJSON::decodeChoices(*choicesMember);
  } catch (const std::exception&) {
    throw Refusal("the choices could not be read");
  }
  const Bytes output = readAll(request.fds[0].get(), false, "output");
  if (op == wire::opVerifyClean) {
    const Bytes source = readAll(request.fds[1].get(), true, "source");
    return duzadezi::Verifier::verifyClean(output, source, choices).toJSON();
  }
  if (op == wire::opVerifyPseudonymized) {
    const Bytes json = readAll(request.fds[1].get(), true, "mapping");
    duzadezi::Mapping mapping;
    try {
      mapping = duzadezi::Mapping::decoded(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    } catch (const std::exception&) {
      throw Refusal("the mapping could not be read");
    }
    return duzadezi::Verifier::verifyPseudonymized(output, mapping, choices).toJSON();
  }
  throw Refusal("the request was not understood");
}

bool reply(const nlohmann::json& body) {
  std::string frame = wire::encodeFrame(body);
  if (frame.size() > wire::maxFrameBytes)
    frame = wire::encodeFrame(
        {{"v", wire::version}, {"op", wire::opReply}, {"error", "the verification was too large to send"}});
  return wire::sendMessage(wire::helperFd, frame, {});
}

}  // namespace

int main() {
  // Only fd 3 and the standard streams are meant for this process.
  ::close_range(wire::helperFd + 1, ~0U, 0);
  nlohmann::json body{{"v", wire::version}, {"op", wire::opReply}};
  try {
    confine();
    auto request = wire::receiveMessage(wire::helperFd, true);
    if (!request) return 2;
    try {
      const auto decoded = wire::decodeFrame(request->bytes);
      const bool reportCheck = decoded && decoded->value("op", "") == wire::opCheckReport;
      body[reportCheck ? "reportCheck" : "verification"] = answer(*request);
    } catch (const Refusal& refusal) {
      body["error"] = refusal.what();
    } catch (const std::exception&) {
      body["error"] = "the verification could not be carried out";
    }
  } catch (const std::exception& error) {
    body["error"] = std::string("the verifier could not start safely (") + error.what() + ")";
  }
  return reply(body) ? 0 : 4;
}
