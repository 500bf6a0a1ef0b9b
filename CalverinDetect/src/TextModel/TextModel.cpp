/*
 * Loads a text model from a folder and shares it within the process. Record reads the manifest,
 * fromDirectory picks the recognizer by the manifest's kind and builds it around the network, and
 * Registration runs a registered loader in the background and gives its result to everyone who
 * asks. A load begins with the first request, not with the registration. lock_ guards the
 * bookkeeping of loads, and stateLock_ only the time at which a running load began. finish asks
 * loads to stop and waits for them.
 */
#include <calverin/detect/TextModel/TextModel.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include <calverin/detect/TextModel/GLiNERModel.h>
#include <calverin/detect/TextModel/SentencePiece.h>
#include <calverin/detect/TextModel/Student.h>
#include <calverin/detect/TextModel/TextModelError.h>

namespace calverin::detect {

namespace {

using nlohmann::json;

[[noreturn]] void undecodable(const std::string& why) {
  throw TextModelError(TextModelError::Kind::fileReadCorruptFile, "manifest: " + why);
}

const json& required(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) undecodable(std::string("missing key ") + key);
  return *it;
}

std::string stringValue(const json& v, const char* key) {
  if (!v.is_string()) undecodable(std::string(key) + " is not a string");
  return v.get<std::string>();
}

std::vector<std::string> stringList(const json& v, const char* key) {
  if (!v.is_array()) undecodable(std::string(key) + " is not a list");
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(stringValue(e, key));
  return out;
}

// The order of the list is kept, because fromDirectory compares it with the fixed order for a
// student model.
std::vector<GLiNER::Label> labelList(const json& v, const char* key) {
  std::vector<GLiNER::Label> out;
  for (const auto& s : stringList(v, key)) {
    const auto label = GLiNER::labelFromRaw(s);
    if (!label) undecodable(std::string(key) + " holds an unknown label");
    out.push_back(*label);
  }
  return out;
}

json labelsJSON(const std::vector<GLiNER::Label>& labels) {
  json a = json::array();
  for (auto l : labels) a.push_back(std::string(GLiNER::rawValue(l)));
  return a;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.filename().string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.filename().string());
  return bytes;
}

}  // namespace

// Parser errors are rethrown as TextModelError, and each value's type is checked before it is
// read, so a malformed manifest gives the same kind of error in either case.
TextModel::Record TextModel::Record::fromJSON(std::string_view text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    undecodable(e.what());
  }
  if (!j.is_object()) undecodable("not an object");
  Record r;
  r.id = stringValue(required(j, "id"), "id");
  r.sha256 = stringValue(required(j, "sha256"), "sha256");
  r.calibrationVersion = stringValue(required(j, "calibrationVersion"), "calibrationVersion");
  const auto& op = required(j, "operatingPoint");
  if (!op.is_number()) undecodable("operatingPoint is not a number");
  r.operatingPoint = op.get<float>();
  r.computeUnit = stringValue(required(j, "computeUnit"), "computeUnit");
  r.languagesValidated = stringList(required(j, "languagesValidated"), "languagesValidated");
  r.languagesNotValidated = stringList(required(j, "languagesNotValidated"), "languagesNotValidated");
  // An explicit null counts as absent, as the standard decoders of optional fields do.
  auto optional = [&](const char* key) -> const json* {
    const auto it = j.find(key);
    return (it == j.end() || it->is_null()) ? nullptr : &*it;
  };
  if (const json* v = optional("labels")) r.labels = labelList(*v, "labels");
  if (const json* v = optional("active")) r.active = labelList(*v, "active");
  if (const json* v = optional("kind")) r.kind = stringValue(*v, "kind");
  if (const json* v = optional("calibratedOn")) r.calibratedOn = stringList(*v, "calibratedOn");
  if (const json* v = optional("alpha")) {
    if (!v->is_number()) undecodable("alpha is not a number");
    r.alpha = v->get<double>();
  }
  return r;
}

