// The settings: what the client sets (in initializationOptions, in
// didChangeConfiguration or in answer to workspace/configuration), what the
// server checks again when they change, and the settings of one check.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "lsp/file_names.h"
#include "lsp/state.h"

namespace tarnwick::lsp {
namespace {

// The version setting as a text: "3.4" as it is, the number 3.4 as "3.4";
// nullopt for a number that no "#.#" stands for, or a value of another
// type.
std::optional<std::string> versionText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!(number >= 0 && number < 10)) return std::nullopt;
  const int tenths = static_cast<int>(number * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The maxErrors setting: a whole number from 0, which may come as a
// floating-point number (5.0); nullopt for anything else.
std::optional<std::size_t> errorCount(const json& value) {
  if (value.is_number_unsigned()) {
    const auto count = value.get<std::uint64_t>();
    return count > std::numeric_limits<std::size_t>::max()
               ? std::numeric_limits<std::size_t>::max()
               : static_cast<std::size_t>(count);
  }
  if (value.is_number_integer())
    return value.get<std::int64_t>() >= 0
               ? std::optional<std::size_t>(
                     static_cast<std::size_t>(value.get<std::int64_t>()))
               : std::nullopt;
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (number >= 0 && number < 1e15 &&
        number == static_cast<double>(static_cast<std::uint64_t>(number)))
      return static_cast<std::size_t>(number);
  }
  return std::nullopt;
}

}  // namespace

bool Server::State::applySettings(const json& given) {
  if (!given.is_object()) return false;
  const json& settings =
      given.contains("tarnwick") && given["tarnwick"].is_object()
          ? given["tarnwick"]
          : given;
  const std::lock_guard<std::mutex> lock(mutex_);
  const CheckSettings before = settings_;
  if (const auto version = settings.find("version");
      version != settings.end() && !version->is_null()) {
    const std::optional<std::string> text = versionText(*version);
    if (const std::optional<int> number =
            text ? versionNumber(*text) : std::nullopt)
      settings_.version = *number;
    else
      notify("window/showMessage",
             json{{"type", wire(MessageType::warning)},
                  {"message",
                   "tarnwick: the version must be in the form # or "
                   "#.# (such as \"3.4\"); " +
                       (version->is_primitive() ? serialize(*version)
                                                : std::string("this one")) +
                       " is ignored"}});
  }
  if (const auto value = settings.find("annotationsEverywhere");
      value != settings.end() && value->is_boolean())
    settings_.annotationsEverywhere = value->get<bool>();
  if (const auto value = settings.find("extendsForConstrainedby");
      value != settings.end() && value->is_boolean())
    settings_.extendsForConstrainedby = value->get<bool>();
  if (const auto value = settings.find("requireUtf8");
      value != settings.end() && value->is_boolean())
    settings_.requireUtf8 = value->get<bool>();
  if (const auto value = settings.find("maxErrors");
      value != settings.end() && !value->is_null()) {
    if (const std::optional<std::size_t> count = errorCount(*value))
      settings_.maxErrors = *count;
    else
      notify("window/showMessage",
             json{{"type", wire(MessageType::warning)},
                  {"message",
                   "tarnwick: maxErrors must be a whole number, 0 for no "
                   "limit; " +
                       (value->is_primitive() ? serialize(*value)
                                              : std::string("this one")) +
                       " is ignored"}});
  }
  return !(settings_ == before);
}

void Server::State::settingsChanged() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, entry] : entries_)
      if (entry.open) checkDocument(key, entry);
  }
  checkWorkspace();
  // The version decides which words are keywords: the client asks for the
  // tokens again.
  if (refreshTokens_)
    request("workspace/semanticTokens/refresh", nullptr, "refresh");
}

void Server::State::configurationChanged(const json& params) {
  // A client that answers workspace/configuration is asked; another sends
  // the settings along.
  if (pullConfiguration_) {
    request("workspace/configuration",
            json{{"items", json::array({{{"section", "tarnwick"}}})}},
            "configuration");
  } else if (params.contains("settings") &&
             applySettings(params.at("settings"))) {
    settingsChanged();
  }
}

CheckSettings Server::State::settingsFor(const std::string& uri) const {
  CheckSettings settings = settings_;
  settings.dialect = dialectOfName(uri);
  settings.nestingLimit = pool_.nestingLimit();
  return settings;
}

}  // namespace tarnwick::lsp
