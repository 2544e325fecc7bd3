// Z85 (ZeroMQ RFC 32): four bytes as five printable characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Encodes `data`, whose length must be a multiple of 4; nothing otherwise.
std::optional<std::string> Z85Encode(std::span<const std::uint8_t> data);
// Decodes `text`, whose length must be a multiple of 5 and whose characters and
// groups must be valid; nothing otherwise.
std::optional<std::vector<std::uint8_t>> Z85Decode(std::string_view text);

}  // namespace shell
