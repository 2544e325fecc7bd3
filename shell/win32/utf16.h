// Text for the Win32 API: UTF-8 <-> UTF-16 (invalid input becomes U+FFFD, never an error)
// and the system's error texts.
#pragma once

#include <string>
#include <string_view>

namespace shell::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for a Win32 error code, with the code itself appended.
std::string SystemMessage(unsigned long code);

}  // namespace shell::win32
