/*
 * Answers which WebView2 runtime would be used, and starts an environment with it. SearchRuntime
 * gives the rules in webview2_search.h their real registry, environment and file callbacks, and
 * both public entry points go through it, so the version reported and the runtime loaded are
 * chosen by the same rules. The search runs afresh on each call and nothing is cached.
 * CreateEnvironment then loads the DLL found, looks up its export and passes it a
 * reference-counted options object built here.
 */
#include "shell/win32/webview2_loader.h"

#include "shell/win32/os_win32.h"
#include "shell/win32/webview2_search.h"

#include <winver.h>

#include <cstring>
#include <vector>

namespace webview2 {
namespace {

// ---------------------------------------------------------------------------
// Registry, environment and files, as the search logic sees them.

std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring& subkey, std::wstring_view value,
                                             REGSAM view) {
  // Gives the value as text, or none when the key or value is missing or has a type other than the
  // two requested. A DWORD is turned into decimal text, so a policy stored as the number 1 reads
  // as "1", the same as the string form.
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring name(value);
  std::optional<std::wstring> result;
  std::vector<BYTE> buffer(256);
  // Repeats until the value fits: on ERROR_MORE_DATA `size` holds the bytes needed, and asking
  // again also copes with a value that grew between two calls.
  while (true) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    const LSTATUS status = RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                                        buffer.data(), &size);
    if (status == ERROR_MORE_DATA) {
      buffer.resize(size + sizeof(wchar_t));
      continue;
    }
    if (status == ERROR_SUCCESS) {
      if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        result = std::to_wstring(number);
      } else if (type == REG_SZ) {
        // RegGetValueW makes sure a string ends in a null even if it was stored without one, which
        // is what allows building the text from a bare pointer.
        result = std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()));
      }
    }
    break;
  }
  RegCloseKey(key);
  return result;
}

// The API returns 0 for a missing variable and also for an empty one, so both come back as none.
std::optional<std::wstring> EnvironmentVariable(std::wstring_view name) {
  const std::wstring key(name);
  std::wstring value(64, L'\0');
  while (true) {
    const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    // On success the length leaves out the terminating null; when the buffer is too small it is
    // the size needed including it. A value of 100 characters thus first yields 101, the buffer
    // grows to 101, and the second call returns 100, which fits.
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// A directory of that name does not count as a file, nor does a path whose attributes cannot be
// read.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the ProductVersion string from one fixed string table of the version resource; a file
// without that table or string gives none.
std::optional<std::wstring> DllProductVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &text, &length) || !text ||
      length == 0) {
    return std::nullopt;
  }
  // `text` points into `block`, so it has to be copied before the block is freed on return.
  return std::wstring(static_cast<const wchar_t*>(text));
}

