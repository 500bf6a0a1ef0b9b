/*
 * Turns the state of an update, held in one variant, into a status line, the actions to offer and
 * a busy flag. A new state without a matching lambda stops line from compiling, but offers and
 * isBusy would accept it silently, as offering nothing and not busy.
 */
#include "calverin/platform/UpdateStatus.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace calverin::platform {

namespace {
// Joins several lambdas into one callable, so that std::visit picks one by the type of the state.
// The using declaration puts their call operators into one overload set; without it the call would
// be ambiguous.
template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
// Lets Visitor{...} deduce the lambda types, which cannot be written out.
template <class... F>
Visitor(F...) -> Visitor<F...>;
}  // namespace

// nullopt means there is nothing to show. The lambdas spell out their return type because
// std::visit needs the same one from each.
std::optional<std::string> UpdateStatus::line(const std::string& appName) const {
  return std::visit(
      Visitor{
          [](const Idle&) -> std::optional<std::string> { return std::nullopt; },
          [](const Checking&) -> std::optional<std::string> { return std::string("Checking for updates\u2026"); },
          [&](const UpToDate& s) -> std::optional<std::string> {
            return appName + " is up to date (checked " + s.checkedAt + ").";
          },
          [&](const Available& s) -> std::optional<std::string> {
            return appName + " " + s.version +
                   " is available. Install downloads it and relaunches; Later asks again another day.";
          },
          [](const Downloading& s) -> std::optional<std::string> {
            std::string text = "Downloading the update\u2026";
            // A fraction of 0.426 shows as 43%; without a fraction the percentage is left out.
            if (s.fraction) text += " " + std::to_string(std::llround(*s.fraction * 100.0)) + "%";
            return text;
          },
          [](const Extracting&) -> std::optional<std::string> { return std::string("Preparing the update\u2026"); },
          [&](const ReadyToInstall& s) -> std::optional<std::string> {
            return appName + " " + s.version + " is ready. Install and Relaunch applies it now.";
          },
          [&](const Installing&) -> std::optional<std::string> {
            return "Installing the update\u2026 " + appName + " relaunches by itself.";
          },
          [](const Failed& s) -> std::optional<std::string> {
            return "The update check did not work: " + s.reason +
                   " Try again later; nothing has changed on this computer.";
          },
      },
      value_);
}

std::vector<UpdateAction> UpdateStatus::offers() const {
  if (std::holds_alternative<Available>(value_))
    return {UpdateAction::install, UpdateAction::later, UpdateAction::skip};
  if (std::holds_alternative<Downloading>(value_) || std::holds_alternative<Extracting>(value_)) {
    return {UpdateAction::cancel};
  }
  if (std::holds_alternative<ReadyToInstall>(value_)) return {UpdateAction::installAndRelaunch, UpdateAction::later};
  // The states not handled above, such as Checking and Installing, offer nothing.
  return {};
}

// Available and ReadyToInstall wait for the user, so they do not count as busy.
bool UpdateStatus::isBusy() const {
  return std::holds_alternative<Checking>(value_) || std::holds_alternative<Downloading>(value_) ||
         std::holds_alternative<Extracting>(value_) || std::holds_alternative<Installing>(value_);
}

std::string UpdateStatus::day(long long secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[48];  // room for any int the fields could hold
  // tm_year counts from 1900 and tm_mon from 0, so 86400 seconds gives 1970-01-02, in UTC.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return text;
}

}  // namespace calverin::platform
