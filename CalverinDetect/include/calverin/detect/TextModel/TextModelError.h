#pragma once
// Failures of loading and running the on-device entity model.
#include <stdexcept>
#include <string>

namespace calverin::detect {

class TextModelError : public std::runtime_error {
public:
  enum class Kind {
    fileRead,             // a file is missing or unreadable
    fileReadCorruptFile,  // a file is malformed
    coderValueNotFound,   // the model gave no usable "logits"
    labelOrderMismatch,   // a student manifest without the fixed label order
    digestMismatch,       // the model file is not the one the manifest names
    modelLoad,            // the runtime refused the model
    prediction,           // the runtime failed while predicting
    stopped,              // the load was given up because the process is ending
  };
  TextModelError(Kind kind, const std::string& detail) : std::runtime_error(detail), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

}  // namespace calverin::detect
