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

// The origin of the top document at `page_url`: its own; for a blob: address the origin it
// carries; for about:blank, about:srcdoc and data: documents, which take their creator's,
// `creator_origin` (the origin of the top document before them). Empty when nothing tells it.
std::string TopDocumentOrigin(std::string_view page_url, std::string_view creator_origin);

// The bar's words when the top document's origin, `page_origin`, is neither the service's nor the
// shell's own `local_origin`, whatever its scheme: a foreign page must not make the bar go by moving
// to an address of its own making. None on those two origins.
struct WayBackOffer {
  std::string text;    // "Вы на сайте <host>"
  std::string button;  // "Вернуться в Вельтарин"
};
std::optional<WayBackOffer> OfferWayBack(std::string_view service_url, std::string_view local_origin,
                                         std::string_view page_origin, Language language);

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
  // `local_origin` is the shell's own asset origin, which is no other site.
  WayBack(NativeWindow& native, std::string service_url, std::string local_origin, Language language);
  WayBack(const WayBack&) = delete;
  WayBack& operator=(const WayBack&) = delete;
  // The top frame's address is now `url`.
  void OnAddressChanged(std::string_view url);
  // The top document's origin as the addresses so far tell it; empty before the first.
  const std::string& top_origin() const { return origin_; }

 private:
  void Go();

  NativeWindow& native_;
  std::string service_url_;
  std::string local_origin_;
  Language language_;
  std::string origin_;  // the top document's
  std::string shown_;  // the text of the bar on screen; empty: none
};

}  // namespace shell
