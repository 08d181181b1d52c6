// The seven functions in SQL: types, NULLs, argument errors, and the places where SQL lets a
// function stand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/database.h"
#include "support/fixture.h"

namespace halvex_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr const char *sha256_of_abc =
    "x'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'";

class SqliteFunctions : public testing::Test {
 protected:
  SqliteFunctions() {
    database.bind_text("@private", fixture("rsa2048.pem"));
    database.bind_text("@public", fixture("rsa2048-public.pem"));
  }

  // Code, priority and function of every record since the test began.
  std::vector<Row> records() {
    return database.rows("SELECT code, priority, function FROM dovrin_error_log WHERE id > " +
                         last_record_);
  }

  Database database;

 private:
  const std::string last_record_ =
      database.value("SELECT ifnull(max(id), 0) FROM dovrin_error_log");
};

TEST(SqliteExtension, FunctionsAndTablesAreUnknownBeforeLoading) {
  Database database{Database::Extension::absent};
  EXPECT_EQ(database.error("SELECT create_digest('SHA256', 'abc')"),
            "no such function: create_digest");
  EXPECT_EQ(database.error("SELECT * FROM dovrin_variables"), "no such table: dovrin_variables");
  EXPECT_EQ(database.load(extension_path()), "");
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', 'abc')"), sha256_of_abc);
}

TEST_F(SqliteFunctions, KeysAreText) {
  EXPECT_EQ(database.value("SELECT create_asymmetric_pub_key('RSA', @private)"),
            sql_text(fixture("rsa2048-public.pem")));
  EXPECT_EQ(database.value("SELECT typeof(create_asymmetric_priv_key('RSA', 2048))"), "'text'");
}

TEST_F(SqliteFunctions, OtherStringsAreBlobsWhateverTheirBytesAre) {
  EXPECT_EQ(database.value("SELECT typeof(create_digest('SHA256', 'abc'))"), "'blob'");
  EXPECT_EQ(database.value("SELECT typeof(asymmetric_encrypt('RSA', 'abc', @public))"), "'blob'");
  EXPECT_EQ(database.value("SELECT typeof(asymmetric_sign('RSA', 'abc', @private, 'SHA256'))"),
            "'blob'");
  EXPECT_EQ(
      database.value(
          "SELECT asymmetric_decrypt('RSA', asymmetric_encrypt('RSA', 'abc', @public), @private)"),
      "x'616263'");
}

TEST_F(SqliteFunctions, DecryptedTextComparesAfterACast) {
  EXPECT_THAT(
      database.rows(
          "SELECT plain = 'abc', CAST(plain AS TEXT) = 'abc' FROM (SELECT asymmetric_decrypt("
          "'RSA', asymmetric_encrypt('RSA', 'abc', @public), @private) AS plain)"),
      ElementsAre(ElementsAre("0", "1")));
}

TEST_F(SqliteFunctions, VerifyGivesOneOrNull) {
  EXPECT_THAT(
      database.rows("SELECT asymmetric_verify('RSA', 'abc', signature, @public, 'SHA256'), "
                    "asymmetric_verify('RSA', 'abd', signature, @public, 'SHA256') "
                    "FROM (SELECT asymmetric_sign('RSA', 'abc', @private, 'SHA256') AS signature)"),
      ElementsAre(ElementsAre("1", "NULL")));
}

TEST_F(SqliteFunctions, TextAndBlobAreTheSameArgument) {
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', x'616263')"), sha256_of_abc);
  EXPECT_EQ(database.value("SELECT create_digest(x'534841323536', 'abc')"), sha256_of_abc);
  database.bind_blob("@blob_key", fixture("rsa2048.pem"));
  EXPECT_EQ(database.value("SELECT create_asymmetric_pub_key(x'525341', @blob_key) = "
                           "create_asymmetric_pub_key('RSA', @private)"),
            "1");
}

TEST_F(SqliteFunctions, EmptyStringsAreNotNull) {
  constexpr const char *sha256_of_nothing =
      "x'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'";
  for (const char *const empty : {"''", "x''", "zeroblob(0)"}) {
    EXPECT_EQ(database.value("SELECT create_digest('SHA256', " + std::string{empty} + ")"),
              sha256_of_nothing);
  }
  EXPECT_THAT(records(), testing::IsEmpty());
}

