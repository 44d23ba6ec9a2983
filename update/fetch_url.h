#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace pelorus {

inline constexpr const char* kBrowserUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";

/// Bounds that keep a stalled, slow or endless server from holding a run for
/// ever, and a huge reply from costing it much.
struct FetchLimits {
    /// A transfer that averages less than one byte a second over this many
    /// seconds (nothing at all, or a trickle) fails.
    long stallSeconds = 60;
    /// No transfer lasts longer than this, name lookup and connection set-up
    /// included, however the peer paces it.
    long totalSeconds = 120;
    /// A body larger than this fails; real replies are a few hundred bytes.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
};

/// Replaces the limits of every later FetchUrl (tests use short ones).
void SetFetchLimits(const FetchLimits& limits);
FetchLimits CurrentFetchLimits();

/// What a server answered to one GET.
struct FetchReply {
    long httpStatus = 0;  // 0 when the answer carried none
    /// The body up to its first zero byte, decoded as UTF-8 (invalid sequences
    /// replaced); may be empty.
    std::string body;
    /// The Retry-After header as sent, "" without one.
    std::string retryAfter;
};

/// One GET through libcurl: nothing on any transfer error or a limit of
/// FetchLimits, else the answer, whatever its status. TLS peers and host
/// names are always verified. With `httpsOnly`, an http URL or a redirect to
/// one is a transfer error. `cancel`, when given, ends the transfer in place
/// of the runs' flag (SetTransfersCancelled).
std::optional<FetchReply> FetchAnswer(const std::string& url, const std::string& userAgent,
                                      bool followRedirects, bool httpsOnly = false,
                                      const std::atomic<bool>* cancel = nullptr);

/// The body of FetchAnswer; nothing also for an empty body. The HTTP status
/// is not looked at.
std::optional<std::string> FetchUrl(const std::string& url, const std::string& userAgent,
                                    bool followRedirects);

/// The default form used by the version check.
std::optional<std::string> FetchUrl(const std::string& url);

/// Starts the network layer; false when it cannot be used.
bool InitNetwork();
void ShutdownNetwork();

/// While set, every transfer and reachability probe fails at once, a running
/// one within about a second: the GUI ends a run this way when the user quits.
void SetTransfersCancelled(bool cancelled);
bool TransfersCancelled();

}  // namespace pelorus
