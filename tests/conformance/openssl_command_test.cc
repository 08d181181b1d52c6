// Every function against the openssl command, in both directions.

#include "conformance/openssl_command.h"

#include <openssl/evp.h>

#include <numeric>

#include "conformance/expectations.h"
#include "support/function_names.h"
#include "support/reference_implementation.h"

namespace halvex_test {
namespace {

struct Named_digest {
  const char *name;     // in SQL
  const char *command;  // what the command calls it: "SHA3-256" is SHA3-224 here
};

constexpr Named_digest digests[] = {
    {"SHA224", "-sha224"},     {"SHA256", "-sha256"},     {"SHA384", "-sha384"},
    {"SHA512", "-sha512"},     {"SHA3-224", "-sha3-224"}, {"SHA3-256", "-sha3-224"},
    {"SHA3-384", "-sha3-384"}, {"SHA3-512", "-sha3-512"},
};

// All 256 byte values once, the zero in the middle.
std::string every_byte() {
  std::string bytes(256, '\0');
  std::iota(bytes.begin(), bytes.end(), static_cast<char>(128));
  return bytes;
}

// A key pair of the fixtures, and the command with its files.
class OpensslCommand : public Conformance_test {
 protected:
  std::optional<std::string> command_encrypts(const std::string &public_key,
                                              const std::string &text, const std::string &padding) {
    return command.run({"pkeyutl", "-encrypt", "-pubin", "-inkey",
                        command.file("public", public_key), "-in", command.file("text", text),
                        "-pkeyopt", "rsa_padding_mode:" + padding});
  }

  std::optional<std::string> command_decrypts(const std::string &private_key,
                                              const std::string &cipher) {
    return command.run({"pkeyutl", "-decrypt", "-inkey", command.file("private", private_key),
                        "-in", command.file("cipher", cipher), "-pkeyopt",
                        "rsa_padding_mode:oaep"});
  }

