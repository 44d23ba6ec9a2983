#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/secrets.h"
#include "platform/shared_linux.h"

namespace pelorus::platform {

using detail::EnsureSodium;
using detail::ParentFolder;
using detail::WriteAll;

namespace {

constexpr const char* kSealMarker = "pelorus-sealed:1:";
constexpr std::size_t kKeyBytes = 32;

std::string UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    if (home.empty()) return {};
    return home + "/.config";
}

std::string KeyFilePath() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/pelorus/secret.key";
}

// The machine's identity; the key file alone opens nothing on another machine.
std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = ReadWholeFile(path)) {
            while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
                text->pop_back();
            if (!text->empty()) return *text;
        }
    }
    return {};
}

// Reads the user's key file; refuses one that others could read or that
// belongs to someone else, as a leaked key would open every stored password.
bool ReadKeyFile(const std::string& path, unsigned char key[kKeyBytes]) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(kKeyBytes)) {
        return false;
    }
    std::size_t got = 0;
    while (got < kKeyBytes) {
        const ssize_t n = ::read(fd.get(), key + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool MakeFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the key file without ever exposing a partial one: the key is written
// to a private temporary file that is then linked into place, so two processes
// racing here agree on whichever key was linked first.
bool CreateKeyFile(const std::string& path, unsigned char key[kKeyBytes]) {
    const std::string folder = ParentFolder(path);
    if (!MakeFolder(ParentFolder(folder), 0700) || !MakeFolder(folder, 0700)) return false;
    std::string temp = folder + "/.secret.key.XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return false;
    randombytes_buf(key, kKeyBytes);
    bool ok = ::fchmod(fd.get(), 0600) == 0 &&
              WriteAll(fd.get(), reinterpret_cast<const char*>(key), kKeyBytes) &&
              ::fsync(fd.get()) == 0 && fd.close();
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) ok = false;
    ::unlink(temp.c_str());
    return ReadKeyFile(path, key);
}

// The sealing key: the user's random key mixed with the machine id.
bool SealingKey(bool create, unsigned char out[crypto_aead_xchacha20poly1305_ietf_KEYBYTES]) {
    const std::string path = KeyFilePath();
    if (path.empty() || !EnsureSodium()) return false;
    unsigned char fileKey[kKeyBytes];
    bool ok = ReadKeyFile(path, fileKey) || (create && CreateKeyFile(path, fileKey));
    if (ok) {
        const std::string machine = "pelorus machine " + MachineId();
        ok = crypto_generichash(out, crypto_aead_xchacha20poly1305_ietf_KEYBYTES,
                                reinterpret_cast<const unsigned char*>(machine.data()),
                                machine.size(), fileKey, sizeof fileKey) == 0;
    }
    sodium_memzero(fileKey, sizeof fileKey);
    return ok;
}

}  // namespace

std::optional<std::string> ProtectSecret(const std::string& secret) {
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!SealingKey(true, key)) return std::nullopt;
    std::string sealed(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + secret.size() +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES,
                       '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &cipherLength,
        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
        reinterpret_cast<const unsigned char*>(kSealMarker), std::strlen(kSealMarker), nullptr,
        nonce, key);
    sodium_memzero(key, sizeof key);

    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kSealMarker + text;
}

std::optional<std::string> UnprotectSecret(const std::string& stored) {
    if (!IsProtectedSecret(stored) || !EnsureSodium()) return std::nullopt;
    const std::string encoded = stored.substr(std::strlen(kSealMarker));
    std::string sealed(encoded.size(), '\0');
    std::size_t sealedLength = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(),
                          encoded.c_str(), encoded.size(), nullptr, &sealedLength, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sealedLength < crypto_aead_xchacha20poly1305_ietf_NPUBBYTES +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES) {
        return std::nullopt;
    }
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!SealingKey(false, key)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherLength = sealedLength - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::string secret(cipherLength, '\0');
    unsigned long long secretLength = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(secret.data()), &secretLength, nullptr,
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, cipherLength,
        reinterpret_cast<const unsigned char*>(kSealMarker), std::strlen(kSealMarker), nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) return std::nullopt;
    secret.resize(static_cast<std::size_t>(secretLength));
    return secret;
}

std::string SecretKeyFile() { return KeyFilePath(); }

void KeepOutOfCoreDumps() {
    // Once is enough; the setting outlives every later exec of nothing.
    static const bool done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    (void)done;
}

void WipeText(std::string& text) {
    // The whole buffer: a shorter value may stand where a longer one stood.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

std::string SecretFingerprint(const std::string& secret, std::string& saltHex) {
    if (!EnsureSodium()) return {};
    unsigned char salt[crypto_pwhash_SALTBYTES];
    if (saltHex.empty()) {
        randombytes_buf(salt, sizeof salt);
        char hex[sizeof salt * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, salt, sizeof salt);
        saltHex = hex;
    } else {
        std::size_t length = 0;
        if (sodium_hex2bin(salt, sizeof salt, saltHex.c_str(), saltHex.size(), nullptr, &length,
                           nullptr) != 0 ||
            length != sizeof salt) {
            return {};
        }
    }
    unsigned char digest[32];
    // The interactive limits: a tenth of a second here, and as much for every
    // guess of someone who reads the file.
    if (crypto_pwhash(digest, sizeof digest, secret.data(), secret.size(), salt,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool IsProtectedSecret(const std::string& stored) {
    return stored.compare(0, std::strlen(kSealMarker), kSealMarker) == 0;
}

}  // namespace pelorus::platform
