#include "Office/Model/OfficePreview.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "calverin/kit/Intake/PDFRasteriser.h"
#include "calverin/platform/Executor.h"
#include "calverin/platform/ImageFile.h"
#include "calverin/platform/PdfRenderer.h"
#include "duzadezi/Zip/ZipArchive.h"

namespace calverin::app {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kPixelLimit = 40'000'000;
constexpr std::uintmax_t kMaxInput = std::uintmax_t{512} << 20;
constexpr std::uintmax_t kMaxDrawn = std::uintmax_t{256} << 20;

std::optional<Bytes> readWhole(const fs::path& file, std::uintmax_t limit) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  return bytes;
}

bool writeWhole(const fs::path& file, const void* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

constexpr std::string_view kFolderPrefix = "calverin-preview-";

// Where the private folders are made: the runtime folder (memory) when there is one.
fs::path folderBase() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::is_directory(runtime))
    return runtime;
  return fs::temp_directory_path();
}

// When a process started, in clock ticks since boot; none when it is gone (or a zombie, which holds
// no folder). With the process id it names one process, even once the id is used again.
std::optional<unsigned long long> startTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  std::string skipped;
  for (int field = 4; field < 22 && fields; ++field) fields >> skipped;
  unsigned long long started = 0;
  if (!(fields >> started)) return std::nullopt;
  return started;
}

// The folder's name carries its owner, "calverin-preview-PID-START-XXXXXX", so that a folder left by
// an app that was killed can be told from one still in use.
std::optional<std::pair<pid_t, unsigned long long>> ownerOf(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return std::nullopt;
  name.remove_prefix(kFolderPrefix.size());
  long long pid = 0;
  unsigned long long started = 0;
  const char* end = name.data() + name.size();
  auto read = std::from_chars(name.data(), end, pid);
  if (read.ec != std::errc() || read.ptr == end || *read.ptr != '-' || pid <= 0) return std::nullopt;
  read = std::from_chars(read.ptr + 1, end, started);
  if (read.ec != std::errc() || read.ptr == end || *read.ptr != '-') return std::nullopt;
  return std::pair(static_cast<pid_t>(pid), started);
}

