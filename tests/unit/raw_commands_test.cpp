// The raw-command handlers over the simulated KCS: the words they read, the
// request bytes they send, the exact text they print and their results.
#include "ipmi/raw_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipmi/hex.h"
#include "sim_fixture.h"

namespace morva {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SimFixture;

// Runs the raw-command handlers on argument words against a simulated controller and compares the
// recorded request bytes, the printed text and the result. Bench ties this together: it builds the
// machine from a profile, runs start-up detection, and then calls a handler with stdout captured.
// Firmware revisions and faults therefore go into the profile before the Bench is made, while
// extra commands can be added to its controller afterwards. Requests pile up within one Bench, so
// tests that count them either use a new one or count across runs.
TEST(HexWords, ReadAsTheCommandLineWritesThem) {
  struct Case {
    const char* word;
    uint8_t value;
  } cases[] = {
      {"12", 0x12},  {"ff", 0xFF}, {"Ab", 0xAB}, {"7", 0x07},    {"a", 0x0A},
      {"z", 35},     {"xx", 0x00}, {"x5", 0x00}, {"0x12", 0x21},  // no prefix: '0' and 'x'
      {"fff", 0xFF}, {"g0", 0x00},                                // 16 * 16 + 0 wraps
      {"?", 255},    {"1?", 0x0F},                                // 16 + 255 wraps
      {"", 0x00},
  };
  // At most two characters are read, as 16 * first + second cut to one byte, and letters run on
  // past f up to z = 35. "0x12" therefore stops after "0x": 0 * 16 + 33 = 0x21. A word of several
  // characters that starts with x reads as 0 instead of following the sum.
  for (const Case& c : cases) EXPECT_EQ(atohex(c.word), c.value) << '"' << c.word << '"';
  EXPECT_EQ(atohex(nullptr), 0);
  EXPECT_EQ(strtoa('9'), 9);
  EXPECT_EQ(strtoa('Z'), 35);
  EXPECT_EQ(strtoa('-'), 255);
}

// A system over the simulated machine after start-up detection, and a way
// to run a handler on words and see what it printed.
class Bench {
 public:
  explicit Bench(nlohmann::json profile = sim::DefaultProfile()) : f(std::move(profile)) {
    ::testing::internal::CaptureStdout();
    init_ipmi(f.sys.transport);
    ::testing::internal::GetCapturedStdout();
    // Requests recorded during detection are dropped, so sent() starts with the handler's own
    // first request.
    bmc().clearRequests();
  }

  struct Run {
    int result;
    std::string out;
  };
  template <typename Handler>
  Run run(Handler handler, std::vector<std::string> words) {
    // Handlers count the program name as word 0, so the interface word is at index 1.
    words.insert(words.begin(), "MORVA");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    int result = handler(f.sys, static_cast<int>(words.size()), argv.data());
    // Some handlers end without a newline; the flush moves such text out of the stdio buffer
    // before the capture is read.
    std::fflush(stdout);
    return {result, ::testing::internal::GetCapturedStdout()};
  }

  sim::BmcCore& bmc() { return f.machine().bmc; }
  const std::vector<Bytes>& sent() { return bmc().requests(); }

