// The baseline of the update benchmark: one process that fetches files with libcurl and hashes
// each with SHA-256, nothing else (no index to verify, nothing written, no device). Prints one
// line per file, "NAME HEX", and exits 0; exits 1 when a fetch fails.
#include <curl/curl.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

size_t Append(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: fetch_and_hash BASE NAME...\n\nFetches BASE/NAME for each NAME with libcurl and "
      "prints its SHA-256.\n";
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  CURL* curl = curl_easy_init();
  if (!curl) return 1;
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  int rc = 0;
  for (int i = 2; i < argc && rc == 0; ++i) {
    const std::string url = std::string(argv[1]) + "/" + argv[i];
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (curl_easy_perform(curl) != CURLE_OK) {
      std::fprintf(stderr, "fetch_and_hash: cannot fetch %s\n", url.c_str());
      rc = 1;
      break;
    }
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    std::printf("%s %s\n", argv[i], hex);
  }
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return rc;
}
