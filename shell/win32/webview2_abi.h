// Our own declarations of the WebView2 COM interfaces the shell talks to.
//
// No SDK header is available to the mingw-w64 build, so the interfaces are
// written here in the C layout: each interface is a pointer to a table of
// function pointers, slot for slot in the order the runtime expects. Every
// interface is declared from slot 0 up to at least the last slot we call or
// implement; slots we never call are `Slot` placeholders. Below each table a
// WV2_PIN line per slot fixes its position at compile time, so an inserted,
// dropped or reordered slot breaks the build instead of calling the wrong
// method at run time.
//
// Conventions of the interface: every method is __stdcall, returns HRESULT
// (AddRef/Release return ULONG), takes the interface pointer first, and out
// strings are CoTaskMemAlloc'd by the callee and freed by the caller.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

#include <cstddef>

#include "shell/win32/webview2_enums.h"

namespace webview2 {

// A slot we never call. Only its size and position matter.
using Slot = void(STDMETHODCALLTYPE*)();

// Opens a table with the three IUnknown methods in COM's fixed order. Self is the interface's own
// type, so a call needs no cast of its first argument. A table starts either with this macro or
// with an embedded base table that does.
#define WV2_IUNKNOWN_SLOTS(Self)                                                  \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID riid, void** object); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                  \
  ULONG(STDMETHODCALLTYPE* Release)(Self * self);

// Compares a member's byte offset with the slot number times the pointer size: in a 64-bit build
// slot 3 has to lie at byte 24. For an array member the offset is that of its first element. The
// final semicolon is left to the place of use.
#define WV2_PIN(Vtbl, slot, member) \
  static_assert(offsetof(Vtbl, member) == (slot) * sizeof(void*), #Vtbl "::" #member " is not slot " #slot)

// Written once because these positions are the same in each table that spells out its IUnknown
// slots. A table that embeds an older one leaves it out, as the older table has already been
// checked.
#define WV2_PIN_IUNKNOWN(Vtbl)  \
  WV2_PIN(Vtbl, 0, QueryInterface); \
  WV2_PIN(Vtbl, 1, AddRef);         \
  WV2_PIN(Vtbl, 2, Release)

// The pins check where named members lie but would not notice one added after the last of them;
// the total size does. Eleven slots have to make 88 bytes in a 64-bit build.
#define WV2_SLOT_COUNT(Vtbl, count) \
  static_assert(sizeof(Vtbl) == (count) * sizeof(void*), #Vtbl " does not have " #count " slots")

// IIDs are written in registry form, exactly as published, and turned into
// GUIDs at compile time, so no byte is ever transcribed by hand.
consteval unsigned HexDigit(char c) {
  // Each range is shifted so that it starts at its own value: '7' gives 7, 'B' gives 66 - 65 + 10
  // = 11, and 'b' gives the same 11, so the case of an IID does not matter.
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  // A throw reached during constant evaluation is a compile error, and consteval allows no
  // run-time call, so a mistyped digit stops the build and nothing is thrown in the running
  // program.
  throw "not a hexadecimal digit";
}
// Reads `digits` characters from the zero-based index `first`, most significant digit first. The
// callers ask for at most 8 digits, which fit the 64-bit result with room to spare. An index past
// the end of the literal would fail to compile, as constant evaluation rejects such a read.
consteval unsigned long long HexField(const char* text, int first, int digits) {
  unsigned long long value = 0;
  // For "4B" the value goes from 0 to 0 * 16 + 4 = 4, then to 4 * 16 + 11 = 75, which is 0x4B.
  for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(text[first + i]);
  return value;
}
// N is deduced from the string literal, so the length is part of the type and can be checked with
// static_assert before a character is read.
template <std::size_t N>
consteval GUID ParseGuid(const char (&text)[N]) {
  // Two braces, four hyphens and 8 + 4 + 4 + 4 + 12 = 32 digits make 38 characters; the literal's
  // terminating zero is the 39th.
  static_assert(N == 39, "an IID is {8-4-4-4-12}");
  // The positions follow from the group widths: digits fill 1-8, 10-13, 15-18, 20-23 and 25-36,
  // which leaves the braces at 0 and 37 and the hyphens at 9, 14, 19 and 24. Only the separators
  // are tested here; HexDigit rejects a wrong character inside a group.
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}')
    throw "malformed IID";
  GUID guid{};
  // The casts lose nothing: eight hex digits fill exactly the 32 bits of Data1, and four fill the
  // 16 bits of Data2 and Data3.
  guid.Data1 = static_cast<unsigned long>(HexField(text, 1, 8));
  guid.Data2 = static_cast<unsigned short>(HexField(text, 10, 4));
  guid.Data3 = static_cast<unsigned short>(HexField(text, 15, 4));
  // The fourth group is stored as two separate bytes in text order, not as a 16-bit number,
  // because Data4 is a byte array. "A1B2" therefore gives 0xA1 and then 0xB2, whereas Data1 to
  // Data3 are integers in the machine's own byte order.
  guid.Data4[0] = static_cast<unsigned char>(HexField(text, 20, 2));
  guid.Data4[1] = static_cast<unsigned char>(HexField(text, 22, 2));
  // Two characters make one byte: i = 0 reads positions 25 and 26 into Data4[2], and i = 5 reads
  // 35 and 36 into Data4[7], just before the closing brace.
  for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(HexField(text, 25 + 2 * i, 2));
  return guid;
}
// Tries the parser at compile time on a text whose sixteen bytes all differ, so a shifted index or
// a swapped byte in a tested field cannot pass by chance. Data4[1] covers the split of the fourth
// group, and Data4[7] the last step of the loop.
static_assert(ParseGuid("{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}").Data1 == 0x0123ABCD &&
              ParseGuid("{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}").Data3 == 0x89EF &&
              ParseGuid("{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}").Data4[1] == 0xB2 &&
              ParseGuid("{0123ABCD-4567-89EF-A1B2-C3D4E5F60718}").Data4[7] == 0x18);

// The underlying type is fixed, so a variable of this enum can hold any 32-bit number the runtime
// writes, also one that has no name here. Code that reads a context back from get_ResourceContext
// has to allow for such values.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : INT32 {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
};
// get_ResourceContext writes through a pointer to this enum. If the type were narrower than the
// four bytes the runtime stores, the write would run over whatever lies next to the variable.
static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_CONTEXT) == 4);

// A bit mask; ALL takes every kind a runtime knows, now and later.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : UINT32 {
  // All 32 bits are set, which is why this enum is UINT32 while the others here are INT32: the
  // value does not fit a signed 32-bit type and would not compile there.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xffffffff,
};
// The mask is passed by value as the last argument of the filter method in ICoreWebView2_22, so
// its width is part of that call.
static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) == 4);

// Used in both directions: passed to the controller's MoveFocus when the host gives the view the
// focus, and read from the event's arguments when the view wants to give it up. NEXT and PREVIOUS
// stand for Tab and Shift+Tab.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : INT32 {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};
static_assert(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4);

// Not in the fact sheet: from Microsoft's WebView2 reference (COREWEBVIEW2_PROCESS_KIND).
enum COREWEBVIEW2_PROCESS_KIND : INT32 {
  // The runtime has further kinds, for instance for its GPU process, and these arrive as numbers
  // without a name here. Compare with the kind you want and do not take the two as a complete
  // list.
  COREWEBVIEW2_PROCESS_KIND_BROWSER = 0,
  COREWEBVIEW2_PROCESS_KIND_RENDERER = 1,
};
static_assert(sizeof(COREWEBVIEW2_PROCESS_KIND) == 4);

// Alpha first, passed by value.
struct COREWEBVIEW2_COLOR {
  // The order of the members is the order in memory: opaque red is {255, 255, 0, 0}. A GDI
  // COLORREF is laid out differently and cannot be copied over as it is.
  BYTE A, R, G, B;
};
// A four-byte structure passed by value travels in one register on x64. Padding or a wider channel
// would change how the argument is passed, and the callee would read something else.
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4);

// This type comes from the system header, not from here. The add_ methods write it through a
// pointer and the remove_ methods take it by value, so both sides must agree on its eight bytes.
static_assert(sizeof(EventRegistrationToken) == 8);

// The tables refer to one another in circles: an environment's methods take handlers whose Invoke
// takes an environment. Declaring the names first is enough, because the signatures use nothing
// but pointers to them.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
// Stays an incomplete type in this header, so a handler can receive the pointer but cannot call
// through it.
struct ICoreWebView2SourceChangedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2MoveFocusRequestedEventArgs;
// Like the browser-exit arguments on the next line it is never completed here; the event itself is
// the whole message.
struct ICoreWebView2DownloadStartingEventArgs;         // read for nothing: the runtime keeps its own UI
struct ICoreWebView2BrowserProcessExitedEventArgs;     // read for nothing
struct ICoreWebView2ControllerOptions;
struct ICoreWebView2ProcessInfoCollection;