  SimFixture f;
};

nlohmann::json WithDevice(int major, int minor) {
  nlohmann::json profile = sim::DefaultProfile();
  profile["bmc"]["device"]["firmware_major"] = major;
  profile["bmc"]["device"]["firmware_minor"] = minor;
  return profile;
}

// The fault becomes the only entry of the list, replacing whatever the default profile has there.
nlohmann::json WithFault(nlohmann::json fault) {
  nlohmann::json profile = sim::DefaultProfile();
  profile["bmc"]["faults"] = nlohmann::json::array({std::move(fault)});
  return profile;
}

TEST(RawCommand, KcsGetDeviceIdPrintsRequestAndResponse) {
  Bench b;
  Bench::Run r = b.run(IpmiCommand, {"-kcs", "app", "01"});
  EXPECT_EQ(r.result, 0);
  // Byte 0 carries the network function shifted left by two: app is 6, so 0x18, and the response
  // uses 7, so 0x1C. The command and the completion code follow on the same line, and the data
  // starts on the next one.
  EXPECT_EQ(r.out,
            "KCS base = 0xca2, 0xca3\n"
            "Request  Buf => 18 01 \n"
            "Response Buf => 1C 01 00\n"
            "                20 81 01 40 51 BF 0B 0F-00 27 00 \n");
}

TEST(RawCommand, LongResponsesAreDumpedSixteenBytesALine) {
  Bench b;
  b.bmc().addCommand(0x06, 0x7D, [](sim::BmcCore&, const uint8_t*, size_t, uint8_t) {
    sim::BmcReply reply;
    for (int i = 0; i < 40; ++i) reply.data.push_back(static_cast<uint8_t>(i));
    return reply;
  });
  Bench::Run r = b.run(IpmiCommand, {"-kcs", "app", "7d"});
  EXPECT_EQ(r.result, 0);
  // The separator after a line's eighth byte is a dash instead of a space, even when no byte
  // follows, so the 40th byte leaves "27-" at the end.
  EXPECT_EQ(r.out,
            "KCS base = 0xca2, 0xca3\n"
            "Request  Buf => 18 7D \n"
            "Response Buf => 1C 7D 00\n"
            "                00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\n"
            "                10 11 12 13 14 15 16 17-18 19 1A 1B 1C 1D 1E 1F\n"
            "                20 21 22 23 24 25 26 27-\n");
}

TEST(RawCommand, AFailedExchangeDumpsTheWholeCapacity) {
  Bench b(WithFault({{"netfn", 0x06}, {"command", 0x01}, {"no_answer", true}}));
  Bench::Run r = b.run(IpmiCommand, {"-kcs", "app", "01"});
  EXPECT_EQ(r.result, 1);
  // 66 bytes: 3 on the first line, 63 on four more lines.
  size_t dump = r.out.find("Response Buf => ");
  ASSERT_NE(dump, std::string::npos);
  // 16 is the length of the "Response Buf => " label; the cut ends before the newline that opens
  // the failure message.
  std::string shown = r.out.substr(dump + 16, r.out.find("\nIPMI command fail") - dump - 16);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 4);
  // Each byte takes three characters, two digits and a separator, and four lines carry a
  // 16-character margin: 198 + 64 = 262.
  EXPECT_EQ(shown.size(), 66u * 3 + 4 * 16);
  // Characters 6 and 7 are the third byte, the completion code, which reads FF when nothing
  // answered.
  EXPECT_EQ(shown.substr(6, 2), "FF");
  EXPECT_NE(r.out.find("\nIPMI command fail ! Ccode FF! \n"), std::string::npos);
}

TEST(RawCommand, ACompletionCodeOtherThanZeroFails) {
  Bench b;
  Bench::Run r = b.run(IpmiCommand, {"-kcs", "app", "7e"});
  EXPECT_EQ(r.result, 1);
  // The margin of the data line is printed even though an error response brings no data.
  EXPECT_EQ(r.out,
            "KCS base = 0xca2, 0xca3\n"
            "Request  Buf => 18 7E \n"
            "Response Buf => 1C 7E C1\n"
            "                \n"
            "IPMI command fail ! Ccode C1! \n");
}

