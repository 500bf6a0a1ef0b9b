// The only source file that sees the inference runtime's headers; built as a module of its own
// (heavy to compile, slow to start) and reached only through the C functions below.
#include "TorchScriptRuntime.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <ATen/Parallel.h>
#include <torch/script.h>

namespace {

// The BLAS under the runtime (OpenBLAS on Debian) starts a thread a core of its own and lets them
// spin after every product the model asks for; inference keeps to its own thread count, so the
// BLAS does too. A count the user set for it still holds; another BLAS has no such setting.
void limitBlasThreads(int threads) {
  if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr) return;
  void* blas = dlopen("libopenblas.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (blas == nullptr) return;
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(blas, "openblas_set_num_threads"))) set(threads);
  dlclose(blas);
}

void say(char* error, size_t size, const std::string& what) {
  if (!error || size == 0) return;
  std::strncpy(error, what.c_str(), size - 1);
  error[size - 1] = '\0';
}

struct Module {
  torch::jit::Module module;
  std::vector<std::string> arguments;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* calverin_torch_load(const char* bytes, size_t size, int threads,
                                                                            char* error, size_t errorSize) {
  static std::once_flag once;
  std::call_once(once, [threads] {
    limitBlasThreads(threads);
    at::set_num_threads(threads);
    try {
      at::set_num_interop_threads(threads);
    } catch (const c10::Error&) {
      // fixed already by an earlier user of the runtime in this process
    }
  });
  try {
    std::istringstream stream(std::string(bytes, size));
    auto m = std::make_unique<Module>();
    m->module = torch::jit::load(stream, torch::kCPU);
    m->module.eval();
    for (const auto& a : m->module.get_method("forward").function().getSchema().arguments())
      if (a.name() != "self") m->arguments.push_back(a.name());
    return m.release();
  } catch (const std::exception& e) {
    say(error, errorSize, e.what());
  }
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) int calverin_torch_predict(
    void* handle, int inputCount, const char* const* names, const int64_t* const* shapes, const int* ranks,
    const int32_t* const* values, CalverinTorchReceive receive, void* context, char* error, size_t errorSize) {
  auto* m = static_cast<Module*>(handle);
  try {
    c10::InferenceMode inference;
    std::vector<c10::IValue> arguments;
    for (const auto& name : m->arguments) {
      int found = -1;
      for (int i = 0; i < inputCount; ++i)
        if (name == names[i]) found = i;
      if (found < 0) {
        say(error, errorSize, "the model asks for an unknown input " + name);
        return 1;
      }
      const std::vector<int64_t> shape(shapes[found], shapes[found] + ranks[found]);
      arguments.emplace_back(torch::from_blob(const_cast<int32_t*>(values[found]), shape, torch::kInt32).clone());
    }
    const c10::IValue result = m->module.get_method("forward")(std::move(arguments));
    if (!result.isGenericDict()) {
      say(error, errorSize, "the model gives no named outputs");
      return 2;
    }
    const auto dict = result.toGenericDict();
    const auto it = dict.find(c10::IValue(std::string("logits")));
    if (it == dict.end() || !it->value().isTensor()) {
      say(error, errorSize, "the model gives no logits");
      return 2;
    }
    const at::Tensor logits = it->value().toTensor().to(torch::kFloat32).contiguous();
    const std::vector<int64_t> shape(logits.sizes().begin(), logits.sizes().end());
    receive(context, shape.data(), static_cast<int>(shape.size()), logits.data_ptr<float>(), logits.numel());
    return 0;
  } catch (const std::exception& e) {
    say(error, errorSize, e.what());
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) void calverin_torch_free(void* handle) {
  delete static_cast<Module*>(handle);
}