// ---------------------------------------------------------------------------
// Handlers the shell implements: IUnknown plus one Invoke at slot 3.

#define WV2_HANDLER(Name, iid, ...)                                                  \
  struct Name;                                                                     \
  struct Name##Vtbl {                                                              \
    WV2_IUNKNOWN_SLOTS(Name)                                                       \
    HRESULT(STDMETHODCALLTYPE* Invoke)(Name * self, __VA_ARGS__);                  \
  };                                                                               \
  WV2_PIN_IUNKNOWN(Name##Vtbl);                                                    \
  WV2_PIN(Name##Vtbl, 3, Invoke);                                                  \
  WV2_SLOT_COUNT(Name##Vtbl, 4);                                                   \
  struct Name {                                                                    \
    static constexpr GUID kIid = ParseGuid(iid);                                   \
    const Name##Vtbl* lpVtbl;                                                      \
  }

// Each WV2_HANDLER line yields a four-slot table, its compile-time checks and a struct with kIid
// and lpVtbl; what follows the IID becomes Invoke's parameters after self. Check errorCode before
// using result. As with COM in-parameters generally, result is borrowed for the length of the
// call: AddRef it to keep it.
WV2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}",
            HRESULT errorCode, ICoreWebView2Environment* result);
// Serves both ways of making a controller, the plain one in slot 3 of the environment and the one
// with options in slot 21 of ICoreWebView2Environment10. A failure found after the creating call
// has returned shows in errorCode.
WV2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}",
            HRESULT errorCode, ICoreWebView2Controller* result);
// The id names the script for a later removal. RemoveScriptToExecuteOnDocumentCreated is an
// uncalled Slot in this header, so there is nothing here to hand the id back to.
WV2_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}",
            HRESULT errorCode, LPCWSTR id);
// The result is JSON text, not the bare value: a script that yields the string hi reports it with
// its quotation marks, and one that yields undefined reports null. Copy the text if it is needed
// after Invoke returns.
WV2_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, "{49511172-CC67-4BCA-9923-137112F4C4CC}",
            HRESULT errorCode, LPCWSTR resultObjectAsJson);
// The decision has to be made on args before Invoke returns, because GetDeferral, which would
// allow a later answer, is an uncalled Slot in the arguments' table.
WV2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}",
            ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
// Raised when script in the page calls window.chrome.webview.postMessage. It depends on the
// IsWebMessageEnabled setting: with that off, no message arrives here.
WV2_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, "{57213F19-00E6-49FA-8E07-898EA01ECBD2}",
            ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
