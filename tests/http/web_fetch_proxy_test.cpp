// WebFetch through a real HTTP proxy (tinyproxy) started by the test on a loopback port: the
// request's own proxy, the transfer policy's, the environment's (no_proxy included), and the
// reasons of a proxy that cannot be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "http/transfer_policy.h"
#include "http/web_fetch.h"
#include "support/proxy_variables.h"
#include "support/raw_http_server.h"
#include "support/socket_servers.h"
#include "support/tinyproxy.h"

namespace quellora {
namespace {

using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::Tinyproxy;
using testing::TinyproxyInstalled;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers the previous value only if the variable was set; setenv's final argument of 1
  // overwrites an existing value.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // An empty old_ counts as unset, so a variable that was set to the empty string is removed
  // rather than restored to empty.
  ~ScopedEnv() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  // Points at the caller's string; every caller here passes a literal, which outlives the object.
  const char* name_;
  std::string old_;
};

class WebFetchProxyTest : public ::testing::Test {
 protected:
  // Skips the test when tinyproxy is absent; a proxy that is installed but fails to run makes the
  // test fail instead.
  void SetUp() override {
    if (!TinyproxyInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(proxy_.Running());
  }
  // Clears any policy proxy a test set, so later tests go direct.
  void TearDown() override { SetTransferPolicy(TransferPolicy{}); }

  // Members are built in declaration order, so the environment is cleaned before server_ and
  // proxy_ start.
  testing::WithoutProxyVariables cleanEnvironment_;
  // Every request gets 200 with body via?, so the body alone does not show whether a proxy was
  // used; the Via header and the proxy log do.
  RawHttpServer server_{
      [](const RawRequest&) { return RawReply{RawHttpServer::Answer("200 OK", {}, "via?")}; }};
  Tinyproxy proxy_;
};

TEST_F(WebFetchProxyTest, GivenProxyCarriesTheRequest) {
  WebRequest request;
  request.address = server_.Origin() + "/through-proxy";
  request.proxy = proxy_.Address();
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "via?");
  EXPECT_EQ(response.statusText, "200 OK");
  // An absolute-form request line in the proxy's log shows the client spoke to the proxy rather
  // than to the server.
  EXPECT_TRUE(proxy_.LogMentions("GET " + request.address + " HTTP/1.1")) << proxy_.Log();
  ASSERT_EQ(server_.Requests().size(), 1u);
  // A Via header naming tinyproxy shows the request reached the server through the proxy.
  EXPECT_NE(server_.Requests()[0].Header("Via").find("tinyproxy"), std::string::npos);
}

TEST_F(WebFetchProxyTest, ProxyWithSchemePrefixWorksToo) {
  WebRequest request;
  request.address = server_.Origin() + "/prefixed";
  request.proxy = "http://" + proxy_.Address();
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "via?");
  EXPECT_TRUE(proxy_.LogMentions("GET " + request.address + " HTTP/1.1")) << proxy_.Log();
}

// Pages follow the environment's proxy as the audio download always did: a request without a
// proxy of its own goes through http_proxy.
TEST_F(WebFetchProxyTest, TheEnvironmentsProxyCarriesARequestWithoutOne) {
  // Holds for the whole test and is removed when http leaves scope.
  const ScopedEnv http("http_proxy", proxy_.Url());
  WebResponse response;
  EXPECT_EQ(WebFetch(server_.Origin() + "/from-environment", response), "via?");
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_NE(server_.Requests()[0].Header("Via").find("tinyproxy"), std::string::npos);
  EXPECT_TRUE(proxy_.LogMentions("/from-environment")) << proxy_.Log();
}

// Only ALL_PROXY is set, so it is the fallback when no scheme-specific variable names a proxy.
TEST_F(WebFetchProxyTest, AllProxyServesWhenTheSchemeHasNone) {
  const ScopedEnv all("ALL_PROXY", proxy_.Url());
  WebResponse response;
  EXPECT_EQ(WebFetch(server_.Origin() + "/from-all-proxy", response), "via?");
  EXPECT_TRUE(proxy_.LogMentions("/from-all-proxy")) << proxy_.Log();
}

TEST_F(WebFetchProxyTest, NoProxyInTheEnvironmentIsHonoured) {
  const ScopedEnv http("http_proxy", proxy_.Url());
  const ScopedEnv noProxy("no_proxy", "localhost,127.0.0.1");
  WebResponse response;
  EXPECT_EQ(WebFetch(server_.Origin() + "/direct", response), "via?");
  ASSERT_EQ(server_.Requests().size(), 1u);
  // No Via header and no path in the proxy log together show the request went direct.
  EXPECT_EQ(server_.Requests()[0].HeaderCount("Via"), 0);
  EXPECT_EQ(proxy_.Log().find("/direct"), std::string::npos);
}

// The policy's proxy (--proxy) wins over the environment, no_proxy included.
TEST_F(WebFetchProxyTest, ThePolicysProxyWinsOverTheEnvironment) {
  // http_proxy points at a port with no listener, and no_proxy exempts the host. Consulting either
  // would make the fetch fail or go direct, so the log entry shows the policy proxy was used.
  const ScopedEnv http("http_proxy", "http://127.0.0.1:" + std::to_string(testing::ClosedPort()));
  const ScopedEnv noProxy("no_proxy", "127.0.0.1");
  TransferPolicy policy;
  policy.proxy = proxy_.Url();
  SetTransferPolicy(policy);
  WebResponse response;
  EXPECT_EQ(WebFetch(server_.Origin() + "/by-policy", response), "via?");
  EXPECT_TRUE(proxy_.LogMentions("/by-policy")) << proxy_.Log();
}

