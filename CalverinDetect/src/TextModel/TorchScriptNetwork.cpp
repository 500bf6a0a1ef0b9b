#include <calverin/detect/TextModel/NeuralNetwork.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include <calverin/detect/TextModel/TextModelError.h>
#include <calverin/platform/Crypto.h>

#include "../../TextModel/runtime/TorchScriptRuntime.h"

namespace calverin::detect {

// Where a program built in the tree finds the tree's copy when it lies deeper than one folder
// down (tools, some test programs): the build folder, from a file the build generates.
const char* textModelBuildTree();

namespace {

struct Runtime {
  CalverinTorchLoad load = nullptr;
  CalverinTorchPredict predict = nullptr;
  CalverinTorchFree free = nullptr;
  std::string failure;
};

#ifndef CALVERIN_MODULE_FOLDER
#define CALVERIN_MODULE_FOLDER "lib/calverin"
#endif

bool liesWithin(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const auto relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// The runtime module, opened once per process and never closed (its static state must outlive
// every model). It lies in ../lib/<triplet>/calverin beside the running program, installed and
// as built; CALVERIN_TORCH_RUNTIME names another copy by its absolute path.
const Runtime& runtime() {
  static const Runtime r = [] {
    Runtime out;
    std::filesystem::path path;
    if (const char* override = std::getenv("CALVERIN_TORCH_RUNTIME"); override && *override) {
      path = override;
    } else {
      std::error_code error;
      const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) {
        out.failure = "the inference runtime cannot be found: " + error.message();
        return out;
      }
      const std::filesystem::path name = "libcalverin_torch_runtime.so";
      path = (self.parent_path() / ".." / CALVERIN_MODULE_FOLDER / name).lexically_normal();
      // Only a program that lies inside the build tree ever looks there: an installed one never
      // opens code from the folder it was built in.
      const std::filesystem::path tree = textModelBuildTree();
      if (!std::filesystem::exists(path, error) && !tree.empty() && liesWithin(self, tree))
        path = tree / CALVERIN_MODULE_FOLDER / name;
    }
    // Code is only ever loaded from a named place, never searched for along the library path.
    if (!path.is_absolute()) {
      out.failure = "the inference runtime must be named by an absolute path";
      return out;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      out.failure = std::string("the inference runtime cannot be loaded: ") + (why ? why : "unknown");
      return out;
    }
    out.load = reinterpret_cast<CalverinTorchLoad>(dlsym(handle, "calverin_torch_load"));
    out.predict = reinterpret_cast<CalverinTorchPredict>(dlsym(handle, "calverin_torch_predict"));
    out.free = reinterpret_cast<CalverinTorchFree>(dlsym(handle, "calverin_torch_free"));
    if (!out.load || !out.predict || !out.free) out.failure = "the inference runtime lacks its entry points";
    return out;
  }();
  return r;
}

class TorchScriptNetwork final : public NeuralNetwork {
public:
  explicit TorchScriptNetwork(void* module) : module_(module) {}
  ~TorchScriptNetwork() override { runtime().free(module_); }
  TorchScriptNetwork(const TorchScriptNetwork&) = delete;
  TorchScriptNetwork& operator=(const TorchScriptNetwork&) = delete;

  Output predict(const std::vector<IntTensor>& inputs) const override {
    std::vector<const char*> names;
    std::vector<const int64_t*> shapes;
    std::vector<int> ranks;
    std::vector<const int32_t*> values;
    for (const auto& in : inputs) {
      names.push_back(in.name.c_str());
      shapes.push_back(in.shape.data());
      ranks.push_back(static_cast<int>(in.shape.size()));
      values.push_back(in.values);
    }
    Output out;
    char error[512] = {};
    const int status = runtime().predict(
        module_, static_cast<int>(inputs.size()), names.data(), shapes.data(), ranks.data(), values.data(),
        [](void* context, const int64_t* shape, int rank, const float* data, int64_t count) {
          auto* o = static_cast<Output*>(context);
          o->shape.assign(shape, shape + rank);
          o->values.assign(data, data + count);
        },
        &out, error, sizeof error);
    if (status == 2) throw TextModelError(TextModelError::Kind::coderValueNotFound, error);
    if (status != 0) throw TextModelError(TextModelError::Kind::prediction, error);
    return out;
  }

private:
  void* module_;
};

}  // namespace

std::shared_ptr<const NeuralNetwork> loadTorchScript(const std::filesystem::path& file,
                                                     const std::string& expectedSha256, std::stop_token stop) {
  const auto stopPoint = [&stop] {
    if (stop.stop_requested()) throw TextModelError(TextModelError::Kind::stopped, "the model load was stopped");
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + file.filename().string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + file.filename().string());
  std::string expected = expectedSha256;
  for (auto& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto digest = platform::hexEncode(
      platform::crypto::sha256(platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  if (digest != expected)
    throw TextModelError(TextModelError::Kind::digestMismatch, "the model file is not the one its manifest names");
  stopPoint();
  const Runtime& r = runtime();
  if (!r.failure.empty()) throw TextModelError(TextModelError::Kind::modelLoad, r.failure);
  stopPoint();
  char error[512] = {};
  void* module = r.load(bytes.data(), bytes.size(), kInferenceThreads, error, sizeof error);
  if (!module) throw TextModelError(TextModelError::Kind::modelLoad, error);
  return std::make_shared<TorchScriptNetwork>(module);
}

}  // namespace calverin::detect
