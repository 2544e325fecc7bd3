/*
 * Keeps page and host listeners in one list and delivers an event to those registered under its
 * exact name, in order of registration. A set `host` function marks a host listener, which is
 * called directly; a page listener is reached by looking up its window and posting the text the
 * bridge builds. Nothing here locks the list, so calls must not overlap between threads.
 */
#include "shell/core/events.h"

#include <algorithm>

#include "shell/core/backend.h"
#include "shell/core/bridge.h"
#include "shell/core/window.h"

namespace shell {

bool EventHub::IsValidName(std::string_view name) { return !name.empty() && IsValidLabel(name); }

std::uint64_t EventHub::ListenPage(std::string event, std::string window, std::uint64_t handler) {
  const std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(window), handler, nullptr});
  return id;
}

std::uint64_t EventHub::ListenHost(std::string event, std::function<void(const nlohmann::json&)> handler) {
  const std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), "", 0, std::move(handler)});
  return id;
}

bool EventHub::Unlisten(std::string_view event, std::uint64_t id) {
  // Ids are unique across both kinds of listener, but the event must match too: the right id under
  // another name removes nothing.
  return std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; }) > 0;
}

bool EventHub::UnlistenHandler(std::string_view event, std::string_view window, std::uint64_t handler) {
  return std::erase_if(listeners_, [&](const Listener& l) {
           return !l.host && l.event == event && l.window == window && l.handler == handler;
         }) > 0;
}

void EventHub::ForgetWindow(std::string_view window) {
  // Host listeners carry an empty window, so without the `host` test an empty label would remove
  // them.
  std::erase_if(listeners_, [&](const Listener& l) { return !l.host && l.window == window; });
}

void EventHub::Emit(std::string_view event, const nlohmann::json& payload, const std::string* target) {
  // Handlers may listen or unlisten while we deliver; work on a snapshot.
  const std::vector<Listener> snapshot = listeners_;
  // A listener removed during delivery still gets this event; one added waits for the next.
  for (const auto& l : snapshot) {
    if (l.event != event) continue;
    if (l.host) {
      if (!target) l.host(payload);
      continue;
    }
    if (target && l.window != *target) continue;
    NativeWindow* window = find_window_(l.window);
    if (!window) continue;
    const nlohmann::json message = {{"event", l.event}, {"id", l.id}, {"payload", payload}};
    window->PostToShim(Bridge::EventText(l.handler, message));
  }
}

}  // namespace shell
