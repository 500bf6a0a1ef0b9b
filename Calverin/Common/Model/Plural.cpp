#include "Common/Model/Plural.h"

#include <memory>
#include <unordered_map>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace calverin::app::Plural {

namespace {

icu::UnicodeString unicode(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString qt(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The language of the app's texts.
const icu::Locale& textLocale() { return icu::Locale::getEnglish(); }

// The pattern as ICU has read it. Reading a pattern, and the language's plural rules with it, costs
// far more than filling it in, and the views word the same few texts again on every change: each
// thread keeps the patterns it has read (a message is not to be shared between threads).
const icu::MessageFormat* readPattern(const QString& pattern) {
  constexpr std::size_t kKept = 256;
  thread_local std::unordered_map<QString, std::unique_ptr<icu::MessageFormat>> kept;
  if (const auto it = kept.find(pattern); it != kept.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  auto message = std::make_unique<icu::MessageFormat>(unicode(pattern), textLocale(), status);
  if (U_FAILURE(status)) return nullptr;
  if (kept.size() >= kKept) kept.clear();
  return kept.emplace(pattern, std::move(message)).first->second.get();
}

}  // namespace

QString format(const QString& pattern, const std::vector<Argument>& arguments) {
  const icu::MessageFormat* message = readPattern(pattern);
  if (message == nullptr) return pattern;
  UErrorCode status = U_ZERO_ERROR;
  std::vector<icu::Formattable> values;
  values.reserve(arguments.size());
  for (const auto& argument : arguments) {
    if (const auto* n = std::get_if<long long>(&argument)) {
      values.emplace_back(static_cast<int64_t>(*n));
    } else {
      values.emplace_back(unicode(std::get<QString>(argument)));
    }
  }
  icu::UnicodeString out;
  icu::FieldPosition ignored;
  message->format(values.data(), static_cast<int32_t>(values.size()), out, ignored, status);
  if (U_FAILURE(status)) return pattern;
  return qt(out);
}

bool isPattern(const QString& text) { return text.contains(QLatin1String(", plural,")); }

QString category(long long n) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(textLocale(), status));
  if (U_FAILURE(status) || !rules) return QStringLiteral("other");
  return qt(rules->select(static_cast<double>(n)));
}

}  // namespace calverin::app::Plural
