// Glob patterns against labels, checked against a plain reference: the pattern is split into
// tokens by the documented syntax and matched by dynamic programming. The two must agree on
// which patterns are valid and on every match; an escaped copy of a text matches only itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/core/glob.h"

namespace {

struct Token {
  enum Kind { literal, any_one, any_run, set } kind;
  char ch = 0;
  std::array<bool, 256> members{};
};

std::optional<std::vector<Token>> Tokenize(std::string_view p) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '*') {
      out.push_back({Token::any_run});
    } else if (c == '?') {
      out.push_back({Token::any_one});
    } else if (c == '\\') {
      if (i + 1 == p.size()) return std::nullopt;
      out.push_back({Token::literal, p[++i]});
    } else if (c == '[') {
      Token t{Token::set};
      std::size_t j = i + 1;
      bool negate = false;
      if (j < p.size() && (p[j] == '!' || p[j] == '^')) negate = true, ++j;
      bool first = true;
      // Items until an unescaped "]" that is not the first item; "a-b" is a range unless b is "]".
      auto item = [&](std::size_t& k) -> std::optional<char> {
        if (k >= p.size()) return std::nullopt;
        if (p[k] == '\\') {
          if (k + 1 >= p.size()) return std::nullopt;
          ++k;
        }
        return p[k++];
      };
      while (true) {
        if (j >= p.size()) return std::nullopt;
        if (p[j] == ']' && !first) break;
        first = false;
        const auto lo = item(j);
        if (!lo) return std::nullopt;
        char hi = *lo;
        if (j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']') {
          ++j;
          const auto h = item(j);
          if (!h) return std::nullopt;
          hi = *h;
        }
        for (int v = static_cast<unsigned char>(*lo); v <= static_cast<unsigned char>(hi); ++v)
          t.members[static_cast<std::size_t>(v)] = true;
      }
      if (negate)
        for (auto& m : t.members) m = !m;
      out.push_back(t);
      i = j;
    } else {
      out.push_back({Token::literal, c});
    }
  }
  return out;
}

bool ReferenceMatch(const std::vector<Token>& tokens, std::string_view text) {
  // can[t] : tokens[0..k) can consume text[0..t)
  std::vector<bool> can(text.size() + 1, false);
  can[0] = true;
  for (const auto& tok : tokens) {
    std::vector<bool> next(text.size() + 1, false);
    for (std::size_t t = 0; t <= text.size(); ++t) {
      if (tok.kind == Token::any_run) {
        next[t] = can[t] || (t > 0 && next[t - 1]);
      } else if (t > 0 && can[t - 1]) {
        const auto c = static_cast<unsigned char>(text[t - 1]);
        next[t] = tok.kind == Token::any_one || (tok.kind == Token::literal && tok.ch == text[t - 1]) ||
                  (tok.kind == Token::set && tok.members[c]);
      }
    }
    can = std::move(next);
  }
  return can[text.size()];
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) out += {'\\', c};
  return out;
}

}  // namespace

// Input: pattern, a NUL byte, text. Without a NUL the input is used as both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);
  if (pattern.size() > 256 || text.size() > 256) return 0;  // the labels are short

  const auto glob = shell::GlobPattern::Compile(pattern);
  const auto tokens = Tokenize(pattern);
  FUZZ_CHECK(glob.ok() == tokens.has_value());
  if (glob) FUZZ_CHECK(glob->Matches(text) == ReferenceMatch(*tokens, text));

  const auto literal = shell::GlobPattern::Compile(Escape(text));
  FUZZ_CHECK(literal.ok());
  FUZZ_CHECK(literal->Matches(text));
  FUZZ_CHECK(!literal->Matches(std::string(text) + "x"));
  FUZZ_CHECK(text.empty() || !literal->Matches(text.substr(1)));
  return 0;
}