// Raised for requests that match a filter added to the view. Registering this handler without
// adding a filter leaves it silent, so the two belong together.
WV2_HANDLER(ICoreWebView2WebResourceRequestedEventHandler, "{AB00B74C-15F1-4646-80E8-E76341D25D71}",
            ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
// Comes after NavigationStarting and before NavigationCompleted of the same load, and carries the
// same navigation id, by which the stages can be matched.
WV2_HANDLER(ICoreWebView2ContentLoadingEventHandler, "{364471E7-F2BE-4910-BDBA-D72077D51C4B}",
            ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args);
// Also raised when the address changes without a new document, such as a move to another fragment.
// The arguments are opaque here, so the new address is read with get_Source on the sender.
WV2_HANDLER(ICoreWebView2SourceChangedEventHandler, "{3C067F9F-5388-4772-8B48-79F7EF1AB37C}",
            ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs* args);
// The arguments passed in are of the first version. The reason for the failure takes a
// QueryInterface on them for ICoreWebView2ProcessFailedEventArgs2.
WV2_HANDLER(ICoreWebView2ProcessFailedEventHandler, "{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}",
            ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
// A server redirect raises this again with the same navigation id, so two calls do not have to
// mean two navigations.
WV2_HANDLER(ICoreWebView2NavigationStartingEventHandler, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}",
            ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);
// The end of a navigation whether it went well or not; read get_IsSuccess before treating the page
// as loaded.
WV2_HANDLER(ICoreWebView2NavigationCompletedEventHandler, "{D33A35BF-1C49-4F98-93AB-006E0533FE1C}",
            ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);
// Its arguments are a plain IUnknown: the event carries nothing.
WV2_HANDLER(ICoreWebView2WindowCloseRequestedEventHandler, "{5C19E9E0-092F-486B-AFFA-CA8231913039}",
            ICoreWebView2* sender, IUnknown* args);
// Answers one call in slot 36 of ICoreWebView2. The text is the JSON object the protocol method
// returned, valid for the length of the call like other in-parameters.
WV2_HANDLER(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, "{5C4889F0-5EF6-4C5A-952C-D8F1B92D0574}",
            HRESULT errorCode, LPCWSTR returnObjectAsJson);

// Its registration sits in slot 75, in ICoreWebView2_4, so it takes a runtime that answers for
// that newer interface.
WV2_HANDLER(ICoreWebView2DownloadStartingEventHandler, "{EFEDC989-C396-41CA-83F7-07F845A55724}",
            ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args);
// The sender is the controller and not the view, because leaving the page with Tab concerns the
// window that hosts it.
WV2_HANDLER(ICoreWebView2MoveFocusRequestedEventHandler, "{69035451-6DC7-4CB8-9BCE-B2BD70AD289F}",
            ICoreWebView2Controller* sender, ICoreWebView2MoveFocusRequestedEventArgs* args);
// The sender is the environment, as the browser process belongs to it and not to a single view.
WV2_HANDLER(ICoreWebView2BrowserProcessExitedEventHandler, "{FA504257-A216-4911-A860-FE8825712861}",
            ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs* args);

#undef WV2_HANDLER

// ---------------------------------------------------------------------------
// ICoreWebView2EnvironmentOptions — implemented by the shell; every slot is real.

struct ICoreWebView2EnvironmentOptions;
// Here the roles are reversed: the shell supplies the table and the runtime calls into it. A null
// entry would become a call to address zero as soon as the runtime used it, so fill each member,
// the setters too.
struct ICoreWebView2EnvironmentOptionsVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2EnvironmentOptions)
  HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
  // An incoming string is borrowed from the caller, so a setter that keeps the value has to copy
  // it. The getter in turn hands out a fresh allocation and never its own buffer, because the
  // caller frees what it gets.
  HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
  HRESULT(STDMETHODCALLTYPE* get_Language)(ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
  HRESULT(STDMETHODCALLTYPE* put_Language)(ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
  HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)(ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
  HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)(ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
  // BOOL is a four-byte int, so the getter stores a full-width 0 or 1. The one-byte C++ bool
  // appears in this header in CreateEnvironmentFn alone, and the two are not interchangeable in a
  // binary interface.
  HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)(ICoreWebView2EnvironmentOptions* self, BOOL* allow);
  HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)(ICoreWebView2EnvironmentOptions* self, BOOL allow);
};
// After IUnknown come four pairs of getter and setter; counting from 0, pair k lies at 3 + 2k and
// 4 + 2k. Language is pair 1 and so takes slots 5 and 6.
WV2_PIN_IUNKNOWN(ICoreWebView2EnvironmentOptionsVtbl);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 3, get_AdditionalBrowserArguments);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 4, put_AdditionalBrowserArguments);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 5, get_Language);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 6, put_Language);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 7, get_TargetCompatibleBrowserVersion);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 8, put_TargetCompatibleBrowserVersion);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 9, get_AllowSingleSignOnUsingOSPrimaryAccount);
WV2_PIN(ICoreWebView2EnvironmentOptionsVtbl, 10, put_AllowSingleSignOnUsingOSPrimaryAccount);
WV2_SLOT_COUNT(ICoreWebView2EnvironmentOptionsVtbl, 11);
struct ICoreWebView2EnvironmentOptions {
  // CreateEnvironmentFn receives the options as a bare IUnknown pointer, so the runtime gets to
  // this table by asking QueryInterface for this IID. An implementation has to answer it as well
  // as IUnknown's own.
  static constexpr GUID kIid = ParseGuid("{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}");
  // The one non-static member, so it lies at offset 0, where COM looks for the table pointer; the
  // static kIid takes no room in the object. An implementing object likewise has to keep this
  // pointer first.
  const ICoreWebView2EnvironmentOptionsVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// ICoreWebView2Environment

struct ICoreWebView2EnvironmentVtbl {
  // A method is called as env->lpVtbl->Method(env, ...): there is no hidden this pointer, and self
  // is passed by hand. Passing a different object than the one the table was read from would
  // compile and then work on the wrong object.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2Environment)
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(
      ICoreWebView2Environment* self, HWND parentWindow,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  // The headers are one text, with a line break between header lines. The response comes back as a
  // reference that the caller releases, also after it has been given to a request with
  // put_Response.
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(
      ICoreWebView2Environment* self, IStream* content, int statusCode, LPCWSTR reasonPhrase,
      LPCWSTR headers, ICoreWebView2WebResourceResponse** response);
  HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(ICoreWebView2Environment* self, LPWSTR* versionInfo);
  // These two are not called but cannot be dropped: each interface that extends this table counts
  // its own slots from 8.
  Slot add_NewBrowserVersionAvailable;
  Slot remove_NewBrowserVersionAvailable;
};
WV2_PIN_IUNKNOWN(ICoreWebView2EnvironmentVtbl);
WV2_PIN(ICoreWebView2EnvironmentVtbl, 3, CreateCoreWebView2Controller);
WV2_PIN(ICoreWebView2EnvironmentVtbl, 4, CreateWebResourceResponse);
WV2_PIN(ICoreWebView2EnvironmentVtbl, 5, get_BrowserVersionString);
WV2_PIN(ICoreWebView2EnvironmentVtbl, 6, add_NewBrowserVersionAvailable);
WV2_PIN(ICoreWebView2EnvironmentVtbl, 7, remove_NewBrowserVersionAvailable);
// Eight slots, 0 to 7; this count is the first slot number of the tables that embed this one.
WV2_SLOT_COUNT(ICoreWebView2EnvironmentVtbl, 8);
struct ICoreWebView2Environment {
  // Also the value to ask for when stepping back from a newer environment interface to this one by
  // QueryInterface.
  static constexpr GUID kIid = ParseGuid("{B96D755E-0319-4E92-A296-23436F46A1FC}");
  const ICoreWebView2EnvironmentVtbl* lpVtbl;
};

// The browser process's end, heard before any view exists.
struct ICoreWebView2Environment5;
// An extended interface: the older table whole, then its own methods, 8 + 4 + 2 = 14 slots. Get
// the pointer by QueryInterface with this interface's IID. A runtime that is too old refuses, and
// a plain cast instead would read past the end of its table.
struct ICoreWebView2Environment5Vtbl {
  // A member and not a C++ base class, as a derived struct with data in both parts is no longer
  // standard-layout, which offsetof relies on. Older methods are reached through lpVtbl->base,
  // with self cast to the older type.
  ICoreWebView2EnvironmentVtbl base;
  // Slots that nobody calls need no names of their own: four pointers in an array take the same
  // room as four members, here 8 to 11.
  Slot slots8to11[4];  // ICoreWebView2Environment2 to 4
  HRESULT(STDMETHODCALLTYPE* add_BrowserProcessExited)(
      ICoreWebView2Environment5* self, ICoreWebView2BrowserProcessExitedEventHandler* handler,
      EventRegistrationToken* token);
  // Takes the token that add_BrowserProcessExited wrote, so the caller has to store it for as long
  // as the handler may need removing.
  HRESULT(STDMETHODCALLTYPE* remove_BrowserProcessExited)(ICoreWebView2Environment5* self, EventRegistrationToken token);
};
// A pin at 8 shows that the embedded table ends with slot 7; the one at 12 shows that the array is
// four slots long.
WV2_PIN(ICoreWebView2Environment5Vtbl, 8, slots8to11);
WV2_PIN(ICoreWebView2Environment5Vtbl, 12, add_BrowserProcessExited);
WV2_PIN(ICoreWebView2Environment5Vtbl, 13, remove_BrowserProcessExited);
WV2_SLOT_COUNT(ICoreWebView2Environment5Vtbl, 14);
struct ICoreWebView2Environment5 {
  static constexpr GUID kIid = ParseGuid("{319E423D-E0D7-4B8D-9254-AE9475DE9B17}");
  const ICoreWebView2Environment5Vtbl* lpVtbl;
};

// The processes of the environment: which one is the page's renderer.
struct ICoreWebView2Environment8;
// The nesting goes one level deeper: 14 slots from ICoreWebView2Environment5, four unnamed ones,
// then GetProcessInfos at 18. The first environment table is now lpVtbl->base.base.
struct ICoreWebView2Environment8Vtbl {
  ICoreWebView2Environment5Vtbl base;
  Slot slots14to17[4];  // ICoreWebView2Environment6 and 7, ProcessInfosChanged
  // Gives the caller a reference to a collection, to be read with get_Count and GetValueAtIndex
  // and then released.
  HRESULT(STDMETHODCALLTYPE* GetProcessInfos)(ICoreWebView2Environment8* self,
                                             ICoreWebView2ProcessInfoCollection** value);
};
WV2_PIN(ICoreWebView2Environment8Vtbl, 14, slots14to17);
WV2_PIN(ICoreWebView2Environment8Vtbl, 18, GetProcessInfos);
WV2_SLOT_COUNT(ICoreWebView2Environment8Vtbl, 19);
struct ICoreWebView2Environment8 {
  static constexpr GUID kIid = ParseGuid("{D6EB91DD-C3D2-45E5-BD29-6DC2BC4DE9CF}");
  const ICoreWebView2Environment8Vtbl* lpVtbl;
};

// Controllers made with options (InPrivate).
struct ICoreWebView2Environment10;
// Adds four slots to the 19 it embeds, 23 in all. The two methods that matter work in order: make
// an options object, set it up through its own table, then create the controller with it.
struct ICoreWebView2Environment10Vtbl {
  ICoreWebView2Environment8Vtbl base;
  Slot CreateContextMenuItem;
  // Yields an object with default settings and no effect by itself; it counts once it is passed to
  // the method in the next slot.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2ControllerOptions)(ICoreWebView2Environment10* self,
                                                                 ICoreWebView2ControllerOptions** value);
  // Takes the same completion handler as the plain CreateCoreWebView2Controller, so what happens
  // after creation can be shared between the two paths.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2ControllerWithOptions)(
      ICoreWebView2Environment10* self, HWND parentWindow, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  Slot CreateCoreWebView2CompositionControllerWithOptions;
};
WV2_PIN(ICoreWebView2Environment10Vtbl, 19, CreateContextMenuItem);
WV2_PIN(ICoreWebView2Environment10Vtbl, 20, CreateCoreWebView2ControllerOptions);
WV2_PIN(ICoreWebView2Environment10Vtbl, 21, CreateCoreWebView2ControllerWithOptions);
WV2_PIN(ICoreWebView2Environment10Vtbl, 22, CreateCoreWebView2CompositionControllerWithOptions);
WV2_SLOT_COUNT(ICoreWebView2Environment10Vtbl, 23);
struct ICoreWebView2Environment10 {
  static constexpr GUID kIid = ParseGuid("{EE0EB9DF-6F12-46CE-B53F-3F47B9C928E0}");
  const ICoreWebView2Environment10Vtbl* lpVtbl;
};

// Not in the fact sheet: the two interfaces below follow Microsoft's WebView2 reference
// (ICoreWebView2ProcessInfoCollection, ICoreWebView2ProcessInfo); no header was at hand to check
// their IIDs and slot order against, so the renderer's end through them rests on that reading.
struct ICoreWebView2ProcessInfo;
// The id is a signed INT32, while Win32 calls such as OpenProcess take a DWORD, so using it there
// needs a conversion. An id by itself keeps no process alive: the process may have ended by the
// time it is opened.
struct ICoreWebView2ProcessInfoVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2ProcessInfo)
  HRESULT(STDMETHODCALLTYPE* get_ProcessId)(ICoreWebView2ProcessInfo* self, INT32* value);
  // Read together with get_ProcessId: go through the collection and take the id of an entry whose
  // kind is RENDERER. There can be more than one renderer, so the first match need not be the only
  // one.
  HRESULT(STDMETHODCALLTYPE* get_Kind)(ICoreWebView2ProcessInfo* self, COREWEBVIEW2_PROCESS_KIND* kind);
};
WV2_PIN_IUNKNOWN(ICoreWebView2ProcessInfoVtbl);
WV2_PIN(ICoreWebView2ProcessInfoVtbl, 3, get_ProcessId);
WV2_PIN(ICoreWebView2ProcessInfoVtbl, 4, get_Kind);
WV2_SLOT_COUNT(ICoreWebView2ProcessInfoVtbl, 5);
struct ICoreWebView2ProcessInfo {
  static constexpr GUID kIid = ParseGuid("{84FA7612-3F3D-4FBF-889D-FAD000492D72}");
  const ICoreWebView2ProcessInfoVtbl* lpVtbl;
};

