// Application commands of the simulated BMC: identity, cold reset, the user
// accounts, and the mailbox (NetFn 0, LUN 2) the raw-command front end uses.
#include <string>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"
#include "sim/bmc/password_hash.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

constexpr uint8_t kNoAccess = 0x0F;
constexpr size_t kNameLength = 16;

// Get Device ID: the identity fields come from the profile's "device" block.
BmcReply GetDeviceId(BmcCore& bmc, const uint8_t*, size_t, uint8_t) {
  const json& d = bmc.state.contains("device") ? bmc.state["device"] : json::object();
  uint32_t manufacturer = static_cast<uint32_t>(Int(d, "manufacturer_id", 0x000F0B));
  uint16_t product = static_cast<uint16_t>(Int(d, "product_id", 0x0027));
  return {
      kCcOk,
      {Byte(d, "device_id", 0x20), Byte(d, "device_revision", 0x81), Byte(d, "firmware_major", 0x01),
       Byte(d, "firmware_minor", 0x40), Byte(d, "ipmi_version", 0x51), Byte(d, "additional_support", 0xBF),
       static_cast<uint8_t>(manufacturer), static_cast<uint8_t>(manufacturer >> 8),
       static_cast<uint8_t>(manufacturer >> 16), static_cast<uint8_t>(product), static_cast<uint8_t>(product >> 8)}};
}

BmcReply ColdReset(BmcCore& bmc, const uint8_t*, size_t, uint8_t) {
  bmc.coldReset();
  return {};
}

// ---- users ----

int UserSlots(BmcCore& bmc) {
  int64_t slots = Int(Object(bmc.state, "users"), "slots", 10);
  return slots < 1 ? 1 : slots > 63 ? 63 : static_cast<int>(slots);
}

bool ValidUser(BmcCore& bmc, uint8_t id) {
  return id >= 1 && id <= UserSlots(bmc);
}

// The account of a user ID, made when first written.
json& Account(BmcCore& bmc, uint8_t id) {
  return Object(Object(Object(bmc.state, "users"), "accounts"), std::to_string(id).c_str());
}

const json* FindAccount(BmcCore& bmc, uint8_t id) {
  const json& accounts = Object(Object(bmc.state, "users"), "accounts");
  auto it = accounts.find(std::to_string(id));
  return it != accounts.end() && it->is_object() ? &*it : nullptr;
}

// The channels users have access settings on: the two LAN channels.
bool ValidUserChannel(uint8_t channel) {
  return channel == 1 || channel == 8;
}

// Set User Access: change-enable bit 7, callback 6, link 5, IPMI messaging
// 4, channel 3..0; user ID; privilege limit; optional session limit.
BmcReply SetUserAccess(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 3 && n != 4) return {kCcRequestLengthInvalid, {}};
  uint8_t channel = d[0] & 0x0F;
  uint8_t user = d[1] & 0x3F;
  uint8_t privilege = d[2] & 0x0F;
  if (!ValidUserChannel(channel) || !ValidUser(bmc, user) || (privilege > 5 && privilege != kNoAccess))
    return {kCcInvalidDataField, {}};
  json& access = Object(Object(Account(bmc, user), "access"), std::to_string(channel).c_str());
  if (d[0] & 0x80) {
    access["callback_only"] = (d[0] & 0x40) != 0;
    access["link_auth"] = (d[0] & 0x20) != 0;
    access["ipmi_messaging"] = (d[0] & 0x10) != 0;
  }
  access["privilege"] = privilege;
  if (n == 4) access["session_limit"] = d[3] & 0x0F;
  return {};
}

BmcReply GetUserAccess(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 2) return {kCcRequestLengthInvalid, {}};
  uint8_t channel = d[0] & 0x0F;
  uint8_t user = d[1] & 0x3F;
  if (!ValidUserChannel(channel) || !ValidUser(bmc, user)) return {kCcInvalidDataField, {}};
  uint8_t enabled = 0;
  for (int id = 1; id <= UserSlots(bmc); ++id) {
    const json* account = FindAccount(bmc, static_cast<uint8_t>(id));
    if (account != nullptr && Bool(*account, "enabled", false)) ++enabled;
  }
  uint8_t byte = kNoAccess;
  if (const json* account = FindAccount(bmc, user)) {
    const json& channels = account->contains("access") ? (*account)["access"] : json::object();
    auto it = channels.find(std::to_string(channel));
    if (it != channels.end()) {
      byte = static_cast<uint8_t>((Bool(*it, "callback_only", false) ? 0x40 : 0) |
                                  (Bool(*it, "link_auth", false) ? 0x20 : 0) |
                                  (Bool(*it, "ipmi_messaging", false) ? 0x10 : 0) | (Byte(*it, "privilege", 0) & 0x0F));
    }
  }
  return {kCcOk, {static_cast<uint8_t>(UserSlots(bmc)), enabled, 1, byte}};
}

// Set User Name: user ID, 16 name bytes (NUL-padded). User 1 is the fixed
// anonymous user.
BmcReply SetUserName(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 1 + kNameLength) return {kCcRequestLengthInvalid, {}};
  uint8_t user = d[0] & 0x3F;
  if (!ValidUser(bmc, user) || user == 1) return {kCcInvalidDataField, {}};
  size_t length = 0;
  while (length < kNameLength && d[1 + length] != 0) ++length;
  PutBytes(Account(bmc, user), "name", std::vector<uint8_t>(d + 1, d + 1 + length));
  return {};
}

