"""The real host names the program talks to, by role.

Single source for the end-to-end tests: it must list exactly the hosts of
IpServiceList() and ProviderTemplates() in the program.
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

# Hosts of other features: the maker's site with the version file (the
# default of the build setting PELORUS_VERSION_FILE_URL).
OTHER_HOSTS = ["pelorus.example.org"]
