// The fuzz build leaves out the one source that includes libtorch's headers: clang 16 with
// libstdc++ 12 in C++20 refuses them (std::vector<c10::IValue> is instantiated while IValue is
// still incomplete). Text detection on fuzzed bytes runs without the entity model.
#include <calverin/detect/TextModel/NeuralNetwork.h>
#include <calverin/detect/TextModel/TextModelError.h>

namespace calverin::detect {

std::shared_ptr<const NeuralNetwork> loadTorchScript(const std::filesystem::path&, const std::string&,
                                                     std::stop_token) {
  throw TextModelError(TextModelError::Kind::modelLoad, "the entity model is not part of fuzz builds");
}

}  // namespace calverin::detect
