// Start-up pieces that run in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/morva_main.h"

namespace morva {
namespace {

TEST(ForceUtc, CalendarConversionsIgnoreTheCallersTimeZone) {
  for (const char* zone : {"America/New_York", "Asia/Kolkata", "EST5EDT", "UTC"}) {
    setenv("TZ", zone, 1);
    tzset();
    ForceUtc();
    time_t t = 1234567890;  // Fri Feb 13 23:31:30 2009 UTC
    EXPECT_STREQ(std::ctime(&t), "Fri Feb 13 23:31:30 2009\n") << zone;
    std::tm fields{};
    fields.tm_year = 96;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    EXPECT_EQ(std::mktime(&fields), 820454400) << zone;  // 1996-01-01 00:00:00 UTC
  }
}

}  // namespace
}  // namespace morva