// Both key prefixes end in a backslash because the setting name or client id is appended directly.
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr wchar_t kClientStateKey[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

// The overrides are kept beside the result because CreateEnvironment still needs the user data
// folder from them after the search.
struct Search {
  Overrides overrides;
  SearchResult result;
};

// Splits the executable's path for two uses: with "C:\Apps\shell.exe", "C:\Apps" is the base for a
// relative runtime folder and "shell.exe" is the value name looked up under the policy keys.
Search SearchRuntime() {
  const std::wstring executable = shell::win32::ExecutablePath().value_or(L"");
  const auto slash = executable.find_last_of(L"\\/");
  const std::wstring directory = slash == std::wstring::npos ? std::wstring() : executable.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? executable : executable.substr(slash + 1);

  const OverrideSources sources{
      EnvironmentVariable,
      [](PolicyRoot root, std::wstring_view setting, std::wstring_view valueName) {
        return ReadRegistryText(root == PolicyRoot::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                kPolicyKey + std::wstring(setting), valueName, 0);
      },
  };
  // EdgeUpdate registers runtimes in the 32-bit view of the registry.
  const SearchEnvironment environment{
      directory,
      [](RegistryHive hive, std::wstring_view clientId) {
        return ReadRegistryText(hive == RegistryHive::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                kClientStateKey + std::wstring(clientId), L"EBWebView", KEY_WOW64_32KEY);
      },
      FileExists,
      DllProductVersion,
  };
  // The overrides must be resolved first, since LocateRuntime reads them to decide where to look.
  Search search{ResolveOverrides(sources, name), {}};
  search.result = LocateRuntime(search.overrides, environment);
  return search;
}

// ---------------------------------------------------------------------------
// The options object handed to the runtime.

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  // The interface is a C-style struct whose callers go through `lpVtbl`, so an object is usable
  // only once this pointer is set.
  EnvironmentOptions() { lpVtbl = &kVtbl; }

  // The downcast holds because kVtbl is private to this class: a `self` arriving through that
  // table is an EnvironmentOptions.
  static EnvironmentOptions* From(ICoreWebView2EnvironmentOptions* self) {
    return static_cast<EnvironmentOptions*>(self);
  }

 private:
  static HRESULT STDMETHODCALLTYPE QueryInterface(ICoreWebView2EnvironmentOptions* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    // The extension interfaces (Options2 and later) are not offered: their
    // defaults are what we want, and older SDKs never offered them either.
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, ICoreWebView2EnvironmentOptions::kIid)) {
      *out = self;
      // COM requires the pointer handed out to carry its own reference, which the receiver
      // releases.
      AddRef(self);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE AddRef(ICoreWebView2EnvironmentOptions* self) { return ++From(self)->references_; }
  static ULONG STDMETHODCALLTYPE Release(ICoreWebView2EnvironmentOptions* self) {
    // The new count is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = --From(self)->references_;
    if (left == 0) delete From(self);
    return left;
  }

  // An unset field is a success with a null text, which is how the runtime learns that it should
  // use its default. Otherwise the receiver gets its own copy, and a null copy is reported as out
  // of memory.
  static HRESULT Get(const std::optional<std::wstring>& field, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!field) return S_OK;
    *value = CoTaskCopy(*field);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  // A null `value` clears the field. Copying the text can throw, and an exception must not cross
  // the COM boundary, so it is turned into an HRESULT here.
  static HRESULT Put(std::optional<std::wstring>& field, LPCWSTR value) {
    try {
      field = value ? std::optional<std::wstring>(value) : std::nullopt;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  static HRESULT STDMETHODCALLTYPE GetArguments(ICoreWebView2EnvironmentOptions* self, LPWSTR* value) {
    return Get(From(self)->arguments_, value);
  }
  static HRESULT STDMETHODCALLTYPE PutArguments(ICoreWebView2EnvironmentOptions* self, LPCWSTR value) {
    return Put(From(self)->arguments_, value);
  }
  static HRESULT STDMETHODCALLTYPE GetLanguage(ICoreWebView2EnvironmentOptions* self, LPWSTR* value) {
    return Get(From(self)->language_, value);
  }
  static HRESULT STDMETHODCALLTYPE PutLanguage(ICoreWebView2EnvironmentOptions* self, LPCWSTR value) {
    return Put(From(self)->language_, value);
  }
  static HRESULT STDMETHODCALLTYPE GetTargetVersion(ICoreWebView2EnvironmentOptions* self, LPWSTR* value) {
    return Get(From(self)->targetVersion_, value);
  }
  static HRESULT STDMETHODCALLTYPE PutTargetVersion(ICoreWebView2EnvironmentOptions* self, LPCWSTR value) {
    return Put(From(self)->targetVersion_, value);
  }
  static HRESULT STDMETHODCALLTYPE GetSingleSignOn(ICoreWebView2EnvironmentOptions* self, BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = From(self)->singleSignOn_;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE PutSingleSignOn(ICoreWebView2EnvironmentOptions* self, BOOL allow) {
    From(self)->singleSignOn_ = allow;
    return S_OK;
  }

  // The table is filled by position, so the entries must stay in the order in which
  // ICoreWebView2EnvironmentOptionsVtbl declares its members.
  static constexpr ICoreWebView2EnvironmentOptionsVtbl kVtbl{
      &QueryInterface,  &AddRef,           &Release,         &GetArguments,    &PutArguments, &GetLanguage,
      &PutLanguage,     &GetTargetVersion, &PutTargetVersion, &GetSingleSignOn, &PutSingleSignOn,
  };

  // Starts at one, the creator's reference, which CreateEnvironmentOptions adopts instead of
  // adding another. It is atomic so that references can be taken and dropped on different threads.
  std::atomic<ULONG> references_{1};
  std::optional<std::wstring> arguments_;
  std::optional<std::wstring> language_;
  // Set from the start, so the runtime is told the minimum version although
  // CreateEnvironmentOptions does not put one.
  std::optional<std::wstring> targetVersion_{kTargetCompatibleBrowserVersion};
  BOOL singleSignOn_ = FALSE;
};

}  // namespace

// Runs the search without loading the DLL, so a version here does not prove that the DLL can be
// loaded.
std::optional<std::wstring> AvailableBrowserVersion() {
  auto search = SearchRuntime();
  if (!search.result.runtime) return std::nullopt;
  return std::move(search.result.runtime->version);
}

ComRef<ICoreWebView2EnvironmentOptions> CreateEnvironmentOptions(const EnvironmentRequest& request) {
  auto options = ComRef<ICoreWebView2EnvironmentOptions>::Adopt(new EnvironmentOptions);
  // Empty texts stay unset so the runtime applies its own defaults.
  if (!request.additionalBrowserArguments.empty()) {
    options->lpVtbl->put_AdditionalBrowserArguments(options.get(), request.additionalBrowserArguments.c_str());
  }
  if (!request.language.empty()) options->lpVtbl->put_Language(options.get(), request.language.c_str());
  return options;
}

HRESULT CreateEnvironment(const EnvironmentRequest& request,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  const Search search = SearchRuntime();
  // Past this switch the error is kNone, which LocateRuntime sets only together with a location;
  // the dereference below relies on that.
  switch (search.result.error) {
    case SearchError::kNone:
      break;
    case SearchError::kNotSupported:
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    case SearchError::kNotFound:
    default:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  const RuntimeLocation& runtime = *search.result.runtime;
  // Stays loaded for the life of the process: the runtime's objects live in it.
  HMODULE module = LoadLibraryExW(runtime.dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // GetLastError has to be read right after the failed call, before another API call can overwrite
  // it.
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  const auto create = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentExport)));
  if (!create) return HRESULT_FROM_WIN32(GetLastError());

  // Held in a local because the export receives a pointer into this text; a temporary would be
  // gone before the call. Absent becomes null, the runtime's default folder.
  const auto userDataFolder = EffectiveUserDataFolder(search.overrides, request.userDataFolder);
  const auto options = CreateEnvironmentOptions(request);
  return create(true, runtime.runtimeType, userDataFolder ? userDataFolder->c_str() : nullptr,
                reinterpret_cast<IUnknown*>(options.get()), handler);
}

}  // namespace webview2
