#pragma once

// Providers that have a REST API instead of an update URL. A template names
// one by its scheme ("cloudflare://<H>?a=<I>"); the run fills it in as it
// fills an update URL and hands it to the provider's own exchange. A next
// provider of this kind is a file of its own and a row of ApiProviders().
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorus {

/// How an API reply decides the run.
enum class ApiVerdict {
    Accepted,  // the API took the change
    TryLater,  // 429 or 5xx: nothing stored, and a hold (Retry-After)
    Refused,   // anything else: the API's message is shown
    NoReply,   // no answer at all (transfer error or a limit)
};

/// What one run hands an API exchange.
struct ApiRunInput {
    std::string filled;   // the template with its placeholders filled in
    std::string token;    // PASS
    std::string keptIds;  // what the ids file holds, "" for none
    std::string userAgent;
};

/// What an API exchange did.
struct ApiRunResult {
    ApiVerdict verdict = ApiVerdict::Refused;
    /// Shown and logged as the server's reply: never holds the token.
    std::string message;
    long httpStatus = 0;     // of the reply that decided
    std::string retryAfter;  // of a TryLater reply, as sent
    /// The ids file's new text ("" deletes it), kept after an accepted run.
    std::string ids;
};

/// One provider of this kind.
struct ApiProvider {
    std::string_view scheme;  // lower case, with "://"
    /// Names the file of the ids the exchange keeps, beside the last-IP file.
    std::string_view idsName;
    std::string_view host;  // the API's host: whom a hold concerns
    ApiRunResult (*run)(const ApiRunInput& input);
};

const std::vector<ApiProvider>& ApiProviders();
/// The provider whose scheme begins `urlTemplate` (letter case not counting), or none.
const ApiProvider* ApiProviderFor(std::string_view urlTemplate);

}  // namespace pelorus
