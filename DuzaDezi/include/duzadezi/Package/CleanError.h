/*
 * Carries several kinds of failure in one exception type, told apart by kind(). The constructor is
 * private, so callers build an error through the named factories, each taking the payload of its
 * case. A handler checks kind() before it relies on choices(), text() or format().
 */
#pragma once

#include "duzadezi/Model/Choice.h"
#include "duzadezi/Package/UnsupportedFormat.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace duzadezi {

// The errors of cleaning and pseudonymising; the description is the message
// the person reads.
class CleanError : public std::exception {
public:
  enum class Case { choiceRequired, unsupportedTrackedChange, unsupported, internalInconsistency };

  static CleanError choiceRequired(std::vector<Choice> choices);
  static CleanError unsupportedTrackedChange(std::string kindOfChange);
  static CleanError unsupported(UnsupportedFormat format);
  static CleanError internalInconsistency(std::string text);

  Case kind() const noexcept { return kind_; }
  const std::vector<Choice>& choices() const noexcept { return choices_; }
  // The kind of change or the internal message.
  const std::string& text() const noexcept { return text_; }
  const std::optional<UnsupportedFormat>& format() const noexcept { return format_; }
  const std::string& description() const noexcept { return description_; }
  // The pointer is into description_, so it must not be used after this error is destroyed.
  const char* what() const noexcept override { return description_.c_str(); }

  // Leaves out description_: equality rests on the kind and its payload, not on the wording shown.
  friend bool operator==(const CleanError& a, const CleanError& b) noexcept {
    return a.kind_ == b.kind_ && a.choices_ == b.choices_ && a.text_ == b.text_ && a.format_ == b.format_;
  }

private:
  CleanError(Case kind, std::vector<Choice> choices, std::string text, std::optional<UnsupportedFormat> format);

  Case kind_;
  std::vector<Choice> choices_;
  std::string text_;
  // UnsupportedFormat has no default constructor; the optional lets an error exist without one.
  std::optional<UnsupportedFormat> format_;
  std::string description_;
};

}  // namespace duzadezi
