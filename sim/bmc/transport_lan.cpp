// LAN and serial-over-LAN configuration of the simulated BMC (Transport
// NetFn): Get/Set LAN Configuration Parameters on the LAN channels of the
// profile (1 and 8 by default) and Get/Set SOL Configuration Parameters.
// Settings are kept in the state as readable texts ("10.10.10.20",
// "00:30:48:A1:B2:01"), so a setting made by one run reads back in the next.
#include <string>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

// Leads each successful Get reply, LAN and SOL alike; the parameter's data follows it.
constexpr uint8_t kRevision = 0x11;
// Top bit of the channel byte in a Get request. When it is set the reply ends after the revision
// byte, before the parameter number is looked up, so an unsupported parameter succeeds too. The
// channel in the low nibble must still be valid: 0x81 asks for the revision on channel 1.
constexpr uint8_t kRevisionOnly = 0x80;
// Destination 0 is the volatile one; 1..4 are kept.
constexpr size_t kDestinations = 5;

// Channels are keyed by their decimal number as text, so channel 8 is "8". One the profile lacks
// gives nullptr and is not created, which is how the handlers refuse it. An entry that is not an
// object is replaced by an empty one, whose numbers then read as their fallbacks. The pointer
// leads into bmc.state, so a write through it is the stored setting.
json* FindChannel(BmcCore& bmc, uint8_t channel) {
  json& lan = Object(bmc.state, "lan");
  auto it = lan.find(std::to_string(channel));
  if (it == lan.end()) return nullptr;
  if (!it->is_object()) *it = json::object();
  return &*it;
}

// The selector must be below kDestinations; both handlers check that first, because the list is
// indexed without a check here. A short list is padded in the state itself, even on a Get: two
// entries in the profile become five.
json& Destination(json& channel, size_t selector) {
  json& list = Array(channel, "destinations");
  while (list.size() < kDestinations) list.push_back(json::object());
  if (!list[selector].is_object()) list[selector] = json::object();
  return list[selector];
}

// How a parameter is kept: a number, an address text, or bytes of its own.
enum class Form { Number, Ipv4, Mac, Ipv6 };

// The form fixes both the number of bytes on the wire and the way the value is stored under the
// key. Only Set looks at readOnly.
struct LanParameter {
  uint8_t number;
  const char* key;
  Form form;
  bool readOnly;
  int fallback;  // for numbers
};

// A new row serves both Get and Set. A number with a limited range also needs a case in
// ValidNumber, whose default accepts any value.
constexpr LanParameter kLanParameters[] = {
    {0x00, "set_in_progress", Form::Number, false, 0},
    {0x01, "auth_type_support", Form::Number, true, 0x15},
    {0x03, "ip", Form::Ipv4, false, 0},
    {0x04, "ip_source", Form::Number, false, 1},
    {0x05, "mac", Form::Mac, false, 0},
    {0x06, "mask", Form::Ipv4, false, 0},
    {0x0C, "gateway", Form::Ipv4, false, 0},
    {0x0D, "gateway_mac", Form::Mac, false, 0},
    {0xC4, "ipv6_source", Form::Number, false, 1},
    {0xC5, "ipv6", Form::Ipv6, false, 0},
};
// These two stay out of the table because neither is one stored member: the count is a constant,
// and the addresses need a selector and several fields.
constexpr uint8_t kDestinationCount = 0x11;
constexpr uint8_t kDestinationAddresses = 0x13;

const LanParameter* FindLanParameter(uint8_t number) {
  for (const LanParameter& p : kLanParameters)
    if (p.number == number) return &p;
  return nullptr;
}

// Both the length Set demands and the number of bytes Get appends, so the two directions agree.
size_t FormSize(Form form) {
  switch (form) {
    case Form::Number:
      return 1;
    case Form::Ipv4:
      return 4;
    case Form::Mac:
      return 6;
    case Form::Ipv6:
      return 16;
  }
  return 1;
}

// The buffer fits the longest form and starts as zeros. Only the form's own size is appended, so
// the length of the reply does not depend on the stored text. The fallback matters to numbers
// alone.
void ReadForm(const json& object, const char* key, Form form, int fallback, std::vector<uint8_t>& out) {
  uint8_t bytes[16] = {};
  switch (form) {
    case Form::Number:
      out.push_back(Byte(object, key, fallback));
      return;
    case Form::Ipv4:
      ParseIpv4(Text(object, key, "0.0.0.0"), bytes);
      break;
    case Form::Mac:
      ParseMac(Text(object, key), bytes);
      break;
    case Form::Ipv6:
      ParseIpv6(Text(object, key), bytes);
      break;
  }
  out.insert(out.end(), bytes, bytes + FormSize(form));
}

