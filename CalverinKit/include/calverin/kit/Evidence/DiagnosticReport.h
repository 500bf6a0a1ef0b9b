#pragma once
// A plain-text summary of one review that can be sent with a problem report without disclosing
// the document: environment, settings, a salted digest instead of the name, and per-page counts.
#include <calverin/kit/Records/InventoryRecord.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

struct DiagnosticReport {
  struct Environment {
    std::string appVersion;
    std::string build;
    std::string system;
    std::string hardware;
    std::string locale;
    // The running program and this computer.
    static Environment current();
    friend bool operator==(const Environment&, const Environment&) = default;
  };

  struct Settings {
    double dpi = 300;
    std::string compression = "lossless";
    std::vector<std::string> recognitionLanguages;  // sorted
    std::vector<std::string> detectorTiers;         // sorted
    std::int64_t disabledCategoryCount = 0;
    std::int64_t customRuleCount = 0;
    bool pseudonymise = false;
    bool searchableOutput = false;
    bool recordInputHash = false;
    bool stampsProduction = false;
    bool allowsUnattended = false;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  struct Page {
    std::int64_t index = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::optional<double> renderedAtDPI;
    std::map<std::string, std::int64_t> detectionsByCategory;
    std::int64_t approved = 0;
    std::int64_t rejected = 0;
    std::int64_t undecided = 0;
    std::int64_t readRegions = 0;
    std::int64_t unreadLines = 0;
    std::int64_t linesCarriedByTextLayer = 0;
    std::int64_t textLayerWords = 0;
    std::optional<std::string> verification;
    friend bool operator==(const Page&, const Page&) = default;
  };

  std::chrono::system_clock::time_point generatedAt;
  Environment environment;
  Settings settings;
  std::string documentReference;
  std::string format;
  std::int64_t pageCount = 0;
  std::map<std::string, std::int64_t> inventorySummary;
  std::vector<Page> pages;
  std::optional<std::string> note;

  // The document name is replaced by a reference salted with a new random UUID; it is not kept.
  DiagnosticReport(std::chrono::system_clock::time_point generatedAt, Environment environment, Settings settings,
                   std::string_view documentName, std::string format, std::int64_t pageCount,
                   std::map<std::string, std::int64_t> inventorySummary, std::vector<Page> pages,
                   std::optional<std::string> note);

  // "doc-" and base 36 of FNV-1a 64 over salt, NUL, name, modulo 2^32 − 1.
  static std::string reference(std::string_view name, std::string_view salt);
  // `timeZone`: an IANA id for the "Generated" line; empty means this computer's zone.
  std::string text(std::string_view timeZone = {}) const;
  friend bool operator==(const DiagnosticReport&, const DiagnosticReport&) = default;
};

// Counts of what a PDF carries besides its pages, only the entries that apply.
std::map<std::string, std::int64_t> diagnosticSummary(const InventoryRecord& inventory);

}  // namespace calverin::kit
