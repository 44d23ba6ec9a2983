#include "update/api_provider.h"

#include "core/text.h"
#include "update/cloudflare_api.h"

namespace pelorus {

const std::vector<ApiProvider>& ApiProviders() {
    static const std::vector<ApiProvider> providers = {
        {.scheme = kCloudflareScheme,
         .idsName = "cloudflare",
         .host = kCloudflareApiHost,
         .run = RunCloudflare},
    };
    return providers;
}

const ApiProvider* ApiProviderFor(std::string_view urlTemplate) {
    for (const ApiProvider& provider : ApiProviders()) {
        if (urlTemplate.size() >= provider.scheme.size() &&
            EqualsIgnoreAsciiCase(urlTemplate.substr(0, provider.scheme.size()), provider.scheme)) {
            return &provider;
        }
    }
    return nullptr;
}

}  // namespace pelorus
