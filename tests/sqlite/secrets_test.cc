// What users typed, in everything that the host writes: records, the log file, standard error and
// error texts contain no more than the beginning of it, as valid UTF-8.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/database.h"
#include "support/fixture.h"
#include "support/temporary_folder.h"

namespace halvex_test {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string upper_case(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string bytes_of(const std::string &path) {
  std::ifstream file{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{file}, {}};
}

bool is_utf8(const std::string &text) {
  try {
    static_cast<void>(nlohmann::json(text).dump());
    return true;
  } catch (const nlohmann::json::type_error &) {
    return false;
  }
}

class SqliteSecrets : public testing::Test {
 protected:
  SqliteSecrets() {
    setenv("HALVEX_LOG_FILE", log_file().c_str(), 1);
    setenv("HALVEX_LOG_STDERR", "1", 1);
    redirect_standard_error();
    database.load(extension_path());
    database.bind_text("@private", fixture("rsa2048.pem"));
    database.bind_text("@public", fixture("rsa2048-public.pem"));
    database.bind_text("@text", plaintext);
  }
  ~SqliteSecrets() override {
    dup2(standard_error_, STDERR_FILENO);
    close(standard_error_);
  }

  // Everything that has been written, in upper case, since records show some texts so.
  std::string written() {
    std::string all = bytes_of(log_file()) + bytes_of(stderr_file());
    for (const Row &row : database.rows("SELECT * FROM dovrin_error_log")) {
      for (const std::string &value : row) {
        all += value + '\n';
      }
    }
    return upper_case(all + errors_);
  }

  // Runs a call; an error text belongs to what is written.
  void call(const std::string &call) { errors_ += database.error("SELECT " + call) + '\n'; }

  static constexpr const char *plaintext =
      "Pay 4111 1111 1111 1111 from account 9876543210 to the bearer of this note.";

  Database database{Database::Extension::absent};

 private:
  std::string log_file() const { return folder_ / "records.json"; }
  std::string stderr_file() const { return folder_ / "standard error"; }

  void redirect_standard_error() {
    standard_error_ = dup(STDERR_FILENO);
    const int file = open(stderr_file().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
  }

  Temporary_folder folder_;
  int standard_error_ = -1;
  std::string errors_;
};

// A function and its arguments in the right order.
struct Call {
  std::string function;
  std::vector<std::string> arguments;
};

const std::array calls{
    Call{"create_asymmetric_pub_key", {"'RSA'", "@private"}},
    Call{"asymmetric_encrypt", {"'RSA'", "@text", "@public"}},
    Call{"asymmetric_decrypt", {"'RSA'", "@text", "@private"}},
    Call{"asymmetric_sign", {"'RSA'", "@text", "@private", "'SHA256'"}},
    Call{"asymmetric_verify", {"'RSA'", "@text", "x'00'", "@private", "'SHA256'"}},
    Call{"create_digest", {"'SHA256'", "@text"}},
};

TEST_F(SqliteSecrets, ExchangedArgumentsReachNoLog) {
  for (const Call &each : calls) {
    for (std::size_t i = 0; i < each.arguments.size(); ++i) {
      for (std::size_t j = i + 1; j < each.arguments.size(); ++j) {
        Call exchanged = each;
        std::swap(exchanged.arguments[i], exchanged.arguments[j]);
        std::string list;
        for (const std::string &argument : exchanged.arguments) {
          list += (list.empty() ? "" : ", ") + argument;
        }
        call(exchanged.function + "(" + list + ")");
      }
    }
  }

  const std::string all = written();
  EXPECT_THAT(all, HasSubstr("-----BEGIN PRIVATE KEY-----")) << "no exchange has left a record";
  constexpr std::size_t most_of_a_text = 32;
  const std::string note = upper_case(plaintext);
  EXPECT_THAT(all, HasSubstr(note.substr(0, most_of_a_text)));
  EXPECT_THAT(all, Not(HasSubstr(note.substr(most_of_a_text))));

  // Behind the first line a record has room for four characters of a key.
  constexpr std::size_t piece = 16;
  for (const char *const name : {"rsa2048.pem", "rsa2048-public.pem"}) {
    const std::string key = upper_case(fixture(name));
    for (std::size_t at = key.find('\n'); at + piece <= key.rfind("-----END"); ++at) {
      ASSERT_THAT(all, Not(HasSubstr(key.substr(at, piece)))) << name << " at " << at;
    }
  }
}

TEST_F(SqliteSecrets, EveryTextIsShortAndValid) {
  database.bind_text("@long", std::string(1'000'000, 'x'));
  std::string accents;
  for (int i = 0; i < 5000; ++i) {
    accents += "\u00e9";
  }
  database.bind_text("@accents", accents);
  for (const char *const value :
       {"x'ff'", "@long", "@accents", "'a' || char(0) || 'b'", "char(0x202e, 0x9b, 10)"}) {
    const std::string error =
        database.error("UPDATE dovrin_variables SET value = " + std::string{value});
    EXPECT_THAT(error, HasSubstr("cannot be set to '")) << value;
    EXPECT_TRUE(is_utf8(error)) << value;
    EXPECT_LT(error.size(), 400U) << value;
    EXPECT_THAT(error, HasSubstr("Allowed are")) << value;
  }
  EXPECT_THAT(database.error("UPDATE dovrin_variables SET value = 'a' || char(0) || 'b'"),
              HasSubstr("'a\\x00b'"));

  call("create_asymmetric_pub_key(x'FFFE41', 'a')");
  call("create_asymmetric_pub_key(@accents, 'a')");
  call("asymmetric_encrypt(@long, 'a', 'b')");
  call("create_asymmetric_priv_key(char(0x202e, 0x9b, 10), 2048)");
  const std::vector<Row> messages = database.rows("SELECT message FROM dovrin_error_log");
  EXPECT_EQ(messages.size(), 4U);
  for (const Row &row : messages) {
    EXPECT_TRUE(is_utf8(row[0])) << row[0];
    EXPECT_LT(row[0].size(), 400U) << row[0];
  }
  const std::string all = written();
  EXPECT_TRUE(is_utf8(all));
  EXPECT_THAT(all, Not(HasSubstr("\u202e")));
  EXPECT_THAT(all, Not(HasSubstr("\u009b")));
}

}  // namespace
}  // namespace halvex_test
