#include "ipmi/raw_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ipmi/hex.h"

namespace morva {
namespace {

constexpr uint32_t kRawCapacity = 66;
constexpr uint32_t kVersionCapacity = 64;
constexpr int kBadArguments = 100;

// The handlers that read an interface word; each knows its own words.
enum WordReader : uint8_t {
  kRaw = 1,      // IpmiCommand, the only one that prints the base line
  kSilent = 2,   // IpmiCommand1
  kVersion = 4,  // FirmwareVersion
  kMailbox = 8,  // IpmiMailBoxCommand
};

struct InterfaceWord {
  const char* word;
  uint8_t mode;
  uint8_t readers;  // WordReader bits
  const char* baseLine;
};

constexpr InterfaceWord kInterfaceWords[] = {
    {"-smic", kModeSmic, kRaw | kSilent | kVersion, nullptr},
    {"-kcs", kModeKcs, kRaw | kSilent | kVersion, "KCS base = 0xca2, 0xca3\n"},
    {"-kcs2", kModeKcs2, kRaw | kVersion, "KCS base = 0xca8, 0xcac\n"},
    {"-bt", kModeBt, kRaw | kSilent | kVersion, nullptr},
    {"-pci_smic", kModePciSmic, kRaw | kSilent | kVersion, nullptr},
    {"-kcs_mailbox", kModeKcs, kMailbox, nullptr},
    {"-pci_mailbox", kModePciSmic, kMailbox, nullptr},
};

// Selects the interface of the word; false (nothing selected) when the
// reader does not know it.
bool SelectInterface(System& sys, const char* word, WordReader reader) {
  if (word == nullptr) return false;
  for (const InterfaceWord& entry : kInterfaceWords) {
    if ((entry.readers & reader) == 0 || std::strcmp(entry.word, word) != 0) continue;
    SetInterface(sys.transport, entry.mode);
    if (reader == kRaw && entry.baseLine != nullptr) std::fputs(entry.baseLine, stdout);
    return true;
  }
  return false;
}

struct NetFnWord {
  const char* word;
  uint8_t byte;
  bool silentToo;  // known to IpmiCommand1 as well
};

constexpr NetFnWord kNetFnWords[] = {
    {"chassis", 0x00, true}, {"bridge", 0x08, true},   {"sensor", 0x10, true},  {"event", 0x10, true},
    {"app", 0x18, true},     {"firmware", 0x20, true}, {"storage", 0x28, true}, {"transport", 0x30, true},
    {"oem", 0xC0, true},     {"oem2", 0xB8, false},    {"oem3", 0xF8, false},
};

uint8_t NetFnByte(const char* word, bool silent) {
  if (word == nullptr) return 0;
  for (const NetFnWord& entry : kNetFnWords)
    if ((entry.silentToo || !silent) && std::strcmp(entry.word, word) == 0) return entry.byte;
  return atohex(word);
}

// Fills reqBuffer from words 2 onwards; the request length.
uint32_t BuildRequest(Ipmi& ipmi, int argc, const char* const* argv, bool silent) {
  ipmi.reqBuffer[0] = NetFnByte(argv[2], silent);
  for (int w = 3; w < argc; ++w) ipmi.reqBuffer[w - 2] = atohex(argv[w]);
  return static_cast<uint32_t>(argc - 2);
}

// A raw request needs the interface, network function and command words,
// and its data words must fit reqBuffer.
bool RequestWordsFit(int argc) {
  return argc >= 4 && argc - 4 <= kMaxDataWords;
}

void PrintRequest(const Ipmi& ipmi, uint32_t length) {
  std::fputs("Request  Buf => ", stdout);
  for (uint32_t i = 0; i < length; ++i) std::printf("%02X ", ipmi.reqBuffer[i]);
  std::fputs("\n", stdout);
}

// The request and the response dump, as the raw, version and mailbox
// handlers show an exchange.
void PrintExchange(const Ipmi& ipmi, uint32_t requestLength, uint32_t responseLength) {
  PrintRequest(ipmi, requestLength);
  std::fputs("Response Buf => ", stdout);
  DumpResponse(ipmi.respBuffer, responseLength);
}

// The response bytes as the I2C handlers show them, without the dump layout.
void PrintPlainResponse(const Ipmi& ipmi, uint32_t length) {
  std::fputs("Response Buf => ", stdout);
  length = std::min(length, kIpmiBufferSize);
  for (uint32_t i = 0; i < length; ++i) std::printf("%02X ", ipmi.respBuffer[i]);
}

void PrintFailure(const Ipmi& ipmi) {
  std::printf("\nIPMI command fail ! Ccode %02X! \n", ipmi.respBuffer[2]);
}

}  // namespace

void DumpResponse(const uint8_t* response, uint32_t length) {
  length = std::min(length, kIpmiBufferSize);
  for (uint32_t i = 0; i < length; ++i) {
    std::printf("%02X", response[i]);
    switch (i % 16) {
      case 2:
        std::fputs("\n                ", stdout);
        break;
      case 10:
        std::fputs("-", stdout);
        break;
      default:
        std::fputs(" ", stdout);
    }
  }
}

int IpmiCommand(System& sys, int argc, char** argv) {
  if (!RequestWordsFit(argc)) return kBadArguments;
  if (!SelectInterface(sys, argv[1], kRaw)) return 1;
  Ipmi& ipmi = sys.ipmi;
  uint32_t length = BuildRequest(ipmi, argc, argv, false);
  IpmiResult result = ipmi.Send(length, kRawCapacity);
  PrintExchange(ipmi, length, result.length);
  if (ipmi.respBuffer[2] != 0) {
    PrintFailure(ipmi);
    return 1;
  }
  std::fputs("\n", stdout);
  return 0;
}

int IpmiCommand1(System& sys, int argc, const char* const* argv) {
  if (!RequestWordsFit(argc)) return kBadArguments;
  if (!SelectInterface(sys, argv[1], kSilent)) return 1;
  Ipmi& ipmi = sys.ipmi;
  ipmi.Send(BuildRequest(ipmi, argc, argv, true), kRawCapacity);
  return ipmi.respBuffer[2] != 0 ? 1 : 0;
}

int IpmiCommand1(System& sys, int argc, char** argv) {
  return IpmiCommand1(sys, argc, const_cast<const char* const*>(argv));
}

int FirmwareVersion(System& sys, int argc, char** argv) {
  if (argc < 2) return kBadArguments;
  if (!SelectInterface(sys, argv[1], kVersion)) return 1;
  Ipmi& ipmi = sys.ipmi;
  ipmi.reqBuffer[0] = 0x18;  // Get Device ID
  ipmi.reqBuffer[1] = 0x01;
  IpmiResult result = ipmi.Send(2, kVersionCapacity);
  PrintExchange(ipmi, 2, result.length);
  if (ipmi.respBuffer[2] != 0) {
    PrintFailure(ipmi);
    return 1;
  }
  // Bytes 5 and 6 are the major and minor firmware revision.
  uint8_t v = static_cast<uint8_t>(64 * ipmi.respBuffer[5] + ipmi.respBuffer[6]);
  return v >= 0x80 ? 0 : 2;
}

int IpmiMailBoxCommand(System& sys, int argc, char** argv) {
  if (argc < 4) return kBadArguments;
  const char* text = argv[3];
  size_t n = std::strlen(text);
  // Header, text and the two closing bytes must fit reqBuffer.
  if (n + 4 > kIpmiBufferSize) return kBadArguments;
  if (!SelectInterface(sys, argv[1], kMailbox)) return 1;
  Ipmi& ipmi = sys.ipmi;
  uint8_t channel = atohex(argv[2]);
  ipmi.reqBuffer[0] = 0x02;  // NetFn 0, LUN 2
  ipmi.reqBuffer[1] = channel;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == '_')
      c = 0x07;
    else if (c == '@')
      c = 0x00;
    else if (c == '#')
      c = 0x20;
    ipmi.reqBuffer[2 + i] = c;
  }
  ipmi.reqBuffer[n + 2] = 0x07;
  ipmi.reqBuffer[n + 3] = 0x03;
  uint32_t length = static_cast<uint32_t>(n + 4);
  IpmiResult result = ipmi.Send(length, kRawCapacity);
  std::printf("Channel      => %d\n", channel);
  std::printf("Command      => %s\n", text);
  PrintExchange(ipmi, length, result.length);
  return 0;
}

