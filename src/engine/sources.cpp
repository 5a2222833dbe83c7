/*
 * WebPages hands out one lazily built static source that sends page and description requests to
 * FetchPage and FetchDescription.
 */
#include "engine/sources.h"

namespace quellora {
namespace {

class WebPageSource : public PageSource {
 public:
  Text Page(std::string_view address) override { return FetchPage(address); }
  DescriptionAnswer Description(std::string_view address) override {
    return FetchDescription(address);
  }
};

}  // namespace

PageSource& WebPages() {
  static WebPageSource pages;
  return pages;
}

}  // namespace quellora
