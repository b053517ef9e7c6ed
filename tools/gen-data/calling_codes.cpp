// Helper of the data generator, over the phone-number library.
//
//   calling_codes                       every supported region with its country calling code,
//                                       one "REGION CODE" line each (for example "DE 49")
//   calling_codes --check REGION NUM... each number read as dialed in REGION, one line
//                                       "REGION NUM valid|invalid": whether the library's
//                                       numbering metadata knows it as an allocated number
#include <phonenumbers/phonenumberutil.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

static int ListRegions(const PhoneNumberUtil* util) {
  std::set<std::string> regions;
  util->GetSupportedRegions(&regions);
  for (const std::string& region : regions) {
    int code = util->GetCountryCodeForRegion(region);
    if (code > 0) std::printf("%s %d\n", region.c_str(), code);
  }
  return 0;
}

static int CheckNumbers(const PhoneNumberUtil* util, int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: calling_codes --check REGION NUMBER...\n");
    return 2;
  }
  const std::string region = argv[2];
  for (int i = 3; i < argc; ++i) {
    PhoneNumber number;
    bool parsed = util->Parse(argv[i], region, &number) == PhoneNumberUtil::NO_PARSING_ERROR;
    bool valid = parsed && util->IsValidNumber(number);
    std::printf("%s %s %s\n", region.c_str(), argv[i], valid ? "valid" : "invalid");
  }
  return 0;
}

int main(int argc, char** argv) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) return CheckNumbers(util, argc, argv);
  if (argc != 1) {
    std::fprintf(stderr, "usage: calling_codes [--check REGION NUMBER...]\n");
    return 2;
  }
  return ListRegions(util);
}