// Optional values that are not set are left out, and fromJSON reads a missing key back as not set.
std::string TextModel::Record::toJSON() const {
  json j;
  j["id"] = id;
  j["sha256"] = sha256;
  j["calibrationVersion"] = calibrationVersion;
  j["operatingPoint"] = operatingPoint;
  j["computeUnit"] = computeUnit;
  j["languagesValidated"] = languagesValidated;
  j["languagesNotValidated"] = languagesNotValidated;
  if (labels) j["labels"] = labelsJSON(*labels);
  if (active) j["active"] = labelsJSON(*active);
  if (kind) j["kind"] = *kind;
  if (calibratedOn) j["calibratedOn"] = *calibratedOn;
  if (alpha) j["alpha"] = *alpha;
  return j.dump();
}

// A record without calibratedOn is calibrated for no source.
bool TextModel::Record::isCalibrated(const std::string& source) const {
  if (!calibratedOn) return false;
  for (const auto& s : *calibratedOn)
    if (s == source) return true;
  return false;
}

// A name that is not listed here, even a misspelt one, gives all and no error.
TextModel::ComputeUnits TextModel::computeUnits(const std::string& name) {
  if (name == "cpuOnly") return ComputeUnits::cpuOnly;
  if (name == "cpuAndGPU") return ComputeUnits::cpuAndGPU;
  if (name == "cpuAndNeuralEngine") return ComputeUnits::cpuAndNeuralEngine;
  return ComputeUnits::all;
}

TextModel::TextModel(Record record, std::shared_ptr<const EntityRecognizer> network)
    : record_(std::move(record)), network_(std::move(network)) {}

std::shared_ptr<const TextModel> TextModel::fromDirectory(const std::filesystem::path& directory) {
  return fromDirectory(directory, std::stop_token());
}

std::shared_ptr<const TextModel> TextModel::fromDirectory(const std::filesystem::path& directory,
                                                          std::stop_token stop) {
  // Stopping is cooperative: it takes effect at these checks between the steps, as an error of
  // kind stopped. loadTorchScript is handed the token as well.
  const auto stopPoint = [&stop] {
    if (stop.stop_requested()) throw TextModelError(TextModelError::Kind::stopped, "the model load was stopped");
  };
  stopPoint();
  auto model = fromDirectory(directory, [&](const std::filesystem::path& file, const std::string& sha256) {
    stopPoint();
    auto network = loadTorchScript(file, sha256, stop);
    stopPoint();  // the tokenizer or the student's files come next
    return network;
  });
  stopPoint();
  return model;
}

std::shared_ptr<const TextModel> TextModel::fromDirectory(const std::filesystem::path& directory,
                                                          const NetworkLoader& loader) {
  Record record = Record::fromJSON(readFile(directory / "manifest.json"));
  (void)computeUnits(record.computeUnit);  // inference runs on the CPU here
  // A manifest that names no kind is taken as gliner.
  const std::string kind = record.kind.value_or("gliner");
  std::shared_ptr<const EntityRecognizer> network;
  if (kind == "gliner") {
    std::vector<GLiNER::Label> labels =
        record.labels ? *record.labels
                      : std::vector<GLiNER::Label>(GLiNER::fourLabels.begin(), GLiNER::fourLabels.end());
    auto net = loader(directory / "model.pt", record.sha256);
    auto tokenizer = SentencePiece::fromFile(directory / "spm.model");
    network =
        std::make_shared<GLiNERModel>(std::move(net), std::move(tokenizer), record.operatingPoint, std::move(labels));
  } else if (kind == "student") {
    const std::vector<GLiNER::Label> all(GLiNER::allLabels.begin(), GLiNER::allLabels.end());
    // Student::decode finds a label by its index in allLabels, so a model trained with another
    // order would yield wrong labels. A manifest without labels is refused too.
    if (!record.labels || *record.labels != all)
      throw TextModelError(TextModelError::Kind::labelOrderMismatch, "student labels are not in the fixed order");
    auto net = loader(directory / "model.pt", record.sha256);
    network = std::make_shared<StudentModel>(directory, std::move(net), record.operatingPoint);
  } else {
    throw TextModelError(TextModelError::Kind::fileReadCorruptFile, "unknown model kind");
  }
  return std::make_shared<const TextModel>(std::move(record), std::move(network));
}

