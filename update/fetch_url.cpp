#include "update/fetch_url.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <limits>
#include <memory>
#include <utility>

#include "core/text.h"
#include "platform/files.h"

namespace pelorus {
namespace {

// Covers the largest body FetchLimits allows, so a reply needs one allocation.
constexpr std::size_t kBodyStep = 65536;
constexpr std::size_t kMaxRetryAfterLength = 64;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct FreeDeleter {
    void operator()(char* memory) const { std::free(memory); }
};

// The body grows in large steps so a typical reply needs a single allocation;
// a chunk that cannot be stored aborts the transfer instead of truncating it.
class BodyBuffer {
public:
    bool Append(const char* data, std::size_t length) {
        if (length > capacity_ - size_) {
            if (length > std::numeric_limits<std::size_t>::max() - capacity_ - kBodyStep) {
                return false;
            }
            std::size_t grown = capacity_ + length + kBodyStep;
            char* old = memory_.release();
            void* moved = std::realloc(old, grown);
            if (moved == nullptr) {
                memory_.reset(old);
                return false;
            }
            memory_.reset(static_cast<char*>(moved));
            capacity_ = grown;
        }
        std::memcpy(memory_.get() + size_, data, length);
        size_ += length;
        return true;
    }

    bool Reserve() {
        memory_.reset(static_cast<char*>(std::malloc(kBodyStep)));
        capacity_ = memory_ ? kBodyStep : 0;
        return memory_ != nullptr;
    }

    std::size_t Size() const { return size_; }

    // Everything before the first zero byte: the reply is handled as text.
    std::string_view Text() const {
        std::string_view all(memory_.get(), size_);
        return all.substr(0, all.find('\0'));
    }

private:
    std::unique_ptr<char, FreeDeleter> memory_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

struct Transfer {
    BodyBuffer body;
    std::size_t maxBodyBytes = 0;
};

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* transfer = static_cast<Transfer*>(target);
    std::size_t length = size * count;
    // Anything but `length` makes libcurl abort the transfer.
    if (length > transfer->maxBodyBytes - transfer->body.Size()) return 0;
    if (!transfer->body.Append(data, length)) return 0;
    return length;
}

std::atomic<bool>& CancelFlag() {
    static std::atomic<bool> cancelled{false};
    return cancelled;
}

// libcurl calls this about once a second even while nothing arrives.
int AbortWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

FetchLimits& Limits() {
    static FetchLimits limits;
    return limits;
}

// One handle for each thread (the GUI's runs have a thread of their own): it
// keeps its connection cache, TLS sessions and verified CA store from one
// request to the next. A libcurl handle must not be used by two threads at once.
CurlHandle& SharedHandle() {
    thread_local CurlHandle handle;
    return handle;
}

// OpenSSL's hashed folders hold one file per CA, named after its subject hash.
bool LooksHashed(const std::string& folder) {
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(folder)) {
        const std::string_view name = entry.name;
        if (name.size() >= 10 && name[8] == '.' &&
            name.find_first_not_of("0123456789abcdef") == 8 &&
            name.find_first_not_of("0123456789", 9) == std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string FindHashedCaFolder(CURL* handle) {
    // SSL_CERT_DIR is OpenSSL's own setting for this folder (a ":" list).
    if (const char* env = std::getenv("SSL_CERT_DIR"); env != nullptr && env[0] != '\0') {
        const std::string list = env;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (LooksHashed(list.substr(start, end - start))) return list;
            start = end + 1;
        }
        return {};
    }
    char* built = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &built) != CURLE_OK || built == nullptr) {
        return {};
    }
    return LooksHashed(built) ? std::string(built) : std::string();
}

const std::string& CaFolder(CURL* handle) {
    static const std::string folder = FindHashedCaFolder(handle);
    return folder;
}

}  // namespace

void SetFetchLimits(const FetchLimits& limits) { Limits() = limits; }

void SetTransfersCancelled(bool cancelled) { CancelFlag().store(cancelled); }

bool TransfersCancelled() { return CancelFlag().load(); }

FetchLimits CurrentFetchLimits() { return Limits(); }

std::optional<FetchReply> FetchAnswer(const std::string& url, const std::string& userAgent,
                                      bool followRedirects, bool httpsOnly,
                                      const std::atomic<bool>* cancel) {
    const std::atomic<bool>& stop = cancel != nullptr ? *cancel : CancelFlag();
    if (stop.load()) return std::nullopt;
    Transfer transfer;
    transfer.maxBodyBytes = Limits().maxBodyBytes;
    if (!transfer.body.Reserve()) {
        return std::nullopt;
    }
    CurlHandle& handle = SharedHandle();
    if (!handle) handle.reset(curl_easy_init());
    if (!handle) {
        return std::nullopt;
    }
    CURL* curl = handle.get();
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (followRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // libcurl before 8.3 follows without end; a redirect loop would hold
        // the window for ever.
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
    }
    // The update URL comes from a configuration file, and such files are
    // shared: a file:// URL must not put a local file into the log.
    const char* const protocols = httpsOnly ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // The GUI has threads; signals would reach any of them.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // A transfer cancelled during its name lookup leaves the resolver's thread
    // to finish alone instead of waiting out the resolver's time-out.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // A server that accepts and then stalls, trickles or streams without end
    // must not hold a run (and cron's next ones behind it) for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, Limits().stallSeconds);
    // A trickle just above the stall rule would still take days to reach the
    // size limit; this ends it, and a resolver that never answers, for good.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, Limits().totalSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer.maxBodyBytes));
    // The same verification with CAs looked up one by one in the hashed folder:
    // loading the whole bundle costs OpenSSL tens of milliseconds a request.
    if (const std::string& folder = CaFolder(curl); !folder.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, folder.c_str());
    }
    if (curl_easy_perform(curl) != CURLE_OK) {
        return std::nullopt;
    }
    FetchReply reply;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    curl_header* header = nullptr;
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
        header != nullptr && header->value != nullptr) {
        // Only a number or a date is of use; anything longer is no such thing.
        reply.retryAfter = std::string(header->value).substr(0, kMaxRetryAfterLength);
    }
    reply.body = SanitizeUtf8(transfer.body.Text());
    return reply;
}

std::optional<std::string> FetchUrl(const std::string& url, const std::string& userAgent,
                                    bool followRedirects) {
    std::optional<FetchReply> reply = FetchAnswer(url, userAgent, followRedirects);
    if (!reply || reply->body.empty()) return std::nullopt;
    return std::move(reply->body);
}

std::optional<std::string> FetchUrl(const std::string& url) {
    return FetchUrl(url, kBrowserUserAgent, true);
}

bool InitNetwork() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

void ShutdownNetwork() {
    SharedHandle().reset();
    curl_global_cleanup();
}

}  // namespace pelorus
