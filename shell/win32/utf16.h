// UTF-8 <-> UTF-16 for the Win32 API. Invalid input becomes U+FFFD, never an error.
#pragma once

#include <string>
#include <string_view>

namespace shell::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace shell::win32