// Registration

namespace {

// The registration whose load runs on this thread, if any.
thread_local const TextModel::Registration* loadingOn = nullptr;

}  // namespace

TextModel::Registration::Registration() = default;

TextModel::Registration::Registration(ThreadStarter starter) : starter_(std::move(starter)) {}

TextModel::Registration::~Registration() { finish(); }

// A loader of this form never sees the stop token, so finish has to wait until it returns by
// itself.
void TextModel::Registration::registerLoader(Loader load) {
  registerLoader(StoppableLoader([load = std::move(load)](std::stop_token) { return load(); }));
}

// Forgets the earlier result and failures, so the next request starts the new loader. A load
// already running is not stopped, and callers holding its future still get its result.
void TextModel::Registration::registerLoader(StoppableLoader load) {
  std::lock_guard guard(lock_);
  load_ = std::move(load);
  loading_.reset();
  failures_ = 0;
  lastFailure_.reset();
}

// Returns the future of the current load if there is one, and otherwise starts a load. The future
// is invalid when nothing can be started: no loader is registered, or finish was called.
std::shared_future<TextModel::ModelPtr> TextModel::Registration::started() {
  // Called with lock_ held by the public callers below.
  if (loading_) return *loading_;
  if (!load_ || finished_) return {};
  const int n = ++attempt_;
  auto promise = std::make_shared<std::promise<ModelPtr>>();
  std::shared_future<ModelPtr> future = promise->get_future().share();
  loading_ = future;
  // The body has its own copy of the loader, so registering another one does not disturb it. It
  // also uses this, which is why the destructor has to wait for it through finish.
  std::function<void()> body = [this, n, promise, load = load_, stop = stop_.get_token()] {
    // Marks the thread, so that finish can tell when it is called from inside this load. The outer
    // value is put back at the end in case loads are nested on one thread.
    const auto* outer = std::exchange(loadingOn, this);
    {
      std::lock_guard state(stateLock_);
      preparing_ = std::chrono::system_clock::now();
    }
    ModelPtr model;
    std::string why;
    try {
      model = load(stop);
      if (!model) why = "the model folder gave no model";
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      why = "unknown failure";
    }
    {
      std::lock_guard state(stateLock_);
      preparing_.reset();
    }
    {
      // The failure is recorded before the promise is set, so a caller woken by a null model
      // already finds the reason and, if a retry is allowed, can start one at once.
      std::lock_guard guard(lock_);
      // A load given up because the registration is finishing is no failure of the folder.
      if (!model && !stop.stop_requested()) failed(n, std::move(why));
    }
    promise->set_value(model);
    loadingOn = outer;
    // running_ falls only after the promise is set, so a finish waiting on another thread returns
    // once the result has been delivered.
    std::lock_guard guard(lock_);
    --running_;
    ended_.notify_all();
  };
  ++running_;
  if (starter_) {
    // lock_ is held here and the body takes it too, so a starter has to run the body on another
    // thread.
    starter_(std::move(body));
  } else {
    try {
      threads_.emplace_back(std::move(body));
    } catch (const std::system_error&) {
      // No thread to be had: the load counts as failed, so a later request may try again.
      --running_;
      failed(n, "no thread could be started for the load");
      promise->set_value(nullptr);
    }
  }
  return future;
}

// Needs lock_ held. A failure of an attempt that a newer one has replaced is not counted. Dropping
// loading_ is what allows a retry: the first and second failures drop it, the third keeps it, and
// from then on requests get the same null result until a loader is registered again.
void TextModel::Registration::failed(int attempt, std::string why) {
  if (attempt != attempt_) return;
  ++failures_;
  lastFailure_ = std::move(why);
  if (failures_ <= 2) loading_.reset();
}

