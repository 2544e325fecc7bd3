#include "shell/core/download_names.h"

#include <algorithm>
#include <array>

#include "shell/core/lexical_path.h"

namespace shell {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point starting at `s[i]` and its length in bytes; kInvalid and 1 for a byte that
// starts no valid UTF-8 sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07;
  else return {kInvalid, 1};
  if (i + length > s.size()) return {kInvalid, 1};
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {kInvalid, 1};
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {kInvalid, 1};
  return {c, length};
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Marks that change the direction of the text around them: they can make "txt.exe" read
// as "exe.txt", so a name keeps none of them.
bool IsDirectionMark(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One path element made plain: invalid bytes and control characters become "_", direction
// marks go, and leading dots and spaces and trailing spaces are dropped.
std::string CleanElement(std::string_view element) {
  std::string out;
  for (std::size_t i = 0; i < element.size();) {
    const auto [c, length] = DecodeUtf8(element, i);
    if (c == kInvalid || IsControl(c)) out += '_';
    else if (!IsDirectionMark(c)) out.append(element.substr(i, length));
    i += length;
  }
  const std::size_t first = out.find_first_not_of(". ");
  if (first == std::string::npos) return {};
  out.erase(0, first);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// The compressions that follow ".tar" in a name that is one extension for its reader.
constexpr std::array<std::string_view, 8> kTarCompressions{"gz", "bz2", "xz", "zst", "lz", "lzma", "br", "z"};

// Cuts `name` to at most `limit` bytes, keeping its extension and whole characters.
std::string CutToLimit(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  const std::string extension(NameExtension(name));
  std::size_t cut = limit - extension.size();
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::string stem = name.substr(0, cut);
  stem.erase(stem.find_last_not_of(' ') + 1);
  return stem + extension;
}

}  // namespace

std::string_view NameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view after = name.substr(dot + 1);
  // A short run of letters and digits: "v1.2 final" has no extension to keep apart.
  if (after.empty() || after.size() > 10 || !std::all_of(after.begin(), after.end(), IsAsciiAlnum)) return {};
  const std::string_view before = name.substr(0, dot);
  const bool compressed = std::any_of(kTarCompressions.begin(), kTarCompressions.end(),
                                      [&](std::string_view c) { return EqualsIgnoringCase(after, c); });
  if (compressed && before.size() > 4 && EqualsIgnoringCase(before.substr(before.size() - 4), ".tar"))
    return name.substr(dot - 4);
  return name.substr(dot);
}

std::string CleanFileName(std::string_view suggested) {
  // The last element that keeps something: "../../.bashrc" is "bashrc", "dir/" is "dir".
  std::string name;
  std::string_view rest = suggested;
  while (name.empty() && !rest.empty()) {
    const std::size_t separator = rest.find_last_of("/\\");
    if (separator == std::string_view::npos) {
      name = CleanElement(rest);
      break;
    }
    name = CleanElement(rest.substr(separator + 1));
    rest = rest.substr(0, separator);
  }
  if (name.empty()) return "download";
  return CutToLimit(std::move(name), kMaxFileNameBytes);
}

std::string NumberedName(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  const std::string_view extension = NameExtension(name);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<std::string> ChooseFreeName(std::string_view name,
                                   const std::function<Result<bool>(const std::string&)>& claim) {
  for (int n = 0; n <= kMaxNameNumber; ++n) {
    std::string candidate = NumberedName(name, n);
    auto taken = claim(candidate);
    if (!taken) return taken.error();
    if (*taken) return candidate;
  }
  return MakeError("every name from `" + std::string(name) + "` to `" + NumberedName(name, kMaxNameNumber) +
                   "` is in use");
}

std::optional<std::string> DownloadFolder(std::optional<std::string_view> configured,
                                          std::optional<std::string_view> home) {
  using lexical_path::Style;
  const bool usable_home = home && lexical_path::IsAbsolute(*home, Style::posix);
  if (configured && lexical_path::IsAbsolute(*configured, Style::posix) &&
      !(usable_home && lexical_path::Normalize(*configured, Style::posix) ==
                           lexical_path::Normalize(*home, Style::posix)))
    return std::string(*configured);
  if (usable_home) return lexical_path::Join(*home, "Downloads", Style::posix);
  return std::nullopt;
}

}  // namespace shell