TEST(RawCommand, NetworkFunctionWords) {
  struct Case {
    const char* word;
    uint8_t loud;    // byte 0 as IpmiCommand sends it
    uint8_t silent;  // and IpmiCommand1
  } cases[] = {
      {"chassis", 0x00, 0x00}, {"bridge", 0x08, 0x08},    {"sensor", 0x10, 0x10},  {"event", 0x10, 0x10},
      {"app", 0x18, 0x18},     {"firmware", 0x20, 0x20},  {"storage", 0x28, 0x28}, {"transport", 0x30, 0x30},
      {"oem", 0xC0, 0xC0},     {"oem2", 0xB8, 0x8E},      {"oem3", 0xF8, 0x8E},    {"30", 0x30, 0x30},
      {"0x30", 0x21, 0x21},    {"Transport", 0xEB, 0xEB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Bench b;
    b.run(IpmiCommand, {"-kcs", c.word, "01", "aa"});
    // IpmiCommand1 is overloaded, and the template cannot deduce which version is meant, so the
    // cast names the one that takes char**.
    b.run(static_cast<int (*)(System&, int, char**)>(IpmiCommand1), {"-kcs", c.word, "01", "aa"});
    ASSERT_EQ(b.sent().size(), 2u);
    // Known names give the shifted network function, while other words are read as hex and sent
    // unshifted. "Transport" with a capital is no known name: 29 * 16 + 27 = 491, whose low byte
    // is 0xEB.
    EXPECT_EQ(b.sent()[0], (Bytes{c.loud, 0x01, 0xAA}));
    // The silent handler does not know oem2 and oem3 and reads them as hex: 24 * 16 + 14 = 398,
    // whose low byte is 0x8E.
    EXPECT_EQ(b.sent()[1], (Bytes{c.silent, 0x01, 0xAA}));
  }
}

TEST(RawCommand, TheInterfaceWordSelectsTheTransport) {
  nlohmann::json profile = testing::ProfileWithInterfaces({"kcs", "bt", "smic", "kcs2"});
  struct Case {
    const char* word;
    uint8_t mode;
    const char* baseLine;
  } cases[] = {
      {"-bt", kModeBt, ""},
      {"-smic", kModeSmic, ""},
      {"-kcs2", kModeKcs2, "KCS base = 0xca8, 0xcac\n"},
      {"-kcs", kModeKcs, "KCS base = 0xca2, 0xca3\n"},
  };
  // One Bench serves all the cases, so each word has to switch away from the interface the
  // previous case left selected.
  Bench b(profile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Bench::Run r = b.run(IpmiCommand, {c.word, "app", "01"});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(b.f.sys.transport.imbif_mode, c.mode);
    // Only the KCS interfaces print their ports first; for the others the text starts with
    // "Request" and this prefix is empty.
    EXPECT_EQ(r.out.substr(0, r.out.find("Request")), c.baseLine);
  }
}

// IpmiCommand1 as the configuration commands use it.
TEST(RawCommand, SilentCommandLeavesTheAnswerInTheResponseBuffer) {
  Bench b;
  // The words "xx" read as 0 and fill the last two request bytes. The array has no closing null,
  // so the handler depends on the count of 8.
  const char* const words[] = {"MORVA", "-kcs", "transport", "02", "01", "03", "xx", "xx"};
  ::testing::internal::CaptureStdout();
  int result = IpmiCommand1(b.f.sys, 8, words);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(b.sent().size(), 1u);
  EXPECT_EQ(b.sent()[0], (Bytes{0x30, 0x02, 0x01, 0x03, 0x00, 0x00}));
  const uint8_t* resp = b.f.sys.ipmi.respBuffer;
  EXPECT_EQ(Bytes(resp, resp + 8), (Bytes{0x34, 0x02, 0x00, 0x11, 10, 10, 10, 20}));

  const char* const unknown[] = {"MORVA", "-kcs2", "app", "01"};
  EXPECT_EQ(IpmiCommand1(b.f.sys, 4, unknown), 1);
  const char* const refused[] = {"MORVA", "-kcs", "app", "7e"};
  EXPECT_EQ(IpmiCommand1(b.f.sys, 4, refused), 1);
  // Two and not three: the command with the unknown interface was never sent, while the refused
  // one reached the controller and came back with an error.
  EXPECT_EQ(b.sent().size(), 2u);
}

TEST(RawCommand, TooFewOrTooManyWordsAreRefusedUnsent) {
  using Handler = int (*)(System&, int, char**);
  std::vector<std::string> tooMany = {"-kcs", "app", "01"};
  // Three leading words plus one data word more than the limit, the smallest request that is too
  // long.
  tooMany.resize(3 + kMaxDataWords + 1, "00");
  struct Case {
    const char* name;
    Handler handler;
    std::vector<std::string> words;
    // 100 reports words that do not fit the handler, by their number or length; 1 reports an
    // interface word it does not know.
    int result;
  } cases[] = {
      {"raw without command", IpmiCommand, {"-kcs", "app"}, 100},
      {"silent without command", IpmiCommand1, {"-kcs", "app"}, 100},
      {"raw with 127 data words", IpmiCommand, tooMany, 100},
      {"version without interface", FirmwareVersion, {}, 100},
      {"mailbox without text", IpmiMailBoxCommand, {"-kcs_mailbox", "01"}, 100},
      {"mailbox text too long", IpmiMailBoxCommand, {"-kcs_mailbox", "01", std::string(125, 'A')}, 100},
      {"i2c read with two", ReadOEMI2C, {"-i2c_read", "00", "a0"}, 100},
      {"i2c read with four", ReadOEMI2C, {"-i2c_read", "00", "a0", "00", "00"}, 100},
      {"i2c write with three", WriteOEMI2C, {"-i2c_write", "00", "a0", "00"}, 100},
      {"i2c write with five", WriteOEMI2C, {"-i2c_write", "00", "a0", "00", "01", "02"}, 100},
      {"unknown interface", IpmiCommand, {"-KCS", "app", "01"}, 1},
      {"version, unknown interface", FirmwareVersion, {"-kcs_mailbox", "ver"}, 1},
      {"mailbox, unknown interface", IpmiMailBoxCommand, {"-kcs", "01", "AB"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    Bench::Run r = b.run(c.handler, c.words);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(b.sent().empty());
  }
}

TEST(RawCommand, AFullRequestOf126DataWordsIsSent) {
  Bench b;
  std::vector<std::string> words = {"-kcs", "app", "7e"};
  words.resize(3 + kMaxDataWords, "5a");
  Bench::Run r = b.run(IpmiCommand, words);
  ASSERT_EQ(b.sent().size(), 1u);
  // 126 data bytes follow the network function and the command, which makes 128. The result is not
  // checked, because command 7e is answered with an error but still recorded.
  EXPECT_EQ(b.sent()[0].size(), 128u);
  EXPECT_EQ(b.sent()[0].back(), 0x5A);
}

TEST(FirmwareVersion, ExitCodeTellsTheRevision) {
  struct Case {
    int major, minor, result;
  } cases[] = {{0x01, 0x40, 0}, {0x01, 0x3F, 2}, {0x02, 0x00, 0}, {0x00, 0x7F, 2}, {0x03, 0xC0, 0}};
  // Revision 1.40, in hex digits, is the lowest that ends with 0. The minor number decides only
  // when the major is 1: 02/00 passes, while 00/7F gives 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "/" << c.minor);
    Bench b(WithDevice(c.major, c.minor));
    Bench::Run r = b.run(FirmwareVersion, {"-kcs", "ver"});
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.out.find("KCS base"), std::string::npos);
    // 42 characters cover the request line (23) and the response label with its first byte (19);
    // what follows depends on the device.
    EXPECT_EQ(r.out.substr(0, 42), "Request  Buf => 18 01 \nResponse Buf => 1C ");
    EXPECT_EQ(r.out.back(), ' ');  // the dump's last line stays open
  }
}

TEST(FirmwareVersion, AnErrorCodeFails) {
  Bench b(WithFault({{"netfn", 0x06}, {"command", 0x01}, {"completion_code", 0xC0}}));
  Bench::Run r = b.run(FirmwareVersion, {"-kcs", "ver"});
  // An error code ends with 1, so a caller can tell it from the 2 of an old revision.
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out,
            "Request  Buf => 18 01 \n"
            "Response Buf => 1C 01 C0\n"
            "                \n"
            "IPMI command fail ! Ccode C0! \n");
}

