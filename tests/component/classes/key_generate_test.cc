// rsa::RSA_generate_validator, Key_generate_base and rsa::RSA_key_generate.

#include <openssl/err.h>

#include "classes/class_test.h"
#include "halvex_encryption/rsa_implementation.h"

namespace halvex_test {
namespace {

using halvex_encryption::Function_metadata;
using halvex_encryption::Key_generate_base;
namespace rsa = halvex_encryption::rsa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Function_metadata &metadata() {
  static const Function_metadata names("a_function", "rsa");
  return names;
}

class GenerateValidator : public Class_test {};

bool is_valid(std::uint64_t bits, bool logs_failure = true) {
  return rsa::RSA_generate_validator(metadata(), logs_failure, bits).validate();
}

TEST_F(GenerateValidator, AllowsEveryLengthFrom2048To4096) {
  for (const std::uint64_t bits : {2048U, 2049U, 3001U, 4095U, 4096U}) {
    EXPECT_TRUE(is_valid(bits)) << bits;
  }
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST_F(GenerateValidator, RejectsSilentlyWhenItIsNotToLog) {
  EXPECT_FALSE(is_valid(2047, false));
  EXPECT_TRUE(is_valid(2048, false));
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST(CheckLength, RejectsZeroAndNegativeLengths) {
  EXPECT_TRUE(rsa::check_length(0));
  EXPECT_TRUE(rsa::check_length(-1));
  EXPECT_FALSE(rsa::check_length(1));
  EXPECT_FALSE(rsa::check_length(2048));
}

// Neither is put to the library, which would reject it too and queue an error.
TEST(SetCtxProperties, RejectsNoContextAndNoBits) {
  ERR_clear_error();
  EXPECT_TRUE(rsa::set_ctx_properties(nullptr, 2048));
  const halvex_encryption::Pkey_ctx_ptr ctx{EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr)};
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  EXPECT_TRUE(rsa::set_ctx_properties(ctx.get(), 0));
  EXPECT_EQ(ERR_peek_error(), 0U);
  EXPECT_FALSE(rsa::set_ctx_properties(ctx.get(), 2048));
}

TEST(SetCtxProperties, FailsForALengthThatOpensslRejects) {
  const halvex_encryption::Pkey_ctx_ptr ctx{EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr)};
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  EXPECT_TRUE(rsa::set_ctx_properties(ctx.get(), 1));
  ERR_clear_error();
}

class KeyGenerate : public Class_test {
 protected:
  static constexpr size_t buffer_size = 12800;

  struct Written {
    bool failed = false;
    std::string buffer;
    unsigned long length = 0;

    [[nodiscard]] std::string text() const { return buffer.substr(0, length); }
  };

  // Into a buffer of exactly this size, filled with something else before.
  static Written write(Key_generate_base &key, bool private_part, size_t size = buffer_size) {
    Written written{false, std::string(size, '#'), 77};
    written.failed = private_part ? key.private_key(written.buffer.data(), size, &written.length)
                                  : key.public_key(written.buffer.data(), size, &written.length);
    return written;
  }

