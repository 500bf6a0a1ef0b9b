/*
 * Represents the reasons a clean can stop, with a message built once at construction. The static
 * factories fill the field their case needs and leave the others empty; the private work of
 * choosing the wording is in describe, which the constructor calls.
 */
#include "duzadezi/Package/CleanError.h"

#include "duzadezi/Zip/ZipError.h"

namespace duzadezi {

namespace {

std::string describe(CleanError::Case kind, const std::vector<Choice>& choices, const std::string& text,
                     const std::optional<UnsupportedFormat>& format) {
  switch (kind) {
    case CleanError::Case::choiceRequired: {
      std::string out = "A decision is needed first: ";
      for (std::size_t i = 0; i < choices.size(); ++i) {
        // Separates the questions with a space, with none before the first.
        if (i) out += ' ';
        out += question(choices[i]);
      }
      return out;
    }
    case CleanError::Case::unsupportedTrackedChange:
      return "This file has a kind of tracked change Calverin can't resolve yet (" + ZipError::printable(text) +
             "). Accept or reject it in the app that made the file, then clean it.";
    case CleanError::Case::unsupported:
      // The format is optional for the type's sake; the unsupported factory passes one, and
      // without it the message is empty.
      return format ? format->description() : std::string();
    case CleanError::Case::internalInconsistency:
      // Part names in the text come from the file.
      return "Internal error: " + ZipError::printable(text);
  }
  return "Internal error: " + text;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. Since
// describe reads kind_, choices_, text_ and format_, description_ has to be declared after those
// four, or it would read members not yet built.
CleanError::CleanError(Case kind, std::vector<Choice> choices, std::string text,
                       std::optional<UnsupportedFormat> format)
    : kind_(kind),
      choices_(std::move(choices)),
      text_(std::move(text)),
      format_(std::move(format)),
      description_(describe(kind_, choices_, text_, format_)) {}

CleanError CleanError::choiceRequired(std::vector<Choice> choices) {
  return CleanError(Case::choiceRequired, std::move(choices), {}, std::nullopt);
}

CleanError CleanError::unsupportedTrackedChange(std::string kindOfChange) {
  return CleanError(Case::unsupportedTrackedChange, {}, std::move(kindOfChange), std::nullopt);
}

CleanError CleanError::unsupported(UnsupportedFormat format) {
  return CleanError(Case::unsupported, {}, {}, std::move(format));
}

CleanError CleanError::internalInconsistency(std::string text) {
  return CleanError(Case::internalInconsistency, {}, std::move(text), std::nullopt);
}

}  // namespace duzadezi