TEST(Mailbox, TextIsSentWithItsSeparatorsAndTerminator) {
  struct Case {
    const char* text;
    Bytes body;
  } cases[] = {
      {"AB_C", {0x41, 0x42, 0x07, 0x43}},
      {"a@b", {0x61, 0x00, 0x62}},
      {"x#y", {0x78, 0x20, 0x79}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bench b;
    Bench::Run r = b.run(IpmiMailBoxCommand, {"-kcs_mailbox", "0c", c.text});
    EXPECT_EQ(r.result, 0);
    // The request opens with 0x02 and the channel word read as hex. In the text '_' becomes 07,
    // '@' 00 and '#' 20, other characters keep their codes, and 07 03 closes it: "AB_C" gives 41
    // 42 07 43 07 03.
    Bytes expected = {0x02, 0x0C};
    expected.insert(expected.end(), c.body.begin(), c.body.end());
    expected.push_back(0x07);
    expected.push_back(0x03);
    ASSERT_EQ(b.sent().size(), 1u);
    EXPECT_EQ(b.sent()[0], expected);
  }
}

TEST(Mailbox, PrintsChannelCommandRequestAndResponse) {
  Bench b;
  Bench::Run r = b.run(IpmiMailBoxCommand, {"-kcs_mailbox", "10", "AB_C"});
  EXPECT_EQ(r.result, 0);
  // The channel word "10" is hex, goes out as 10 and is shown in decimal as 16.
  EXPECT_EQ(r.out,
            "Channel      => 16\n"
            "Command      => AB_C\n"
            "Request  Buf => 02 10 41 42 07 43 07 03 \n"
            "Response Buf => 06 10 00\n"
            "                4F 4B 03 ");
}

TEST(OemI2c, ReadShowsTheResponseBytes) {
  Bench b;
  Bench::Run r = b.run(ReadOEMI2C, {"-i2c_read", "00", "a0", "01"});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out,
            "Request  Buf => C0 03 01 A0 01 \n"
            "Response Buf => C4 03 00 4F \n");  // 'O' of the EEPROM's label
}

