#pragma once
// The on-device entity model: its manifest, the folder it is built from, and the one
// process-wide registration that loads it once, in the background, with at most three attempts.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/detect/TextModel/GLiNER.h>
#include <calverin/detect/TextModel/NeuralNetwork.h>

namespace calverin::detect {

class TextModel {
public:
  // The manifest, "manifest.json".
  struct Record {
    std::string id;
    std::string sha256;  // of "model.pt"; checked before the file is loaded
    std::string calibrationVersion;
    float operatingPoint = 0.5f;
    std::string computeUnit;
    std::vector<std::string> languagesValidated;
    std::vector<std::string> languagesNotValidated;
    std::optional<std::vector<GLiNER::Label>> labels;
    std::optional<std::vector<GLiNER::Label>> active;
    std::optional<std::string> kind;
    std::optional<std::vector<std::string>> calibratedOn;
    std::optional<double> alpha;

    // Strict decoding: required keys, exact types, label strings of the eight labels only.
    // Throws TextModelError (fileReadCorruptFile) with the decoder's message.
    static Record fromJSON(std::string_view json);
    std::string toJSON() const;  // absent optional fields are left out
    bool isCalibrated(const std::string& source) const;
    friend bool operator==(const Record&, const Record&) = default;
  };

  // Where inference may run. The platform runs on the CPU whatever the manifest asks.
  enum class ComputeUnits { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };
  static ComputeUnits computeUnits(const std::string& name);

  using NetworkLoader =
      std::function<std::shared_ptr<const NeuralNetwork>(const std::filesystem::path&, const std::string&)>;

  // Builds a model from a folder. Throws TextModelError, SentencePiece/Protobuf errors. With a
  // stop token, each step first checks it and throws TextModelError (stopped) once it is set.
  static std::shared_ptr<const TextModel> fromDirectory(const std::filesystem::path& directory);
  static std::shared_ptr<const TextModel> fromDirectory(const std::filesystem::path& directory, std::stop_token stop);
  static std::shared_ptr<const TextModel> fromDirectory(const std::filesystem::path& directory,
                                                        const NetworkLoader& loader);
  TextModel(Record record, std::shared_ptr<const EntityRecognizer> network);

  const Record& record() const noexcept { return record_; }
  const EntityRecognizer& network() const noexcept { return *network_; }
  std::shared_ptr<const EntityRecognizer> networkPointer() const noexcept { return network_; }

  static constexpr const char* unreadDetectorID = "TextModel.unread_text";
  static constexpr Rect unplacedBounds{0, 0, 1, 1};

  using ModelPtr = std::shared_ptr<const TextModel>;

  class Registration {
  public:
    using Loader = std::function<ModelPtr()>;
    // A loader that gives up at its next step once the registration is finished.
    using StoppableLoader = std::function<ModelPtr(std::stop_token)>;
    // Runs on each load's own thread; tests count them.
    using ThreadStarter = std::function<void(std::function<void()>)>;

    // Each load runs on a thread of its own, which finish() joins.
    Registration();
    explicit Registration(ThreadStarter starter);
    // Finishes first: a running load never outlives its registration.
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    void registerLoader(Loader load);
    void registerLoader(StoppableLoader load);
    // The current or last load, starting one when allowed; an invalid future when nothing is registered.
    std::shared_future<ModelPtr> started();
    // Waits for the load; none when nothing is registered or the loads failed.
    ModelPtr installed();
    void prepareInBackground();
    std::optional<std::chrono::system_clock::time_point> preparingSince() const;
    // The last load failure since registering, for the note the review window shows.
    std::optional<std::string> lastFailure() const;
    int attempts() const;
    // Asks a running load to stop at its next step, waits until it has ended, and starts no load
    // after: later requests get the model already loaded, or none. A library in the middle of
    // being loaded is never left half-initialised. The process registration is finished this way
    // before static objects are destroyed (see process()).
    void finish();

  private:
    void failed(int attempt, std::string why);

    ThreadStarter starter_;  // none: threads_ below
    mutable std::mutex lock_;
    StoppableLoader load_;
    std::stop_source stop_;
    bool finished_ = false;
    int running_ = 0;
    std::condition_variable ended_;
    std::vector<std::thread> threads_;
    std::optional<std::shared_future<ModelPtr>> loading_;
    int attempt_ = 0;
    int failures_ = 0;
    std::optional<std::string> lastFailure_;
    mutable std::mutex stateLock_;
    std::optional<std::chrono::system_clock::time_point> preparing_;
  };

  // The process-wide registration. Reached first from the main thread, it is finished when that
  // thread ends the process (returning from main or calling exit), before any static object is
  // destroyed: a load still running then would race the libraries' own teardown.
  static Registration& process();
  static void registerDirectory(const std::filesystem::path& directory);
  static void prepareInBackground();
  static ModelPtr installed();
  static std::optional<std::chrono::system_clock::time_point> preparingSince();
  static std::optional<std::string> loadFailure();

private:
  Record record_;
  std::shared_ptr<const EntityRecognizer> network_;
};

// True for the unread-text findings of the text model, also behind another layer's prefix.
bool isNotReadByTextModel(const DetectionResult& result);

}  // namespace calverin::detect