// A folder only this user can enter; it goes, with all the suite left in it, when the holder does.
class PrivateFolder {
public:
  PrivateFolder() {
    const pid_t self = ::getpid();
    const auto started = startTime(self);
    if (!started) return;
    std::string pattern = (folderBase() / (std::string(kFolderPrefix) + std::to_string(self) + "-" +
                                           std::to_string(*started) + "-XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string fileURL(const fs::path& path) {
  std::string out = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The profile the suite starts with: macros neither run nor ask, and links from untrusted
// documents are not followed.
constexpr const char* kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)";

// Runs the suite on `input` and waits for it within the deadline; its whole process group is
// killed when it overruns, is stopped, or has ended (helpers it left behind go too).
std::optional<fs::path> drawWithSuite(const fs::path& converter, const fs::path& folder, const fs::path& input,
                                      std::chrono::milliseconds deadline, std::stop_token stop) {
  const fs::path profile = folder / "profile";
  const fs::path out = folder / "out";
  std::error_code error;
  fs::create_directories(profile / "user", error);
  if (error) return std::nullopt;
  fs::create_directories(out, error);
  if (error) return std::nullopt;
  if (!writeWhole(profile / "user" / "registrymodifications.xcu", kProfileSettings,
                  std::char_traits<char>::length(kProfileSettings)))
    return std::nullopt;

  std::vector<std::string> arguments{converter.string(),
                                     "--headless",
                                     "--invisible",
                                     "--norestore",
                                     "--nologo",
                                     "--nodefault",
                                     "--nolockcheck",
                                     "--nofirststartwizard",
                                     "-env:UserInstallation=" + fileURL(profile),
                                     "--convert-to",
                                     "pdf",
                                     "--outdir",
                                     out.string(),
                                     input.string()};
  // Nothing of the app's environment reaches it but what it needs to run headless.
  std::vector<std::string> environment{"HOME=" + folder.string(), "TMPDIR=" + folder.string(), "PATH=/usr/bin:/bin",
                                       "LANG=C.UTF-8", "SAL_USE_VCLPLUGIN=svp"};
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const auto end = std::chrono::steady_clock::now() + deadline;
  // One run of the program: its exit status, none when it could not start, overran or was stopped.
  const auto runOnce = [&]() -> std::optional<int> {
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return std::nullopt;
    // Between fork and exec only calls that are safe in a copy of a threaded process. The suite is
    // killed when the thread that started it ends, so with the app however it ends: a copy of the
    // document never outlives the app in the suite's hands. This thread waits for the suite below.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
      for (int fd = 0; fd < 3; ++fd)
        if (::dup2(devNull, fd) < 0) ::_exit(127);
      ::close_range(3, ~0U, 0);
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(converter.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(devNull);
    if (pid < 0) return std::nullopt;
    ::setpgid(pid, pid);  // also here, so that the group exists before it is ever killed
    int status = 0;
    bool exited = false;
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) {
        exited = done == pid;
        break;
      }
      if (stop.stop_requested() || std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    if (!exited) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      return std::nullopt;
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  };
  // The suite's own program asks to be started again once it has made a fresh profile, as its
  // launcher would do.
  constexpr int kRestartRequested = 81;
  std::optional<int> exitStatus = runOnce();
  if (exitStatus == kRestartRequested && !stop.stop_requested()) exitStatus = runOnce();
  if (exitStatus != 0 || stop.stop_requested()) return std::nullopt;
  const fs::path drawn = out / (input.stem().string() + ".pdf");
  if (!fs::is_regular_file(drawn, error)) return std::nullopt;
  return drawn;
}

// The pages of a PDF, each drawn `width` pixels wide, on the one thread that renders PDFs.
std::vector<std::shared_ptr<const platform::Image>> drawPDF(std::shared_ptr<const Bytes> bytes, int width, int maxPages,
                                                            int& total, std::stop_token stop) {
  return kit::PageRenderingActor::shared().run([bytes, width, maxPages, &total, stop] {
    std::vector<std::shared_ptr<const platform::Image>> pages;
    auto renderer = platform::PdfRenderer::open(bytes);
    if (!renderer || renderer->isLocked()) return pages;
    total = renderer->pageCount();
    for (int i = 0; i < total && i < maxPages && !stop.stop_requested(); ++i) {
      const auto box = renderer->cropBox(i);
      if (!box || box->width <= 0 || box->height <= 0) continue;
      const bool turned = box->rotation % 180 != 0;
      const double shownWidth = turned ? box->height : box->width;
      const double shownHeight = turned ? box->width : box->height;
      const double dpi = 72.0 * width / shownWidth;
      const int height = static_cast<int>(std::lround(shownHeight * dpi / 72.0));
      if (height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kPixelLimit) continue;
      try {
        pages.push_back(std::make_shared<const platform::Image>(renderer->render(i, dpi, width, height)));
      } catch (const std::exception&) {
        // A page that cannot be drawn is left out; the others still show.
      }
    }
    return pages;
  });
}

}  // namespace

std::optional<fs::path> OfficePreview::installedConverter() {
  for (const char* place : {"/usr/lib/libreoffice/program/soffice", "/usr/bin/soffice", "/usr/local/bin/soffice",
                            "/opt/libreoffice/program/soffice"}) {
    if (::access(place, X_OK) != 0) continue;
    // The suite's own program, not the script that starts it through a launcher of its own: so the
    // process tied to the app is the one that holds the document.
    std::error_code error;
    const fs::path program = fs::canonical(place, error).parent_path() / "soffice.bin";
    if (!error && ::access(program.c_str(), X_OK) == 0) return program;
    return fs::path(place);
  }
  return std::nullopt;
}

int OfficePreview::removeLeftovers() {
  int removed = 0;
  const uid_t self = ::getuid();
  std::set<fs::path> bases{folderBase(), fs::temp_directory_path()};
  for (const fs::path& base : bases) {
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      const auto owner = ownerOf(name);
      if (!owner) continue;
      struct stat info {};
      // Only a real folder of this user's, never through a link.
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != self) continue;
      const auto running = startTime(owner->first);
      if (running && *running == owner->second) continue;  // its app is still running
      std::error_code ignored;
      if (fs::remove_all(it->path(), ignored) > 0 && !ignored) ++removed;
    }
  }
  return removed;
}

std::optional<OfficePreview> OfficePreview::packagePreview(const Bytes& bytes, const Options& options) {
  try {
    const duzadezi::ZipArchive archive(bytes);
    // The first of these the package holds, in this order; names compared without case.
    static constexpr std::array<const char*, 9> wanted{"quicklook/preview.pdf",   "preview.jpg",
                                                       "quicklook/thumbnail.jpg", "quicklook/thumbnail.png",
                                                       "preview-web.jpg",         "thumbnails/thumbnail.png",
                                                       "docprops/thumbnail.jpeg", "docprops/thumbnail.jpg",
                                                       "docprops/thumbnail.png"};
    for (const char* name : wanted) {
      for (const auto& entry : archive.entries()) {
        if (lower(duzadezi::ZipArchive::partName(entry.name)) != name) continue;
        Bytes data = archive.contents(entry);
        OfficePreview preview;
        preview.source = Source::packagePreview;
        if (std::string_view(name).ends_with(".pdf")) {
          auto shared = std::make_shared<const Bytes>(std::move(data));
          preview.pages = drawPDF(shared, options.pageWidth, options.maxPages, preview.totalPages, {});
        } else {
          const std::span<const std::uint8_t> view(data.data(), data.size());
          preview.pages.push_back(
              std::make_shared<const platform::Image>(platform::ImageFile::decode(view, 0, kPixelLimit)));
          preview.totalPages = 1;
        }
        if (!preview.pages.empty()) return preview;
      }
    }
  } catch (const std::exception&) {
    // Not a readable package, or its preview is damaged: no preview.
  }
  return std::nullopt;
}

std::optional<OfficePreview> OfficePreview::make(const fs::path& file, const Options& options, std::stop_token stop) {
  try {
    const auto bytes = readWhole(file, kMaxInput);
    if (!bytes) return std::nullopt;
    const std::string extension = lower(file.extension().string());
    const bool iwork = extension == ".pages" || extension == ".numbers" || extension == ".key";
    const auto converter = options.converter ? *options.converter : installedConverter().value_or(fs::path());
    if (!iwork && !converter.empty() && !stop.stop_requested()) {
      const PrivateFolder folder;
      if (!folder.path().empty()) {
        // The suite reads a copy: nothing it does can touch the original or its folder.
        const fs::path copy = folder.path() / ("document" + extension);
        if (writeWhole(copy, bytes->data(), bytes->size())) {
          if (const auto drawn = drawWithSuite(converter, folder.path(), copy, options.deadline, stop)) {
            if (auto pdf = readWhole(*drawn, kMaxDrawn)) {
              OfficePreview preview;
              preview.source = Source::drawnPages;
              auto shared = std::make_shared<const Bytes>(std::move(*pdf));
              preview.pages = drawPDF(shared, options.pageWidth, options.maxPages, preview.totalPages, stop);
              if (!preview.pages.empty()) return preview;
            }
          }
        }
      }
    }
    if (stop.stop_requested()) return std::nullopt;
    return packagePreview(*bytes, options);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- One picture per file

OfficePreviews::OfficePreviews(OfficePreview::Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

OfficePreviews::~OfficePreviews() {
  *alive_ = false;
  if (running_) running_->stop.request_stop();
}

const OfficePreview* OfficePreviews::preview(const Id& id) const {
  const auto found = done_.find(id);
  return found == done_.end() || !found->second ? nullptr : &*found->second;
}

void OfficePreviews::retain(const std::vector<Id>& listed) {
  const auto gone = [&listed](const Id& id) { return std::find(listed.begin(), listed.end(), id) == listed.end(); };
  std::erase_if(done_, [&](const auto& entry) { return gone(entry.first); });
  if (waiting_ && gone(waiting_->id)) waiting_.reset();
  if (running_ && gone(running_->id)) running_->stop.request_stop();
}

void OfficePreviews::request(const Id& id, const fs::path& file) {
  if (done_.count(id) != 0 || (running_ && running_->id == id)) return;
  if (running_) {
    waiting_ = Job{id, file, {}};
    return;
  }
  start(Job{id, file, {}});
}

void OfficePreviews::start(Job job) {
  running_ = std::make_shared<Job>(std::move(job));
  auto running = running_;
  const OfficePreview::Options options = options_;
  QPointer<OfficePreviews> self(this);
  std::weak_ptr<bool> alive = alive_;
  platform::ThreadPool::shared().post([running, options, self, alive] {
    auto made = std::make_shared<std::optional<OfficePreview>>(
        OfficePreview::make(running->file, options, running->stop.get_token()));
    if (alive.expired()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [running, made, self] {
          if (!self || self->running_ != running) return;
          self->running_.reset();
          // A forgotten file's picture is not kept.
          if (!running->stop.stop_requested()) self->done_[running->id] = std::move(*made);
          emit self->ready(running->id);
          if (self->waiting_) {
            Job next = std::move(*self->waiting_);
            self->waiting_.reset();
            self->start(std::move(next));
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace calverin::app