  static rsa::RSA_key_generate read(const std::string &pem) {
    return {metadata(), pem.data(), pem.size()};
  }
};

TEST_F(KeyGenerate, GeneratedKeyIsWrittenInBothForms) {
  rsa::RSA_key_generate key(metadata(), 2048);
  const Written private_part = write(key, true);
  ASSERT_FALSE(private_part.failed);
  EXPECT_TRUE(private_part.text().starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_EQ(reference_bits(private_part.text()), 2048);
  const Written public_part = write(key, false);
  ASSERT_FALSE(public_part.failed);
  EXPECT_EQ(public_part.text(), reference_public_half(private_part.text()));
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST_F(KeyGenerate, PrivateKeyThatWasReadIsWrittenBackAsPkcs8) {
  auto key = read(fixture("rsa2048-traditional.pem"));
  EXPECT_EQ(write(key, true).text(), fixture("rsa2048.pem"));
}

TEST_F(KeyGenerate, GarbageIsReportedOnceAndBothFormsFailSilentlyAfterwards) {
  ERR_clear_error();
  auto key = read("garbage");
  const Record report = openssl_record("a_function", "RSA", error_of_reading_private("garbage"));
  EXPECT_THAT(server.records(), ElementsAre(report));
  for (const bool private_part : {true, false}) {
    const Written written = write(key, private_part);
    EXPECT_TRUE(written.failed);
    EXPECT_EQ(written.length, 0U);
    EXPECT_TRUE(written.buffer == std::string(buffer_size, '\0'));
  }
  EXPECT_THAT(server.records(), ElementsAre(report));
}

TEST_F(KeyGenerate, BufferOfTheTextAndItsTerminatorIsEnoughAndOneByteLessIsReported) {
  auto key = read(fixture("rsa2048.pem"));
  const std::string text = fixture("rsa2048.pem");
  const Written exact = write(key, true, text.size() + 1);
  EXPECT_FALSE(exact.failed);
  EXPECT_EQ(exact.buffer, text + '\0');
  EXPECT_THAT(server.records(), IsEmpty());

  const Written shorter = write(key, true, text.size());
  EXPECT_TRUE(shorter.failed);
  EXPECT_EQ(shorter.length, 0U);
  EXPECT_EQ(shorter.buffer, std::string(text.size(), '\0'));
  EXPECT_THAT(server.records(),
              ElementsAre(buffer_too_small("get_key", "a_function", text.size(), text.size() + 1)));
}

// The largest key that the component makes still fits its result buffer.
TEST_F(KeyGenerate, PrivateKeyOf16384BitsFitsTheResultBuffer) {
  auto key = read(fixture("rsa16384.pem"));
  const Written written = write(key, true);
  EXPECT_FALSE(written.failed);
  EXPECT_EQ(written.text(), fixture("rsa16384.pem"));
}

TEST_F(KeyGenerate, LengthThatIsNoLengthGeneratesNothingSilently) {
  for (const int bits : {0, -1}) {
    rsa::RSA_key_generate key(metadata(), bits);
    EXPECT_TRUE(write(key, true).failed);
  }
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST_F(KeyGenerate, LengthThatOpensslRejectsGeneratesNothingSilently) {
  rsa::RSA_key_generate key(metadata(), 1);
  EXPECT_TRUE(write(key, true).failed);
  EXPECT_THAT(server.records(), IsEmpty());
  ERR_clear_error();
}

TEST_F(KeyGenerate, ConfigurationGetsTheContextAndTheLengthAndMayFailSilently) {
  int seen_bits = 0;
  EVP_PKEY_CTX *seen_ctx = nullptr;
  Key_generate_base key(
      metadata(), 2048, EVP_PKEY_RSA, [](int bits) { return bits != 2048; },
      [&](EVP_PKEY_CTX *ctx, int bits) {
        seen_ctx = ctx;
        seen_bits = bits;
        return true;
      });
  EXPECT_NE(seen_ctx, nullptr);
  EXPECT_EQ(seen_bits, 2048);
  EXPECT_TRUE(write(key, true).failed);
  EXPECT_THAT(server.records(), IsEmpty());
}

TEST_F(KeyGenerate, TypeThatOpensslDoesNotKnowIsReported) {
  ERR_clear_error();
  Key_generate_base key(metadata(), 2048, -12345, rsa::check_length,
                        [](EVP_PKEY_CTX * /*ctx*/, int /*bits*/) { return false; });
  EXPECT_TRUE(write(key, true).failed);
  EXPECT_EQ(server.records().size(), 1U);
  EXPECT_EQ(server.records()[0].code, 13928);
  ERR_clear_error();
}

}  // namespace
}  // namespace halvex_test
