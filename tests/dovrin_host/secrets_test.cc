// Keys and plaintext in the wrong arguments: no sink of the error log may give them away.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dovrin_host/server.h"
#include "dovrin_host/user_text.h"
#include "records.h"
#include "support/fixture.h"

namespace dovrin_host {
namespace {

// A piece this long does not come about by chance.
constexpr std::size_t piece_length = 8;

const std::string plaintext =
    "card 4111-1111-1111-1111 of Maria Sokolova, valid until 07/29, code 123, limit 25000 EUR";

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
  return text;
}

// The pieces of a secret behind what an excerpt may show. Escapes separate the lines of a PEM text,
// so pieces within a line are enough; its BEGIN and END lines are no secret.
std::vector<std::string> pieces_of(const std::string &secret) {
  std::vector<std::string> pieces;
  std::istringstream lines{secret.substr(excerpt_characters)};
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t i = 0; line[0] != '-' && i + piece_length <= line.size(); ++i) {
      pieces.push_back(lower(line.substr(i, piece_length)));
    }
  }
  return pieces;
}

// All sinks that this library has, on one log.
class All_sinks {
 public:
  All_sinks() {
    json_ = Line_sink::to_file((folder_ / "log.json").string(), render_json).value();
    lines_ = Line_sink::to_file((folder_ / "log.txt").string(), render_line).value();
    log_.add_sink(ring_);
    log_.add_sink(json_);
    log_.add_sink(lines_);
  }
  All_sinks(const All_sinks &) = delete;
  All_sinks &operator=(const All_sinks &) = delete;
  ~All_sinks() {
    log_.remove_sink(ring_.get());
    log_.remove_sink(json_.get());
    log_.remove_sink(lines_.get());
    std::filesystem::remove_all(folder_);
  }

  std::vector<Log_record> records() const {
    std::vector<Log_record> records;
    for (const Numbered_record &each : ring_->snapshot()) {
      records.push_back(each.record);
    }
    return records;
  }

  // Everything that was written anywhere.
  std::string text() const {
    std::string all;
    for (const Log_record &record : records()) {
      all += record.symbol + record.component + record.function + record.source_file +
             record.message + record.hint + '\n';
    }
    for (const char *const name : {"log.json", "log.txt"}) {
      std::ifstream file{folder_ / name, std::ios::binary};
      std::ostringstream contents;
      contents << file.rdbuf();
      all += contents.str();
    }
    return all;
  }

 private:
  static std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "secrets_XXXXXX").string();
    return mkdtemp(pattern.data());
  }

  Error_log &log_ = Server::instance().error_log();
  const std::filesystem::path folder_ = make_folder();
  const std::shared_ptr<Ring_sink> ring_ = std::make_shared<Ring_sink>(10000);
  std::shared_ptr<Line_sink> json_;
  std::shared_ptr<Line_sink> lines_;
};

class HostSecrets : public testing::Test {
 protected:
  HostSecrets() { EXPECT_TRUE(lease_.ok()) << lease_.message(); }

  // Runs one row; false if init rejects the types.
  static bool run(std::string_view function, const std::vector<Argument> &arguments) {
    std::vector<Item_result> types;
    std::ranges::transform(arguments, std::back_inserter(types), &Argument::type);
    const auto instance = Server::instance().open_function(function, types);
    if (instance.ok()) {
      static_cast<void>(instance.value()->row(arguments));
    }
    return instance.ok();
  }

  Argument make_argument(Argument_kind kind) const {
    switch (kind) {
      case Argument_kind::algorithm:
        return Argument::string("RSA");
      case Argument_kind::length_in_bits:
        return Argument::integer(2048);
      case Argument_kind::key:
        return Argument::string(key_);
      case Argument_kind::data:
        return Argument::string(plaintext);
      case Argument_kind::signature:
        return Argument::string("signature");
      case Argument_kind::digest_type:
        return Argument::string("SHA256");
    }
    return Argument::null(STRING_RESULT);
  }

  const std::string key_ = halvex_test::fixture("rsa2048.pem");
  const Result<Component_lease> lease_ = Server::instance().acquire(COMPONENT_FILE);
};