// Reads as many bytes as the form needs without a check, so the caller must have verified the
// length.
void WriteForm(json& object, const char* key, Form form, const uint8_t* d) {
  switch (form) {
    case Form::Number:
      object[key] = d[0];
      break;
    case Form::Ipv4:
      object[key] = FormatIpv4(d);
      break;
    case Form::Mac:
      object[key] = FormatMac(d);
      break;
    case Form::Ipv6:
      object[key] = FormatIpv6(d);
      break;
  }
}

// Values a numeric parameter accepts.
bool ValidNumber(uint8_t parameter, uint8_t value) {
  switch (parameter) {
    case 0x00:
      // Only the low two bits are judged: 0x07 is refused like 0x03, while 0x04 passes and is
      // stored whole.
      return (value & 0x03) != 0x03;  // set complete, in progress, commit write
    case 0x04:
    case 0xC4:
      return value <= 4;  // unspecified, static, DHCP, BIOS, other
    default:
      return true;
  }
}

// Four bytes are required for each parameter, though only the destination addresses look at the
// third, their selector.
BmcReply GetLanConfig(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 4) return {kCcRequestLengthInvalid, {}};
  json* channel = FindChannel(bmc, d[0] & 0x0F);
  if (channel == nullptr) return {kCcInvalidDataField, {}};
  std::vector<uint8_t> out{kRevision};
  if (d[0] & kRevisionOnly) return {kCcOk, out};
  uint8_t parameter = d[1];
  if (const LanParameter* p = FindLanParameter(parameter)) {
    ReadForm(*channel, p->key, p->form, p->fallback, out);
  } else if (parameter == kDestinationCount) {
    // Destination 0 is not counted: 5 - 1 reports 4.
    out.push_back(kDestinations - 1);
  } else if (parameter == kDestinationAddresses) {
    uint8_t selector = d[2] & 0x0F;
    if (selector >= kDestinations) return {kCcParameterOutOfRange, {}};
    json& dest = Destination(*channel, selector);
    out.push_back(selector);
    // The format travels in the high nibble and is stored as a plain number: a stored 1 goes out
    // as 0x10, and Set shifts it back.
    out.push_back(static_cast<uint8_t>((Byte(dest, "format", 0) & 0x0F) << 4));
    out.push_back(Byte(dest, "gateway", 0) & 0x01);
    // Selector, format and gateway take 3 bytes, the IPv4 address 4 and the MAC 6. After the
    // revision byte that makes the same 13 bytes, in the same order, that Set accepts.
    ReadForm(dest, "ip", Form::Ipv4, 0, out);
    ReadForm(dest, "mac", Form::Mac, 0, out);
  } else {
    return {kCcParameterNotSupported, {}};
  }
  return {kCcOk, out};
}

BmcReply SetLanConfig(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n < 2) return {kCcRequestLengthInvalid, {}};
  json* channel = FindChannel(bmc, d[0] & 0x0F);
  if (channel == nullptr) return {kCcInvalidDataField, {}};
  uint8_t parameter = d[1];
  const uint8_t* value = d + 2;
  size_t length = n - 2;
  if (const LanParameter* p = FindLanParameter(parameter)) {
    // Checked before the length, so a write to a read-only parameter gets this code whatever its
    // size.
    if (p->readOnly) return {kCcReadOnlyParameter, {}};
    // Must precede any look at the value: with n of 2 there is no value byte at all.
    if (length != FormSize(p->form)) return {kCcRequestLengthInvalid, {}};
    if (p->form == Form::Number && !ValidNumber(parameter, value[0])) return {kCcInvalidDataField, {}};
    WriteForm(*channel, p->key, p->form, value);
    return {};
  }
  if (parameter == kDestinationCount) return {kCcReadOnlyParameter, {}};
  if (parameter == kDestinationAddresses) {
    // Selector, address format, gateway selector, IPv4 address, MAC.
    if (length != 13) return {kCcRequestLengthInvalid, {}};
    uint8_t selector = value[0] & 0x0F;
    if (selector >= kDestinations) return {kCcParameterOutOfRange, {}};
    json& dest = Destination(*channel, selector);
    dest["format"] = value[1] >> 4;
    dest["gateway"] = value[2] & 0x01;
    // The address fills value bytes 3 to 6 and the MAC bytes 7 to 12, which is why the length must
    // be 13.
    WriteForm(dest, "ip", Form::Ipv4, value + 3);
    WriteForm(dest, "mac", Form::Mac, value + 7);
    return {};
  }
  return {kCcParameterNotSupported, {}};
}

// ---- serial over LAN ----

// One SOL configuration serves every channel number the system uses (it
// sets through channel 0 and reads through channel 1).
bool ValidSolChannel(uint8_t channel) {
  return channel == 0 || channel == 1 || channel == 8 || channel == 0x0E;
}