BmcReply GetUserName(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 1) return {kCcRequestLengthInvalid, {}};
  uint8_t user = d[0] & 0x3F;
  if (!ValidUser(bmc, user)) return {kCcInvalidDataField, {}};
  std::vector<uint8_t> name(kNameLength, 0);
  if (const json* account = FindAccount(bmc, user)) {
    std::vector<uint8_t> stored = GetBytes(*account, "name");
    for (size_t i = 0; i < stored.size() && i < kNameLength; ++i) name[i] = stored[i];
  }
  return {kCcOk, name};
}

// A password is kept only as salt and digest.
void StorePassword(json& account, const std::vector<uint8_t>& password) {
  account.erase("password");
  account.erase("password_hex");
  std::string salt = NewPasswordSalt();
  account["password_salt"] = salt;
  account["password_sha256"] = PasswordDigest(salt, password);
}

// An account that never had a password set has the empty one.
bool PasswordMatches(const json& account, const std::vector<uint8_t>& password) {
  std::string digest = Text(account, "password_sha256");
  if (digest.empty()) return password.empty();
  return PasswordDigest(Text(account, "password_salt"), password) == digest;
}

// A profile may give passwords in the clear ("password", or "password_hex"
// for bytes that are not printable); they are replaced by their digests
// before the state is ever saved.
void HashClearPasswords(BmcCore& bmc) {
  for (auto& [id, account] : Object(Object(bmc.state, "users"), "accounts").items()) {
    if (account.is_object() && (account.contains("password") || account.contains("password_hex")))
      StorePassword(account, GetBytes(account, "password"));
  }
}

// Set User Password: user ID (bit 7: 20-byte password), operation (0
// disable, 1 enable, 2 set password, 3 test password), then the password.
BmcReply SetUserPassword(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n < 2) return {kCcRequestLengthInvalid, {}};
  uint8_t user = d[0] & 0x3F;
  size_t size = (d[0] & 0x80) ? 20 : 16;
  uint8_t operation = d[1] & 0x03;
  bool carriesPassword = operation >= 2;
  if (n != (carriesPassword ? 2 + size : 2)) return {kCcRequestLengthInvalid, {}};
  if (!ValidUser(bmc, user)) return {kCcInvalidDataField, {}};
  json& account = Account(bmc, user);
  size_t length = 0;
  if (carriesPassword)
    while (length < size && d[2 + length] != 0) ++length;
  std::vector<uint8_t> password(d + 2, d + 2 + length);
  switch (operation) {
    case 0:
      account["enabled"] = false;
      break;
    case 1:
      account["enabled"] = true;
      break;
    case 2:
      StorePassword(account, password);
      break;
    default:
      if (!PasswordMatches(account, password)) return {kCcParameterNotSupported, {}};
  }
  return {};
}

// ---- mailbox ----

// A text message to a channel (byte 1 of the request): the text bytes with
// 0x07 separators and 0x07 0x03 at the end. The BMC keeps the last one and
// answers with the profile's reply text and 0x03.
BmcReply Mailbox(BmcCore& bmc, uint8_t channel, const uint8_t* d, size_t n) {
  json& mailbox = Object(bmc.state, "mailbox");
  mailbox["last"] = {{"channel", channel}, {"bytes", ToHex(d, n)}};
  std::string text = Text(mailbox, "reply", "OK");
  std::vector<uint8_t> reply(text.begin(), text.end());
  if (reply.size() > 32) reply.resize(32);
  reply.push_back(0x03);
  return {kCcOk, reply};
}

}  // namespace

void RegisterAppCommands(BmcCore& bmc) {
  HashClearPasswords(bmc);
  bmc.addCommand(kNetFnApp, 0x01, GetDeviceId);
  bmc.addCommand(kNetFnApp, 0x02, ColdReset);
  bmc.addCommand(kNetFnApp, 0x43, SetUserAccess);
  bmc.addCommand(kNetFnApp, 0x44, GetUserAccess);
  bmc.addCommand(kNetFnApp, 0x45, SetUserName);
  bmc.addCommand(kNetFnApp, 0x46, GetUserName);
  bmc.addCommand(kNetFnApp, 0x47, SetUserPassword);
  bmc.addLunCommands(kNetFnChassis, 0x02, Mailbox);
}

nlohmann::json DefaultDeviceSection() {
  return {{"device_id", 0x20},    {"device_revision", 0x81},    {"firmware_major", 0x01},      {"firmware_minor", 0x40},
          {"ipmi_version", 0x51}, {"additional_support", 0xBF}, {"manufacturer_id", 0x000F0B}, {"product_id", 0x0027}};
}

nlohmann::json DefaultUsersSection() {
  json admin = {{"name", "admin"},
                {"password", "admin"},
                {"enabled", true},
                {"access",
                 {{"1", {{"privilege", 4}, {"ipmi_messaging", true}, {"link_auth", true}, {"callback_only", false}}},
                  {"8", {{"privilege", 4}, {"ipmi_messaging", true}, {"link_auth", true}, {"callback_only", false}}}}}};
  return {{"slots", 10}, {"accounts", {{"2", admin}}}};
}

nlohmann::json DefaultMailboxSection() {
  return {{"reply", "OK"}};
}

}  // namespace morva::sim
