// Feeds arbitrary provider answers to the reply handling: the cleaning and
// masking of the text that is shown and logged, the judging of the reply and
// the hold a Retry-After header asks for.
//
// An input is written like the answer on the wire: a status line, header lines
// and, after an empty line, the body. Three headers that no provider sends
// steer the harness: "X-Fuzz-Url" (the update URL, which picks the provider's
// own reply words), "X-Fuzz-Password" and "X-Fuzz-User" (the secrets to mask).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

namespace {

struct Answer {
    long status = 200;
    std::string retryAfter;
    std::string url = "http://localhost/update";
    std::string password = "s3cr&t pw";
    std::string user;
    std::string body;
};

// The header's value when `line` is that header, compared as HTTP does.
bool HeaderValue(std::string_view line, std::string_view name, std::string& value) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !pelorus::EqualsIgnoreAsciiCase(line.substr(0, name.size()), name)) {
        return false;
    }
    value = pelorus::TrimBlanksAndTabs(line.substr(name.size() + 1));
    return true;
}

Answer ParseAnswer(std::string_view input) {
    Answer answer;
    std::size_t headEnd = input.find("\r\n\r\n");
    std::size_t bodyStart = headEnd == std::string_view::npos ? headEnd : headEnd + 4;
    if (const std::size_t bare = input.find("\n\n"); bare < headEnd) {
        headEnd = bare;
        bodyStart = bare + 2;
    }
    const std::string_view head = input.substr(0, headEnd);
    // No empty line: all of it is the body, as from a server that sent no head.
    if (headEnd == std::string_view::npos) {
        answer.body = std::string(input);
    } else {
        answer.body = std::string(input.substr(bodyStart));
    }
    std::size_t at = 0;
    bool first = true;
    while (headEnd != std::string_view::npos && at <= head.size()) {
        std::size_t end = head.find('\n', at);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            // "HTTP/1.1 429 Too Many Requests": the number after the first blank.
            const std::size_t blank = line.find(' ');
            if (blank != std::string_view::npos) {
                answer.status = pelorus::ParseLeadingInt(line.substr(blank + 1));
            }
            first = false;
        } else {
            std::string value;
            if (HeaderValue(line, "Retry-After", value)) answer.retryAfter = value.substr(0, 64);
            if (HeaderValue(line, "X-Fuzz-Url", value)) answer.url = value;
            if (HeaderValue(line, "X-Fuzz-Password", value)) answer.password = value;
            if (HeaderValue(line, "X-Fuzz-User", value)) answer.user = value;
        }
        at = end + 1;
    }
    return answer;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A secret the mask cannot be mistaken for: a "*" of the mask, or a blank that
// stands for a control character, next to a piece of the secret would
// otherwise look like an echo.
bool Checkable(const std::string& secret) {
    return !secret.empty() && secret.find_first_of("* ") == std::string::npos;
}

// The spellings of `secret` that must never be shown: as typed, and
// percent-encoded as the request carried it, with the escapes in either case.
bool ShowsSecret(const std::string& text, const std::string& secret) {
    if (!Checkable(secret)) return false;
    const std::string encoded = pelorus::PercentEncode(secret);
    std::string lower = encoded;
    for (std::size_t i = 0; i + 2 < lower.size(); ++i) {
        if (lower[i] == '%') {
            lower[i + 1] = pelorus::AsciiLower(lower.substr(i + 1, 1))[0];
            lower[i + 2] = pelorus::AsciiLower(lower.substr(i + 2, 1))[0];
        }
    }
    return Contains(text, secret) || Contains(text, encoded) || Contains(text, lower);
}

void CheckShown(const std::string& shown, const std::string& reply, const Answer& answer,
                bool userMasked, const std::string& authPair = {}) {
    if (ShowsSecret(shown, answer.password)) std::abort();
    if (userMasked && ShowsSecret(shown, answer.user)) std::abort();
    // Nothing a terminal would obey: no line ends, no C0 or C1 controls.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) std::abort();
        if (byte == 0xC2 && i + 1 < shown.size() &&
            static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
            std::abort();
        }
    }
    // Masking can only shrink a text when each secret is at least as long as
    // the mask; a shorter one may make it grow, but only by the mask's length
    // for each byte.
    const std::size_t mask = std::string_view(pelorus::kPasswordMask).size();
    const bool shrinks = (answer.password.empty() || answer.password.size() >= mask) &&
                         (!userMasked || answer.user.empty() || answer.user.size() >= mask) &&
                         (authPair.empty() || authPair.size() >= mask);
    if (shrinks ? shown.size() > reply.size() : shown.size() > reply.size() * mask) std::abort();
}

