// Which keys the stand-in server refuses, before OpenSSL computes with their numbers.

#include "dovrin_host/key_limits.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <ostream>
#include <string>

#include "support/der.h"
#include "support/fixture.h"

namespace dovrin_host {
namespace {

using halvex_test::fixture;
using namespace halvex_test::der;

std::string excess_of_bits(std::size_t bits) {
  return "a key with a number of " + std::to_string(bits) + " bits; the limit is 16384";
}

struct Shape {
  const char *name;
  std::string key;
  std::string excess;

  friend std::ostream &operator<<(std::ostream &out, const Shape &shape) {
    return out << shape.name;
  }
};

class KeyLimits : public testing::TestWithParam<Shape> {
 protected:
  ~KeyLimits() override { ERR_clear_error(); }
};

TEST_P(KeyLimits, AreFoundWhereverANumberLies) {
  EXPECT_EQ(describe_excess(GetParam().key), GetParam().excess);
  EXPECT_EQ(ERR_peek_error(), 0U);
}

// A row reports the oldest error.
TEST_P(KeyLimits, LeaveTheErrorQueueAsItWas) {
  ERR_raise(ERR_LIB_USER, 9);
  const unsigned long before = ERR_peek_error();
  static_cast<void>(describe_excess(GetParam().key));
  EXPECT_EQ(ERR_get_error(), before);
  EXPECT_EQ(ERR_peek_error(), 0U);
}

const std::string small_number = integer(8);
const std::string long_number = integer(16392);

// A key with the long number in so many sequences.
std::string nested_key(int sequences) {
  std::string elements = long_number;
  for (int i = 0; i < sequences; ++i) {
    elements = sequence(elements);
  }
  return pem(elements);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyLimits,
    testing::Values(
        Shape{"AtTheLimit", pem(sequence(integer(16384))), ""},
        Shape{"BeyondTheLimit", pem(sequence(long_number)), excess_of_bits(16392)},
        Shape{"BehindSmallNumbers",
              pem(sequence(small_number + sequence(small_number) + long_number)),
              excess_of_bits(16392)},
        Shape{"TheLongestOfSeveral", pem(sequence(long_number + integer(20000) + long_number)),
              excess_of_bits(20000)},
        Shape{"InAnOctetString",
              pem(sequence(small_number + element(octet_string_tag, sequence(long_number)))),
              excess_of_bits(16392)},
        Shape{"InABitString",
              pem(sequence(element(bit_string_tag, std::string(1, '\0') + sequence(long_number))),
                  "PUBLIC KEY"),
              excess_of_bits(16392)},
        Shape{"BehindAnEmptyBitString", pem(sequence(element(bit_string_tag, "") + long_number)),
              excess_of_bits(16392)},
        Shape{"InAContextSpecificElement", pem(sequence(element('\xA4', long_number))),
              excess_of_bits(16392)},
        Shape{"ContextSpecificInPlaceOfInteger",
              pem(sequence(element('\x82', std::string(2100, 'a')))), ""},
        Shape{"InFifteenSequences", nested_key(15), excess_of_bits(16392)},
        Shape{"InSixteenSequences", nested_key(16), ""},
        // What a string in parts holds shows only when the parts are put together.
        Shape{"InAStringOfParts",
              pem(sequence(element(constructed_octet_string_tag,
                                   element(octet_string_tag, std::string(1200, 'a')) +
                                       element(octet_string_tag, std::string(1200, 'a'))))),
              excess_of_bits(8UL * 2 * (4 + 1200))},
        Shape{"BehindAnOctetStringWithoutElements",
              pem(sequence(element(octet_string_tag, "\x30\x7f\xff") + long_number)),
              excess_of_bits(16392)},
        Shape{"OfIndefiniteLength",
              pem(std::string{sequence_tag, '\x80'} + small_number + long_number +
                  std::string(2, '\0')),
              excess_of_bits(16392)},
        Shape{"InTheSecondBlock", pem(sequence(small_number)) + pem(sequence(long_number)),
              excess_of_bits(16392)},
        Shape{"BehindABlockThatCannotBeRead",
              "-----BEGIN PRIVATE KEY-----\n****\n-----END PRIVATE KEY-----\n" +
                  pem(sequence(long_number)),
              excess_of_bits(16392)},
        Shape{"WithAnyLabel", pem(sequence(long_number), "SOME KEY"), excess_of_bits(16392)},
        Shape{"OutsideOfBlocks", sequence(long_number), ""},
        Shape{"InABlockThatEndsTooEarly", pem(sequence(long_number).substr(0, 2000)), ""},
        Shape{"EmptyKey", "", ""}, Shape{"NoKey", std::string(16384, '\n'), ""},
        Shape{"LongText", std::string(16385, 'k'), "a key of 16385 bytes; the limit is 16384"},
        Shape{"LongestRsaKey", fixture("rsa16384.pem"), ""},
        Shape{"LongestRsaPublicKey", fixture("rsa16384-public.pem"), ""}),
    [](const testing::TestParamInfo<Shape> &shape) { return std::string{shape.param.name}; });

}  // namespace
}  // namespace dovrin_host
