// The option table, its dispatcher and the help text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/test.h"
#include "sim_fixture.h"

namespace morva {
namespace {

using morva::testing::SimFixture;

// Runs test_main on words (the program's name is added) and keeps stdout.
struct Dispatch {
  int result;
  std::string out;
};

// The words are taken by value and argv points into them, so the program name has to be inserted
// before any pointer is collected. The closing null follows the convention of main's argv and is
// not part of the count passed on.
Dispatch Dispatched(SimFixture& f, std::vector<std::string> words) {
  words.insert(words.begin(), "MORVA");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  int result = test_main(f.sys, static_cast<int>(words.size()), argv.data());
  return {result, ::testing::internal::GetCapturedStdout()};
}

// The expected help is cut into pieces so that the one-port and the two-port output can both be
// put together from the same constants.
const char kHelpHead[] =
    "\n\n\n+-------------------------------------------------------+\n"
    "| VOLK Baseboard Control Unit Utility 4.27 Help Menu    |\n"
    "+-------------------------------------------------------+\n"
    "Usage:\n"
    "MORVA -kcs[smic/bt/pci_smic] NetFn command data....\n";

const char kFirstPort[] =
    "MORVA -bmc_ip_source source[1:Static, 2:DHCP]\n"
    "MORVA -bmc_ip ip_addr[10.10.10.20]\n"
    "MORVA -bmc_mask ip_mask[255.255.255.0]\n"
    "MORVA -bmc_gateway ip_addr[10.10.10.254]\n"
    "MORVA -pet_ip_mac ip_addr[10.10.10.20] mac_addr[010203040506]\n";
const char kSecondPort[] =
    "MORVA -bmc_ip_s_lan1 source[1:Static, 2:DHCP]\n"
    "MORVA -bmc_ip_lan1 ip_addr[10.10.10.20]\n"
    "MORVA -bmc_mask_lan1 ip_mask[255.255.255.0]\n"
    "MORVA -bmc_g_lan1 ip_addr[10.10.10.254]\n"
    "MORVA -pet_ip_m_lan1 ip_addr[10.10.10.20] mac_addr[010203040506]\n";
const char kAccounts[] =
    "MORVA -adm_name new_name_string\n"
    "MORVA -user_name new_name_string\n"
    "MORVA -adm_password new_adm_password\n"
    "MORVA -user_password new_user_password\n";
const char kPrompt[] = "\n\r\n<Press any key to see the next page> <ESC key to break>";
const char kClosing[] =
    "MORVA -sol_baud 57600[9600/19200/38400/57600/115200]\n"
    "MORVA -bmc_info\n"
    "MORVA -fru -view fru_id\n"
    "MORVA -fru -load fru_file\n"
    "MORVA -fru -save fru_id fru_file\n"
    "MORVA -sel -clear\n";

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(OptionTable, HasEveryRowWithAtMostTwoWords) {
  // Rows 0 and 53 are pinned by their words, so a row added or dropped between them moves -t_mac
  // and fails here.
  EXPECT_STREQ(command_line[0].word[0], "-h");
  EXPECT_STREQ(command_line[53].word[0], "-t_mac");
  for (const CommandLineEntry& row : command_line) {
    EXPECT_NE(row.word[0][0], '\0');
    EXPECT_EQ(row.word[2][0], '\0');
    EXPECT_NE(row.handler, nullptr);
  }
}

TEST(Dispatch, HelpWordsPrintTheHelpOnceAndSucceed) {
  for (const char* word : {"-h", "?"}) {
    SimFixture f;
    // On the fixture's default board the help pauses at a page prompt, so a key other than Esc is
    // queued to let it run to the end.
    f.keys().pushKey('x');
    Dispatch d = Dispatched(f, {word});
    EXPECT_EQ(d.result, 0) << word;
    EXPECT_EQ(Count(d.out, "Usage:\n"), 1) << word;
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(d.out.rfind(kHelpHead, 0), 0u) << word;
  }
}

TEST(Dispatch, WordsThatMatchNoRowPrintTheHelpWith100) {
  // The words differ from real rows in letter case, a lacking dash or a wrong or absent second
  // word, so a near match must not reach a handler.
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {"-nonsense"}, {"-H"}, {"-KCS", "app", "01"}, {"-Beep"}, {"-tco"}, {"-fru", "-list"}, {"-sel"}, {"ver"}}) {
    SimFixture f;
    Dispatch d = Dispatched(f, words);
    EXPECT_EQ(d.result, 100) << words[0];
    EXPECT_EQ(Count(d.out, "Usage:\n"), 1) << words[0];
  }
}

TEST(Dispatch, BeepMatchesInBothCases) {
  for (const char* word : {"-beep", "-BEEP"}) {
    SimFixture f;
    Dispatch d = Dispatched(f, {word, "off"});
    // Only the 100 of an unmatched word is ruled out; what the handler itself returns is left
    // open.
    EXPECT_NE(d.result, 100) << word;
    EXPECT_EQ(Count(d.out, "Usage:\n"), 0) << word;
  }
}

TEST(Dispatch, ExtraWordsAreLeftToTheHandler) {
  SimFixture f;
  Dispatch d = Dispatched(f, {"-release_date", "extra", "words"});
  EXPECT_EQ(d.out, "");
}

TEST(Help, OnePortBoardIsOnePageWithoutTheSecondPort) {
  SimFixture f;
  // The name has to be set before the dispatch, because the help picks its port lines and its
  // paging by it.
  std::strcpy(f.sys.dmi.dmi_motherboard_name, "QT4B-M2(C)");
  Dispatch d = Dispatched(f, {"-h"});
  EXPECT_EQ(d.out, std::string(kHelpHead) + kFirstPort + kAccounts + kClosing);
  EXPECT_EQ(f.keys().exhaustedReads(), 0);  // no key was asked for
}

TEST(Help, TwoPortBoardListsTheSecondPortAndBreaksThePage) {
  SimFixture f;
  std::strcpy(f.sys.dmi.dmi_motherboard_name, "QT4B-M2(C) ");  // not exactly the one-port board
  f.keys().pushKey(' ');
  Dispatch d = Dispatched(f, {"-h"});
  EXPECT_EQ(d.out, std::string(kHelpHead) + kFirstPort + kSecondPort + kAccounts + kPrompt + "\r\n" + kClosing);
}

TEST(Help, PageBreakStopsOnEscOnlyAndSwallowsExtendedKeys) {
  // The keys are queued in order; keysLeft is how many of them the help has not read when it
  // returns.
  struct Case {
    std::vector<int> keys;
    bool closingShown;
    size_t keysLeft;
  } cases[] = {
      {{key::kEsc}, false, 0},
      {{'a'}, true, 0},
      {{key::kExtended, key::kDown, 'z'}, true, 1},  // the scan code is read and dropped
      {{key::kExtended, key::kEsc}, true, 0},        // an extended key whose scan code is 27 is no Esc
  };
  for (const Case& c : cases) {
    // Each case gets its own fixture, so a key left unread by one case cannot answer the prompt of
    // the next.
    SimFixture f;
    for (int k : c.keys) f.keys().pushKey(k);
    Dispatch d = Dispatched(f, {"-h"});
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.out.find("MORVA -sel -clear") != std::string::npos, c.closingShown) << c.keys[0];
    EXPECT_NE(d.out.find(kPrompt), std::string::npos);
    // A plain key costs one read and an extended key two: of kExtended, kDown and 'z', the first
    // two are used up and 'z' stays, which gives 1.
    EXPECT_EQ(f.keys().pending(), c.keysLeft);
  }
}

}  // namespace
}  // namespace morva