void CheckKind(pelorus::ReplyKind kind) {
    switch (kind) {
        case pelorus::ReplyKind::Accepted:
        case pelorus::ReplyKind::TryLater:
        case pelorus::ReplyKind::Refused:
            return;
    }
    std::abort();
}

void CheckJudging(const Answer& answer, const std::string& judged) {
    const pelorus::ReplyKind general = pelorus::ClassifyReply(answer.status, judged);
    const pelorus::ReplyKind own =
        pelorus::ClassifyProviderReply(answer.url, answer.status, judged);
    CheckKind(general);
    CheckKind(own);
    // A busy or failing server asks for later, whoever it is.
    const bool busy = answer.status == 429 || (answer.status >= 500 && answer.status <= 599);
    if (busy && (general != pelorus::ReplyKind::TryLater || own != pelorus::ReplyKind::TryLater)) {
        std::abort();
    }
    // The same reply to every known provider's update host: each is judged by
    // its own rules, and none takes an error status for an accepted update.
    for (const pelorus::ProviderPreset& preset : pelorus::ProviderPresets()) {
        const std::string url = "https://" + std::string(preset.updateHost) + "/update";
        const pelorus::ReplyKind kind = pelorus::ClassifyProviderReply(url, answer.status, judged);
        CheckKind(kind);
        if (busy && kind != pelorus::ReplyKind::TryLater) std::abort();
        const bool ownRules = !preset.accepted.empty() || preset.judgedByStatus;
        if (ownRules && answer.status >= 400 && kind == pelorus::ReplyKind::Accepted) std::abort();
        if (preset.judgedByStatus && (kind == pelorus::ReplyKind::Accepted) !=
                                         (answer.status >= 200 && answer.status <= 299)) {
            std::abort();
        }
    }
}

void CheckHold(const Answer& answer, const std::string& judged, std::int64_t now) {
    pelorus::UpdateAnswer told;
    told.httpStatus = answer.status;
    told.retryAfter = answer.retryAfter;
    told.judged = judged;
    const std::int64_t hold = pelorus::HoldSeconds(told, judged, now);
    // However far a date or a number reaches, a hold ends within a day.
    if (hold < 0 || hold > 24 * 60 * 60) std::abort();
    // The seconds form is taken as it stands.
    const std::string& value = answer.retryAfter;
    if (!value.empty() && value.size() <= 5 &&
        value.find_first_not_of("0123456789") == std::string::npos &&
        hold != std::min<std::int64_t>(std::stoll(value), 24 * 60 * 60)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Answer answer = ParseAnswer(input);
    // The body as the fetch hands it on: up to its first zero byte, as UTF-8.
    const std::string reply = pelorus::SanitizeUtf8(answer.body.substr(0, answer.body.find('\0')));

    if (pelorus::CleanServerReply(reply).size() > reply.size()) std::abort();
    // The run judges the reply as it came; what it shows masks the password, the user name and
    // the basic-auth pair of the URL.
    const std::string authPair = pelorus::BasicAuthPair(answer.url);
    const std::string shown =
        pelorus::SafeServerReply(reply, answer.password, answer.user, authPair);
    CheckShown(shown, reply, answer, true, authPair);
    if (!authPair.empty() && Contains(shown, authPair)) std::abort();

    const std::string judged = reply.empty() ? "HTTP " + std::to_string(answer.status) : reply;
    CheckJudging(answer, judged);
    // Today, and a clock past the end of 32-bit time.
    for (const std::int64_t now : {std::int64_t{1767225600}, std::int64_t{4102444800}}) {
        CheckHold(answer, judged, now);
    }
    return 0;
}
