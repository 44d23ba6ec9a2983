#include "update/cloudflare_api.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/text.h"
#include "platform/address_text.h"
#include "update/fetch_url.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

using Json = nlohmann::json;

// The API's replies nest a few levels (envelope, result list, record, meta);
// anything deeper is dropped so that a hostile reply cannot build a deep tree.
constexpr int kMaxJsonDepth = 8;
// Enough for several of the API's messages; a page of text is none of them.
constexpr std::size_t kMaxMessageBytes = 400;
constexpr std::size_t kMaxIdLength = 64;
// Bounds on the requests of one run, whatever a kept file or a reply holds: a
// zone is no deeper than this below the host name, and a dynamic name has a
// few records of a type, not dozens.
constexpr int kMaxZoneLookups = 8;
constexpr std::size_t kMaxRecordsOfAType = 16;

// The API's error codes for a token it does not take: malformed or unknown
// (1000 "Invalid API Token", 6003 "Invalid request headers" with 6111 "Invalid
// format for Authorization header", 9103/9106 for the older key headers).
constexpr std::array<std::int64_t, 5> kBadTokenCodes = {1000, 6003, 6111, 9103, 9106};
// ... and for a token that may not do this: 9109 "Unauthorized to access
// requested resource", 10000 "Authentication error".
constexpr std::array<std::int64_t, 2> kNoPermissionCodes = {9109, 10000};
// An id the API does not know: 7003 "Could not route to ..., perhaps your
// object identifier is invalid?", 81044 "Record does not exist.".
constexpr std::array<std::int64_t, 3> kUnknownIdCodes = {7000, 7003, 81044};

std::optional<Json> ParseJson(std::string_view body) {
    Json parsed = Json::parse(
        body.begin(), body.end(),
        [](int depth, Json::parse_event_t, Json&) { return depth <= kMaxJsonDepth; }, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

const Json* Member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string StringMember(const Json& object, const char* key) {
    const Json* member = Member(object, key);
    return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

std::optional<std::int64_t> CodeOf(const Json& error) {
    const Json* code = Member(error, "code");
    if (code == nullptr) return std::nullopt;
    if (code->is_number_integer()) return code->get<std::int64_t>();
    return std::nullopt;
}

template <std::size_t N>
bool Holds(const std::array<std::int64_t, N>& codes, std::int64_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codes of the errors and of their chains.
std::vector<std::int64_t> ErrorCodes(const Json& reply) {
    std::vector<std::int64_t> codes;
    const Json* errors = Member(reply, "errors");
    if (errors == nullptr || !errors->is_array()) return codes;
    for (const Json& error : *errors) {
        if (auto code = CodeOf(error)) codes.push_back(*code);
        const Json* chain = Member(error, "error_chain");
        if (chain == nullptr || !chain->is_array()) continue;
        for (const Json& link : *chain) {
            if (auto code = CodeOf(link)) codes.push_back(*code);
        }
    }
    return codes;
}

void AppendError(std::string& text, const Json& error) {
    std::string message = StringMember(error, "message");
    const std::optional<std::int64_t> code = CodeOf(error);
    if (message.empty() && !code) return;
    if (message.empty()) message = "error";
    if (code) message += " (" + std::to_string(*code) + ")";
    text += message;
}

// "Invalid request headers (6003): Invalid format for Authorization header (6111)".
std::string ErrorMessages(const Json& reply) {
    std::string text;
    const Json* errors = Member(reply, "errors");
    if (errors == nullptr || !errors->is_array()) return text;
    for (const Json& error : *errors) {
        if (!text.empty() && !text.ends_with("; ")) text += "; ";
        AppendError(text, error);
        const Json* chain = Member(error, "error_chain");
        if (chain == nullptr || !chain->is_array()) continue;
        for (const Json& link : *chain) {
            const std::size_t before = text.size();
            text += ": ";
            AppendError(text, link);
            if (text.size() == before + 2) text.resize(before);
        }
        if (text.size() > kMaxMessageBytes) break;
    }
    if (text.ends_with("; ")) text.resize(text.size() - 2);
    return text;
}

// Cut at a character boundary, control characters as blanks.
std::string Bounded(std::string text) {
    if (text.size() > kMaxMessageBytes) {
        std::size_t end = kMaxMessageBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
        text += "...";
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

bool ValidId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

// A DNS name as the API stores it: letters, digits, "-" and "_", at least two labels.
bool ValidHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63) return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
            })) {
            return false;
        }
        ++labels;
        start = end + 1;
    }
    return labels >= 2;
}

