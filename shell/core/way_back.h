// The way back to the service from another site: the window follows any link wherever it leads,
// so when the top page is on another origin the shell offers one press back to the service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/backend.h"
#include "shell/core/texts.h"

namespace shell {

// The bar's words when `page_url` is a web page of another origin than `service_url`; none on
// the service's origin and for what is no web page (the shell's own origin, about:blank).
struct WayBackOffer {
  std::string text;    // "Вы на сайте <host>"
  std::string button;  // "Вернуться в Вельтарин"
};
std::optional<WayBackOffer> OfferWayBack(std::string_view service_url, std::string_view page_url, Language language);

// Where the way back leads: `steps` back in the history, or, with none, a fresh load of the service.
struct WayBackTarget {
  std::optional<int> steps;
};
// `back_urls` are the addresses behind the current page, the nearest first: the target is the
// nearest one on the service's origin.
WayBackTarget FindWayBack(std::string_view service_url, const std::vector<std::string>& back_urls);

// Keeps one window's way-back bar in step with its address, and leads back when pressed.
class WayBack {
 public:
  WayBack(NativeWindow& native, std::string service_url, Language language);
  WayBack(const WayBack&) = delete;
  WayBack& operator=(const WayBack&) = delete;
  // The top frame's address is now `url`.
  void OnAddressChanged(std::string_view url);

 private:
  void Go();

  NativeWindow& native_;
  std::string service_url_;
  Language language_;
  std::string shown_;  // the text of the bar on screen; empty: none
};

}  // namespace shell
