// The only source file that sees the inference runtime's headers: it is heavy to compile.
#include <calverin/detect/TextModel/NeuralNetwork.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include <ATen/Parallel.h>
#include <torch/script.h>

#include <calverin/detect/TextModel/TextModelError.h>
#include <calverin/platform/Crypto.h>

namespace calverin::detect {

namespace {

std::string hex(const std::array<std::uint8_t, 32>& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const auto b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

void boundThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    at::set_num_threads(kInferenceThreads);
    try {
      at::set_num_interop_threads(kInferenceThreads);
    } catch (const c10::Error&) {
      // Already fixed by an earlier user of the runtime in this process.
    }
  });
}

class TorchScriptNetwork final : public NeuralNetwork {
public:
  explicit TorchScriptNetwork(torch::jit::Module module) : module_(std::move(module)) {
    module_.eval();
    const auto& schema = module_.get_method("forward").function().getSchema();
    for (const auto& argument : schema.arguments())
      if (argument.name() != "self") argumentNames_.push_back(argument.name());
  }

  Output predict(const std::vector<IntTensor>& inputs) const override {
    try {
      c10::InferenceMode inference;
      std::vector<c10::IValue> arguments;
      for (const auto& name : argumentNames_) {
        const IntTensor* found = nullptr;
        for (const auto& in : inputs)
          if (in.name == name) found = &in;
        if (!found) throw TextModelError(TextModelError::Kind::prediction, "the model asks for an unknown input " + name);
        arguments.emplace_back(
            torch::from_blob(const_cast<int32_t*>(found->values), found->shape, torch::kInt32).clone());
      }
      const c10::IValue result = module_.get_method("forward")(std::move(arguments));
      if (!result.isGenericDict())
        throw TextModelError(TextModelError::Kind::coderValueNotFound, "the model gives no named outputs");
      const auto dict = result.toGenericDict();
      const auto it = dict.find(c10::IValue(std::string("logits")));
      if (it == dict.end() || !it->value().isTensor())
        throw TextModelError(TextModelError::Kind::coderValueNotFound, "the model gives no logits");
      const at::Tensor logits = it->value().toTensor().to(torch::kFloat32).contiguous();
      Output out;
      out.shape.assign(logits.sizes().begin(), logits.sizes().end());
      const float* data = logits.data_ptr<float>();
      out.values.assign(data, data + logits.numel());
      return out;
    } catch (const c10::Error& e) {
      throw TextModelError(TextModelError::Kind::prediction, e.what_without_backtrace());
    } catch (const std::bad_alloc&) {
      throw;
    }
  }

private:
  mutable torch::jit::Module module_;
  std::vector<std::string> argumentNames_;
};

}  // namespace

std::shared_ptr<const NeuralNetwork> loadTorchScript(const std::filesystem::path& file, const std::string& expectedSha256) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + file.filename().string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + file.filename().string());
  std::string expected = expectedSha256;
  for (auto& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto digest = hex(platform::crypto::sha256(
      platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  if (digest != expected)
    throw TextModelError(TextModelError::Kind::digestMismatch, "the model file is not the one its manifest names");
  boundThreads();
  try {
    std::istringstream stream(std::move(bytes));
    return std::make_shared<TorchScriptNetwork>(torch::jit::load(stream, torch::kCPU));
  } catch (const c10::Error& e) {
    throw TextModelError(TextModelError::Kind::modelLoad, e.what_without_backtrace());
  }
}

}  // namespace calverin::detect
