// Logging facade: levels, targets, a maximum level and one installable logger.
// The maximum level starts at Off, so nothing is built or written until a program raises it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace shell::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
  Level level;
  std::string_view target;
  std::string_view module_path;
  std::string_view file;
  std::uint32_t line;
  std::string message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  // Receives every record the maximum level admits.
  virtual void Log(const Record& record) = 0;
};

// Installs the logger (not owned; nullptr removes it).
void SetLogger(Logger* logger);
void SetMaxLevel(Level level);
Level MaxLevel();

// Whether a record of `level` would be handed to the logger; test this before building one.
inline bool Admits(Level level) {
  return level != Level::Off && static_cast<int>(level) <= static_cast<int>(MaxLevel());
}

void Emit(const Record& record);

// Builds the message with `make_message` only when errors are admitted.
template <class MakeMessage>
void Error(std::string_view target, std::string_view module_path, std::string_view file, std::uint32_t line,
           MakeMessage&& make_message) {
  if (!Admits(Level::Error)) return;
  Emit(Record{Level::Error, target, module_path, file, line, std::forward<MakeMessage>(make_message)()});
}

}  // namespace shell::log
