// An opener that opens nothing: records each request and completes it at once, or later.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/opener/opener.h"

namespace shell::testing {

class FakeOpener final : public opener::OpenerService {
 public:
  void OpenUrl(std::string_view url, std::optional<std::string_view> with, opener::OpenDone done) override {
    opened.emplace_back(url);
    programs.emplace_back(with ? std::optional<std::string>(*with) : std::nullopt);
    if (defer) {
      pending.push_back(std::move(done));
    } else {
      done(outcome);
    }
  }

  std::vector<std::string> opened;
  std::vector<std::optional<std::string>> programs;
  Result<void> outcome = Ok();  // what every request ends with
  bool defer = false;           // keep `done` in `pending` instead of calling it
  std::vector<opener::OpenDone> pending;
};

}  // namespace shell::testing
