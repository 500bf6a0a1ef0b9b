/*
 * Turns English keys and verifier lines into the words shown to the person, and row tints into
 * colours. valueTypeWord() and verifierLineForm() classify the input; the code here translates and
 * fills what they return, and where translated() finds no entry the English stays. The overloads
 * without a catalog use the current one.
 */
#include "Office/Views/OfficeWording.h"

#include "Common/Model/Plural.h"

namespace calverin::app {

namespace {

QString translated(const QString& key, const Localized::Catalog& catalog) {
  // The key is itself the English text, so English needs no lookup, and an empty lookup below
  // counts as no entry.
  if (catalog.isEnglish()) return key;
  const QString translation = catalog.lookup(key);
  return translation.isEmpty() ? key : translation;
}

}  // namespace

QString valueTypeName(const QString& key) { return valueTypeName(key, Localized::Catalog::current()); }

QString valueTypeName(const QString& key, const Localized::Catalog& catalog) {
  const ValueTypeWord word = valueTypeWord(key);
  return word.translatable ? translated(word.text, catalog) : word.text;
}

QString localizedVerifierLine(const QString& line) {
  return localizedVerifierLine(line, Localized::Catalog::current());
}

QString localizedVerifierLine(const QString& line, const Localized::Catalog& catalog) {
  const VerifierLineForm form = verifierLineForm(line);
  switch (form.kind) {
    case VerifierLineForm::Kind::format: {
      if (Plural::isPattern(form.text)) {
        std::vector<Plural::Argument> values;
        for (const auto& argument : form.arguments) {
          // Anything but a long long is taken to be a QString; std::get would throw on a third
          // type.
          if (const auto* n = std::get_if<long long>(&argument)) {
            values.emplace_back(*n);
          } else {
            values.emplace_back(std::get<QString>(argument));
          }
        }
        return Plural::format(translated(form.text, catalog), values);
      }
      std::vector<Localized::Argument> arguments(form.arguments.begin(), form.arguments.end());
      // Numbers as they were written: no group separators, so an English line comes out unchanged.
      QLocale locale = catalog.locale();
      // Added to the options the locale already has, so those stay in force: 12345 is not written
      // as 12,345.
      locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
      // A translation whose placeholders do not fit the values falls back to the English format.
      if (auto filled = Localized::fill(translated(form.text, catalog), arguments, locale)) return *filled;
      // If even the English pattern cannot be filled, the line is returned untouched.
      if (auto english = Localized::fill(form.text, arguments, locale)) return *english;
      return line;
    }
    case VerifierLineForm::Kind::prefix:
      // Only the fixed beginning is translated; the rest is appended as it was written.
      return translated(form.text, catalog) + form.rest;
    case VerifierLineForm::Kind::whole:
      return catalog.freeText(line);
    case VerifierLineForm::Kind::asIs:
      return line;
  }
  return line;
}

const ColorToken& tintToken(RowTint tint) {
  switch (tint) {
    case RowTint::warning:
      return DesignSystem::warning();
    case RowTint::danger:
      return DesignSystem::danger();
    case RowTint::success:
      return DesignSystem::success();
    case RowTint::inkTertiary:
      return DesignSystem::inkTertiary();
  }
  // The cases above all return, so this serves only a value not listed there.
  return DesignSystem::inkTertiary();
}

}  // namespace calverin::app
