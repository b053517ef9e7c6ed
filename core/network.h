// The country of the mobile network the phone is on, from the cellular line's operator code
// and the network provider table (providers.dat).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "platform/files/files.h"
#include "platform/phone/telephony.h"

namespace zorvex {

inline constexpr std::u16string_view kLineAppName = u"Orvane Line";
inline constexpr std::u16string_view kCellularLineName = u"Cellular Line";

// One telephony line application and the open cellular line. Short-lived: every detection
// builds one, uses it and destroys it; destruction closes whatever is still open, once.
class CellularLine {
 public:
  explicit CellularLine(platform::Telephony& telephony) : telephony_(telephony) {}
  ~CellularLine() { Close(); }
  CellularLine(const CellularLine&) = delete;
  CellularLine& operator=(const CellularLine&) = delete;

  // Initialises the line application, finds the line named "Cellular Line", opens it and
  // negotiates the cellular extension. On failure everything opened so far is given back.
  bool Open();
  // The highest device id whose line name equals name exactly (case-sensitive), or -1.
  int32_t FindCellularDevice(std::u16string_view name);
  // The leading decimal number of the operator's numeric name (MCC and MNC); 0 when there is
  // no operator, the name does not begin with a digit, or the number exceeds 32 bits.
  int32_t GetOperatorNumber();
  // Closes the line and shuts the line application down; a second call does nothing.
  void Close();

  bool initialised() const { return initialised_; }
  uint32_t deviceCount() const { return deviceCount_; }
  uint32_t apiVersion() const { return apiVersion_; }
  uint32_t extVersion() const { return extVersion_; }
  int32_t deviceId() const { return deviceId_; }

 private:
  platform::Telephony& telephony_;
  uint32_t deviceCount_ = 0;
  uint32_t apiVersion_ = platform::kLineApiVersion2_0;
  platform::LineApp lineApp_ = 0;
  platform::LineHandle line_ = 0;
  uint32_t extVersion_ = 0;
  int32_t deviceId_ = -1;
  bool initialised_ = false;
};

// The dialing code of the country whose network the phone is attached to, or 0 when it cannot
// be found out. Loads the network provider table from providersPath when it is empty (a
// CTableException escapes to the caller, before any line is opened). No result is cached.
int32_t DetectNetworkCountryCode(platform::Telephony& telephony, platform::FileSystem& files,
                                 std::u16string_view providersPath,
                                 RecordTable<NetworkProviderRecord>& networks);
// The same with the program's tables and the path that "InstallDir" gives.
int32_t DetectNetworkCountryCode(platform::Telephony& telephony, platform::FileSystem& files,
                                 platform::Registry& registry, ReferenceTables& tables);

// What detection found out about the network the phone is on.
struct DetectedNetwork {
  int32_t dialingCode = 0;  // of the network's country; 0 when it cannot be found out
  uint32_t countryId = 0;   // that country's id, when the network table names it; else 0
};

// DetectNetworkCountryCode with the network's own country, as the network table names it.
DetectedNetwork DetectNetwork(platform::Telephony& telephony, platform::FileSystem& files,
                              platform::Registry& registry, ReferenceTables& tables);

// Which of several countries with the detected dialing code a caller takes when the network
// table does not name the network's own country: Detect takes the first, the lists filled
// with a detected location the last.
enum class SharedCodeRule { First, Last };

// The country a detected network selects in a location list: the network's own country when
// the network table names one that the country table lists with the network's dialing code
// (23410 selects the United Kingdom, never Guernsey); otherwise, by rule, the first or the
// last country with the dialing code. nullptr when nothing was detected or no country has the
// code. The one rule for Detect and for every list preselected from the network.
const CountryRecord* CountryOfNetwork(const RecordTable<CountryRecord>& countries,
                                      const DetectedNetwork& network, SharedCodeRule rule);

// The country a location list preselects: the stored one (storedId, when not 0), else the
// detected network's country (of several sharing its code, the last). 0 when neither names
// one; id 0 is no country. The one rule for Dialgate's location list, the Card settings
// page's and the profile dialog's home location. A caller with a stored id need not detect.
uint32_t PreselectedCountryId(const RecordTable<CountryRecord>& countries, uint32_t storedId,
                              const DetectedNetwork& detected);

}  // namespace zorvex
