/*
 * Checks an exported file by handing it to a short-lived helper process and turning the helper's
 * reply into a result. The three public checks build a JSON request and put the reference bytes in
 * a memfd, then share exchange(), which opens the output, spawns the helper on one end of a socket
 * pair and sends it both descriptors. One poll loop then waits for the reply, the helper's exit, a
 * stop request or the deadline. A reply is held back until the helper has also exited with status
 * 0.
 */
#include "Office/Model/VerifierClient.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "calverin/platform/Resources.h"
#include "calverin/verifier/Wire.h"
#include "duzadezi/Model/ModelJSON.h"
#include "duzadezi/Pseudonymize.h"

namespace calverin::app::VerifierClient {
namespace {

using calverin::verifier::Fd;
namespace wire = calverin::verifier::wire;
using duzadezi::Verification;

constexpr const char* stoppedText = "the verifier stopped";
constexpr const char* noAnswerText = "the verifier did not answer";
constexpr const char* exportStoppedText = "the export was stopped";

Verification fail(const std::string& detail) { return Verification::failed("V-0", detail); }

// Rounds up to whole minutes, so a deadline of 90 seconds reads as 2 minutes and half a second as
// 1.
std::string timeoutText(std::chrono::milliseconds deadline) {
  return "the verifier did not answer within " +
         std::to_string(std::chrono::ceil<std::chrono::minutes>(deadline).count()) + " minutes";
}

// One spawned helper; whatever happens, it is killed if still running and reaped.
class Child {
public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { reap(true); }

  bool spawn(const std::filesystem::path& helper, int childEnd) {
    // The file actions run in the child in the order they are added: /dev/null becomes stdin,
    // childEnd is copied to helperFd, then everything above helperFd is closed. The copy has to
    // come before the close, which takes childEnd's own number with it. Stdout and stderr are
    // untouched and stay shared with the app.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
      ::posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The helper starts with default signal handling and nothing blocked, whatever the app set.
    bool ok = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
              ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
              ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_adddup2(&actions, childEnd, wire::helperFd) == 0 &&
              // Nothing else the app has open reaches the helper, close-on-exec or not.
              ::posix_spawn_file_actions_addclosefrom_np(&actions, wire::helperFd + 1) == 0;
    if (ok) {
      const std::string path = helper.string();
      char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
      char* envp[] = {nullptr};
      pid_t pid = -1;
      ok = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp) == 0;
      if (ok) {
        // Stored before the pidfd is opened, so that when that fails and spawn() returns false the
        // destructor can still kill and collect the process.
        pid_ = pid;
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        // Without a pidfd the exit cannot be watched; such a helper is not used.
        ok = static_cast<bool>(pidfd_);
      }
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return ok;
  }

  pid_t pid() const noexcept { return pid_; }
  int pidfd() const noexcept { return pidfd_.get(); }