TEST(OemI2c, WriteThenReadBack) {
  Bench b;
  Bench::Run w = b.run(WriteOEMI2C, {"-i2c_write", "01", "5c", "10", "7f"});
  EXPECT_EQ(w.result, 0);
  // The bus word 01 goes out as 03, where 00 goes out as 01; address, offset and value follow.
  // Unlike the read, the write prints no newline after the response.
  EXPECT_EQ(w.out,
            "Request  Buf => C0 03 03 5C 10 7F \n"
            "Response Buf => C4 03 00 ");
  // The same Bench is used, so the simulated device still holds the 7F just written.
  Bench::Run r = b.run(ReadOEMI2C, {"-i2c_read", "01", "5c", "10"});
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "7F \n");
}

// The I2C handlers show whatever came back, and a refused or unanswered
// request ends with 1 so a batch file can tell.
TEST(OemI2c, FailuresAreShownAndEndWithOne) {
  Bench b;
  // No device at 0x42: the bus does not acknowledge.
  Bench::Run r = b.run(ReadOEMI2C, {"-i2c_read", "00", "42", "00"});
  EXPECT_EQ(r.result, 1);
  // 83 is the completion code; no data byte follows it, because nothing was read.
  EXPECT_EQ(r.out, "Request  Buf => C0 03 01 42 00 \nResponse Buf => C4 03 83 \n");
  r = b.run(WriteOEMI2C, {"-i2c_write", "00", "42", "00", "01"});
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out, "Request  Buf => C0 03 01 42 00 01 \nResponse Buf => C4 03 83 ");

  // The fault is keyed by the unshifted network function: 0x30 shifted left by two is the C0 that
  // opens the request.
  Bench silent(WithFault({{"netfn", 0x30}, {"command", 0x03}, {"no_answer", true}}));
  r = silent.run(ReadOEMI2C, {"-i2c_read", "00", "a0", "00"});
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out.substr(0, 32), "Request  Buf => C0 03 01 A0 00 \n");
  EXPECT_NE(r.out.find("Response Buf => "), std::string::npos);
}

TEST(Beep, AlarmStaysOnUntilOff) {
  struct Step {
    std::vector<std::string> words;
    bool on;
  } steps[] = {
      {{"-beep"}, true},         {{"-beep", "off"}, false}, {{"-BEEP", "loud"}, true},
      {{"-BEEP", "OFF"}, false}, {{"-beep", "Off"}, true},  {{"-beep", "off", "x"}, false},
  };
  // One Bench runs through the steps in order, so each starts from the alarm state the last one
  // left.
  Bench b;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words.back());
    uint64_t before = b.f.clock().elapsedMs();
    Bench::Run r = b.run(BeepControl, s.words);
    EXPECT_EQ(r.result, 0);
    // Only "off" and "OFF" silence the alarm. Another word, even "Off", turns it on, and words
    // after the second do not matter.
    EXPECT_EQ(b.f.machine().speakerDevice.sounding(), s.on);
    if (s.on) {
      EXPECT_EQ(b.f.machine().speakerDevice.hertz(), 700u);
      // The time comes from the simulated clock: the handler returns after the whole beep pattern
      // and still leaves the speaker sounding.
      EXPECT_EQ(b.f.clock().elapsedMs() - before, 3000u);  // three times 600 + 400 ms
    }
  }
}

}  // namespace
}  // namespace morva