// Read the count first, then the indexes 0 to count - 1. With a count of 3 the last valid index is
// 2, and an empty collection has none.
struct ICoreWebView2ProcessInfoCollectionVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2ProcessInfoCollection)
  HRESULT(STDMETHODCALLTYPE* get_Count)(ICoreWebView2ProcessInfoCollection* self, UINT* count);
  // Each successful call hands out a reference of its own, so a loop has to release each entry as
  // well as the collection.
  HRESULT(STDMETHODCALLTYPE* GetValueAtIndex)(ICoreWebView2ProcessInfoCollection* self, UINT32 index,
                                             ICoreWebView2ProcessInfo** value);
};
WV2_PIN_IUNKNOWN(ICoreWebView2ProcessInfoCollectionVtbl);
WV2_PIN(ICoreWebView2ProcessInfoCollectionVtbl, 3, get_Count);
WV2_PIN(ICoreWebView2ProcessInfoCollectionVtbl, 4, GetValueAtIndex);
WV2_SLOT_COUNT(ICoreWebView2ProcessInfoCollectionVtbl, 5);
struct ICoreWebView2ProcessInfoCollection {
  static constexpr GUID kIid = ParseGuid("{402B99CD-A0CC-4FA5-B7A5-51D86A1D2339}");
  const ICoreWebView2ProcessInfoCollectionVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// ICoreWebView2Controller

struct ICoreWebView2ControllerVtbl {
  // The hosting side of a view: where it lies, whether it shows, which window it belongs to and
  // who has the focus. The page side is a separate object, reached through get_CoreWebView2 in the
  // last slot.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2Controller)
  HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller* self, BOOL* isVisible);
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller* self, BOOL isVisible);
  HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller* self, RECT* bounds);
  // The rectangle is in the coordinates of the parent window's client area. It is declared by
  // value and left to the compiler to pass: at 16 bytes it does not fit one register, and x64
  // passes the address of a copy.
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller* self, RECT bounds);
  // Five uncalled slots, 7 to 11, which keep MoveFocus at 12.
  Slot get_ZoomFactor;
  Slot put_ZoomFactor;
  Slot add_ZoomFactorChanged;
  Slot remove_ZoomFactorChanged;
  Slot SetBoundsAndZoomFactor;
  // Gives the keyboard focus to the view. With NEXT the first element that takes focus gets it,
  // with PREVIOUS the last one, which matches a user who arrives by Tab or by Shift+Tab.
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
  // The counterpart of MoveFocus: heard when Tab runs out of elements in the page and the focus
  // should go on to the host's own controls.
  HRESULT(STDMETHODCALLTYPE* add_MoveFocusRequested)(
      ICoreWebView2Controller* self, ICoreWebView2MoveFocusRequestedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_MoveFocusRequested)(ICoreWebView2Controller* self, EventRegistrationToken token);
  // Six uncalled slots, 15 to 20; the parent window methods follow at 21.
  Slot add_GotFocus;
  Slot remove_GotFocus;
  Slot add_LostFocus;
  Slot remove_LostFocus;
  Slot add_AcceleratorKeyPressed;
  Slot remove_AcceleratorKeyPressed;
  HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(ICoreWebView2Controller* self, HWND* parentWindow);
  HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(ICoreWebView2Controller* self, HWND parentWindow);
  // The runtime does not notice by itself that the parent or a window above it has moved, since
  // the view's bounds inside the parent stay the same. Without this call, things it places on the
  // screen, such as some popups, can end up at the old position.
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller* self);
  // Shuts the view down. After it, methods on the controller and its view fail and events stop, so
  // reading state and removing handlers come first. The references still have to be released.
  HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller* self);
  // The view is returned with a reference added, which the caller releases separately from the
  // controller's.
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller* self, ICoreWebView2** coreWebView2);
};
// The numbers are written out and not counted by a macro, so a member that slips in the struct
// cannot take its own check along with it. When a slot gets a real signature in place of Slot, its
// line here stays as it is.
WV2_PIN_IUNKNOWN(ICoreWebView2ControllerVtbl);
WV2_PIN(ICoreWebView2ControllerVtbl, 3, get_IsVisible);
WV2_PIN(ICoreWebView2ControllerVtbl, 4, put_IsVisible);
WV2_PIN(ICoreWebView2ControllerVtbl, 5, get_Bounds);
WV2_PIN(ICoreWebView2ControllerVtbl, 6, put_Bounds);
WV2_PIN(ICoreWebView2ControllerVtbl, 7, get_ZoomFactor);
WV2_PIN(ICoreWebView2ControllerVtbl, 8, put_ZoomFactor);
WV2_PIN(ICoreWebView2ControllerVtbl, 9, add_ZoomFactorChanged);
WV2_PIN(ICoreWebView2ControllerVtbl, 10, remove_ZoomFactorChanged);
WV2_PIN(ICoreWebView2ControllerVtbl, 11, SetBoundsAndZoomFactor);
WV2_PIN(ICoreWebView2ControllerVtbl, 12, MoveFocus);
WV2_PIN(ICoreWebView2ControllerVtbl, 13, add_MoveFocusRequested);
WV2_PIN(ICoreWebView2ControllerVtbl, 14, remove_MoveFocusRequested);
WV2_PIN(ICoreWebView2ControllerVtbl, 15, add_GotFocus);
WV2_PIN(ICoreWebView2ControllerVtbl, 16, remove_GotFocus);
WV2_PIN(ICoreWebView2ControllerVtbl, 17, add_LostFocus);
WV2_PIN(ICoreWebView2ControllerVtbl, 18, remove_LostFocus);
WV2_PIN(ICoreWebView2ControllerVtbl, 19, add_AcceleratorKeyPressed);
WV2_PIN(ICoreWebView2ControllerVtbl, 20, remove_AcceleratorKeyPressed);
WV2_PIN(ICoreWebView2ControllerVtbl, 21, get_ParentWindow);
WV2_PIN(ICoreWebView2ControllerVtbl, 22, put_ParentWindow);
WV2_PIN(ICoreWebView2ControllerVtbl, 23, NotifyParentWindowPositionChanged);
WV2_PIN(ICoreWebView2ControllerVtbl, 24, Close);
WV2_PIN(ICoreWebView2ControllerVtbl, 25, get_CoreWebView2);
WV2_SLOT_COUNT(ICoreWebView2ControllerVtbl, 26);
struct ICoreWebView2Controller {
  static constexpr GUID kIid = ParseGuid("{4D00C0D1-9434-4EB6-8078-8697A560334F}");
  const ICoreWebView2ControllerVtbl* lpVtbl;
};

// A newer interface's table begins with its base's, so a pointer to it is also one to the base.
// The view's background before and between pages.
struct ICoreWebView2Controller2;
struct ICoreWebView2Controller2Vtbl {
  ICoreWebView2ControllerVtbl base;
  Slot get_DefaultBackgroundColor;
  // An alpha of 0 makes the background transparent and 255 makes it opaque; the runtime rejects
  // values in between, so check the returned HRESULT.
  HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(ICoreWebView2Controller2* self, COREWEBVIEW2_COLOR color);
};
// Equal to the base's slot count of 26: the first own slot follows the embedded table with no gap.
WV2_PIN(ICoreWebView2Controller2Vtbl, 26, get_DefaultBackgroundColor);
WV2_PIN(ICoreWebView2Controller2Vtbl, 27, put_DefaultBackgroundColor);
WV2_SLOT_COUNT(ICoreWebView2Controller2Vtbl, 28);
struct ICoreWebView2Controller2 {
  static constexpr GUID kIid = ParseGuid("{C979903E-D4CA-4228-92EB-47EE3FA96EAB}");
  const ICoreWebView2Controller2Vtbl* lpVtbl;
};

// Made by the runtime (ICoreWebView2Environment10), filled and handed back at controller creation.
struct ICoreWebView2ControllerOptionsVtbl {
  // The profile name pair is left uncalled at 3 and 4. What the shell can set through this table
  // is the InPrivate switch at 5 and 6.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2ControllerOptions)
  Slot get_ProfileName;
  Slot put_ProfileName;
  HRESULT(STDMETHODCALLTYPE* get_IsInPrivateModeEnabled)(ICoreWebView2ControllerOptions* self, BOOL* value);
  // Has to be set before the options go to CreateCoreWebView2ControllerWithOptions, as the mode is
  // fixed when the controller is made.
  HRESULT(STDMETHODCALLTYPE* put_IsInPrivateModeEnabled)(ICoreWebView2ControllerOptions* self, BOOL value);
};
WV2_PIN_IUNKNOWN(ICoreWebView2ControllerOptionsVtbl);
WV2_PIN(ICoreWebView2ControllerOptionsVtbl, 3, get_ProfileName);
WV2_PIN(ICoreWebView2ControllerOptionsVtbl, 4, put_ProfileName);
WV2_PIN(ICoreWebView2ControllerOptionsVtbl, 5, get_IsInPrivateModeEnabled);
WV2_PIN(ICoreWebView2ControllerOptionsVtbl, 6, put_IsInPrivateModeEnabled);
WV2_SLOT_COUNT(ICoreWebView2ControllerOptionsVtbl, 7);
struct ICoreWebView2ControllerOptions {
  static constexpr GUID kIid = ParseGuid("{12AAE616-8CCB-44EC-BCB3-EB1831881635}");
  const ICoreWebView2ControllerOptionsVtbl* lpVtbl;
};

