// Where the mail server's access token comes from, how long it is used, and in which words it is
// missed.
#include "notify/access_token.h"

#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notify/mail_settings.h"
#include "notify/mail_transport.h"
#include "platform/system/files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/rows.h"
#include "tests/support/temp_dir.h"

namespace notify {
namespace {

using testing::HasSubstr;

class TokenServer : public platform::HttpsClient {
 public:
  std::deque<platform::HttpsAnswer> answers;
  std::vector<platform::HttpsPost> requests;

  platform::HttpsAnswer post(const platform::HttpsPost& request) override {
    requests.push_back(request);
    if (answers.empty()) return {0, "", "nobody there", false};
    const platform::HttpsAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void give(const std::string& token, const std::string& more = "") {
    answers.push_back(
        {200, R"({"token_type":"Bearer","access_token":")" + token + "\"" + more + "}", "", false});
  }
};

class AccessTokenTest : public testing::Test {
 protected:
  AccessTokenTest() {
    platform::writeWholeFile("secret", "s3cret&\r\nnot this\n");
    settings.smtpUsername = "box@site.example";
    settings.smtpStartTls = true;
    settings.oauthTokenUrl = "https://login.example/token";
    settings.oauthClientId = "app:1";
    settings.oauthClientSecretFile = "secret";
    settings.oauthScope = "https://mail.example/.default x";
  }
  std::string next() { return token.current(problem); }

  test_support::TempDir directory;
  test_support::ManualClock clock;
  TokenServer server;
  config::ExpirationSettings settings;
  AccessToken token{settings, clock, server};
  std::string problem;
};

TEST_F(AccessTokenTest, IsAskedForByTheClientsCredentials) {
  server.give("T");
  EXPECT_EQ(next(), "T");
  ASSERT_EQ(server.requests.size(), 1U);
  EXPECT_EQ(server.requests[0].url, "https://login.example/token");
  EXPECT_EQ(server.requests[0].authorization, "Basic YXBwJTNBMTpzM2NyZXQlMjY=");
  EXPECT_EQ(server.requests[0].form,
            "grant_type=client_credentials&scope=https%3A%2F%2Fmail.example%2F.default%20x");
}

TEST_F(AccessTokenTest, NamesWhatIsWrong) {
  for (const auto& [status, body, expected] :
       test_support::rows<3>(NOTIFY_TEST_DATA "/token_answers.txt", "answers")) {
    const int number = std::stoi(status);
    server.answers = {number > 0 ? platform::HttpsAnswer{number, body, "", false}
                                 : platform::HttpsAnswer{0, "", body, number < 0}};
    AccessToken fresh(settings, clock, server);
    const std::string got = fresh.current(problem);
    if (expected.starts_with("problem: ")) {
      EXPECT_THAT(problem, HasSubstr(expected.substr(9)));
      EXPECT_THAT(problem, testing::StartsWith("the token server https://login.example/token "));
      EXPECT_EQ(got, "");
    } else {
      EXPECT_EQ(got, expected);
      EXPECT_EQ(problem, "");
    }
  }
  platform::writeWholeFile("secret", "\nx");
  EXPECT_EQ(next(), "");
  EXPECT_EQ(problem, "oauthClientSecretFile secret: its first line is empty");
}

TEST_F(AccessTokenTest, IsKeptUntilShortlyBeforeItEnds) {
  server.give("first", R"(,"expires_in":3600)");
  server.give("second", R"(,"expires_in":60)");
  server.give("third");
  const std::pair<std::uint32_t, const char*> steps[] = {{0, "first"},  {3'539'999, "first"},
                                                         {1, "second"}, {29'999, "second"},
                                                         {1, "third"},  {4'000'000'000, "third"}};
  for (const auto& [passed, expected] : steps) {
    clock.ticks += passed;
    EXPECT_EQ(next(), expected);
  }
}

TEST_F(AccessTokenTest, IsFetchedAgainOnceAfterARefusal) {
  server.give("first", R"(,"expires_in":3600)");
  server.give("second", R"(,"expires_in":3600)");
  next();
  EXPECT_TRUE(token.renew());
  EXPECT_EQ(next(), "second");
  EXPECT_FALSE(token.renew());
  clock.ticks += 3'600'000;
  EXPECT_EQ(next(), "");
  EXPECT_THAT(problem, HasSubstr("nobody there"));
  server.give("third");
  EXPECT_EQ(next(), "") << "a server that failed has a minute's rest";
  clock.ticks += 60'000;
  EXPECT_EQ(next(), "third");
  EXPECT_TRUE(token.renew());
}

TEST_F(AccessTokenTest, IsReadAgainFromItsFile) {
  settings.smtpTokenFile = "token";
  EXPECT_EQ(next(), "");
  EXPECT_THAT(problem, testing::StartsWith("smtpTokenFile token: "));
  for (const char* text : {"one", "two\n"}) {
    platform::writeWholeFile("token", text);
    EXPECT_EQ(next(), std::string(text).substr(0, 3));
    EXPECT_FALSE(token.renew());
  }
  platform::writeWholeFile("token", "t0 ken");
  EXPECT_EQ(next(), "");
  EXPECT_EQ(problem, "smtpTokenFile token: its first line is no access token");
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(AccessTokenTest, FindsWhatStandsInItsWay) {
  settings.oauthClientSecretFile = "absent";  // who may read a new file is the system's business
  EXPECT_THAT(findLoginProblems(settings), testing::IsEmpty());
  settings.smtpAuthMethod = "LOGIN";
  EXPECT_FALSE(wantsAccessToken(settings));
  EXPECT_THAT(findLoginProblems(settings), testing::IsEmpty());
  settings = {};
  EXPECT_THAT(findLoginProblems(settings), testing::IsEmpty());
  settings.smtpAuthMethod = "xoauth2";
  EXPECT_THAT(findLoginProblems(settings),
              testing::ElementsAre(HasSubstr("set smtpTokenFile or oauthTokenUrl")));
  settings.oauthTokenUrl = "http://login.example";
  EXPECT_THAT(findLoginProblems(settings),
              testing::ElementsAre(HasSubstr("smtpUsername"), HasSubstr("under TLS only"),
                                   HasSubstr("https://"), HasSubstr("needs oauthClientId")));
}

TEST_F(AccessTokenTest, ThePasswordsFileCountsUnlessATokenIsWanted) {
  const struct {
    const char* file;
    bool token;
    const char* password;
    const char* problem;
  } cases[] = {{"", false, "plain", ""},
               {"secret", false, "s3cret&", ""},
               {"secret", true, "plain", ""},
               {"none", false, "", "smtpPasswordFile none: No such file or directory"}};
  for (const auto& c : cases) {
    settings.smtpPassword = "plain";
    settings.smtpPasswordFile = c.file;
    settings.oauthTokenUrl = c.token ? "https://login.example/token" : "";
    kelvado::KvMailMan mailMan;
    EXPECT_EQ(configureMailMan(mailMan, settings), c.problem);
    EXPECT_STREQ(mailMan.get_SmtpPassword(), c.password);
  }
  EXPECT_EQ(makeSmtpTransport(settings)->failure().step, kelvado::SmtpStep::Login);
}

}  // namespace
}  // namespace notify
