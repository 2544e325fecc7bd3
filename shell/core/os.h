// Small operating-system services the core needs; one definition per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

// Fills `out` with cryptographically secure random bytes; a failure is fatal.
void FillRandom(std::span<std::uint8_t> out);

// The folder holding the running executable, UTF-8; none when it cannot be determined.
std::optional<std::string> ResourceFolder();

// Sets a variable of the process environment.
void SetEnvironmentVariable(std::string_view name, std::string_view value);

}  // namespace shell