// Blocks until the load ends. lock_ is released before the wait, because the load needs it to
// record its outcome and the two would otherwise wait for each other.
TextModel::ModelPtr TextModel::Registration::installed() {
  std::shared_future<ModelPtr> task;
  {
    std::lock_guard guard(lock_);
    task = started();
  }
  if (!task.valid()) return nullptr;
  return task.get();
}

void TextModel::Registration::prepareInBackground() {
  std::lock_guard guard(lock_);
  (void)started();
}

// Reads under stateLock_ alone; the time is set only while a loader runs.
std::optional<std::chrono::system_clock::time_point> TextModel::Registration::preparingSince() const {
  std::lock_guard state(stateLock_);
  return preparing_;
}

std::optional<std::string> TextModel::Registration::lastFailure() const {
  std::lock_guard guard(lock_);
  return lastFailure_;
}

int TextModel::Registration::attempts() const {
  std::lock_guard guard(lock_);
  return attempt_;
}

// May be called again, since a later call finds no threads left to join. No new load starts
// afterwards, but installed still gives out a model that was already loaded.
void TextModel::Registration::finish() {
  std::vector<std::thread> threads;
  {
    std::unique_lock guard(lock_);
    finished_ = true;
    stop_.request_stop();
    // A loader that ends the process itself cannot wait for its own end.
    const bool inside = loadingOn == this;
    // A load that calls finish is itself counted in running_, so waiting for 0 would never end; 1
    // means the others are done.
    ended_.wait(guard, [&] { return running_ == (inside ? 1 : 0); });
    // A thread cannot join itself, so a calling load thread is detached and only the others are
    // joined, after lock_ is released.
    const auto self = std::find_if(threads_.begin(), threads_.end(),
                                   [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    if (self != threads_.end()) {
      self->detach();
      threads_.erase(self);
    }
    threads.swap(threads_);
  }
  // Joined, not only waited for: a load thread's own thread-local objects belong to the libraries
  // it loaded, and are destroyed when it ends.
  for (auto& t : threads) t.join();
}

namespace {

// The main thread's thread-local objects are destroyed when it ends the process, before any
// object with static storage duration.
struct FinishAtProcessEnd {
  ~FinishAtProcessEnd() { TextModel::process().finish(); }
};

}  // namespace

TextModel::Registration& TextModel::process() {
  // Never destroyed: engines on other threads may still hold it while the process ends.
  static Registration* registration = new Registration();
  // On Linux the thread id equals the process id only on the main thread. On another thread the
  // object's destructor would finish the registration as soon as that thread ended.
  if (::gettid() == ::getpid()) {
    static thread_local FinishAtProcessEnd finishing;
    (void)finishing;
  }
  return *registration;
}

// Only stores the loader with its own copy of the path; the folder is read when a load starts.
void TextModel::registerDirectory(const std::filesystem::path& directory) {
  process().registerLoader(
      Registration::StoppableLoader([directory](std::stop_token stop) { return fromDirectory(directory, stop); }));
}
void TextModel::prepareInBackground() { process().prepareInBackground(); }
TextModel::ModelPtr TextModel::installed() { return process().installed(); }
std::optional<std::chrono::system_clock::time_point> TextModel::preparingSince() { return process().preparingSince(); }
std::optional<std::string> TextModel::loadFailure() { return process().lastFailure(); }

// The detector id only has to end with unreadDetectorID, so an id with something in front of it
// matches as well. The size check keeps the subtraction from wrapping round for a shorter id.
bool isNotReadByTextModel(const DetectionResult& result) {
  if (result.category() != PIICategory::unreadText) return false;
  const std::string& id = result.detectorID();
  const std::string suffix = TextModel::unreadDetectorID;
  return id.size() >= suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace calverin::detect
