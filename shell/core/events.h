// Events between the host and pages: listeners by event name, delivered through the bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

class NativeWindow;

class EventHub {
 public:
  // The open window labelled so, or null; page listeners are reached through it.
  using WindowLookup = std::function<NativeWindow*(std::string_view label)>;
  explicit EventHub(WindowLookup find_window) : find_window_(std::move(find_window)) {}

  // Whether `name` holds only letters, digits, "-", "/", ":" and "_" and is not empty.
  static bool IsValidName(std::string_view name);

  // A page listener: `handler` is the page's callback number in window `window`. Returns its id.
  std::uint64_t ListenPage(std::string event, std::string window, std::uint64_t handler);
  // A host listener; returns its id.
  std::uint64_t ListenHost(std::string event, std::function<void(const nlohmann::json& payload)> handler);
  // Removes listener `id` of `event`; false when there is none.
  bool Unlisten(std::string_view event, std::uint64_t id);
  // Removes the page listener of `window` whose callback is `handler`; false when there is none.
  bool UnlistenHandler(std::string_view event, std::string_view window, std::uint64_t handler);
  // Removes every page listener of `window` (closed, or its document replaced).
  void ForgetWindow(std::string_view window);

  // Delivers to every listener of `event`, or only to pages in the window labelled `*target`.
  void Emit(std::string_view event, const nlohmann::json& payload, const std::string* target = nullptr);

  std::size_t listener_count() const { return listeners_.size(); }

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string window;  // empty for host listeners
    std::uint64_t handler = 0;
    std::function<void(const nlohmann::json&)> host;
  };
  WindowLookup find_window_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
