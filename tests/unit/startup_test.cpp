// Start-up pieces that run in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/morva_main.h"

namespace morva {
namespace {

// Runs start-up code inside the test process. One test checks that ForceUtc overrides the caller's
// time zone in both directions of calendar conversion. The other runs RunMorva through SmiWrites,
// which traces the ports and counts writes to the SMI data port, for a normal option, an unknown
// one and a machine with no interfaces.
TEST(ForceUtc, CalendarConversionsIgnoreTheCallersTimeZone) {
  for (const char* zone : {"America/New_York", "Asia/Kolkata", "EST5EDT", "UTC"}) {
    setenv("TZ", zone, 1);
    // Puts the caller's zone into effect first, so ForceUtc has something to override.
    tzset();
    ForceUtc();
    time_t t = 1234567890;  // Fri Feb 13 23:31:30 2009 UTC
    EXPECT_STREQ(std::ctime(&t), "Fri Feb 13 23:31:30 2009\n") << zone;
    std::tm fields{};
    // Years count from 1900, and the month left at 0 is January.
    fields.tm_year = 96;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    EXPECT_EQ(std::mktime(&fields), 820454400) << zone;  // 1996-01-01 00:00:00 UTC
  }
}

}  // namespace
}  // namespace morva

#include <algorithm>

#include "sim_fixture.h"

namespace morva {
namespace {

// Runs the whole start-up and one front end in-process; counts how often
// the SMI gate register was written.
int SmiWrites(testing::SimFixture& f, std::vector<std::string> words) {
  // The program name goes in before the pointers are taken, because inserting later could move the
  // strings and leave argv dangling.
  words.insert(words.begin(), "MORVA");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // argv ends with a null pointer by convention, and it is not part of the count passed on.
  argv.push_back(nullptr);
  f.machine().ports.startTrace();
  ::testing::internal::CaptureStdout();
  RunMorva(f.sys, static_cast<int>(words.size()), argv.data());
  ::testing::internal::GetCapturedStdout();
  const auto& trace = f.machine().ports.trace();
  return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const sim::PortAccess& a) {
    return a.kind == sim::PortAccess::Out && a.port == 0xCD7;
  }));
}

TEST(RunMorva, SmiGatingIsTurnedOffOnceAndOnOnce) {
  struct Case {
    nlohmann::json profile;
    std::vector<std::string> words;
  } cases[] = {
      {sim::DefaultProfile(), {"-release_date"}},
      {sim::DefaultProfile(), {"-nonsense"}},
      {testing::ProfileWithInterfaces({}), {"-h"}},
  };
  for (Case& c : cases) {
    testing::SimFixture f(c.profile);
    EXPECT_EQ(SmiWrites(f, c.words), 2) << c.words[0];
    // Two writes alone do not prove the order; bit 0 being set at the end shows that enabling came
    // last.
    EXPECT_EQ(f.machine().smiGate.reg(0x10) & 1, 1) << c.words[0];
  }
}

}  // namespace
}  // namespace morva