bool ValidToken(std::string_view token) {
    // Anything else could break the header line it goes into.
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFreeDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    CurlText text(raw);
    return std::string(text.get());
}

std::optional<std::string> PercentDecoded(std::string_view value) {
    // libcurl takes a length of 0 for "up to the zero byte".
    if (value.empty()) return std::string();
    int length = 0;
    CurlText decoded(
        curl_easy_unescape(nullptr, value.data(), static_cast<int>(value.size()), &length));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

// The address in its one canonical spelling (the API stores IPv6 so);
// nothing for no address of the family.
std::optional<std::string> CanonicalAddress(bool ipv4, const std::string& address) {
    if (ipv4) {
        const auto bytes = platform::ParseIpv4(address);
        if (!bytes) return std::nullopt;
        return platform::FormatIpv4(*bytes);
    }
    const auto bytes = platform::ParseIpv6(address);
    if (!bytes) return std::nullopt;
    std::string text = platform::FormatIpv6(*bytes);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

bool IsCloudflareTemplate(std::string_view urlTemplate) {
    return urlTemplate.size() >= kCloudflareScheme.size() &&
           EqualsIgnoreAsciiCase(urlTemplate.substr(0, kCloudflareScheme.size()),
                                 kCloudflareScheme);
}

std::variant<CloudflareRequest, std::string> ParseCloudflareTemplate(const std::string& filled) {
    if (!IsCloudflareTemplate(filled)) return std::string("not a cloudflare:// template");
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, filled.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK) {
        return std::string("the cloudflare:// template is no valid URL");
    }
    for (CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PORT, CURLUPART_FRAGMENT}) {
        if (UrlPart(url.get(), part)) {
            return std::string("the cloudflare:// template has parts besides host and query");
        }
    }
    if (auto path = UrlPart(url.get(), CURLUPART_PATH); path && *path != "/" && !path->empty()) {
        return std::string("the cloudflare:// template has a path");
    }
    CloudflareRequest request;
    std::string host = AsciiLower(UrlPart(url.get(), CURLUPART_HOST).value_or(""));
    if (host.ends_with('.')) host.pop_back();
    if (!ValidHost(host)) return std::string("the host name is none the API can hold");
    request.host = host;

    const std::string query = UrlPart(url.get(), CURLUPART_QUERY).value_or("");
    bool seenTtl = false;
    bool seenProxied = false;
    std::size_t start = 0;
    while (start < query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = std::string_view(query).substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        const std::string key = AsciiLower(pair.substr(0, equals));
        const std::optional<std::string> value = PercentDecoded(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!value) return std::string("the cloudflare:// template cannot be decoded");
        if ((key == "a" && !request.wantA) || (key == "aaaa" && !request.wantAaaa)) {
            const bool four = key == "a";
            std::optional<std::string> address = std::string();
            if (!value->empty()) address = CanonicalAddress(four, *value);
            if (!address) {
                return key + "= holds no " + (four ? "IPv4" : "IPv6") + " address";
            }
            (four ? request.wantA : request.wantAaaa) = true;
            (four ? request.ipv4 : request.ipv6) = *address;
        } else if (key == "ttl" && !seenTtl) {
            seenTtl = true;
            long ttl = 0;
            const char* first = value->data();
            const char* last = first + value->size();
            const auto [stop, error] = std::from_chars(first, last, ttl);
            // 1 is automatic; the API takes 30 (Enterprise) or 60 up to a day.
            if (error != std::errc() || stop != last || (ttl != 1 && (ttl < 30 || ttl > 86400))) {
                return std::string("ttl= is neither 1 (automatic) nor 30 to 86400 seconds");
            }
            request.ttl = ttl;
        } else if (key == "proxied" && !seenProxied) {
            seenProxied = true;
            const std::string lower = AsciiLower(*value);
            if (lower == "true" || lower == "1") {
                request.proxied = true;
            } else if (lower == "false" || lower == "0") {
                request.proxied = false;
            } else {
                return std::string("proxied= is neither true nor false");
            }
        } else {
            return std::string(
                "the cloudflare:// template names a setting twice or one not among a, aaaa, ttl "
                "and proxied");
        }
    }
    if (!request.wantA && !request.wantAaaa) {
        return std::string("the cloudflare:// template names no record (a= or aaaa=)");
    }
    return request;
}