TEST_F(SqliteFunctions, NothingIsNeitherEncryptedNorSigned) {
  EXPECT_EQ(database.value("SELECT asymmetric_encrypt('RSA', '', @public)"), "NULL");
  EXPECT_EQ(database.value("SELECT asymmetric_sign('RSA', '', @private, 'SHA256')"), "NULL");
  EXPECT_THAT(database.rows("SELECT code, hint LIKE '%not empty%' FROM dovrin_error_log"),
              ElementsAre(ElementsAre("13925", "1"), ElementsAre("13927", "1")));
}

TEST_F(SqliteFunctions, BytesAfterANulCount) {
  constexpr const char *sha256_of_a_nul_b =
      "x'59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138'";
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', x'610062')"), sha256_of_a_nul_b);
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', CAST(x'610062' AS TEXT))"),
            sha256_of_a_nul_b);
}

TEST_F(SqliteFunctions, LargeBlobsPassWhole) {
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', zeroblob(1000000))"),
            "x'd29751f2649b32ff572b5e0a9f541ea660a50f94ff0beedfb0b692b924cc8025'");
}

TEST_F(SqliteFunctions, ABlobWithoutMemoryIsAnError) {
  const Statement statement =
      database.prepare("SELECT create_digest('SHA256', zeroblob(100000000))");
  sqlite3_hard_heap_limit64(sqlite3_memory_used() + 10000000);
  EXPECT_EQ(sqlite3_step(statement.get()), SQLITE_NOMEM);
  sqlite3_hard_heap_limit64(0);
}

TEST_F(SqliteFunctions, AnUtf16DatabaseHandsOverUtf8) {
  database.run(
      "PRAGMA encoding = 'UTF-16'; CREATE TABLE t (word); INSERT INTO t VALUES ('caf\u00e9')");
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', word) = "
                           "create_digest('SHA256', x'636166C3A9') FROM t"),
            "1");
}

TEST_F(SqliteFunctions, NullTakesTheWantedType) {
  EXPECT_EQ(database.value("SELECT create_asymmetric_priv_key('RSA', NULL)"), "NULL");
  EXPECT_EQ(database.value("SELECT create_asymmetric_priv_key(NULL, 2048)"), "NULL");
  EXPECT_EQ(database.value("SELECT create_asymmetric_priv_key(NULL, NULL)"), "NULL");
  EXPECT_EQ(database.value("SELECT asymmetric_verify(NULL, NULL, NULL, NULL, NULL)"), "NULL");
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', @unbound)"), "NULL");
  EXPECT_THAT(records(), ElementsAre(ElementsAre("13919", "'warning'", "'generate_private_key'"),
                                     ElementsAre("13919", "'warning'", "'generate_private_key'"),
                                     ElementsAre("13919", "'warning'", "'generate_private_key'"),
                                     ElementsAre("13919", "'warning'", "'verify'"),
                                     ElementsAre("13919", "'warning'", "'digest'")));
}

TEST_F(SqliteFunctions, ANullBesideAWrongTypeIsAnError) {
  EXPECT_EQ(database.error("SELECT create_asymmetric_priv_key(NULL, '2048')"),
            "Mismatch in type of argument. Expected integer argument of key length.");
}

TEST_F(SqliteFunctions, ArgumentErrorsAreInTheComponentsWords) {
  const std::array errors{
      std::pair{"create_asymmetric_priv_key('RSA')",
                "Mismatch in number of arguments to the function. Expected 2 arguments"},
      std::pair{"asymmetric_verify('RSA', 'a', 'b', 'c')",
                "Mismatch in number of arguments to the function. Expected 5 arguments"},
      std::pair{"asymmetric_sign()",
                "Mismatch in number of arguments to the function. Expected 4 arguments"},
      std::pair{"asymmetric_encrypt(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)",
                "Mismatch in number of arguments to the function. Expected 3 arguments"},
      std::pair{"create_asymmetric_priv_key('RSA', '2048')",
                "Mismatch in type of argument. Expected integer argument of key length."},
      std::pair{"create_asymmetric_priv_key('RSA', 2048.5)",
                "Mismatch in type of argument. Expected integer argument of key length."},
      std::pair{"create_asymmetric_priv_key(1, 2048)",
                "Mismatch in type of argument. Expected string argument for algorithm."},
      std::pair{"create_digest('SHA256', 1)",
                "Mismatch in type of argument. Expected string argument for text."},
      std::pair{"create_digest('SHA256', 1.5)",
                "Mismatch in type of argument. Expected string argument for text."},
      std::pair{"asymmetric_decrypt('RSA', 'x', 1)",
                "Mismatch in type of argument. Expected string arguments for private key."},
  };
  for (const auto &[call, error] : errors) {
    EXPECT_EQ(database.error(std::string{"SELECT "} + call), error) << call;
  }
  EXPECT_THAT(records(), testing::IsEmpty());
}