  // Kills the helper first when asked (or when it is still running) and collects it. Returns
  // whether it ended by itself with status 0.
  bool reap(bool kill) noexcept {
    // Later calls, the destructor's included, do nothing but repeat the first outcome; if nothing
    // was spawned the answer is false.
    if (pid_ <= 0 || reaped_) return cleanExit_;
    if (kill) {
      if (pidfd_)
        ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
      else
        ::kill(pid_, SIGKILL);
    }
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    } while (rc != 0 && errno == EINTR);
    // Set even if waitid failed, because from here on the pid may be reused and must not be
    // signalled again.
    reaped_ = true;
    cleanExit_ = !kill && rc == 0 && info.si_code == CLD_EXITED && info.si_status == 0;
    return cleanExit_;
  }

private:
  pid_t pid_ = -1;
  Fd pidfd_;
  bool reaped_ = false;
  bool cleanExit_ = false;
};

using Clock = std::chrono::steady_clock;

// Reads the answer's body; the verification operations read its "verification".
using BodyReader = std::function<Verification(const nlohmann::json& body)>;

// Prefers a decodable verification, then the helper's own error text, then the fixed no-answer
// wording.
Verification readVerification(const nlohmann::json& body) {
  if (const auto found = body.find("verification"); found != body.end()) {
    try {
      return Verification::fromJSON(*found);
    } catch (const std::exception&) {
      // Falls through to the error text, as an undecodable verification does.
    }
  }
  if (const auto error = body.find("error"); error != body.end() && error->is_string())
    return fail(error->get<std::string>());
  return fail(noAnswerText);
}

// Turns the one answer frame into the result; anything out of form is no answer.
Verification readAnswer(const wire::Received& message, const BodyReader& read) {
  if (message.truncated || !message.fds.empty()) return fail(noAnswerText);
  const auto body = wire::decodeFrame(message.bytes);
  if (!body || (*body)["op"] != wire::opReply) return fail(noAnswerText);
  return read(*body);
}

// Runs one full round trip for the public checks. It owns input and closes it once sent; read
// turns the reply's JSON body into the result, which lets checkReport() pick up different fields
// over the same protocol.
Verification exchange(const std::filesystem::path& output, const nlohmann::json& request, Fd input,
                      std::stop_token stop, const Options& options, const BodyReader& read = readVerification) {
  // O_NONBLOCK keeps the open from hanging if the path turns out to be a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the app's controlling one.
  Fd outputFd(::open(output.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!outputFd) return Verification::failed("V-1", "the output could not be read back from disk");
  if (!input) return fail("the request could not be sent to the verifier");

  int pair[2];
  // SOCK_SEQPACKET keeps message boundaries, so one receive matches one send and no frame has to
  // be pieced together.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return fail(stoppedText);
  Fd ours(pair[0]);
  Fd theirs(pair[1]);
  // dup2 onto the same number would keep close-on-exec set; move it off fd 3 first.
  if (theirs.get() == wire::helperFd) theirs = Fd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, wire::helperFd + 1));
  Fd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!theirs || !stopFd) return fail(stoppedText);

  Child child;
  std::filesystem::path helper;
  try {
    helper = options.helper ? *options.helper : installedHelper();
  } catch (const std::exception&) {
    return fail(stoppedText);
  }
  if (!child.spawn(helper, theirs.get())) return fail(stoppedText);
  theirs.reset();  // Only the helper holds the other end now, so only it can answer.

  const std::string frame = wire::encodeFrame(request);
  const int fds[] = {outputFd.get(), input.get()};
  if (!wire::sendMessage(ours.get(), frame, fds)) return fail(stoppedText);
  outputFd.reset();
  input.reset();

  // If a stop was already requested, the callback runs right here and the first pass of the loop
  // sees it. Otherwise the write wakes poll from another thread. onStop is declared after stopFd,
  // so it is destroyed first, and its destructor waits for a running callback; the write therefore
  // cannot reach a closed descriptor.
  std::stop_callback onStop(stop, [&stopFd] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd.get(), &one, sizeof one);
  });
  const auto until = Clock::now() + options.deadline;

  std::optional<Verification> result;
  bool answered = false;
  bool socketOpen = true;
  auto take = [&](wire::Received message) {
    if (answered) {
      result = fail(noAnswerText);  // a second frame voids the first
      return;
    }
    answered = true;
    result = readAnswer(message, read);
    // Reached for the first frame only, while the helper is still unreaped and its pid cannot have
    // been reused.
    if (options.onAnswer) options.onAnswer(child.pid());
  };

  for (;;) {
    if (stop.stop_requested()) {
      child.reap(true);
      return fail(exportStoppedText);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      child.reap(true);
      return fail(timeoutText(options.deadline));
    }
    // poll skips negative descriptors, so once the socket has hung up it is passed as -1;
    // otherwise its POLLHUP would wake every pass until the helper exits.
    pollfd watched[3] = {
        {socketOpen ? ours.get() : -1, POLLIN, 0}, {child.pidfd(), POLLIN, 0}, {stopFd.get(), POLLIN, 0}};
    // Capped at one minute, so the cast to int fits whatever the deadline; a ten-minute deadline
    // takes about ten waits, and the check above decides when it is over.
    const int ready = ::poll(watched, 3, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) {
      child.reap(true);
      return fail(stoppedText);
    }
    if (ready <= 0) continue;
    if (watched[2].revents != 0) continue;  // the stop is handled at the top
    // A queued frame is taken before a hang-up is believed, because both can be reported together.
    if (socketOpen && watched[0].revents != 0) {
      if (auto message = wire::receiveMessage(ours.get(), false))
        take(std::move(*message));
      else if (watched[0].revents & (POLLHUP | POLLERR))
        socketOpen = false;
    }
    if (watched[1].revents != 0) {
      // The helper has ended: whatever it left in the socket is read before judging.
      while (auto message = wire::receiveMessage(ours.get(), false)) take(std::move(*message));
      const bool clean = child.reap(false);
      // A passing answer followed by a crash or a nonzero exit is not accepted.
      if (!answered || !clean) return fail(stoppedText);
      return *result;
    }
  }
}

}  // namespace