std::string CloudflareIdsText(const CloudflareIds& ids) {
    if (ids.zoneId.empty()) return {};
    std::string text = "host " + ids.host + "\nzone " + ids.zoneId + "\n";
    auto line = [&text](const char* type, const std::vector<std::string>& list) {
        if (list.empty()) return;
        text += type;
        for (const std::string& id : list) text += " " + id;
        text += "\n";
    };
    line("A", ids.aIds);
    line("AAAA", ids.aaaaIds);
    return text;
}

std::optional<CloudflareIds> ParseCloudflareIds(std::string_view text) {
    CloudflareIds ids;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        std::vector<std::string_view> words;
        std::size_t from = 0;
        while (from <= line.size()) {
            const std::size_t to = std::min(line.find(' ', from), line.size());
            if (to > from) words.push_back(line.substr(from, to - from));
            from = to + 1;
        }
        if (words.size() < 2) return std::nullopt;
        if (words[0] == "host" && words.size() == 2 && ValidHost(words[1]) && ids.host.empty()) {
            ids.host = words[1];
        } else if (words[0] == "zone" && words.size() == 2 && ValidId(words[1]) &&
                   ids.zoneId.empty()) {
            ids.zoneId = words[1];
        } else if ((words[0] == "A" && ids.aIds.empty()) ||
                   (words[0] == "AAAA" && ids.aaaaIds.empty())) {
            std::vector<std::string>& list = words[0] == "A" ? ids.aIds : ids.aaaaIds;
            if (words.size() - 1 > kMaxRecordsOfAType) return std::nullopt;
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (!ValidId(words[i])) return std::nullopt;
                list.emplace_back(words[i]);
            }
        } else {
            return std::nullopt;
        }
    }
    if (ids.zoneId.empty() || ids.host.empty()) return std::nullopt;
    return ids;
}

namespace {

struct Judged {
    ApiJudgement judgement;
    std::optional<Json> json;
    bool missingPermission = false;
};

Judged Judge(long httpStatus, std::string_view body) {
    Judged judged;
    ApiJudgement& out = judged.judgement;
    judged.json = ParseJson(body);
    const bool envelope = judged.json && judged.json->is_object();
    if (envelope) out.message = Bounded(ErrorMessages(*judged.json));
    if (out.message.empty()) {
        out.message = "HTTP " + std::to_string(httpStatus);
        if (!envelope) out.message += " without the API's JSON";
    }
    if (httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599)) {
        out.verdict = ApiVerdict::TryLater;
        return judged;
    }
    if (envelope && httpStatus >= 200 && httpStatus <= 299) {
        const Json* success = Member(*judged.json, "success");
        if (success != nullptr && success->is_boolean() && success->get<bool>()) {
            out.verdict = ApiVerdict::Accepted;
            out.message.clear();
            return judged;
        }
    }
    out.verdict = ApiVerdict::Refused;
    const std::vector<std::int64_t> codes =
        envelope ? ErrorCodes(*judged.json) : std::vector<std::int64_t>{};
    auto any = [&codes](const auto& set) {
        return std::any_of(codes.begin(), codes.end(),
                           [&set](std::int64_t code) { return Holds(set, code); });
    };
    judged.missingPermission = httpStatus == 403 || any(kNoPermissionCodes);
    out.authProblem = judged.missingPermission || httpStatus == 401 || any(kBadTokenCodes);
    out.notFound = httpStatus == 404 || any(kUnknownIdCodes);
    return judged;
}

// The records of one type, as the exchange handles them.
struct RecordType {
    const char* name;  // "A", "AAAA"
    const std::string& address;
    std::vector<std::string>& ids;
};

