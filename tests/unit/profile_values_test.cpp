// How simulator profiles spell numbers, flags and flag sets.
#include "sim/profile_values.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace morva::sim {
namespace {

using json = nlohmann::json;

// Pins down how values in a JSON profile become numbers, flags and bit sets. A number is either
// accepted whole within a given limit or refused with the output left alone, while the member
// readers return a fallback when a name is absent or its value does not fit.
TEST(ProfileNumber, IntegersAndCNotationStringsWithinTheLimit) {
  struct Case {
    json value;
    uint64_t max;
    bool ok;
    uint64_t expected;
  };
  const Case cases[] = {
      {0, 0xFF, true, 0},
      {255, 0xFF, true, 255},
      {256, 0xFF, false, 0},
      {-1, 0xFF, false, 0},
      {"0xD800", 0xFFFF, true, 0xD800},
      {"55296", 0xFFFF, true, 55296},
      {"017", 0xFF, true, 15},  // octal, as C reads it
      {"0x10000", 0xFFFF, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},  // out of range
      {"", 0xFF, false, 0},
      {" 5", 0xFF, false, 0},
      {"+5", 0xFF, false, 0},
      {"-5", 0xFF, false, 0},
      {"5x", 0xFF, false, 0},
      {"0x", 0xFF, false, 0},
      {1.5, 0xFF, false, 0},
      {true, 0xFF, false, 0},
      {json(), 0xFF, false, 0},
      {json::array({1}), 0xFF, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // No case expects 77, so finding it afterwards shows that a refused value wrote nothing.
    uint64_t out = 77;
    EXPECT_EQ(ProfileNumber(c.value, c.max, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : 77u);  // untouched on failure
  }
}

TEST(ProfileMembers, MissingOrMistypedMembersFallBack) {
  const json object = {{"n", "0x20"}, {"big", 0x100000000}, {"flag", true}, {"text", "yes"}};
  EXPECT_EQ(MemberNumber(object, "n"), 0x20u);
  // 0x20 is one above the limit 0x1F; the result is the fallback 9 and not a value clamped to 31.
  EXPECT_EQ(MemberNumber(object, "n", 9, 0x1F), 9u);
  EXPECT_EQ(MemberNumber(object, "big", 9), 9u);  // does not fit 32 bits
  EXPECT_EQ(MemberNumber(object, "missing", 9), 9u);
  EXPECT_EQ(MemberNumber(json::array(), "n", 9), 9u);

  EXPECT_TRUE(MemberFlag(object, "flag"));
  EXPECT_FALSE(MemberFlag(object, "text"));
  EXPECT_TRUE(MemberFlag(object, "text", true));
  EXPECT_TRUE(MemberFlag(json("n"), "flag", true));

  EXPECT_TRUE(Member(object, "missing").is_null());
  EXPECT_TRUE(Member(json(5), "n").is_null());
}

TEST(ProfileMembers, FlagListTakesTheKnownNames) {
  constexpr NamedBit kNames[] = {{"A", 0x01}, {"B", 0x40}};
  // B adds 0x40 and A adds 0x01, which makes 0x41; the unknown Z and the number 3 add nothing, and
  // the second B sets a bit that is already set.
  EXPECT_EQ(MemberFlagList(json{{"set", {"B", "Z", 3, "A", "B"}}}, "set", kNames), 0x41);
  EXPECT_EQ(MemberFlagList(json{{"set", "A"}}, "set", kNames), 0);  // not a list
  EXPECT_EQ(MemberFlagList(json::object(), "set", kNames), 0);
}

}  // namespace
}  // namespace morva::sim