TEST_F(SqliteFunctions, AnIntegralRealIsAnInteger) {
  EXPECT_EQ(database.value("SELECT create_asymmetric_priv_key('RSA', 1024.0)"), "NULL");
  EXPECT_EQ(database.value("SELECT create_asymmetric_priv_key('RSA', -9223372036854775808.0)"),
            "NULL");
  EXPECT_EQ(database.value("SELECT substr(create_asymmetric_priv_key('RSA', 2048.0), 1, 27)"),
            "'-----BEGIN PRIVATE KEY-----'");
  EXPECT_THAT(database.rows("SELECT substr(message, instr(message, 'length') + 7, 20) FROM "
                            "dovrin_error_log WHERE code = 13921"),
              ElementsAre(ElementsAre(testing::StartsWith("'1024 ")),
                          ElementsAre(testing::StartsWith("'9223372036854775808 "))));
}

TEST_F(SqliteFunctions, OtherRealsAreRejected) {
  for (const char *const real : {"2048.5", "1e300", "-1e300", "9e999", "9223372036854775808.0"}) {
    EXPECT_EQ(database.error("SELECT create_asymmetric_priv_key('RSA', " + std::string{real} + ")"),
              "Mismatch in type of argument. Expected integer argument of key length.")
        << real;
  }
  EXPECT_EQ(database.error("SELECT create_digest('SHA256', 2.0)"),
            "Mismatch in type of argument. Expected string argument for text.");
}

TEST_F(SqliteFunctions, AWrongTypeIsAnErrorOnlyWhenARowHasIt) {
  database.run("CREATE TABLE t (text); INSERT INTO t VALUES ('abc'), (7)");
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', text) FROM t LIMIT 1"), sha256_of_abc);
  EXPECT_EQ(database.error("SELECT create_digest('SHA256', text) FROM t"),
            "Mismatch in type of argument. Expected string argument for text.");
  EXPECT_THAT(
      database.rows(
          "SELECT typeof(text), create_digest('SHA256', CAST(text AS TEXT)) IS NULL FROM t"),
      ElementsAre(ElementsAre("'text'", "0"), ElementsAre("'integer'", "0")));
}

TEST_F(SqliteFunctions, AResultOverTheLimitIsAnError) {
  sqlite3_limit(database.handle(), SQLITE_LIMIT_LENGTH, 40);
  EXPECT_EQ(database.error("SELECT create_digest('SHA512', 'abc')"), "string or blob too big");
  EXPECT_EQ(database.value("SELECT create_digest('SHA256', 'abc')"), sha256_of_abc);
}

TEST_F(SqliteFunctions, OnlyPureFunctionsMayBeIndexed) {
  database.run(
      "CREATE TABLE t (text, digest AS (create_digest('SHA256', text)) STORED);"
      "CREATE INDEX by_digest ON t (create_digest('SHA256', text));"
      "INSERT INTO t VALUES ('abc'), ('abd')");
  EXPECT_EQ(database.value("SELECT text FROM t WHERE create_digest('SHA256', text) = "
                           "create_digest('SHA256', 'abd')"),
            "'abd'");
  EXPECT_THAT(database.rows("EXPLAIN QUERY PLAN SELECT text FROM t WHERE "
                            "create_digest('SHA256', text) = x'00'"),
              ElementsAre(testing::Contains(HasSubstr("USING INDEX by_digest"))));
  EXPECT_EQ(database.value("SELECT digest FROM t WHERE text = 'abc'"), sha256_of_abc);
  EXPECT_EQ(database.error("CREATE INDEX by_key ON t (create_asymmetric_pub_key('RSA', text))"),
            "");
  for (const char *const call :
       {"create_asymmetric_priv_key('RSA', 2048)", "asymmetric_encrypt('RSA', 'a', text)",
        "asymmetric_decrypt('RSA', 'a', text)", "asymmetric_sign('RSA', 'a', text, 'SHA256')",
        "asymmetric_verify('RSA', 'a', 'b', text, 'SHA256')"}) {
    EXPECT_EQ(database.error("CREATE INDEX i ON t (" + std::string{call} + ")"),
              "non-deterministic functions prohibited in index expressions")
        << call;
  }
}

TEST_F(SqliteFunctions, EveryRowGetsAKeyOfItsOwn) {
  EXPECT_EQ(database.value(
                "SELECT count(DISTINCT key) FROM (SELECT create_asymmetric_priv_key('RSA', 2048) "
                "AS key FROM (VALUES (1), (2)))"),
            "2");
}