std::filesystem::path installedHelper() {
  return calverin::platform::Resources::executablePath().parent_path().parent_path() / "libexec" / "calverin" /
         "calverin-verifier";
}

Verification verifyClean(const std::filesystem::path& output, const Bytes& source,
                         const duzadezi::CleanChoices& choices, std::stop_token stop, const Options& options) noexcept {
  try {
    // dump() throws on text that is not valid UTF-8. Trying it here gives the failure the choices
    // wording, where a throw inside exchange() would end up as no answer.
    nlohmann::json request;
    try {
      request = {{"v", wire::version}, {"op", wire::opVerifyClean}, {"choices", duzadezi::ModelJSON::encode(choices)}};
      (void)request.dump();
    } catch (const std::exception&) {
      return fail("the choices could not be sent to the verifier");
    }
    return exchange(output, request, wire::sealedMemfd("calverin-source", source), std::move(stop), options);
  } catch (...) {
    return fail(noAnswerText);
  }
}

Verification verifyPseudonymized(const std::filesystem::path& output, const duzadezi::Mapping& mapping,
                                 const duzadezi::CleanChoices& choices, std::stop_token stop,
                                 const Options& options) noexcept {
  try {
    nlohmann::json request;
    std::string mappingJSON;
    try {
      mappingJSON = mapping.encoded();
      request = {
          {"v", wire::version}, {"op", wire::opVerifyPseudonymized}, {"choices", duzadezi::ModelJSON::encode(choices)}};
      (void)request.dump();
    } catch (const std::exception&) {
      return fail("the request could not be sent to the verifier");
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(mappingJSON.data()),
                                              mappingJSON.size());
    return exchange(output, request, wire::sealedMemfd("calverin-mapping", bytes), std::move(stop), options);
  } catch (...) {
    return fail(noAnswerText);
  }
}

ReportCheck checkReport(const std::filesystem::path& output, const Bytes& reportJSON, std::stop_token stop,
                        const Options& options) noexcept {
  ReportCheck answer;
  try {
    const nlohmann::json request{{"v", wire::version}, {"op", wire::opCheckReport}};
    // Stores the decoded check in answer as a side effect; the Verification it returns just tells
    // exchange() whether that worked.
    auto read = [&answer](const nlohmann::json& body) -> Verification {
      const auto found = body.find("reportCheck");
      if (found != body.end() && found->is_object()) {
        try {
          // Filled apart and moved over at the end, so a field that is missing or of the wrong
          // type leaves answer.check unset.
          duzadezi::Report::Check check;
          check.fileMatches = found->at("fileMatches").get<bool>();
          const auto& valid = found->at("signatureValid");
          if (!valid.is_null()) check.signatureValid = valid.get<bool>();
          check.reread = found->at("reread").get<bool>();
          for (const auto& r : found->at("returned"))
            check.returned.push_back({r.at("category").get<std::string>(), r.at("kept").get<std::int64_t>(),
                                      r.at("found").get<std::int64_t>()});
          answer.check = std::move(check);
          return Verification{};
        } catch (const std::exception&) {
          // Out of form: no answer.
        }
      }
      if (const auto error = body.find("error"); error != body.end() && error->is_string())
        return fail(error->get<std::string>());
      return fail(noAnswerText);
    };
    const std::span<const std::uint8_t> bytes(reportJSON.data(), reportJSON.size());
    const Verification outcome =
        exchange(output, request, wire::sealedMemfd("calverin-report", bytes), std::move(stop), options, read);
    // A check may already be stored when a second frame or an unclean exit voids it, so it is
    // dropped here to keep exactly one of the two fields set.
    if (outcome.result == Verification::Result::failed) {
      answer.check.reset();
      answer.failure = outcome;
    }
  } catch (...) {
    answer.check.reset();
    answer.failure = fail(noAnswerText);
  }
  if (!answer.check && !answer.failure) answer.failure = fail(noAnswerText);
  return answer;
}

}  // namespace calverin::app::VerifierClient
