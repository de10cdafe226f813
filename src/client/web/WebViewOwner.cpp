#include "client/web/WebViewOwner.h"

#include <utility>

namespace {
WebViewOwner::Factory& pageWindowFactory() {
    static WebViewOwner::Factory factory;
    return factory;
}
}  // namespace

WebViewOwner::~WebViewOwner() = default;

void WebViewOwner::setPageWindowFactory(Factory factory) { pageWindowFactory() = std::move(factory); }

WebViewOwner* WebViewOwner::createPageWindow() {
    const Factory& factory = pageWindowFactory();
    return factory ? factory() : nullptr;
}
