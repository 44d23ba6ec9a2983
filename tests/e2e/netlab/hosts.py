"""The real host names the program talks to, by role.

Single source for the end-to-end tests: it must list exactly the hosts of
IpServiceList(), ProviderTemplates() and ProviderPresets() in the program.
"""

# IP-echo services in the program's order: (scheme, host, path).
IP_SERVICES = [
    ("https", "ip4.dnshome.de", ""),
    ("https", "checkip.amazonaws.com", ""),
    ("https", "icanhazip.com", ""),
    ("https", "api.ipify.org", ""),
    ("https", "wtfismyip.com", "/text"),
]

# Providers in the program's order: (domain, update host, update path and query, ssl).
PROVIDERS = [
    ("dnshome.de", "www.dnshome.de", "/upd.php?username=<U>&password=<P>&hostname=<H>", True),
    ("dyndnss.net", "dyndnss.net", "/?user=<U>&pass=<P>&domain=<H>&updater=other", False),
    ("ddnss.de", "www.ddnss.de", "/upd.php?user=<U>&pwd=<P>&host=<H>", True),
]

DEFAULT_TEMPLATE = "http://localhost/update?hostname=<H>"

# The update hosts of the provider presets, in the program's order.
PRESET_HOSTS = [
    "www.duckdns.org",
    "update.dedyn.io",
    "dynv6.com",
    "dynupdate.no-ip.com",
    "members.dyndns.org",
    "api.dynu.com",
    "ipv64.net",
    "dyndns.variomedia.de",
    "update.spdyn.de",
    "dynamicdns.key-systems.net",
]

# Hosts of other features: the maker's site with the version file (the
# default of the build setting PELORUS_VERSION_FILE_URL).
# Cloudflare's API host (api.cloudflare.com) is not served here: the tests'
# fake of the API (cloudflare_fake.py) adds its name and answers it itself.
OTHER_HOSTS = ["pelorus.example.org"]