// A batch file can tell an I2C access the BMC refused or never answered by
// the exit code, not only by reading the dump.
static bool ExchangeFailed(const Ipmi& ipmi, const IpmiResult& result) {
  return result.status != 0 || ipmi.respBuffer[2] != 0;
}

int ReadOEMI2C(System& sys, int argc, char** argv) {
  if (argc != 5) return kBadArguments;
  Ipmi& ipmi = sys.ipmi;
  IpmiResult result = ipmi.ReadMasterI2cByte(atohex(argv[2]), atohex(argv[3]), atohex(argv[4]));
  PrintRequest(ipmi, 5);
  PrintPlainResponse(ipmi, result.length);
  std::fputs("\n", stdout);
  return ExchangeFailed(ipmi, result) ? 1 : 0;
}

int WriteOEMI2C(System& sys, int argc, char** argv) {
  if (argc != 6) return kBadArguments;
  Ipmi& ipmi = sys.ipmi;
  IpmiResult result = ipmi.WriteMasterI2cByte(atohex(argv[2]), atohex(argv[3]), atohex(argv[4]), atohex(argv[5]));
  PrintRequest(ipmi, 6);
  PrintPlainResponse(ipmi, result.length);
  return ExchangeFailed(ipmi, result) ? 1 : 0;
}

int BeepControl(System& sys, int argc, char** argv) {
  bool off = argc >= 3 && argv[2] != nullptr && (std::strcmp(argv[2], "off") == 0 || std::strcmp(argv[2], "OFF") == 0);
  sys.ui.BeepSound(off ? 0 : 1);
  return 0;
}

}  // namespace morva
