#include "shell/core/way_back.h"

#include "shell/core/url.h"

namespace shell {
namespace {

bool SameOrigin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

std::string TopDocumentOrigin(std::string_view page_url, std::string_view creator_origin) {
  const auto page = ParseUrl(page_url);
  if (!page) return std::string(creator_origin);
  // Documents with no origin of their own; a blob: address of an opaque origin is one too.
  if (page->scheme == "about" || page->scheme == "data") return std::string(creator_origin);
  if (page->scheme == "blob") {
    const auto inner = ParseUrl(page->path);
    if (!inner || inner->Origin().empty()) return std::string(creator_origin);
    return inner->Origin();
  }
  if (!page->Origin().empty()) return page->Origin();
  return page->scheme + ":";  // an origin that is no site's, never the service's
}

std::optional<WayBackOffer> OfferWayBack(std::string_view service_url, std::string_view local_origin,
                                         std::string_view page_origin, Language language) {
  const auto service = ParseUrl(service_url);
  if (page_origin.empty() || page_origin == local_origin || (service && service->Origin() == page_origin))
    return std::nullopt;
  // The site is named by its host; an origin without one by itself ("file://", "veltarin-x:").
  const auto page = ParseUrl(page_origin);
  const std::string name = page && !page->host.empty() ? page->host : std::string(page_origin);
  return WayBackOffer{Tr(Text::way_back_site, language, {{"host", name}}),
                      std::string(Tr(Text::way_back_return, language))};
}

WayBackTarget FindWayBack(std::string_view service_url, const std::vector<std::string>& back_urls) {
  const auto service = ParseUrl(service_url);
  if (!service) return {};
  for (std::size_t i = 0; i < back_urls.size(); ++i)
    if (const auto url = ParseUrl(back_urls[i]); url && SameOrigin(*service, *url)) return {static_cast<int>(i) + 1};
  return {};
}

WayBack::WayBack(NativeWindow& native, std::string service_url, std::string local_origin, Language language)
    : native_(native), service_url_(std::move(service_url)), local_origin_(std::move(local_origin)), language_(language) {}

// The address changes as a load starts, is redirected and commits, and with history and fragment
// steps within a page: each time the bar is made to match it. A document without an origin of its
// own keeps the one before it, its creator's.
void WayBack::OnAddressChanged(std::string_view url) {
  origin_ = TopDocumentOrigin(url, origin_);
  const auto offer = OfferWayBack(service_url_, local_origin_, origin_, language_);
  if (!offer) {
    if (!shown_.empty()) native_.RemoveBar(BarSlot::way_back);
    shown_.clear();
    return;
  }
  if (shown_ == offer->text) return;
  shown_ = offer->text;
  native_.ShowBar(BarSlot::way_back, Bar{offer->text, {offer->button}, std::nullopt, [this](std::size_t) {
                                           shown_.clear();
                                           Go();
                                         },
                                         std::nullopt});
}

void WayBack::Go() {
  const WayBackTarget target = FindWayBack(service_url_, native_.BackHistory());
  if (target.steps) native_.GoBack(*target.steps);
  else native_.Navigate(service_url_);
}

}  // namespace shell