// Arguments of the controller's focus event: get_Reason gives the direction the user was going,
// and put_Handled tells the runtime whether the host has dealt with it.
struct ICoreWebView2MoveFocusRequestedEventArgsVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2MoveFocusRequestedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Reason)(ICoreWebView2MoveFocusRequestedEventArgs* self,
                                         COREWEBVIEW2_MOVE_FOCUS_REASON* reason);
  HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2MoveFocusRequestedEventArgs* self, BOOL* value);
  // Set it to TRUE after moving the focus to another control. If it is still FALSE when the
  // handler returns, the runtime looks for the next tab stop itself and may undo the host's
  // choice.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2MoveFocusRequestedEventArgs* self, BOOL value);
};
WV2_PIN_IUNKNOWN(ICoreWebView2MoveFocusRequestedEventArgsVtbl);
WV2_PIN(ICoreWebView2MoveFocusRequestedEventArgsVtbl, 3, get_Reason);
WV2_PIN(ICoreWebView2MoveFocusRequestedEventArgsVtbl, 4, get_Handled);
WV2_PIN(ICoreWebView2MoveFocusRequestedEventArgsVtbl, 5, put_Handled);
WV2_SLOT_COUNT(ICoreWebView2MoveFocusRequestedEventArgsVtbl, 6);
struct ICoreWebView2MoveFocusRequestedEventArgs {
  static constexpr GUID kIid = ParseGuid("{2D6AA13B-3839-4A15-92FC-D88B3C0D9C9D}");
  const ICoreWebView2MoveFocusRequestedEventArgsVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// ICoreWebView2 (the base interface; all 61 slots)

struct ICoreWebView2Vtbl {
  // The page side of a view. An event's add_ and remove_ methods are neighbours, the remover one
  // slot higher, tied together by the token. Uncalled events are typed Slot, whose signature takes
  // no arguments, so calling one with self does not compile.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2)
  HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2* self, ICoreWebView2Settings** settings);
  HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2* self, LPWSTR* uri);
  // Success here means that the navigation was accepted, not that the page loaded. The outcome
  // comes later through NavigationCompleted.
  HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2* self, LPCWSTR uri);
  // Loads the text itself as the document, with about:blank as its address, so relative links have
  // nothing to resolve against. The runtime limits the text to 2 MB.
  HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2* self, LPCWSTR htmlContent);
  // A handler does not hear of navigations that began before it was added, so register it before
  // the first Navigate.
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(
      ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2* self, EventRegistrationToken token);
  HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(
      ICoreWebView2* self, ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2* self, EventRegistrationToken token);
  HRESULT(STDMETHODCALLTYPE* add_SourceChanged)(
      ICoreWebView2* self, ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2* self, EventRegistrationToken token);
  // Uncalled, but they separate SourceChanged at 11 and 12 from NavigationCompleted at 15 and 16.
  Slot add_HistoryChanged;
  Slot remove_HistoryChanged;
  HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(
      ICoreWebView2* self, ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(ICoreWebView2* self, EventRegistrationToken token);
  // Eight uncalled slots, 17 to 24; ProcessFailed follows at 25.
  Slot add_FrameNavigationStarting;
  Slot remove_FrameNavigationStarting;
  Slot add_FrameNavigationCompleted;
  Slot remove_FrameNavigationCompleted;
  Slot add_ScriptDialogOpening;
  Slot remove_ScriptDialogOpening;
  Slot add_PermissionRequested;
  Slot remove_PermissionRequested;
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(
      ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2* self, EventRegistrationToken token);
  // Applies to documents created from then on, ahead of their own scripts, and not to the one
  // already loaded. Registration is asynchronous: a Navigate issued before the completion handler
  // has run may bring up a page without the script.
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(
      ICoreWebView2* self, LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
  Slot RemoveScriptToExecuteOnDocumentCreated;
  // Runs once in the document loaded at that moment, in contrast to slot 27, which works on later
  // ones. What it yields goes to the handler as JSON.
  HRESULT(STDMETHODCALLTYPE* ExecuteScript)(ICoreWebView2* self, LPCWSTR javaScript,
                                           ICoreWebView2ExecuteScriptCompletedHandler* handler);
  // Three uncalled slots, 30 to 32. The JSON form of posting is among them, so messages to the
  // page go out as strings.
  Slot CapturePreview;
  Slot Reload;
  Slot PostWebMessageAsJson;
  // The page receives the text as a string in the message event of window.chrome.webview and not
  // as a parsed object. If it carries JSON, the page has to parse it.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2* self, LPCWSTR webMessageAsString);
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(
      ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2* self, EventRegistrationToken token);
  // The method name joins domain and method with a dot, as in Page.enable, and the parameters are
  // the text of a JSON object. A protocol error is reported to the handler.
  HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)(
      ICoreWebView2* self, LPCWSTR methodName, LPCWSTR parametersAsJson,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
  // Seven uncalled slots, 37 to 43; NewWindowRequested follows at 44.
  Slot get_BrowserProcessId;
  Slot get_CanGoBack;
  Slot get_CanGoForward;
  Slot GoBack;
  Slot GoForward;
  Slot GetDevToolsProtocolEventReceiver;
  Slot Stop;
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(
      ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2* self, EventRegistrationToken token);
  // Nine uncalled slots, 46 to 54, which put the resource interception methods at 55 and up.
  Slot add_DocumentTitleChanged;
  Slot remove_DocumentTitleChanged;
  Slot get_DocumentTitle;
  Slot AddHostObjectToScript;
  Slot RemoveHostObjectFromScript;
  Slot OpenDevToolsWindow;
  Slot add_ContainsFullScreenElementChanged;
  Slot remove_ContainsFullScreenElementChanged;
  Slot get_ContainsFullScreenElement;
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(
      ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(ICoreWebView2* self, EventRegistrationToken token);
  // The uri is a pattern in which * stands for any run of characters and ? for a single one. The
  // context narrows the match further; ALL leaves that part open.
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(
      ICoreWebView2* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  // Finds the filter by its values, as adding one returns no token: pass the same uri and context
  // that were used to add it.
  HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)(
      ICoreWebView2* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
  // Raised when script in the page calls window.close(). The runtime closes nothing on its own, so
  // whether the window goes away is up to the handler.
  HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(
      ICoreWebView2* self, ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(ICoreWebView2* self, EventRegistrationToken token);
};
WV2_PIN_IUNKNOWN(ICoreWebView2Vtbl);
WV2_PIN(ICoreWebView2Vtbl, 3, get_Settings);
WV2_PIN(ICoreWebView2Vtbl, 4, get_Source);
WV2_PIN(ICoreWebView2Vtbl, 5, Navigate);
WV2_PIN(ICoreWebView2Vtbl, 6, NavigateToString);
WV2_PIN(ICoreWebView2Vtbl, 7, add_NavigationStarting);
WV2_PIN(ICoreWebView2Vtbl, 8, remove_NavigationStarting);
WV2_PIN(ICoreWebView2Vtbl, 9, add_ContentLoading);
WV2_PIN(ICoreWebView2Vtbl, 10, remove_ContentLoading);
WV2_PIN(ICoreWebView2Vtbl, 11, add_SourceChanged);
WV2_PIN(ICoreWebView2Vtbl, 12, remove_SourceChanged);
WV2_PIN(ICoreWebView2Vtbl, 13, add_HistoryChanged);
WV2_PIN(ICoreWebView2Vtbl, 14, remove_HistoryChanged);
WV2_PIN(ICoreWebView2Vtbl, 15, add_NavigationCompleted);
WV2_PIN(ICoreWebView2Vtbl, 16, remove_NavigationCompleted);
WV2_PIN(ICoreWebView2Vtbl, 17, add_FrameNavigationStarting);
WV2_PIN(ICoreWebView2Vtbl, 18, remove_FrameNavigationStarting);
WV2_PIN(ICoreWebView2Vtbl, 19, add_FrameNavigationCompleted);
WV2_PIN(ICoreWebView2Vtbl, 20, remove_FrameNavigationCompleted);
WV2_PIN(ICoreWebView2Vtbl, 21, add_ScriptDialogOpening);
WV2_PIN(ICoreWebView2Vtbl, 22, remove_ScriptDialogOpening);
WV2_PIN(ICoreWebView2Vtbl, 23, add_PermissionRequested);
WV2_PIN(ICoreWebView2Vtbl, 24, remove_PermissionRequested);
WV2_PIN(ICoreWebView2Vtbl, 25, add_ProcessFailed);
WV2_PIN(ICoreWebView2Vtbl, 26, remove_ProcessFailed);
WV2_PIN(ICoreWebView2Vtbl, 27, AddScriptToExecuteOnDocumentCreated);
WV2_PIN(ICoreWebView2Vtbl, 28, RemoveScriptToExecuteOnDocumentCreated);
WV2_PIN(ICoreWebView2Vtbl, 29, ExecuteScript);
WV2_PIN(ICoreWebView2Vtbl, 30, CapturePreview);
WV2_PIN(ICoreWebView2Vtbl, 31, Reload);
WV2_PIN(ICoreWebView2Vtbl, 32, PostWebMessageAsJson);
WV2_PIN(ICoreWebView2Vtbl, 33, PostWebMessageAsString);
WV2_PIN(ICoreWebView2Vtbl, 34, add_WebMessageReceived);
WV2_PIN(ICoreWebView2Vtbl, 35, remove_WebMessageReceived);
WV2_PIN(ICoreWebView2Vtbl, 36, CallDevToolsProtocolMethod);
WV2_PIN(ICoreWebView2Vtbl, 37, get_BrowserProcessId);
WV2_PIN(ICoreWebView2Vtbl, 38, get_CanGoBack);
WV2_PIN(ICoreWebView2Vtbl, 39, get_CanGoForward);
WV2_PIN(ICoreWebView2Vtbl, 40, GoBack);
WV2_PIN(ICoreWebView2Vtbl, 41, GoForward);
WV2_PIN(ICoreWebView2Vtbl, 42, GetDevToolsProtocolEventReceiver);
WV2_PIN(ICoreWebView2Vtbl, 43, Stop);
WV2_PIN(ICoreWebView2Vtbl, 44, add_NewWindowRequested);
WV2_PIN(ICoreWebView2Vtbl, 45, remove_NewWindowRequested);
WV2_PIN(ICoreWebView2Vtbl, 46, add_DocumentTitleChanged);
WV2_PIN(ICoreWebView2Vtbl, 47, remove_DocumentTitleChanged);
WV2_PIN(ICoreWebView2Vtbl, 48, get_DocumentTitle);
WV2_PIN(ICoreWebView2Vtbl, 49, AddHostObjectToScript);
WV2_PIN(ICoreWebView2Vtbl, 50, RemoveHostObjectFromScript);
WV2_PIN(ICoreWebView2Vtbl, 51, OpenDevToolsWindow);
WV2_PIN(ICoreWebView2Vtbl, 52, add_ContainsFullScreenElementChanged);
WV2_PIN(ICoreWebView2Vtbl, 53, remove_ContainsFullScreenElementChanged);
WV2_PIN(ICoreWebView2Vtbl, 54, get_ContainsFullScreenElement);
WV2_PIN(ICoreWebView2Vtbl, 55, add_WebResourceRequested);
WV2_PIN(ICoreWebView2Vtbl, 56, remove_WebResourceRequested);
WV2_PIN(ICoreWebView2Vtbl, 57, AddWebResourceRequestedFilter);
WV2_PIN(ICoreWebView2Vtbl, 58, RemoveWebResourceRequestedFilter);
WV2_PIN(ICoreWebView2Vtbl, 59, add_WindowCloseRequested);
WV2_PIN(ICoreWebView2Vtbl, 60, remove_WindowCloseRequested);
// The count that ICoreWebView2_4 builds on: its own part starts at slot 61.
WV2_SLOT_COUNT(ICoreWebView2Vtbl, 61);
struct ICoreWebView2 {
  static constexpr GUID kIid = ParseGuid("{76ECEACB-0462-4D94-AC83-423A6793775E}");
  const ICoreWebView2Vtbl* lpVtbl;
};

// Downloads the runtime starts (and shows in its own flyout).
struct ICoreWebView2_4;
// Sizes add up as 61 embedded slots, 14 unnamed ones and the download pair, 77 in all. A wrong
// array length would move add_DownloadStarting away from 75 and fail its pin.
struct ICoreWebView2_4Vtbl {
  ICoreWebView2Vtbl base;
  Slot slots61to74[14];  // ICoreWebView2_2 and _3, and FrameCreated
  HRESULT(STDMETHODCALLTYPE* add_DownloadStarting)(
      ICoreWebView2_4* self, ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token);
  // Expects the token from this table's own add method; tokens of other events belong to their own
  // remove methods.
  HRESULT(STDMETHODCALLTYPE* remove_DownloadStarting)(ICoreWebView2_4* self, EventRegistrationToken token);
};
WV2_PIN(ICoreWebView2_4Vtbl, 61, slots61to74);
WV2_PIN(ICoreWebView2_4Vtbl, 75, add_DownloadStarting);
WV2_PIN(ICoreWebView2_4Vtbl, 76, remove_DownloadStarting);
WV2_SLOT_COUNT(ICoreWebView2_4Vtbl, 77);
struct ICoreWebView2_4 {
  static constexpr GUID kIid = ParseGuid("{20D02D59-6DF2-42DC-BD06-F98A694B1302}");
  const ICoreWebView2_4Vtbl* lpVtbl;
};

// Resource filters that also reach workers and every frame, cross-origin ones included.
struct ICoreWebView2_22;
// Embeds ICoreWebView2_4, so 77 + 46 + 2 = 125 slots. With so many passed over, the pin at 123
// does the real work: in a 64-bit build the filter method has to lie at byte 984.
struct ICoreWebView2_22Vtbl {
  ICoreWebView2_4Vtbl base;
  Slot slots77to122[46];  // ICoreWebView2_5 to _21
  // Takes the pattern and context of the older filter method plus the mask of sources. The event
  // is still the one registered with add_WebResourceRequested, so a single handler serves both
  // kinds of filter.
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilterWithRequestSourceKinds)(
      ICoreWebView2_22* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds);
  Slot RemoveWebResourceRequestedFilterWithRequestSourceKinds;
};
WV2_PIN(ICoreWebView2_22Vtbl, 77, slots77to122);
WV2_PIN(ICoreWebView2_22Vtbl, 123, AddWebResourceRequestedFilterWithRequestSourceKinds);
WV2_PIN(ICoreWebView2_22Vtbl, 124, RemoveWebResourceRequestedFilterWithRequestSourceKinds);
WV2_SLOT_COUNT(ICoreWebView2_22Vtbl, 125);
struct ICoreWebView2_22 {
  static constexpr GUID kIid = ParseGuid("{DB75DFC7-A857-4632-A398-6969DDE26C0A}");
  const ICoreWebView2_22Vtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// ICoreWebView2Settings and ICoreWebView2Settings2 (user agent)

#define WV2_SETTINGS_SLOTS(Self)                                                              \
  WV2_IUNKNOWN_SLOTS(Self)                                                                    \
  HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(Self * self, BOOL * value);                 \
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Self * self, BOOL value);                   \
  HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(Self * self, BOOL * value);             \
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Self * self, BOOL value);               \
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(Self * self, BOOL * value);  \
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Self * self, BOOL value);    \
  HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(Self * self, BOOL * value);              \
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Self * self, BOOL value);                \
  HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(Self * self, BOOL * value);              \
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Self * self, BOOL value);                \
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(Self * self, BOOL * value);   \
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Self * self, BOOL value);     \
  HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(Self * self, BOOL * value);           \
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Self * self, BOOL value);             \
  HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(Self * self, BOOL * value);            \
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Self * self, BOOL value);              \
  HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(Self * self, BOOL * value);       \
  HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Self * self, BOOL value);

