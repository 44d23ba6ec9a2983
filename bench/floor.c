/* The least a program can do for one batch run's network work: one libcurl
 * handle fetches the IP-echo service and then the update URL, with TLS
 * verified against CAs looked up lazily in the hashed folder, and throws the
 * bodies away.
 *
 *   floor USER-AGENT CA-FOLDER URL...
 */
#include <curl/curl.h>
#include <stdio.h>

static size_t Discard(char *data, size_t size, size_t count, void *unused) {
    (void)data;
    (void)unused;
    return size * count;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: floor USER-AGENT CA-FOLDER URL...\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *handle = curl_easy_init();
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        curl_easy_reset(handle);
        curl_easy_setopt(handle, CURLOPT_URL, argv[i]);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, argv[1]);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(handle, CURLOPT_CAINFO, NULL);
        curl_easy_setopt(handle, CURLOPT_CAPATH, argv[2]);
        if (curl_easy_perform(handle) != CURLE_OK) status = 1;
    }
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    return status;
}