// Each SOL parameter here is a single writable byte, so no form or read-only mark is needed.
struct SolParameter {
  uint8_t number;
  const char* key;
  int fallback;
};
constexpr SolParameter kSolParameters[] = {
    {0x00, "set_in_progress", 0},
    {0x01, "enable", 1},
    {0x05, "bit_rate", 0x09},
    {0x06, "volatile_bit_rate", 0x09},
};

const SolParameter* FindSolParameter(uint8_t number) {
  for (const SolParameter& p : kSolParameters)
    if (p.number == number) return &p;
  return nullptr;
}

// Bit-rate codes: 0 (as the serial port), 6 9600, 7 19200, 8 38400, 9
// 57600, 10 115200.
bool ValidSolValue(uint8_t parameter, uint8_t value) {
  switch (parameter) {
    case 0x00:
      return (value & 0x03) != 0x03;
    case 0x01:
      return value <= 1;
    default: {
      // Reached for 0x05 and 0x06 only, since the caller has already found the parameter in the
      // table. The high nibble is ignored: 0x19 counts as code 9 and is stored whole.
      uint8_t code = value & 0x0F;
      return code == 0 || (code >= 6 && code <= 10);
    }
  }
}

BmcReply GetSolConfig(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 4) return {kCcRequestLengthInvalid, {}};
  if (!ValidSolChannel(d[0] & 0x0F)) return {kCcInvalidDataField, {}};
  std::vector<uint8_t> out{kRevision};
  if (d[0] & kRevisionOnly) return {kCcOk, out};
  const SolParameter* p = FindSolParameter(d[1]);
  if (p == nullptr) return {kCcParameterNotSupported, {}};
  out.push_back(Byte(Object(bmc.state, "sol"), p->key, p->fallback));
  return {kCcOk, out};
}

BmcReply SetSolConfig(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n < 2) return {kCcRequestLengthInvalid, {}};
  if (!ValidSolChannel(d[0] & 0x0F)) return {kCcInvalidDataField, {}};
  const SolParameter* p = FindSolParameter(d[1]);
  if (p == nullptr) return {kCcParameterNotSupported, {}};
  // Channel, parameter and one value byte. An unsupported parameter is reported before a wrong
  // length, and d[2] may be read only after this check.
  if (n != 3) return {kCcRequestLengthInvalid, {}};
  if (!ValidSolValue(d[1], d[2])) return {kCcInvalidDataField, {}};
  Object(bmc.state, "sol")[p->key] = d[2];
  return {};
}

}  // namespace

void RegisterTransportCommands(BmcCore& bmc) {
  bmc.addCommand(kNetFnTransport, 0x01, SetLanConfig);
  bmc.addCommand(kNetFnTransport, 0x02, GetLanConfig);
  bmc.addCommand(kNetFnTransport, 0x21, SetSolConfig);
  bmc.addCommand(kNetFnTransport, 0x22, GetSolConfig);
}

// The authentication support is left out, so it reads as the table's fallback, 0x15.
nlohmann::json DefaultLanSection() {
  auto channel = [](const char* ip, const char* mac, const char* ipv6) {
    json destinations = json::array();
    for (size_t i = 0; i < kDestinations; ++i)
      destinations.push_back({{"format", 0}, {"gateway", 0}, {"ip", "0.0.0.0"}, {"mac", "00:00:00:00:00:00"}});
    return json{{"set_in_progress", 0},
                {"ip_source", 1},
                {"ip", ip},
                {"mask", "255.255.255.0"},
                {"gateway", "10.10.10.254"},
                {"gateway_mac", "00:00:00:00:00:00"},
                {"mac", mac},
                {"ipv6_source", 1},
                {"ipv6", ipv6},
                {"destinations", destinations}};
  };
  // The keys must be the decimal texts FindChannel builds. Each link-local address follows from
  // its MAC: 00:30:48:A1:B2:01 gets ff:fe in the middle and bit 0x02 flipped in its first byte,
  // giving 0230:48ff:fea1:b201.
  return {{"1", channel("10.10.10.20", "00:30:48:A1:B2:01", "fe80:0000:0000:0000:0230:48ff:fea1:b201")},
          {"8", channel("10.10.10.21", "00:30:48:A1:B2:02", "fe80:0000:0000:0000:0230:48ff:fea1:b202")}};
}

// The same values as the fallbacks in kSolParameters; keep the two in step, or a profile without
// this section will read differently.
nlohmann::json DefaultSolSection() {
  return {{"set_in_progress", 0}, {"enable", 1}, {"bit_rate", 0x09}, {"volatile_bit_rate", 0x09}};
}

}  // namespace morva::sim