// Used for both settings tables, because the newer one repeats these slots and does not embed the
// older table. Nine pairs of getter and setter follow IUnknown, from 3 up to 2 + 2 * 9 = 20. A pin
// added here applies to both.
#define WV2_PIN_SETTINGS(Vtbl)                             \
  WV2_PIN_IUNKNOWN(Vtbl);                                  \
  WV2_PIN(Vtbl, 3, get_IsScriptEnabled);                   \
  WV2_PIN(Vtbl, 4, put_IsScriptEnabled);                   \
  WV2_PIN(Vtbl, 5, get_IsWebMessageEnabled);               \
  WV2_PIN(Vtbl, 6, put_IsWebMessageEnabled);               \
  WV2_PIN(Vtbl, 7, get_AreDefaultScriptDialogsEnabled);    \
  WV2_PIN(Vtbl, 8, put_AreDefaultScriptDialogsEnabled);    \
  WV2_PIN(Vtbl, 9, get_IsStatusBarEnabled);                \
  WV2_PIN(Vtbl, 10, put_IsStatusBarEnabled);               \
  WV2_PIN(Vtbl, 11, get_AreDevToolsEnabled);               \
  WV2_PIN(Vtbl, 12, put_AreDevToolsEnabled);               \
  WV2_PIN(Vtbl, 13, get_AreDefaultContextMenusEnabled);    \
  WV2_PIN(Vtbl, 14, put_AreDefaultContextMenusEnabled);    \
  WV2_PIN(Vtbl, 15, get_AreHostObjectsAllowed);            \
  WV2_PIN(Vtbl, 16, put_AreHostObjectsAllowed);            \
  WV2_PIN(Vtbl, 17, get_IsZoomControlEnabled);             \
  WV2_PIN(Vtbl, 18, put_IsZoomControlEnabled);             \
  WV2_PIN(Vtbl, 19, get_IsBuiltInErrorPageEnabled);        \
  WV2_PIN(Vtbl, 20, put_IsBuiltInErrorPageEnabled)

