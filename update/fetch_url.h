#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pelorus {

inline constexpr const char* kBrowserUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";

/// Bounds that keep a stalled or endless server from holding a run for ever.
/// Connection set-up keeps libcurl's own time-out.
struct FetchLimits {
    /// A transfer that averages less than one byte a second over this many
    /// seconds (nothing at all, or a trickle) fails.
    long stallSeconds = 60;
    /// A body larger than this fails; real replies are a few hundred bytes.
    std::size_t maxBodyBytes = std::size_t{16} * 1024 * 1024;
};

/// Replaces the limits of every later FetchUrl (tests use short ones).
void SetFetchLimits(const FetchLimits& limits);
FetchLimits CurrentFetchLimits();

/// One GET through libcurl. The reply is the body up to its first zero byte,
/// decoded as UTF-8 (invalid sequences replaced); nothing on any transfer
/// error, an empty body or a limit of FetchLimits. The HTTP status is not
/// looked at. TLS peers and host names are always verified.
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

/// The hashed CA folder FetchUrl verifies with ("" when it uses the bundle).
std::string HashedCaFolder();

}  // namespace pelorus