class Exchange {
public:
    Exchange(const CloudflareRequest& request, const std::string& token,
             const CloudflareOptions& options, CloudflareOutcome& outcome)
        : request_(request), token_(token), options_(options), outcome_(outcome) {}

    // Sets the records of `type`; false when a reply decided against it.
    bool Update(RecordType type) {
        if (!outcome_.ids.zoneId.empty() && !type.ids.empty()) {
            const std::vector<std::string> kept = type.ids;
            type.ids.clear();
            std::optional<bool> patched = PatchAll(type, kept);
            if (!patched) return false;
            if (*patched) return true;
            // An id is gone: the record was deleted or moved, perhaps the zone too.
            zoneChecked_ = false;
            type.ids.clear();
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (outcome_.ids.zoneId.empty() && !FindZone()) return false;
            std::optional<std::vector<Json>> records = ListRecords(type);
            if (records) return SetRecords(type, *records);
            if (!zoneGone_) return false;
            zoneGone_ = false;
            outcome_.ids.zoneId.clear();
        }
        return false;
    }

    std::vector<std::string> done;  // what each type got, for the message

private:
    struct Reply {
        bool replied = false;
        long status = 0;
        std::string retryAfter;
        Judged judged;
    };

    Reply Call(const std::string& method, const std::string& path, const std::string& body) {
        ApiCall call;
        call.method = method;
        call.url = options_.apiBase + path;
        call.headers = {"Authorization: Bearer " + token_, "Accept: application/json"};
        if (!body.empty()) call.headers.emplace_back("Content-Type: application/json");
        call.body = body;
        ++outcome_.requests;
        Reply reply;
        std::optional<FetchReply> answer =
            FetchApi(call, options_.userAgent, StartsWith(options_.apiBase, "https://"));
        if (!answer) return reply;
        reply.replied = true;
        reply.status = answer->httpStatus;
        reply.retryAfter = answer->retryAfter;
        reply.judged = Judge(answer->httpStatus, answer->body);
        return reply;
    }

    // Takes the verdict of a reply that was not accepted; `missing` names the
    // permission the call needs, shown when the API says one is missing.
    void Fail(const Reply& reply, const std::string& what, const char* missing) {
        outcome_.httpStatus = reply.status;
        if (!reply.replied) {
            outcome_.verdict = ApiVerdict::NoReply;
            outcome_.message = "no reply from the API to " + what;
            return;
        }
        const ApiJudgement& judgement = reply.judged.judgement;
        outcome_.verdict = judgement.verdict;
        outcome_.authProblem = judgement.authProblem;
        outcome_.retryAfter = judgement.verdict == ApiVerdict::TryLater ? reply.retryAfter : "";
        outcome_.message = "Cloudflare refused to " + what + ": " + judgement.message;
        if (judgement.verdict == ApiVerdict::TryLater) {
            outcome_.message = "Cloudflare asks to try later (" + what + "): " + judgement.message;
        } else if (reply.judged.missingPermission) {
            outcome_.message += std::string(". The token lacks the permission ") + missing;
        } else if (judgement.authProblem) {
            outcome_.message += ". The API token is not valid";
        }
    }

    static bool Accepted(const Reply& reply) {
        return reply.replied && reply.judged.judgement.verdict == ApiVerdict::Accepted;
    }

    static const Json* Result(const Reply& reply) {
        return reply.judged.json ? Member(*reply.judged.json, "result") : nullptr;
    }

    // Asks for the host name and then each parent until a zone by that name exists.
    bool FindZone() {
        std::string_view name = request_.host;
        for (int asked = 0; asked < kMaxZoneLookups && name.find('.') != std::string_view::npos;
             ++asked) {
            const std::string candidate(name);
            Reply reply = Call("GET", "/zones?name=" + candidate, {});
            if (!Accepted(reply)) {
                Fail(reply, "list the zones", kZonePermission);
                return false;
            }
            const Json* result = Result(reply);
            if (result != nullptr && result->is_array()) {
                for (const Json& zone : *result) {
                    const std::string id = StringMember(zone, "id");
                    if (ValidId(id) && EqualsIgnoreAsciiCase(StringMember(zone, "name"), name)) {
                        outcome_.ids.zoneId = id;
                        zoneChecked_ = true;
                        return true;
                    }
                }
            }
            name.remove_prefix(name.find('.') + 1);
        }
        outcome_.verdict = ApiVerdict::Refused;
        outcome_.message = "no zone on Cloudflare holds " + request_.host +
                           " that the token may see: it needs the permission " + kZonePermission +
                           " for the zone";
        return false;
    }