// Fetched from the view with get_Settings. In general a change made once a navigation has started
// waits for the next top-level one, so set the values before calling Navigate.
struct ICoreWebView2SettingsVtbl {
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings)
};
WV2_PIN_SETTINGS(ICoreWebView2SettingsVtbl);
WV2_SLOT_COUNT(ICoreWebView2SettingsVtbl, 21);
struct ICoreWebView2Settings {
  static constexpr GUID kIid = ParseGuid("{E562E4F0-D7FA-43AC-8D71-C05150499F00}");
  const ICoreWebView2SettingsVtbl* lpVtbl;
};

struct ICoreWebView2Settings2;
// The macro writes the older slots with ICoreWebView2Settings2 as the type of self, so they are
// called directly on this interface, without the hop through base that the embedding tables need.
struct ICoreWebView2Settings2Vtbl {
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings2)
  HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings2* self, LPWSTR* value);
  // Replaces the whole user agent string. To extend the default, read it with get_UserAgent first
  // and append to it.
  HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings2* self, LPCWSTR value);
};
// Repeating the slots by macro gives up the guarantee that embedding brings, so this table is
// checked in full again from slot 0.
WV2_PIN_SETTINGS(ICoreWebView2Settings2Vtbl);
WV2_PIN(ICoreWebView2Settings2Vtbl, 21, get_UserAgent);
WV2_PIN(ICoreWebView2Settings2Vtbl, 22, put_UserAgent);
WV2_SLOT_COUNT(ICoreWebView2Settings2Vtbl, 23);
struct ICoreWebView2Settings2 {
  static constexpr GUID kIid = ParseGuid("{EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A}");
  const ICoreWebView2Settings2Vtbl* lpVtbl;
};

#undef WV2_SETTINGS_SLOTS
#undef WV2_PIN_SETTINGS

// ---------------------------------------------------------------------------
// New-window requests

struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  // What the handler sets decides the outcome: a view of its own for the page, no window at all,
  // or the runtime's popup when it sets nothing.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2NewWindowRequestedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri);
  // Offers an existing view as the window the page asked for. The runtime then loads the address
  // into it, so the host does not navigate it as well.
  HRESULT(STDMETHODCALLTYPE* put_NewWindow)(ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2* newWindow);
  HRESULT(STDMETHODCALLTYPE* get_NewWindow)(ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2** newWindow);
  // TRUE without a view from put_NewWindow suppresses the window. That is the way to send the
  // address elsewhere, for instance to the default browser.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled);
  HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* handled);
  // Tells a click on a link from a window.open that script ran by itself, so the two can be
  // treated differently.
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* isUserInitiated);
  // The table is declared to its end even though its last two slots are not called, so the count
  // of 11 can be checked.
  Slot GetDeferral;
  Slot get_WindowFeatures;
};
WV2_PIN_IUNKNOWN(ICoreWebView2NewWindowRequestedEventArgsVtbl);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 3, get_Uri);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 4, put_NewWindow);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 5, get_NewWindow);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 6, put_Handled);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 7, get_Handled);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 8, get_IsUserInitiated);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 9, GetDeferral);
WV2_PIN(ICoreWebView2NewWindowRequestedEventArgsVtbl, 10, get_WindowFeatures);
WV2_SLOT_COUNT(ICoreWebView2NewWindowRequestedEventArgsVtbl, 11);
struct ICoreWebView2NewWindowRequestedEventArgs {
  static constexpr GUID kIid = ParseGuid("{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}");
  const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// Web messages

struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
  // get_Source gives the address of the document that posted the message. Check it before acting
  // on the text, since a view can hold documents from more than one origin.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2WebMessageReceivedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value);
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value);
  // Fails when the page posted something other than a string. For postMessage("hi") this gives hi
  // and get_WebMessageAsJson gives the same text in quotation marks; for an object the JSON form
  // works and this one returns an error.
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* value);
};
WV2_PIN_IUNKNOWN(ICoreWebView2WebMessageReceivedEventArgsVtbl);
WV2_PIN(ICoreWebView2WebMessageReceivedEventArgsVtbl, 3, get_Source);
WV2_PIN(ICoreWebView2WebMessageReceivedEventArgsVtbl, 4, get_WebMessageAsJson);
WV2_PIN(ICoreWebView2WebMessageReceivedEventArgsVtbl, 5, TryGetWebMessageAsString);
WV2_SLOT_COUNT(ICoreWebView2WebMessageReceivedEventArgsVtbl, 6);
struct ICoreWebView2WebMessageReceivedEventArgs {
  static constexpr GUID kIid = ParseGuid("{0F99A40C-E962-4207-9E92-E3D542EFF849}");
  const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// Process failures

#define WV2_PROCESS_FAILED_SLOTS(Self) \
  WV2_IUNKNOWN_SLOTS(Self)             \
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(Self * self, COREWEBVIEW2_PROCESS_FAILED_KIND * kind);

// The first version says which process failed and nothing about why. The enum is declared in
// webview2_enums.h.
struct ICoreWebView2ProcessFailedEventArgsVtbl {
  WV2_PROCESS_FAILED_SLOTS(ICoreWebView2ProcessFailedEventArgs)
};
WV2_PIN_IUNKNOWN(ICoreWebView2ProcessFailedEventArgsVtbl);
WV2_PIN(ICoreWebView2ProcessFailedEventArgsVtbl, 3, get_ProcessFailedKind);
WV2_SLOT_COUNT(ICoreWebView2ProcessFailedEventArgsVtbl, 4);
struct ICoreWebView2ProcessFailedEventArgs {
  static constexpr GUID kIid = ParseGuid("{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}");
  const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
};

// The reason, where the runtime is new enough to give it.
struct ICoreWebView2ProcessFailedEventArgs2;
// Repeats the older slot by macro, then adds four: 4 + 4 = 8. If QueryInterface for it is refused,
// the failure kind can still be read from the first version.
struct ICoreWebView2ProcessFailedEventArgs2Vtbl {
  WV2_PROCESS_FAILED_SLOTS(ICoreWebView2ProcessFailedEventArgs2)
  HRESULT(STDMETHODCALLTYPE* get_Reason)(ICoreWebView2ProcessFailedEventArgs2* self,
                                         COREWEBVIEW2_PROCESS_FAILED_REASON* reason);
  // Three uncalled slots after get_Reason. Nothing follows them, so they are here for the total
  // size and not to place another method.
  Slot get_ExitCode;
  Slot get_ProcessDescription;
  Slot get_FrameInfosForFailedProcess;
};
WV2_PIN_IUNKNOWN(ICoreWebView2ProcessFailedEventArgs2Vtbl);
WV2_PIN(ICoreWebView2ProcessFailedEventArgs2Vtbl, 3, get_ProcessFailedKind);
WV2_PIN(ICoreWebView2ProcessFailedEventArgs2Vtbl, 4, get_Reason);
WV2_PIN(ICoreWebView2ProcessFailedEventArgs2Vtbl, 5, get_ExitCode);
WV2_PIN(ICoreWebView2ProcessFailedEventArgs2Vtbl, 6, get_ProcessDescription);
WV2_PIN(ICoreWebView2ProcessFailedEventArgs2Vtbl, 7, get_FrameInfosForFailedProcess);
WV2_SLOT_COUNT(ICoreWebView2ProcessFailedEventArgs2Vtbl, 8);
struct ICoreWebView2ProcessFailedEventArgs2 {
  static constexpr GUID kIid = ParseGuid("{4DAB9422-46FA-4C3E-A5D2-41D2071D3680}");
  const ICoreWebView2ProcessFailedEventArgs2Vtbl* lpVtbl;
};

#undef WV2_PROCESS_FAILED_SLOTS

// ---------------------------------------------------------------------------
// Navigation events

struct ICoreWebView2NavigationStartingEventArgsVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2NavigationStartingEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri);
  // Five uncalled slots, 4 to 8. As put_Cancel is among them, a handler can watch a navigation
  // through this table but not stop it.
  Slot get_IsUserInitiated;
  Slot get_IsRedirected;
  Slot get_RequestHeaders;
  Slot get_Cancel;
  Slot put_Cancel;
  // Stays the same through redirects and comes back in ContentLoading and NavigationCompleted.
  // With it a late event of an earlier load can be told from one of the current load.
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2NavigationStartingEventArgs* self, UINT64* id);
};
WV2_PIN_IUNKNOWN(ICoreWebView2NavigationStartingEventArgsVtbl);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 3, get_Uri);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 4, get_IsUserInitiated);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 5, get_IsRedirected);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 6, get_RequestHeaders);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 7, get_Cancel);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 8, put_Cancel);
WV2_PIN(ICoreWebView2NavigationStartingEventArgsVtbl, 9, get_NavigationId);
WV2_SLOT_COUNT(ICoreWebView2NavigationStartingEventArgsVtbl, 10);
struct ICoreWebView2NavigationStartingEventArgs {
  static constexpr GUID kIid = ParseGuid("{5B495469-E119-438A-9B18-7604F25F2E49}");
  const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
};