  std::optional<std::string> command_signs(const std::string &private_key, const char *digest,
                                           const std::string &text,
                                           const std::vector<std::string> &options) {
    std::vector<std::string> arguments = {"dgst", digest, "-sign",
                                          command.file("private", private_key)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(command.file("text", text));
    return command.run(arguments);
  }

  bool command_verifies(const std::string &public_key, const char *digest, const std::string &text,
                        const std::string &signature, const std::vector<std::string> &options) {
    std::vector<std::string> arguments = {"dgst",       digest,
                                          "-verify",    command.file("public", public_key),
                                          "-signature", command.file("signature", signature)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(command.file("text", text));
    return command.run(arguments).has_value();
  }

  long long value_of_verify(const std::string &text, const std::string &signature,
                            const std::string &pem, const char *digest) {
    const Call_result result = call(verify, {"RSA", text, signature, pem, digest});
    return result.row.is_null ? -1 : result.row.integer;
  }

  const std::vector<std::string> pss = {"-sigopt", "rsa_padding_mode:pss"};
  const std::vector<std::string> pss_any_salt = {"-sigopt", "rsa_padding_mode:pss", "-sigopt",
                                                 "rsa_pss_saltlen:auto"};
  Openssl_command command;
};

class CommandBySize : public OpensslCommand, public ::testing::WithParamInterface<int> {
 protected:
  [[nodiscard]] std::size_t limit() const { return static_cast<std::size_t>(GetParam()) / 8 - 42; }

  std::string private_key = fixture("rsa" + std::to_string(GetParam()) + ".pem");
  std::string public_key = fixture("rsa" + std::to_string(GetParam()) + "-public.pem");
};

TEST_P(CommandBySize, PublicKeysAreTheOnesTheCommandDerives) {
  EXPECT_EQ(value_of(derive, {"RSA", private_key}),
            command.run({"pkey", "-in", command.file("private", private_key), "-pubout"}));
}

TEST_P(CommandBySize, EncryptsWhatTheCommandDecrypts) {
  for (const std::string &text :
       {std::string("x"), every_byte().substr(0, std::min<std::size_t>(256, limit())),
        every_byte().substr(256 - std::min<std::size_t>(256, limit())), std::string(limit(), '\0'),
        std::string("a\0b\r\nc\n", 7)}) {
    const std::string cipher = value_of(encrypt, {"RSA", text, public_key});
    EXPECT_EQ(cipher.size() * 8, static_cast<std::size_t>(GetParam()));
    EXPECT_EQ(command_decrypts(private_key, cipher), text);
  }
}

TEST_P(CommandBySize, DecryptsWhatTheCommandEncrypts) {
  for (const std::string &text :
       {std::string("x"), every_byte().substr(0, std::min<std::size_t>(256, limit())),
        every_byte().substr(256 - std::min<std::size_t>(256, limit())), std::string(limit(), '\0'),
        std::string("a\0b\r\nc\n", 7), std::string()}) {
    const auto cipher = command_encrypts(public_key, text, "oaep");
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(value_of(decrypt, {"RSA", *cipher, private_key}), text);
  }
}

TEST_P(CommandBySize, FailsToEncryptOneByteMoreAsTheCommandDoes) {
  const std::string text(limit() + 1, 'x');
  EXPECT_FALSE(command_encrypts(public_key, text, "oaep").has_value());
  expect_null({data_too_long(encrypt, limit() + 1, static_cast<long long>(limit()))}, encrypt,
              {"RSA", text, public_key});
}

TEST_P(CommandBySize, DecryptsTheOldPaddingOfTheCommandWhileTheSwitchIsOn) {
  // Eleven bytes of padding are the least.
  for (const std::string &text : {std::string("x"), std::string(limit() + 42 - 11, '\xff')}) {
    const std::string cipher = command_encrypts(public_key, text, "pkcs1").value();
    set_legacy_padding(false);
    EXPECT_TRUE(check_decryption(cipher, private_key).is_null);
    set_legacy_padding(true);
    EXPECT_EQ(check_decryption(cipher, private_key).bytes, text);
  }
}

TEST_P(CommandBySize, SignsWhatTheCommandVerifiesUnderEveryDigestName) {
  for (const auto &[name, digest] : digests) {
    const std::string signature = value_of(sign, {"RSA", every_byte(), private_key, name});
    EXPECT_EQ(signature.size() * 8, static_cast<std::size_t>(GetParam()));
    EXPECT_TRUE(command_verifies(public_key, digest, every_byte(), signature, pss_any_salt))
        << name;
  }
}

TEST_P(CommandBySize, VerifiesWhatTheCommandSignsUnderEveryDigestName) {
  for (const auto &[name, digest] : digests) {
    for (const char *salt : {"max", "digest", "0"}) {
      std::vector<std::string> options = pss;
      options.insert(options.end(), {"-sigopt", std::string("rsa_pss_saltlen:") + salt});
      const std::string signature =
          command_signs(private_key, digest, every_byte(), options).value();
      EXPECT_EQ(value_of_verify(every_byte(), signature, public_key, name), 1)
          << name << ", salt " << salt;
      EXPECT_EQ(server.records(), std::vector<Record>());
    }
  }
}

TEST_P(CommandBySize, VerifiesTheOldPaddingOfTheCommandWhileTheSwitchIsOn) {
  for (const auto &[name, digest] : digests) {
    const std::string signature = command_signs(private_key, digest, every_byte(), {}).value();
    const std::string digest_value = value_of("create_digest", {name, every_byte()});
    const bool has_legacy_name = std::string(name).find('-') == std::string::npos;
    set_legacy_padding(false);
    EXPECT_TRUE(check_verification(digest_value, signature, public_key, name).is_null);
    set_legacy_padding(true);
    EXPECT_EQ(check_verification(digest_value, signature, public_key, name).is_null,
              !has_legacy_name);
  }
}

INSTANTIATE_TEST_SUITE_P(Bits, CommandBySize, ::testing::Values(2048, 3072, 4096),
                         ::testing::PrintToStringParamName());

class CommandReadsCreatedKeys : public OpensslCommand, public ::testing::WithParamInterface<int> {};

TEST_P(CommandReadsCreatedKeys, CreatesKeysThatTheCommandFindsGood) {
  const std::string pem = value_of(create, {"RSA", GetParam()});
  EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(pem.ends_with("-----END PRIVATE KEY-----\n"));
  const std::string path = command.file("private", pem);
  // Checks the numbers against one another, and prints them.
  const std::string text = command.run({"rsa", "-in", path, "-check", "-text", "-noout"}).value();
  EXPECT_TRUE(text.find("(" + std::to_string(GetParam()) + " bit, 2 primes)") != std::string::npos);
  EXPECT_TRUE(text.find("publicExponent: 65537 (0x10001)") != std::string::npos);
  EXPECT_TRUE(text.find("RSA key ok") != std::string::npos);
  EXPECT_EQ(value_of(derive, {"RSA", pem}), command.run({"pkey", "-in", path, "-pubout"}));
}

INSTANTIATE_TEST_SUITE_P(Bits, CommandReadsCreatedKeys, ::testing::Values(2048, 3072, 4096),
                         ::testing::PrintToStringParamName());

// EC and DSA keys sign in their own way, without any padding.
class CommandWithOtherKeyKinds : public OpensslCommand,
                                 public ::testing::WithParamInterface<const char *> {};

TEST_P(CommandWithOtherKeyKinds, TakesAndGivesSignatures) {
  const std::string kind = GetParam();
  const std::string private_key = fixture(kind + ".pem");
  const std::string public_key = fixture(kind + "-public.pem");
  for (const auto &[name, digest] : digests) {
    const std::string ours = value_of(sign, {"RSA", every_byte(), private_key, name});
    EXPECT_TRUE(command_verifies(public_key, digest, every_byte(), ours, {})) << name;
    const std::string theirs = command_signs(private_key, digest, every_byte(), {}).value();
    EXPECT_EQ(value_of_verify(every_byte(), theirs, public_key, name), 1) << name;
    EXPECT_EQ(server.records(), std::vector<Record>());
  }
  EXPECT_EQ(value_of(derive, {"RSA", private_key}),
            command.run({"pkey", "-in", command.file("private", private_key), "-pubout"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CommandWithOtherKeyKinds, ::testing::Values("ec-p256", "dsa2048"),
                         [](const auto &parameter) {
                           return parameter.param[0] == 'e' ? "EllipticCurve" : "Dsa";
                         });

// One key pair in the forms that PEM text takes.
class CommandKeyTexts : public OpensslCommand {
 protected:
  static std::string with_crlf(const std::string &text) {
    std::string changed;
    for (const char byte : text) {
      changed += byte == '\n' ? "\r\n" : std::string(1, byte);
    }
    return changed;
  }

  // Encrypts and signs with these texts of one key pair, and takes back what comes out.
  void expect_pair(const std::string &public_text, const std::string &private_text) {
    const std::string cipher = value_of(encrypt, {"RSA", "text", public_text});
    EXPECT_EQ(command_decrypts(private_key, cipher), "text");
    EXPECT_EQ(value_of(decrypt, {"RSA", cipher, private_text}), "text");
    const std::string signature = value_of(sign, {"RSA", "text", private_text, "SHA256"});
    EXPECT_TRUE(command_verifies(public_key, "-sha256", "text", signature, pss_any_salt));
    EXPECT_EQ(value_of_verify("text", signature, public_text, "SHA256"), 1);
    EXPECT_EQ(value_of(derive, {"RSA", private_text}), public_key);
  }

  std::string private_key = fixture("rsa2048.pem");
  std::string public_key = fixture("rsa2048-public.pem");
};

TEST_F(CommandKeyTexts, MayHaveEitherLineEnd) {
  expect_pair(public_key, private_key);
  expect_pair(with_crlf(public_key), with_crlf(private_key));
}

TEST_F(CommandKeyTexts, MayBeTraditional) {
  const std::string path = command.file("private", private_key);
  const std::string traditional = command.run({"rsa", "-in", path, "-traditional"}).value();
  ASSERT_TRUE(traditional.starts_with("-----BEGIN RSA PRIVATE KEY-----"));
  expect_pair(public_key, traditional);
  expect_pair(public_key, with_crlf(traditional));
}

TEST_F(CommandKeyTexts, MayHaveTextAround) {
  expect_pair("Issued to Alice\n\n" + public_key + "\nKeep for ten years\n",
              "Issued to Alice\n\n" + private_key + "\nKeep for ten years\n");
}

TEST_F(CommandKeyTexts, MayEndWithoutALineEnd) {
  expect_pair(public_key.substr(0, public_key.size() - 1),
              private_key.substr(0, private_key.size() - 1));
}

TEST_F(CommandKeyTexts, CountByTheirFirstBlock) {
  const std::string other_private = fixture("rsa2048-other.pem");
  const std::string other_public = fixture("rsa2048-other-public.pem");
  expect_pair(public_key + other_public, private_key + other_private);
  // The words in the second block make the whole text private, and the reader passes over what is
  // no private key.
  expect_pair(public_key, public_key + private_key + other_private);
}

// Public text before private text: the words decide for every function but the one that derives.
TEST_F(CommandKeyTexts, WithBothHalvesCountAsPrivate) {
  check_encryption("text", public_key + private_key);
  check_verification("text", std::string(256, 'x'), public_key + private_key, "SHA256");
  EXPECT_FALSE(check_signature("text", public_key + private_key, "SHA256").is_null);
}

TEST_F(CommandKeyTexts, WithTheWordsInACommentCountAsPrivate) {
  for (const std::string &comment :
       {std::string("# belongs to the PRIVATE KEY of Alice\n"), std::string("PRIVATE KEY\n")}) {
    EXPECT_TRUE(check_encryption("text", comment + public_key).is_null);
    EXPECT_TRUE(check_encryption("text", public_key + comment).is_null);
    EXPECT_TRUE(
        check_verification("text", std::string(256, 'x'), comment + public_key, "SHA256").is_null);
    expect_pair(public_key, comment + private_key);
  }
  for (const std::string &comment : {std::string("# belongs to the private key of Alice\n"),
                                     std::string("PRIVATE  KEY\n"), std::string("PRIVATE KE\n")}) {
    expect_pair(comment + public_key, comment + private_key);
  }
}

}  // namespace
}  // namespace halvex_test
