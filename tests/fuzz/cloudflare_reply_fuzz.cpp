// Feeds arbitrary API replies to the judging of Cloudflare's JSON, and the same
// bytes to the template and kept-ids readers, which read files and settings
// another program may have written.
//
// An input is the HTTP status in decimal on the first line, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/text.h"
#include "update/cloudflare_api.h"

namespace {

void CheckJudgement(long status, const std::string& body) {
    const pelorus::ApiJudgement judged = pelorus::JudgeCloudflareReply(status, body);
    switch (judged.verdict) {
        case pelorus::ApiVerdict::Accepted:
            if (status < 200 || status > 299 || judged.authProblem || !judged.message.empty()) {
                std::abort();
            }
            break;
        case pelorus::ApiVerdict::TryLater:
        case pelorus::ApiVerdict::Refused:
            if (judged.message.empty()) std::abort();
            break;
        case pelorus::ApiVerdict::NoReply:
            std::abort();  // a reply is never no reply
    }
    // A busy or failing API asks for later, whatever its body says.
    const bool busy = status == 429 || (status >= 500 && status <= 599);
    if (busy != (judged.verdict == pelorus::ApiVerdict::TryLater)) std::abort();
    // The message is shown on one line, and bounded whatever the reply's size.
    if (judged.message.size() > 420) std::abort();
    for (const char c : judged.message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
    if (!pelorus::IsValidUtf8(judged.message)) std::abort();
}

void CheckReaders(const std::string& text) {
    if (const auto ids = pelorus::ParseCloudflareIds(text)) {
        if (pelorus::ParseCloudflareIds(pelorus::CloudflareIdsText(*ids)) != ids) std::abort();
    }
    for (const std::string& filled : {text, std::string(pelorus::kCloudflareScheme) + text}) {
        const auto parsed = pelorus::ParseCloudflareTemplate(filled);
        if (const auto* request = std::get_if<pelorus::CloudflareRequest>(&parsed)) {
            if (request->host.empty() || (!request->wantA && !request->wantAaaa)) std::abort();
            // What goes into a request path or body: no blank, slash or control character.
            for (const char c : request->host + request->ipv4 + request->ipv6) {
                if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '?' || c == '&') {
                    std::abort();
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const long status = lineEnd == std::string_view::npos
                            ? 200
                            : pelorus::ParseLeadingInt(input.substr(0, lineEnd));
    const std::string_view raw =
        lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1);
    // The body as the fetch hands it on: up to its first zero byte, as UTF-8.
    const std::string body = pelorus::SanitizeUtf8(raw.substr(0, raw.find('\0')));
    CheckJudgement(status, body);
    CheckReaders(body);
    return 0;
}