// A proxy given on the request is used even though no_proxy names the server's host.
TEST_F(WebFetchProxyTest, GivenProxyIsUsedEvenWhenNoProxyNamesTheHost) {
  const ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
  WebRequest request;
  request.address = server_.Origin() + "/despite-no-proxy";
  request.proxy = proxy_.Address();
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "via?");
  EXPECT_TRUE(proxy_.LogMentions("/despite-no-proxy")) << proxy_.Log();
}

TEST(WebFetchProxyCredentials, SentOnlyWhenNameAndPasswordAreGiven) {
  if (!TinyproxyInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
  RawHttpServer server([](const RawRequest&) {
    return RawReply{RawHttpServer::Answer("200 OK", {}, "behind the proxy")};
  });
  // Configures the proxy to demand Basic credentials for the name keeper.
  Tinyproxy proxy("BasicAuth keeper gate-pass\n");
  ASSERT_TRUE(proxy.Running());

  WebRequest request;
  request.address = server.Origin() + "/guarded";
  request.proxy = proxy.Address();
  request.proxyUser = "keeper";
  WebResponse withoutPassword;
  // With a name but no password, no credentials are sent, so the proxy answers 407 and the body
  // differs.
  EXPECT_NE(WebFetch(request, withoutPassword), "behind the proxy");
  EXPECT_EQ(withoutPassword.statusText.substr(0, 3), "407");

  request.proxyPassword = "gate-pass";
  WebResponse with;
  EXPECT_EQ(WebFetch(request, with), "behind the proxy");
  EXPECT_EQ(with.statusText, "200 OK");
  // Exactly one request reached the server, because the first attempt stopped at the proxy.
  ASSERT_EQ(server.Requests().size(), 1u);
}

// A proxy that cannot be had is named in the failure's reason, whichever way it was chosen.
class ProxyFailure : public ::testing::Test {
 protected:
  // Resets the policy, since one test here sets a policy proxy.
  void TearDown() override { SetTransferPolicy(TransferPolicy{}); }

  testing::WithoutProxyVariables cleanEnvironment_;
  RawHttpServer server_{
      [](const RawRequest&) { return RawReply{RawHttpServer::Answer("200 OK", {}, "direct")}; }};
  // Built from ClosedPort() for each test, so connecting there is refused.
  const std::string closedProxy_ = "127.0.0.1:" + std::to_string(testing::ClosedPort());
};

TEST_F(ProxyFailure, ARefusingProxyOfTheRequestIsNamed) {
  WebRequest request;
  request.address = server_.Origin() + "/p";
  request.proxy = closedProxy_;
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "");
  ASSERT_TRUE(response.outcome.failed());
  EXPECT_EQ(response.outcome.kind, FailureKind::kRefused);
  // The reason names the proxy as host:port, followed by the cause.
  EXPECT_EQ(response.outcome.reason,
            "cannot reach the proxy " + closedProxy_ + ": connection refused");
  // The server never saw a request, because the fetch failed at the proxy.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ProxyFailure, ARefusingProxyOfTheEnvironmentIsNamed) {
  const ScopedEnv http("http_proxy", "http://" + closedProxy_);
  WebResponse response;
  // The proxy comes from the environment here rather than the request, and the reason text is the
  // same.
  EXPECT_EQ(WebFetch(server_.Origin() + "/p", response), "");
  ASSERT_TRUE(response.outcome.failed());
  EXPECT_EQ(response.outcome.reason,
            "cannot reach the proxy " + closedProxy_ + ": connection refused");
}

TEST_F(ProxyFailure, AProxyWhoseNameIsUnknownIsNamed) {
  TransferPolicy policy;
  // The .invalid domain is reserved and never resolves, which forces a name-resolution failure.
  policy.proxy = "http://proxy.invalid:3128";
  SetTransferPolicy(policy);
  WebResponse response;
  EXPECT_EQ(WebFetch(server_.Origin() + "/p", response), "");
  ASSERT_TRUE(response.outcome.failed());
  // A proxy name that cannot be resolved gives kNoHost, not kRefused.
  EXPECT_EQ(response.outcome.kind, FailureKind::kNoHost);
  EXPECT_EQ(response.outcome.reason, "cannot resolve the proxy proxy.invalid");
}

// Without a proxy in the way, a refused connection is the server's and has no reason of its own.
TEST_F(ProxyFailure, ARefusingServerReachedDirectlyIsNoProxysFault) {
  const ScopedEnv http("http_proxy", "http://" + closedProxy_);
  const ScopedEnv noProxy("no_proxy", "127.0.0.1");
  WebResponse response;
  const std::string closedServer = "http://127.0.0.1:" + std::to_string(testing::ClosedPort());
  EXPECT_EQ(WebFetch(closedServer + "/p", response), "");
  ASSERT_TRUE(response.outcome.failed());
  EXPECT_EQ(response.outcome.kind, FailureKind::kRefused);
  // The reason is empty, because only proxy failures carry one; kind alone describes the server's
  // refusal.
  EXPECT_EQ(response.outcome.reason, "");
}

}  // namespace
}  // namespace quellora
