#include "update/fetch_url.h"

#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <limits>
#include <memory>

#include "core/text.h"

namespace pelorus {
namespace {

constexpr std::size_t kBodyStep = 524288;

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

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* target) {
    std::size_t length = size * count;
    if (!static_cast<BodyBuffer*>(target)->Append(data, length)) {
        return 0;  // anything but `length` makes libcurl abort the transfer
    }
    return length;
}

}  // namespace

std::optional<std::string> FetchUrl(const std::string& url, const std::string& userAgent,
                                    bool followRedirects) {
    BodyBuffer body;
    if (!body.Reserve()) {
        return std::nullopt;
    }
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        return std::nullopt;
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    if (followRedirects) {
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    }
    if (curl_easy_perform(curl.get()) != CURLE_OK || body.Size() == 0) {
        return std::nullopt;
    }
    return SanitizeUtf8(body.Text());
}

std::optional<std::string> FetchUrl(const std::string& url) {
    return FetchUrl(url, kBrowserUserAgent, true);
}

bool InitNetwork() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

void ShutdownNetwork() { curl_global_cleanup(); }

}  // namespace pelorus