    // The records of the type and name; nothing when a reply decided (and
    // zoneGone_ when that was a kept zone the API no longer knows).
    std::optional<std::vector<Json>> ListRecords(const RecordType& type) {
        Reply reply = Call("GET",
                           "/zones/" + outcome_.ids.zoneId + "/dns_records?type=" + type.name +
                               "&name=" + request_.host,
                           {});
        if (!Accepted(reply)) {
            if (!zoneChecked_ && reply.replied && reply.judged.judgement.notFound) {
                zoneGone_ = true;
                return std::nullopt;
            }
            Fail(reply, std::string("list the ") + type.name + " records", kDnsPermission);
            return std::nullopt;
        }
        zoneChecked_ = true;
        std::vector<Json> records;
        const Json* result = Result(reply);
        if (result == nullptr || !result->is_array()) return records;
        for (const Json& record : *result) {
            // Only records of this very name and type, whatever the filter let through.
            if (StringMember(record, "type") == type.name &&
                EqualsIgnoreAsciiCase(StringMember(record, "name"), request_.host) &&
                ValidId(StringMember(record, "id"))) {
                records.push_back(record);
            }
        }
        return records;
    }

    bool NeedsChange(const Json& record, const RecordType& type) const {
        const bool ipv4 = std::string_view(type.name) == "A";
        if (CanonicalAddress(ipv4, StringMember(record, "content")) != type.address) return true;
        if (request_.ttl) {
            const Json* ttl = Member(record, "ttl");
            if (ttl == nullptr || !ttl->is_number_integer() ||
                ttl->get<std::int64_t>() != *request_.ttl) {
                return true;
            }
        }
        if (request_.proxied) {
            const Json* proxied = Member(record, "proxied");
            if (proxied == nullptr || !proxied->is_boolean() ||
                proxied->get<bool>() != *request_.proxied) {
                return true;
            }
        }
        return false;
    }

    // Only what the template names: proxied, TTL and comment stay as they are.
    std::string PatchBody(const std::string& address) const {
        Json body = {{"content", address}};
        if (request_.ttl) body["ttl"] = *request_.ttl;
        if (request_.proxied) body["proxied"] = *request_.proxied;
        return body.dump();
    }

