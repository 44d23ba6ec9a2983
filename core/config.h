#pragma once

#include <string>

namespace pelorus {

// One configuration as the user sees it: what a file holds, what the windows
// show and edit, and what a run is asked with. The password is the plain one.
struct Config {
    // Every member has its default, so that a configuration may be written
    // with designated initialisers naming only what it sets.
    std::string name{};
    std::string host{};
    std::string updateUrl{};  // the template, with its placeholders
    std::string user{};
    std::string password{};
    bool ssl = false;
    bool timer = false;
    bool notices = true;  // desktop notices when updating fails and works again
    // An own template's reply words, comma-separated as typed ("GOOD", "BAD"):
    // the first word of a reply that means accepted, or refused.
    std::string goodWords{};
    std::string badWords{};

    bool operator==(const Config&) const = default;
};

}  // namespace pelorus
