// create_asymmetric_priv_key and create_asymmetric_pub_key.

#include "support/component_test.h"
#include "support/reference_implementation.h"

namespace halvex_test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class KeyCreation : public Component_test {
 protected:
  KeyCreation() { silence_pass_phrase_prompt(); }

  Call_result private_key(const Argument &length) const {
    return call("create_asymmetric_priv_key", {"RSA", length});
  }
  Call_result public_key(const std::string &private_key) const {
    return call("create_asymmetric_pub_key", {"RSA", private_key});
  }
};

TEST_F(KeyCreation, PrivateKeyIsUnencryptedPkcs8OfTheLengthAskedFor) {
  const Row_result key = private_key(2048).row;
  ASSERT_FALSE(key.is_null);
  EXPECT_THAT(key.bytes, StartsWith("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_THAT(key.bytes, EndsWith("-----END PRIVATE KEY-----\n"));
  EXPECT_EQ(reference_bits(key.bytes), 2048);
  EXPECT_EQ(reference_key_type(key.bytes), "RSA");
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST_F(KeyCreation, TwoKeysDiffer) {
  Call_site site(server.function("create_asymmetric_priv_key"), {"RSA", 2048});
  EXPECT_NE(site.row().bytes, site.row().bytes);
}

// There is no rule on multiples; the library may round to the next length that it can make.
TEST_F(KeyCreation, LengthInBetweenIsMade) {
  const Row_result key = private_key(2056).row;
  ASSERT_FALSE(key.is_null);
  EXPECT_EQ(reference_bits(key.bytes), 2056);
}

TEST_F(KeyCreation, LengthsOutOfRangeAreRejectedWithOneRecordOnly) {
  const std::vector<std::pair<long long, std::string>> lengths{{2047, "2047"},
                                                               {4097, "4097"},
                                                               {1024, "1024"},
                                                               {0, "0"},
                                                               {-5, "18446744073709551611"},
                                                               {-2048, "18446744073709549568"},
                                                               {(1LL << 32) + 2048, "4294969344"}};
  for (const auto &[length, shown] : lengths) {
    server.forget_records();
    EXPECT_THAT(private_key(length), IsSqlNull()) << length;
    EXPECT_THAT(server.records(), ElementsAre(key_length_rejected(shown, 4096))) << length;
  }
}

TEST_F(KeyCreation, RejectedLengthNamesTheAlgorithmUpperCased) {
  call("create_asymmetric_priv_key", {"rsa", 1024});
  EXPECT_THAT(server.records(), ElementsAre(key_length_rejected("1024", 4096)));
}

// The whole buffer is written: a shorter text leaves nothing of the longer one before it.
TEST_F(KeyCreation, PublicKeyAfterALongerOneLeavesNothingBehind) {
  Call_site site(server.function("create_asymmetric_pub_key"), {"RSA", fixture("rsa4096.pem")});
  const size_t longer = site.row().bytes.size();
  const Row_result row = site.row({"RSA", fixture("rsa2048.pem")});
  ASSERT_LT(row.bytes.size(), longer);
  EXPECT_TRUE(std::string(site.instance().ptr, 12800) ==
              row.bytes + std::string(12800 - row.bytes.size(), '\0'));
}

TEST_F(KeyCreation, UnreadableKeyClearsTheWholeBuffer) {
  Call_site site(server.function("create_asymmetric_pub_key"), {"RSA", fixture("rsa2048.pem")});
  ASSERT_FALSE(site.row().is_null);
  EXPECT_THAT(site.row({"RSA", "not a key"}), IsSqlNull());
  EXPECT_TRUE(std::string(site.instance().ptr, 12800) == std::string(12800, '\0'));
}

// The key's type is not looked at: whatever OpenSSL reads has a public half.
TEST_F(KeyCreation, PublicKeyIsWrittenForEveryPrivateKeyThatIsRead) {
  for (const char *file : {"rsa2048.pem", "rsa2048-traditional.pem", "rsa3072.pem", "rsa4096.pem",
                           "rsa16384.pem", "rsa2048-three-primes.pem", "rsa-pss2048.pem",
                           "rsa-tiny.pem", "ec-p256.pem", "dsa2048.pem", "ed25519.pem"}) {
    const std::string key = fixture(file);
    const Row_result half = public_key(key).row;
    ASSERT_FALSE(half.is_null) << file;
    EXPECT_EQ(half.bytes, reference_public_half(key)) << file;
  }
  EXPECT_THAT(server.records(), IsEmpty());
}

// An empty text is no NULL: it fails at reading too.
TEST_F(KeyCreation, TextThatIsNoPrivateKeyIsReportedByOpensslAndByTheFunction) {
  std::vector<std::string> texts{"", "not a key"};
  for (const char *file :
       {"rsa2048-bad-base64.pem", "rsa2048-bad-label.pem", "rsa2048-truncated.pem",
        "rsa2048-encrypted.pem", "rsa2048-encrypted-traditional.pem", "rsa2048-public.pem"}) {
    texts.push_back(fixture(file));
  }
  for (const std::string &text : texts) {
    ASSERT_FALSE(reference_reads_private(text)) << text;
    server.forget_records();
    EXPECT_THAT(public_key(text), IsSqlNull()) << text;
    EXPECT_THAT(server.records(), ElementsAre(openssl_record("create_asymmetric_pub_key", "RSA",
                                                             error_of_reading_private(text)),
                                              public_key_failed()))
        << text;
  }
}

}  // namespace
}  // namespace halvex_test