    // Patches the kept ids: true when all were set, false when one is gone,
    // nothing when a reply decided.
    std::optional<bool> PatchAll(RecordType& type, const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            Reply reply = Call("PATCH", "/zones/" + outcome_.ids.zoneId + "/dns_records/" + id,
                               PatchBody(type.address));
            if (!Accepted(reply)) {
                if (reply.replied && reply.judged.judgement.notFound) return false;
                Fail(reply, std::string("change the ") + type.name + " record", kDnsPermission);
                type.ids = ids;
                return std::nullopt;
            }
            // A kept id names another record once the record was renamed: the
            // name's own records are found again, and the id is not kept.
            const Json* result = Result(reply);
            if (result == nullptr || StringMember(*result, "type") != type.name ||
                !EqualsIgnoreAsciiCase(StringMember(*result, "name"), request_.host)) {
                type.ids.clear();
                return false;
            }
            type.ids.push_back(id);
        }
        Done(type, "set to", type.ids.size());
        return true;
    }

    bool SetRecords(RecordType& type, const std::vector<Json>& records) {
        type.ids.clear();
        if (records.empty()) {
            Json body = {{"type", type.name},
                         {"name", request_.host},
                         {"content", type.address},
                         {"ttl", request_.ttl.value_or(1)},
                         {"proxied", request_.proxied.value_or(false)}};
            Reply reply =
                Call("POST", "/zones/" + outcome_.ids.zoneId + "/dns_records", body.dump());
            if (!Accepted(reply)) {
                Fail(reply, std::string("create the ") + type.name + " record", kDnsPermission);
                return false;
            }
            const Json* result = Result(reply);
            const std::string id = result != nullptr ? StringMember(*result, "id") : "";
            if (ValidId(id)) type.ids.push_back(id);
            Done(type, "created with", 1);
            return true;
        }
        if (records.size() > kMaxRecordsOfAType) {
            outcome_.verdict = ApiVerdict::Refused;
            outcome_.message = request_.host + " has more than " +
                               std::to_string(kMaxRecordsOfAType) + " " + type.name +
                               " records: none was changed";
            return false;
        }
        std::size_t changed = 0;
        for (const Json& record : records) {
            const std::string id = StringMember(record, "id");
            if (NeedsChange(record, type)) {
                Reply reply = Call("PATCH", "/zones/" + outcome_.ids.zoneId + "/dns_records/" + id,
                                   PatchBody(type.address));
                if (!Accepted(reply)) {
                    Fail(reply, std::string("change the ") + type.name + " record", kDnsPermission);
                    return false;
                }
                ++changed;
            }
            type.ids.push_back(id);
        }
        Done(type, changed == 0 ? "already at" : "set to", records.size());
        return true;
    }

    void Done(const RecordType& type, const char* how, std::size_t count) {
        std::string text =
            type.name + std::string(" ") + request_.host + " " + how + " " + type.address;
        if (count > 1) text += " (" + std::to_string(count) + " records)";
        done.push_back(std::move(text));
    }

    static constexpr const char* kZonePermission = "Zone > Zone > Read";
    static constexpr const char* kDnsPermission = "Zone > DNS > Edit";

    const CloudflareRequest& request_;
    const std::string& token_;
    const CloudflareOptions& options_;
    CloudflareOutcome& outcome_;
    bool zoneChecked_ = false;  // the zone id was found or used by this run
    bool zoneGone_ = false;
};

}  // namespace

ApiJudgement JudgeCloudflareReply(long httpStatus, std::string_view body) {
    return Judge(httpStatus, body).judgement;
}

CloudflareOutcome UpdateCloudflare(const CloudflareRequest& request, const std::string& token,
                                   const std::optional<CloudflareIds>& kept,
                                   const CloudflareOptions& options) {
    CloudflareOutcome outcome;
    if (kept && kept->host == request.host) outcome.ids = *kept;
    outcome.ids.host = request.host;
    if (!ValidToken(token)) {
        outcome.verdict = ApiVerdict::Refused;
        outcome.authProblem = true;
        outcome.message = "the API token is empty or holds characters no token has";
        return outcome;
    }
    Exchange exchange(request, token, options, outcome);
    bool ok = true;
    if (request.wantA && !request.ipv4.empty()) {
        ok = exchange.Update({"A", request.ipv4, outcome.ids.aIds});
    }
    if (ok && request.wantAaaa && !request.ipv6.empty()) {
        ok = exchange.Update({"AAAA", request.ipv6, outcome.ids.aaaaIds});
    }
    if (ok) {
        outcome.verdict = ApiVerdict::Accepted;
        outcome.message.clear();
        for (const std::string& line : exchange.done) {
            if (!outcome.message.empty()) outcome.message += "; ";
            outcome.message += line;
        }
        if (outcome.message.empty()) outcome.message = "no address to set";
    }
    // The API may echo what it was sent; the token goes nowhere from here.
    outcome.message = SafeServerReply(outcome.message, token);
    return outcome;
}

ApiRunResult RunCloudflare(const ApiRunInput& input) {
    ApiRunResult result;
    auto parsed = ParseCloudflareTemplate(input.filled);
    if (const std::string* fault = std::get_if<std::string>(&parsed)) {
        result.verdict = ApiVerdict::Refused;
        result.message = *fault;
        return result;
    }
    CloudflareOptions options;
    options.userAgent = input.userAgent;
    const CloudflareOutcome outcome =
        UpdateCloudflare(std::get<CloudflareRequest>(parsed), input.token,
                         ParseCloudflareIds(input.keptIds), options);
    result.verdict = outcome.verdict;
    result.message = outcome.message;
    result.httpStatus = outcome.httpStatus;
    result.retryAfter = outcome.retryAfter;
    result.ids = CloudflareIdsText(outcome.ids);
    return result;
}

}  // namespace pelorus