// The closing report of a load: whether it worked, the error if not, and the id under which it
// started.
struct ICoreWebView2NavigationCompletedEventArgsVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2NavigationCompletedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(ICoreWebView2NavigationCompletedEventArgs* self, BOOL* isSuccess);
  // Look at it when get_IsSuccess gives FALSE. That also covers a load that was stopped or
  // replaced by another, which need not be shown to the user as an error.
  HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)(ICoreWebView2NavigationCompletedEventArgs* self,
                                                 COREWEBVIEW2_WEB_ERROR_STATUS* status);
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2NavigationCompletedEventArgs* self, UINT64* id);
};
WV2_PIN_IUNKNOWN(ICoreWebView2NavigationCompletedEventArgsVtbl);
WV2_PIN(ICoreWebView2NavigationCompletedEventArgsVtbl, 3, get_IsSuccess);
WV2_PIN(ICoreWebView2NavigationCompletedEventArgsVtbl, 4, get_WebErrorStatus);
WV2_PIN(ICoreWebView2NavigationCompletedEventArgsVtbl, 5, get_NavigationId);
WV2_SLOT_COUNT(ICoreWebView2NavigationCompletedEventArgsVtbl, 6);
struct ICoreWebView2NavigationCompletedEventArgs {
  static constexpr GUID kIid = ParseGuid("{30D68B7D-20D9-4752-A9CA-EC8448FBB5C1}");
  const ICoreWebView2NavigationCompletedEventArgsVtbl* lpVtbl;
};

// The HTTP status of the navigation's answer; 0 when it made no HTTP request.
struct ICoreWebView2NavigationCompletedEventArgs2;
// Embeds the six older slots and adds one, so the new getter is at 6. Reach it by QueryInterface
// on the arguments the handler received.
struct ICoreWebView2NavigationCompletedEventArgs2Vtbl {
  ICoreWebView2NavigationCompletedEventArgsVtbl base;
  HRESULT(STDMETHODCALLTYPE* get_HttpStatusCode)(ICoreWebView2NavigationCompletedEventArgs2* self, int* value);
};
WV2_PIN(ICoreWebView2NavigationCompletedEventArgs2Vtbl, 6, get_HttpStatusCode);
WV2_SLOT_COUNT(ICoreWebView2NavigationCompletedEventArgs2Vtbl, 7);
struct ICoreWebView2NavigationCompletedEventArgs2 {
  static constexpr GUID kIid = ParseGuid("{FDF8B738-EE1E-4DB2-A329-8D7D7B74D792}");
  const ICoreWebView2NavigationCompletedEventArgs2Vtbl* lpVtbl;
};

struct ICoreWebView2ContentLoadingEventArgsVtbl {
  // get_IsErrorPage tells the runtime's own error page from the site's content, so script or state
  // meant for the site can be held back.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2ContentLoadingEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_IsErrorPage)(ICoreWebView2ContentLoadingEventArgs* self, BOOL* value);
  // Slot 4 here, but 9 in the starting arguments and 5 in the completed ones: the same name does
  // not mean the same position.
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2ContentLoadingEventArgs* self, UINT64* id);
};
WV2_PIN_IUNKNOWN(ICoreWebView2ContentLoadingEventArgsVtbl);
WV2_PIN(ICoreWebView2ContentLoadingEventArgsVtbl, 3, get_IsErrorPage);
WV2_PIN(ICoreWebView2ContentLoadingEventArgsVtbl, 4, get_NavigationId);
WV2_SLOT_COUNT(ICoreWebView2ContentLoadingEventArgsVtbl, 5);
struct ICoreWebView2ContentLoadingEventArgs {
  static constexpr GUID kIid = ParseGuid("{0C8A1275-9B6B-4901-87AD-70DF25BAFA6E}");
  const ICoreWebView2ContentLoadingEventArgsVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// Web resource interception

struct ICoreWebView2WebResourceRequestedEventArgsVtbl {
  // The usual path: take the request, read its address and method, build a response through the
  // environment, and set it with put_Response.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2WebResourceRequestedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Request)(ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** request);
  HRESULT(STDMETHODCALLTYPE* get_Response)(ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse** response);
  // If no response is set, the request goes on its normal way to the network. A handler can
  // therefore leave alone what it does not want to answer.
  HRESULT(STDMETHODCALLTYPE* put_Response)(ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* response);
  // Not called, so a response has to be in place before Invoke returns; work that takes long would
  // hold up the thread the event came in on.
  Slot GetDeferral;
  HRESULT(STDMETHODCALLTYPE* get_ResourceContext)(ICoreWebView2WebResourceRequestedEventArgs* self, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context);
};
WV2_PIN_IUNKNOWN(ICoreWebView2WebResourceRequestedEventArgsVtbl);
WV2_PIN(ICoreWebView2WebResourceRequestedEventArgsVtbl, 3, get_Request);
WV2_PIN(ICoreWebView2WebResourceRequestedEventArgsVtbl, 4, get_Response);
WV2_PIN(ICoreWebView2WebResourceRequestedEventArgsVtbl, 5, put_Response);
WV2_PIN(ICoreWebView2WebResourceRequestedEventArgsVtbl, 6, GetDeferral);
WV2_PIN(ICoreWebView2WebResourceRequestedEventArgsVtbl, 7, get_ResourceContext);
WV2_SLOT_COUNT(ICoreWebView2WebResourceRequestedEventArgsVtbl, 8);
struct ICoreWebView2WebResourceRequestedEventArgs {
  static constexpr GUID kIid = ParseGuid("{453E667F-12C7-49D4-BE6D-DDBE7956F57A}");
  const ICoreWebView2WebResourceRequestedEventArgsVtbl* lpVtbl;
};

struct ICoreWebView2WebResourceRequestVtbl {
  WV2_IUNKNOWN_SLOTS(ICoreWebView2WebResourceRequest)
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2WebResourceRequest* self, LPWSTR* uri);
  // The setters, the content and the headers are uncalled slots, so through this table a request
  // can be looked at but not rewritten. get_Method still has to keep slot 5, between the two
  // setters.
  Slot put_Uri;
  HRESULT(STDMETHODCALLTYPE* get_Method)(ICoreWebView2WebResourceRequest* self, LPWSTR* method);
  Slot put_Method;
  Slot get_Content;
  Slot put_Content;
  Slot get_Headers;
};
WV2_PIN_IUNKNOWN(ICoreWebView2WebResourceRequestVtbl);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 3, get_Uri);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 4, put_Uri);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 5, get_Method);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 6, put_Method);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 7, get_Content);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 8, put_Content);
WV2_PIN(ICoreWebView2WebResourceRequestVtbl, 9, get_Headers);
WV2_SLOT_COUNT(ICoreWebView2WebResourceRequestVtbl, 10);
struct ICoreWebView2WebResourceRequest {
  static constexpr GUID kIid = ParseGuid("{97055CD4-512C-4264-8B5F-E3F446CEA6A5}");
  const ICoreWebView2WebResourceRequestVtbl* lpVtbl;
};

// The shell only creates responses (through the environment, with the header
// text) and hands them over; it calls nothing on them but IUnknown.
struct ICoreWebView2WebResourceResponseVtbl {
  // The release slot is what matters here, for the reference that CreateWebResourceResponse handed
  // out.
  WV2_IUNKNOWN_SLOTS(ICoreWebView2WebResourceResponse)
  Slot get_Content;
  // Status, reason and headers are fixed when the response is created, so these accessors can stay
  // untyped; they keep the table at its ten slots.
  Slot put_Content;
  Slot get_Headers;
  Slot get_StatusCode;
  Slot put_StatusCode;
  Slot get_ReasonPhrase;
  Slot put_ReasonPhrase;
};
WV2_PIN_IUNKNOWN(ICoreWebView2WebResourceResponseVtbl);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 3, get_Content);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 4, put_Content);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 5, get_Headers);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 6, get_StatusCode);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 7, put_StatusCode);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 8, get_ReasonPhrase);
WV2_PIN(ICoreWebView2WebResourceResponseVtbl, 9, put_ReasonPhrase);
WV2_SLOT_COUNT(ICoreWebView2WebResourceResponseVtbl, 10);
struct ICoreWebView2WebResourceResponse {
  static constexpr GUID kIid = ParseGuid("{AAFCC94F-FA27-48FD-97DF-830EF75AAEC9}");
  const ICoreWebView2WebResourceResponseVtbl* lpVtbl;
};

// ---------------------------------------------------------------------------
// The runtime DLL's export that creates an environment
// (<version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll).
// runtimeType is kRuntimeTypeInstalled or kRuntimeTypeFixedVersion (webview2_search.h).

inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace webview2