TEST_F(HostSecrets, NoExchangeOfTwoArgumentsWritesAPieceOfKeyOrPlaintext) {
  const All_sinks sinks;
  int runs = 0;
  for (const Function_description &function : function_descriptions()) {
    std::vector<Argument> arguments;
    for (const Argument_kind kind : function.arguments) {
      arguments.push_back(make_argument(kind));
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      for (std::size_t j = i + 1; j < arguments.size(); ++j) {
        std::swap(arguments[i], arguments[j]);
        runs += run(function.name, arguments) ? 1 : 0;
        std::swap(arguments[i], arguments[j]);
      }
    }
  }
  // Of the 25 exchanges, that of algorithm and length is rejected by init.
  EXPECT_EQ(runs, 24);

  const std::string text = lower(sinks.text());
  std::unordered_set<std::string> written;
  for (std::size_t i = 0; i + piece_length <= text.size(); ++i) {
    written.insert(text.substr(i, piece_length));
  }
  for (const std::string &secret : {key_, plaintext}) {
    const std::vector<std::string> pieces = pieces_of(secret);
    EXPECT_GT(pieces.size(), 40U);
    for (const std::string &piece : pieces) {
      EXPECT_FALSE(written.contains(piece)) << piece;
    }
  }
}

TEST_F(HostSecrets, KeyInThePlaceOfTheAlgorithmIsAMarkedExcerpt) {
  const All_sinks sinks;
  EXPECT_TRUE(run("create_asymmetric_pub_key", {Argument::string(key_), Argument::string("RSA")}));
  const std::vector<Log_record> records = sinks.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].code, 13920);
  std::string first_line = "-----BEGIN PRIVATE KEY-----";
  std::string shown = key_.substr(first_line.size() + 1, 4);
  std::ranges::transform(shown, shown.begin(),
                         [](unsigned char byte) { return static_cast<char>(std::toupper(byte)); });
  EXPECT_EQ(records[0].message, "Component component_halvex_encryption reported: 'The algorithm '" +
                                    first_line + "\\x0a" + shown +
                                    " <...>' is not supported by the function "
                                    "create_asymmetric_pub_key.'");
}

TEST_F(HostSecrets, TextThatIsNotUtf8BecomesAValidMessage) {
  const All_sinks sinks;
  EXPECT_TRUE(run("create_asymmetric_pub_key",
                  {Argument::string("\xff\xfe\u202e\x9b"), Argument::string("key")}));
  const std::vector<Log_record> records = sinks.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].message,
            "Component component_halvex_encryption reported: 'The algorithm "
            "'\\xff\\xfe\\xe2\\x80\\xae\\x9b' is not supported by the function "
            "create_asymmetric_pub_key.'");
}

TEST_F(HostSecrets, HintFitsTheFunctionThatFailed) {
  const All_sinks sinks;
  const std::string public_key = halvex_test::fixture("rsa2048-public.pem");
  EXPECT_TRUE(run("asymmetric_verify",
                  {Argument::string("RSA"), Argument::string("a"), Argument::string("b"),
                   Argument::string(public_key), Argument::string("SHA256")}));
  EXPECT_TRUE(run("asymmetric_decrypt", {Argument::string("RSA"), Argument::string(public_key),
                                         Argument::string(public_key)}));
  EXPECT_TRUE(run("asymmetric_encrypt",
                  {Argument::string("RSA"), Argument::string("ab"), Argument::string(key_)}));
  std::vector<std::pair<int, std::string>> hints;
  for (const Log_record &record : sinks.records()) {
    hints.emplace_back(record.code, record.hint);
  }
  const std::vector<std::pair<int, std::string>> expected{
      {13928,
       "The signature does not belong to this content, key and digest type, or the key is not "
       "readable."},
      {13924,
       "Pass the private key, since a public key decrypts nothing, and exactly the bytes that "
       "asymmetric_encrypt gave."},
      {13925,
       "Pass data that is not empty and the PEM text of a public key: encryption needs the public "
       "key, not the private one."},
  };
  for (const auto &hint : expected) {
    EXPECT_NE(std::ranges::find(hints, hint), hints.end()) << hint.first;
  }
}

}  // namespace
}  // namespace dovrin_host