TEST_F(SqliteFunctions, ViewsTriggersAndExpressionsCallThem) {
  database.run(
      "CREATE TABLE t (text); CREATE TABLE audit (digest);"
      "CREATE VIEW digests AS SELECT text, create_digest('SHA256', text) AS digest FROM t;"
      "CREATE TRIGGER keep AFTER INSERT ON t BEGIN"
      "  INSERT INTO audit VALUES (create_digest('SHA256', new.text)); END;"
      "INSERT INTO t VALUES ('abc'), ('abd'), ('abc')");
  EXPECT_EQ(database.value("SELECT count(*) FROM digests JOIN audit USING (digest)"), "5");
  EXPECT_THAT(
      database.rows("SELECT hex(substr(create_digest('SHA256', text), 1, 2)), count(*) FROM t "
                    "GROUP BY create_digest('SHA256', text) HAVING "
                    "create_digest('SHA256', text) <> x'00' ORDER BY 2"),
      ElementsAre(ElementsAre("'A52D'", "1"), ElementsAre("'BA78'", "2")));
  EXPECT_EQ(
      database.value("WITH RECURSIVE chain (n, link) AS (SELECT 0, CAST('abc' AS BLOB) UNION ALL "
                     "SELECT n + 1, create_digest('SHA256', link) FROM chain WHERE n < 1) "
                     "SELECT link FROM chain WHERE n = 1"),
      sha256_of_abc);
}

TEST_F(SqliteFunctions, ASchemaThatIsNotTrustedMayUseDigests) {
  database.run(
      "PRAGMA trusted_schema = OFF;"
      "CREATE TABLE t (text, digest AS (create_digest('SHA256', text)) STORED);"
      "CREATE INDEX by_digest ON t (create_digest('SHA256', text));"
      "CREATE VIEW v AS SELECT create_digest('SHA256', text) AS digest FROM t;"
      "CREATE VIEW verified AS SELECT asymmetric_verify('RSA', text, text, text, 'SHA256') FROM t;"
      "INSERT INTO t VALUES ('abc')");
  EXPECT_EQ(database.value("SELECT digest FROM t"), sha256_of_abc);
  EXPECT_EQ(database.value("SELECT digest FROM v"), sha256_of_abc);
  EXPECT_EQ(database.error("SELECT * FROM verified"), "unsafe use of asymmetric_verify()");
}

TEST_F(SqliteFunctions, NoSchemaCreatesKeys) {
  EXPECT_EQ(database.error("CREATE TABLE t (id, key DEFAULT "
                           "(create_asymmetric_priv_key('RSA', 2048)))"),
            "");
  EXPECT_EQ(database.error("INSERT INTO t (id) VALUES (1)"),
            "unsafe use of create_asymmetric_priv_key()");
  database.run("CREATE VIEW v AS SELECT create_asymmetric_priv_key('RSA', 2048)");
  EXPECT_EQ(database.error("SELECT * FROM v"), "unsafe use of create_asymmetric_priv_key()");
  database.run(
      "CREATE TEMP VIEW own AS SELECT length(create_asymmetric_priv_key('RSA', 2048)) > 0");
  EXPECT_EQ(database.value("SELECT * FROM own"), "1");
}

TEST_F(SqliteFunctions, ATriggerOfATrustedSchemaMaySign) {
  database.run(
      "CREATE TABLE keys (pem); CREATE TABLE t (text); CREATE TABLE signatures (signature);"
      "CREATE TRIGGER sign AFTER INSERT ON t BEGIN INSERT INTO signatures "
      "SELECT asymmetric_sign('RSA', new.text, pem, 'SHA256') FROM keys; END");
  EXPECT_EQ(database.error("INSERT INTO keys VALUES (@private)"), "");
  EXPECT_EQ(database.error("INSERT INTO t VALUES ('abc')"), "");
  EXPECT_EQ(database.value("SELECT asymmetric_verify('RSA', 'abc', signature, @public, 'SHA256') "
                           "FROM signatures"),
            "1");
}

TEST_F(SqliteFunctions, AnEncryptedKeyPromptsForNoPassword) {
  database.bind_text("@encrypted", fixture("rsa2048-encrypted.pem"));
  EXPECT_EQ(database.value("SELECT create_asymmetric_pub_key('RSA', @encrypted)"), "NULL");
  EXPECT_THAT(records(), ElementsAre(ElementsAre("13928", "'error'", "'handle_openssl_error'"),
                                     ElementsAre("13923", "'error'", "'generate_public_key'")));
}

}  // namespace
}  // namespace halvex_test
