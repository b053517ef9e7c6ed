/*
 * Finds the country of the mobile network the phone is on and turns it into a country record or id
 * for location lists. CellularLine wraps one telephony line application: Open initialises it,
 * picks the cellular device, opens its line and negotiates the extension version, closing whatever
 * is open on any failure. GetOperatorNumber then reads the operator's numeric code.
 * DetectWithTable builds a CellularLine for each call and looks that code up in the network
 * provider table; the line's destructor gives the line back. CountryOfNetwork and
 * PreselectedCountryId map the resulting dialing code and country id onto the country table.
 */
#include "core/network.h"

#include <algorithm>
#include <limits>

#include "core/record_parsers.h"

namespace zorvex {

using namespace platform;

bool CellularLine::Open() {
  apiVersion_ = kLineApiVersion2_0;
  LineApp app = 0;
  if (telephony_.Initialize(kLineAppName, &app, &deviceCount_, &apiVersion_) != kLineOk) {
    return false;
  }
  lineApp_ = app;
  // Needs lineApp_ and deviceCount_ from Initialize, so it must come after it.
  deviceId_ = FindCellularDevice(kCellularLineName);
  if (deviceId_ == -1) {
    // line_ is still 0 here, so Close only shuts the line application down.
    Close();
    return false;
  }
  LineHandle line = 0;
  if (telephony_.Open(lineApp_, static_cast<uint32_t>(deviceId_), &line, apiVersion_, 0,
                      kLinePrivilegeOwner, kLineMediaDataModem) != kLineOk) {
    Close();
    return false;
  }
  line_ = line;
  if (telephony_.NegotiateExtVersion(lineApp_, static_cast<uint32_t>(deviceId_), apiVersion_,
                                     kLineExtVersion1_0, kLineExtVersion2_0,
                                     &extVersion_) != kLineOk) {
    // The line opened above is closed as well as the application.
    Close();
    return false;
  }
  initialised_ = true;
  return true;
}

int32_t CellularLine::FindCellularDevice(std::u16string_view name) {
  int32_t found = -1;
  // Ids run from 0 to deviceCount_ - 1; a device failing version negotiation or either caps query
  // is skipped.
  for (uint32_t id = 0; id < deviceCount_; ++id) {
    uint32_t version = 0;
    if (telephony_.NegotiateApiVersion(lineApp_, id, kLineApiVersion1_4, kLineApiVersion2_0,
                                       &version) != kLineOk) {
      continue;
    }
    LineDevCaps probe;
    if (telephony_.GetDevCaps(lineApp_, id, version, kLineDevCapsFirstSize, &probe) != kLineOk) {
      continue;
    }
    // Asked again with the size the device needs (never less than the probe's), as the
    // capabilities rarely fit the probe.
    LineDevCaps caps;
    uint32_t size = std::max(probe.neededSize, kLineDevCapsFirstSize);
    if (telephony_.GetDevCaps(lineApp_, id, version, size, &caps) == kLineOk &&
        caps.lineName == name) {
      found = static_cast<int32_t>(id);  // the last match wins
    }
  }
  return found;
}

int32_t CellularLine::GetOperatorNumber() {
  LineOperator op;
  if (telephony_.GetCurrentOperator(line_, &op) != kLineOk) return 0;
  int64_t number = 0;
  // Reads leading digits only: "23410" gives 23410, "234x9" gives 234, a name starting with a
  // non-digit gives 0.
  for (char16_t c : op.numericName) {
    if (c < u'0' || c > u'9') break;
    number = number * 10 + (c - u'0');
    // Checked after each digit in 64 bits, so "9999999999" returns 0 once it passes 2147483647
    // instead of wrapping.
    if (number > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(number);
}

void CellularLine::Close() {
  if (line_ != 0) {
    telephony_.Close(line_);
    line_ = 0;
  }
  if (lineApp_ != 0) {
    telephony_.Shutdown(lineApp_);
    lineApp_ = 0;
  }
  initialised_ = false;
}

namespace {

// Everything after the table is loaded; the line is given back on every path.
DetectedNetwork DetectWithTable(Telephony& telephony,
                                const RecordTable<NetworkProviderRecord>& networks) {
  CellularLine line(telephony);
  if (!line.initialised() && !line.Open()) return {};
  int32_t number = line.GetOperatorNumber();
  // 0 also stands for no operator, so no operator code 0 is looked up.
  if (number == 0) return {};
  const NetworkProviderRecord* network = FindNetwork(networks, number);
  if (network == nullptr) return {};
  // The table's countryCode becomes dialingCode; countryId is 0 when the table names no country.
  return {network->countryCode, network->countryId};
}

}  // namespace

int32_t DetectNetworkCountryCode(Telephony& telephony, FileSystem& files,
                                 std::u16string_view providersPath,
                                 RecordTable<NetworkProviderRecord>& networks) {
  // Loads only into an empty table; the caller keeps it for later calls.
  if (networks.empty()) networks.Load(files, providersPath);
  return DetectWithTable(telephony, networks).dialingCode;
}

int32_t DetectNetworkCountryCode(Telephony& telephony, FileSystem& files, Registry& registry,
                                 ReferenceTables& tables) {
  return DetectNetwork(telephony, files, registry, tables).dialingCode;
}

DetectedNetwork DetectNetwork(Telephony& telephony, FileSystem& files, Registry& registry,
                              ReferenceTables& tables) {
  tables.EnsureNetworks(files, registry);
  return DetectWithTable(telephony, tables.networks);
}

const CountryRecord* CountryOfNetwork(const RecordTable<CountryRecord>& countries,
                                      const DetectedNetwork& network, SharedCodeRule rule) {
  // 0 or below means detection found nothing.
  if (network.dialingCode <= 0) return nullptr;
  const auto code = static_cast<uint32_t>(network.dialingCode);
  // The network's own country, unless the tables disagree about its dialing code.
  if (const CountryRecord* own = FindCountry(countries, network.countryId);
      own != nullptr && network.countryId != 0 && own->dialingCode == code) {
    return own;
  }
  auto sharing = CountriesWithDialingCode(countries, code);
  if (sharing.empty()) return nullptr;
  // Several countries can share a dialing code; rule picks the first or the last one the table
  // lists.
  return rule == SharedCodeRule::First ? sharing.front() : sharing.back();
}

uint32_t PreselectedCountryId(const RecordTable<CountryRecord>& countries, uint32_t storedId,
                              const DetectedNetwork& detected) {
  // A stored id wins without using detected at all.
  if (storedId != 0) return storedId;
  const CountryRecord* own = CountryOfNetwork(countries, detected, SharedCodeRule::Last);
  return own ? own->id : 0;
}

}  // namespace zorvex
