#pragma once
// The inference runtime behind one narrow interface, so that only one source file sees the
// runtime's headers. Inputs are named 32-bit integer tensors; the output named "logits" comes
// back as 32-bit floats in linear index order.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace calverin::detect {

class NeuralNetwork {
public:
  struct IntTensor {
    std::string name;
    std::vector<int64_t> shape;
    const int32_t* values = nullptr;  // product(shape) values, owned by the caller
  };
  struct Output {
    std::vector<int64_t> shape;
    std::vector<float> values;
  };

  virtual ~NeuralNetwork() = default;
  // Throws TextModelError: prediction when the runtime fails, coderValueNotFound when the model
  // gives no "logits" tensor.
  virtual Output predict(const std::vector<IntTensor>& inputs) const = 0;
};

// Loads a TorchScript file after checking that its SHA-256 (lower-case hex) is `expectedSha256`:
// a TorchScript file is code, so only the file the manifest names is ever run. The bytes that
// were checked are the bytes that are loaded. Throws TextModelError (fileRead, digestMismatch,
// modelLoad). Once `stop` is set it loads nothing more and throws TextModelError (stopped); a
// step already begun (opening the runtime, reading the model) is always finished first.
std::shared_ptr<const NeuralNetwork> loadTorchScript(const std::filesystem::path& file,
                                                     const std::string& expectedSha256, std::stop_token stop = {});

// Threads the runtime may use for one prediction (set once, before the first load).
inline constexpr int kInferenceThreads = 1;

}  // namespace calverin::detect
