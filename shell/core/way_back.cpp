#include "shell/core/way_back.h"

#include "shell/core/url.h"

namespace shell {
namespace {

bool IsWebPage(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

bool SameOrigin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

std::optional<WayBackOffer> OfferWayBack(std::string_view service_url, std::string_view page_url, Language language) {
  const auto service = ParseUrl(service_url);
  const auto page = ParseUrl(page_url);
  if (!service || !page || !IsWebPage(*page) || SameOrigin(*service, *page)) return std::nullopt;
  return WayBackOffer{Tr(Text::way_back_site, language, {{"host", page->host}}),
                      std::string(Tr(Text::way_back_return, language))};
}

WayBackTarget FindWayBack(std::string_view service_url, const std::vector<std::string>& back_urls) {
  const auto service = ParseUrl(service_url);
  if (!service) return {};
  for (std::size_t i = 0; i < back_urls.size(); ++i)
    if (const auto url = ParseUrl(back_urls[i]); url && SameOrigin(*service, *url)) return {static_cast<int>(i) + 1};
  return {};
}

WayBack::WayBack(NativeWindow& native, std::string service_url, Language language)
    : native_(native), service_url_(std::move(service_url)), language_(language) {}

// The address changes as a load starts, is redirected and commits, and with history and fragment
// steps within a page: each time the bar is made to match it.
void WayBack::OnAddressChanged(std::string_view url) {
  const auto offer = OfferWayBack(service_url_, url, language_);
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
