// The HTTP client against real loopback servers (plain and TLS) run inside
// the test process.

#include "tavo_connector/http.hpp"
#include "tavo_connector/url.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tavo_base/base64.hpp"

namespace tavo_connector {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Fixtures

// A server on 127.0.0.1 with a free port; routes are added before start().
class LoopbackServer {
 public:
  // Takes the server as a parameter so that a TLS server can be run with the same settings.
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    // 64 MiB leaves room for the 3 MiB body that one test sends.
    server_->set_payload_max_length(std::size_t{64} * 1024 * 1024);
    server_->set_tcp_nodelay(true);
    // An idle kept-alive connection frees its worker after a second, so stopping the server does
    // not wait long for clients that are still connected.
    server_->set_keep_alive_timeout(1);
    // Keep-alive clients hold a worker each; the concurrency test has eight.
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  }
  // The server thread holds a pointer to this object, so it must be neither copied nor moved.
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  ~LoopbackServer() { stop(); }

  httplib::Server& routes() { return *server_; }

  // Binds before the thread starts, so the port is known and url() is valid as soon as this
  // returns. The scheme only changes the text of the URLs; TLS depends on the server given to the
  // constructor.
  void start(std::string_view scheme = "http") {
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    base_ = std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    // listen_after_bind() blocks until the server is stopped, hence a thread of its own.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }

  // May be called twice, from TearDown and from the destructor: once joined, or if never started,
  // the thread is not joinable and nothing happens.
  void stop() {
    if (!thread_.joinable()) return;
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    // httplib ignores stop() on a server that is not running yet. Without the wait above, a very
    // short test could stop too early and then hang in join().
    server_->stop();
    thread_.join();
  }

  // The path carries its own leading slash; an empty path gives the bare address, which the proxy
  // test uses.
  std::string url(std::string_view path) const { return base_ + std::string(path); }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string base_;
};

// Holds slow handlers until the test is over, so that the server stops at
// once instead of waiting out their delay.
class Gate {
 public:
  // Checks the flag before sleeping, so a gate opened earlier lets the caller through at once. The
  // five seconds bound the wait if the gate is not opened.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [this] { return open_; });
  }
  // The gate stays open for good. The lock is released before notifying, so that woken threads do
  // not run straight into a held mutex.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Holds copies, because the httplib request lives only as long as its handler runs.
struct SeenRequest {
  std::string method;
  std::string target;
  httplib::Headers headers;
  std::string body;
  // The client's port tells connections apart: requests with the same port came over the same
  // connection.
  int remote_port = 0;
};

// Keeps what the server received, for checks after the exchange.
class RequestLog {
 public:
  // Handlers run on the server's worker threads, so entries are added under the lock.
  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{request.method, request.target, request.headers, request.body, request.remote_port});
  }
  // Returns a copy, so a test can walk it without holding the lock while requests may still
  // arrive.
  std::vector<SeenRequest> all() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

std::string header_of(const SeenRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string("<none>") : it->second;
}

// Creates a client that must be valid. The error after << is read only if the check fails, so a
// good result is not asked for its error.
HttpClient make_client(HttpClientOptions options = {}) {
  auto client = HttpClient::create(std::move(options));
  EXPECT_TRUE(client.has_value()) << client.error();
  return std::move(*client);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The gate opens first because stopping the server waits for the handlers still running; in the
  // other order a slow handler would hold the test until its own time limit.
  void TearDown() override {
    gate.open();
    server.stop();
  }

  // Declared first, so destroyed after log and gate. Handlers refer to both, which is why the
  // server is already stopped in TearDown and not left to its destructor.
  LoopbackServer server;
  RequestLog log;
  Gate gate;
};

// ---------------------------------------------------------------------------
// Requests as the shop sees them

TEST_F(HttpClientTest, GetSendsBasicAuthUpFrontAndReadsHeaders) {
  server.routes().Get("/api/", [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.set_header("psws-version", "1.7.8.11");
    res.set_header("X-Multi", "one");
    // httplib adds a second header line of the same name instead of replacing the first.
    res.set_header("X-Multi", "two");
    res.set_content("<prestashop/>", "text/xml");
  });
  server.start();

  HttpRequest request = HttpRequest::get(server.url("/api/"));
  request.auth = BasicAuth{"WSKEY123", ""};
  // The client is a temporary and is gone after this line; the result is used afterwards and must
  // not depend on it.
  const HttpResult result = make_client().send(request);

  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "<prestashop/>");
  EXPECT_EQ(result->headers.first("PSWS-Version"), "1.7.8.11");
  // Repeated headers keep the order in which they were sent, and the name is found in another case
  // than the server's.
  EXPECT_EQ(result->headers.all("x-multi"), (std::vector<std::string_view>{"one", "two"}));
  EXPECT_EQ(result->headers.first("Content-Type"), "text/xml");

  // One request: the credentials did not wait for a 401 challenge.
  const auto seen = log.all();
  ASSERT_EQ(seen.size(), 1u);
  // With an empty password the colon is still part of the encoded text: the pair is WSKEY123: and
  // not WSKEY123.
  EXPECT_EQ(header_of(seen[0], "Authorization"), "Basic " + tavo_base::base64::encode("WSKEY123:"));
  EXPECT_EQ(header_of(seen[0], "User-Agent"), "<none>");
}

TEST_F(HttpClientTest, BodiesAreSentByteExactWithTheirMethodAndContentType) {
  // Sends the received body straight back, so one comparison on the client covers both directions.
  auto echo = [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.set_content(req.body, "application/octet-stream");
  };
  server.routes().Post("/w", echo).Put("/w", echo).Delete("/w", echo);
  server.start();
  const HttpClient client = make_client();

  // UTF-8, a NUL byte and a CR LF inside the body must all arrive untouched.
  const std::string json = std::string("{\"name\":\"Crème brûlée\",\"raw\":\"a") + '\0' + "b\r\n\"}";
  struct Case {
    HttpMethod method;
    const char* name;
  };
  for (const Case& c :
       {Case{HttpMethod::Post, "POST"}, Case{HttpMethod::Put, "PUT"}, Case{HttpMethod::Delete, "DELETE"}}) {
    // post_json supplies the JSON content type; only the method is changed afterwards, so PUT and
    // DELETE carry the same body and label as POST.
    HttpRequest request = HttpRequest::post_json(server.url("/w"), json);
    request.method = c.method;
    request.auth = BearerAuth{"tok-123"};
    const HttpResult result = client.send(request);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
    EXPECT_EQ(result->status, 200) << c.name;
    EXPECT_EQ(result->body, json) << c.name;
  }

  // Beyond a megabyte libcurl first asks the server to continue.
  std::string large(std::size_t{3} * 1024 * 1024, '\0');
  // The bytes run 0, 138, 25 and so on, and repeat after 251 positions. That length does not
  // divide a power of two, so a buffer-sized block that is lost, doubled or swapped changes the
  // result.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  const HttpResult echoed = client.send(HttpRequest::post(server.url("/w"), large, "application/octet-stream"));
  ASSERT_TRUE(echoed.has_value()) << echoed.error().text;
  // Compared with == inside EXPECT_TRUE so that a failure does not print two bodies of 3 MiB.
  EXPECT_TRUE(echoed->body == large);

  const auto seen = log.all();
  // Three small requests and the large one: asking the server to continue does not count as a
  // request of its own.
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].method, (std::array{"POST", "PUT", "DELETE"}[i]));
    EXPECT_EQ(seen[i].body, json);
    EXPECT_EQ(header_of(seen[i], "Content-Type"), "application/json");
    EXPECT_EQ(header_of(seen[i], "Authorization"), "Bearer tok-123");
  }
}

// For a POST body libcurl adds a form content type by default. An empty content type must suppress
// that header, not send it with a wrong or empty value.
TEST_F(HttpClientTest, BodyWithoutContentTypeIsNotLabelledAsAForm) {
  server.routes().Post("/w", [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.status = 204;
  });
  server.start();

  const HttpResult result = make_client().send(HttpRequest::post(server.url("/w"), "raw", ""));

  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->status, 204);
  ASSERT_EQ(log.all().size(), 1u);
  EXPECT_EQ(header_of(log.all()[0], "Content-Type"), "<none>");
}

// Checks the form twice: decoded by the server, to show that the fields survive, and as raw bytes,
// to fix the exact encoding.
TEST_F(HttpClientTest, FormBodyDecodesToTheSameFieldsOnTheServer) {
  server.routes().Post("/admin-api/access_token", [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    std::string decoded;
    for (const char* key : {"grant_type", "client_id", "client_secret", "scope"}) {
      // The brackets make a stray or missing space at either end of a value visible.
      decoded += std::string(key) + "=[" + req.get_param_value(key) + "]\n";
    }
    res.set_content(decoded, "text/plain");
  });
  server.start();

  // Holds the characters that have a meaning in a form (& = + %), a space, and a letter of two
  // bytes in UTF-8.
  const std::string secret = "s3cr&t=+ %/~é*";
  const std::string body = form_urlencode({{"grant_type", "client_credentials"},
                                           {"client_id", "id-1"},
                                           {"client_secret", secret},
                                           {"scope", "product_read tavo_write"}});
  const HttpResult result = make_client().send(HttpRequest::post_form(server.url("/admin-api/access_token"), body));

  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->body, "grant_type=[client_credentials]\nclient_id=[id-1]\nclient_secret=[" + secret +
                              "]\nscope=[product_read tavo_write]\n");
  const auto seen = log.all();
  ASSERT_EQ(seen.size(), 1u);
  // A space becomes +, so a real plus must become %2B or the server would read it as a space. The
  // star stays as it is, while ~ is escaped.
  EXPECT_EQ(seen[0].body,
            "grant_type=client_credentials&client_id=id-1&client_secret=s3cr%26t%3D%2B+%25%2F%7E%C3%A9*"
            "&scope=product_read+tavo_write");
  EXPECT_EQ(header_of(seen[0], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header_of(seen[0], "Authorization"), "<none>");
}

// Differs from the form encoding above in two ways: a space becomes %20 instead of +, and the star
// is escaped as %2A.
TEST(UrlEncoding, QueryValuesKeepOnlyLettersDigitsAndDashDotUnderscore) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  };
  for (const Case& c : {
           // Escaping works on bytes: é is C3 A9 in UTF-8 and gives two escapes.
           Case{"Soldes été", "Soldes%20%C3%A9t%C3%A9"},
           Case{"Black Friday & Co", "Black%20Friday%20%26%20Co"},
           Case{"a-b.c_d~e", "a-b.c_d%7Ee"},
           Case{"100%+*/?=#", "100%25%2B%2A%2F%3F%3D%23"},
           Case{"", ""},
       }) {
    EXPECT_EQ(percent_encode_query_value(c.text), c.encoded) << c.text;
  }
}

TEST(HttpHeadersTest, LookupIgnoresCaseAndVisibleTextRefusesOtherBytes) {
  HttpHeaders headers;
  headers.add("Content-Type", "image/jpeg");
  // A tab inside a value still counts as visible text.
  headers.add("PSWS-Version", "1.6\t1");
  headers.add("X-Raw", "caf\xC3\xA9");
  headers.add("x-raw", "second");

  EXPECT_EQ(headers.first("content-type"), "image/jpeg");
  EXPECT_EQ(headers.first_visible_text("psws-version"), "1.6\t1");
  EXPECT_EQ(headers.first("X-RAW"), "caf\xC3\xA9");
  // The first header of that name decides: its bytes are not plain ASCII, so the answer is none,
  // even though the second value would qualify.
  EXPECT_EQ(headers.first_visible_text("x-raw"), std::nullopt);
  EXPECT_EQ(headers.all("X-Raw").size(), 2u);
  EXPECT_EQ(headers.first("Missing"), std::nullopt);
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
}

// ---------------------------------------------------------------------------
// Statuses are answers, not failures

TEST_F(HttpClientTest, RedirectIsReturnedAndNotFollowed) {
  // Atomic because the handler runs on a server thread while the test reads the count.
  std::atomic<int> target_hits = 0;
  server.routes().Get("/old", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/new");
  });
  server.routes().Get("/new", [&](const httplib::Request&, httplib::Response& res) {
    ++target_hits;
    res.set_content("moved here", "text/plain");
  });
  server.start();

  const HttpResult result = make_client().send(HttpRequest::get(server.url("/old")));

  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(result->headers.first("location"), "/new");
  // The status alone would not show that the client stayed put; the untouched counter of /new
  // does.
  EXPECT_EQ(target_hits.load(), 0);
}

// ---------------------------------------------------------------------------
// Failures: no answer, or an answer whose body failed

// A TCP socket bound to a free port of 127.0.0.1, and that port.
std::pair<int, int> loopback_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // getsockname() reads the size of the buffer from here and then fills in the port that was
  // chosen.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The caller owns the descriptor and must close it. The port is converted from network byte
  // order.
  return {fd, ntohs(address.sin_port)};
}

int closed_port() {
  // A port that was just free: nothing listens there any more.
  const auto [fd, port] = loopback_socket();
  ::close(fd);
  // The socket was bound but did not listen, so a connection to this port is refused at once
  // instead of running into a timeout.
  return port;
}

// Failures before the first answer share one shape: kind NoAnswer, status 0, no timeout and a text
// that is not empty.
TEST_F(HttpClientTest, UnusableOrUnreachableUrlsAreNoAnswer) {
  server.routes().Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.set_content("x", "text/plain");
  });
  server.start();
  const HttpClient client = make_client();
  // Meets the same address that works over plain HTTP, so its refusal comes from the option and
  // not from the server.
  const HttpClient https_only = make_client({.https_only = true});

  struct Case {
    const HttpClient* client;
    std::string url;
  };
  const Case cases[] = {
      {&client, "file:///etc/hostname"},
      {&client, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"},
      {&client, "http://127.0.0.1:" + std::to_string(closed_port()) + "/x"},
      {&client, "127.0.0.1:" + std::to_string(server.port()) + "/x"},  // no scheme: no guessing
      {&client, ""},
      {&https_only, server.url("/x")},
  };
  for (const Case& c : cases) {
    const HttpResult result = c.client->send(HttpRequest::get(c.url));
    ASSERT_FALSE(result.has_value()) << c.url;
    EXPECT_EQ(result.error().kind, HttpFailure::Kind::NoAnswer) << c.url;
    EXPECT_EQ(result.error().status, 0) << c.url;
    EXPECT_FALSE(result.error().timed_out) << c.url;
    EXPECT_FALSE(result.error().text.empty()) << c.url;
  }
  // The server is up and three of the URLs name its port, so an empty log shows that no HTTP
  // request got through to it.
  EXPECT_TRUE(log.all().empty());
}

TEST_F(HttpClientTest, CommonFailuresReadInFrenchWithTheTechnicalTextBeside) {
  server.routes().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Announces 1000 bytes and writes 5; returning false makes httplib drop the connection, so the
    // client sees a cut body.
    res.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("debut", 5);
      return false;
    });
  });
  server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    gate.wait();
    res.set_content("late", "text/plain");
  });
  server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2000, 'x'), "text/plain");
  });
  server.start();
  // One client serves all four cases: 300 ms is far less than the gate's wait, and the cap of 1000
  // bytes is half the size of /big.
  const HttpClient client = make_client({.total_timeout = 300ms, .max_body_bytes = 1000});

  struct Case {
    std::string url;
    std::string phrase;
  };
  // Each phrase includes the opening parenthesis, so the French words must come first and the
  // technical text directly after them.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/x", "connexion refusée ("},
      {server.url("/slow"), "délai dépassé ("},
      {server.url("/cut"), "réponse coupée ("},
      {server.url("/big"), "réponse trop volumineuse (response body larger than 1000"},
  };
  for (const Case& c : cases) {
    const HttpResult result = client.send(HttpRequest::get(c.url));
    ASSERT_FALSE(result.has_value()) << c.url;
    EXPECT_TRUE(result.error().text.starts_with(c.phrase)) << result.error().text;
    EXPECT_TRUE(result.error().text.ends_with(")")) << result.error().text;
    EXPECT_GT(result.error().text.size(), c.phrase.size()) << result.error().text;
  }
}

// A line break in a value would end the header and start another, here X-Admin. The client must
// refuse the request, not send it with the break removed.
TEST_F(HttpClientTest, HeaderWithALineBreakIsRefusedBeforeSending) {
  server.routes().Get("/x", [&](const httplib::Request& req, httplib::Response&) { log.record(req); });
  server.start();
  const HttpClient client = make_client();

  HttpRequest injected = HttpRequest::get(server.url("/x"));
  injected.headers.push_back({"X-Station", "poste\r\nX-Admin: 1"});
  HttpRequest bad_token = HttpRequest::get(server.url("/x"));
  // The token ends up in a header as well, and a lone LF without CR is refused too.
  bad_token.auth = BearerAuth{"tok\nX-Admin: 1"};

  for (const HttpRequest& request : {injected, bad_token}) {
    const HttpResult result = client.send(request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HttpFailure::Kind::NoAnswer);
  }
  // The address is valid and the server is running, so the empty log shows that the refusal came
  // before sending.
  EXPECT_TRUE(log.all().empty());
}

TEST_F(HttpClientTest, ConnectionDroppedMidBodyKeepsTheStatus) {
  server.routes().Get("/drop", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    // The head with status 200 goes out before the body breaks off, which is what separates this
    // case from having no answer.
    res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("{\"items\":[", 10);
      return false;  // the server closes the connection 990 bytes short
    });
  });
  server.start();

  const HttpResult result = make_client().send(HttpRequest::get(server.url("/drop")));

  ASSERT_FALSE(result.has_value());
  // The client must not pass off the ten bytes it got as a complete answer, but it still reports
  // the status it read.
  EXPECT_EQ(result.error().kind, HttpFailure::Kind::BodyFailed);
  EXPECT_EQ(result.error().status, 200);
  EXPECT_FALSE(result.error().timed_out);
  EXPECT_FALSE(result.error().text.empty());
}

// The same 300 ms deadline ends both requests. What differs is whether the status had arrived:
// without it the kind is NoAnswer and the status 0; with it, BodyFailed and 200.
TEST_F(HttpClientTest, DeadlineBeforeTheStatusIsNoAnswerAndDuringTheBodyKeepsTheStatus) {
  server.routes().Get("/slow-head", [&](const httplib::Request&, httplib::Response& res) {
    gate.wait();
    res.set_content("late", "text/plain");
  });
  server.routes().Get("/slow-body", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content_provider(100, "text/plain", [&](std::size_t, std::size_t, httplib::DataSink& sink) {
      // Writing a few bytes before waiting sends the head and the start of the body, so the
      // deadline falls inside the body.
      sink.write("partial", 7);
      gate.wait();
      return false;
    });
  });
  server.start();
  const HttpClient client = make_client({.total_timeout = 300ms});

  const HttpResult head = client.send(HttpRequest::get(server.url("/slow-head")));
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error().kind, HttpFailure::Kind::NoAnswer);
  EXPECT_EQ(head.error().status, 0);
  EXPECT_TRUE(head.error().timed_out) << head.error().text;

  const HttpResult body = client.send(HttpRequest::get(server.url("/slow-body")));
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().kind, HttpFailure::Kind::BodyFailed);
  EXPECT_EQ(body.error().status, 200);
  EXPECT_TRUE(body.error().timed_out) << body.error().text;
}

TEST_F(HttpClientTest, BodyBeyondTheCapFailsAfterTheStatus) {
  // The number in the path sets the size of the body, so one route serves both sides of the limit.
  server.routes().Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // A status other than 200 shows that the failure carries the server's own status and not a
    // default.
    res.status = 404;
    res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
  });
  server.start();
  const HttpClient client = make_client({.max_body_bytes = 1000});

  // The cap is inclusive: 1000 bytes pass and 1001 fail.
  const HttpResult at_cap = client.send(HttpRequest::get(server.url("/bytes/1000")));
  ASSERT_TRUE(at_cap.has_value()) << at_cap.error().text;
  EXPECT_EQ(at_cap->body.size(), 1000u);

  const HttpResult over = client.send(HttpRequest::get(server.url("/bytes/1001")));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, HttpFailure::Kind::BodyFailed);
  EXPECT_EQ(over.error().status, 404);
  EXPECT_NE(over.error().text.find("1000"), std::string::npos) << over.error().text;
}

// ---------------------------------------------------------------------------
// TLS

struct SelfSignedCertificate {
  // Both pointers start empty but already hold the matching OpenSSL free function, so a later
  // reset() is enough to hand over ownership.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, &X509_free};
  // The same certificate as text, in the form the client takes for pinning.
  std::string pem;
};

// A fresh certificate for 127.0.0.1 and localhost, signed by its own key.
SelfSignedCertificate make_self_signed_certificate() {
  SelfSignedCertificate made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago, so that a small clock difference does no harm, until one day ahead
  // (86400 seconds).
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, made.key.get());
  // Points into the certificate, which keeps ownership; entries added through it change the
  // subject directly.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate requires. OpenSSL copies
  // the name.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* alt_names =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  X509_add_ext(cert, alt_names, -1);
  // X509_add_ext() stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(alt_names);
  // Signing comes last because the signature covers the fields set above; a change after it would
  // make it invalid.
  X509_sign(cert, made.key.get(), EVP_sha256());

  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(out.get(), cert);
  char* data = nullptr;
  // data points into the buffer owned by out and has no terminating NUL, so the text is copied by
  // length before out goes away.
  const long length = BIO_get_mem_data(out.get(), &data);
  made.pem.assign(data, static_cast<std::size_t>(length));
  return made;
}

TEST(HttpClientTlsTest, SelfSignedCertificateFailsUnlessInsecureOrPinned) {
  const SelfSignedCertificate certificate = make_self_signed_certificate();
  ASSERT_FALSE(certificate.pem.empty());
  // The certificate is declared before the server and therefore outlives it.
  LoopbackServer server(std::make_unique<httplib::SSLServer>(certificate.cert.get(), certificate.key.get()));
  server.routes().Get("/api/",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  server.start("https");

  // A default client checks the certificate against known authorities and does not find this one.
  // The handshake fails before any HTTP is exchanged, hence NoAnswer.
  const HttpResult verified = make_client().send(HttpRequest::get(server.url("/api/")));
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error().kind, HttpFailure::Kind::NoAnswer);
  EXPECT_TRUE(verified.error().text.starts_with("certificat refusé (")) << verified.error().text;

  // A self-signed certificate is its own issuer, so pinning it as the authority completes the
  // chain. The third case shows that pinning and https_only work together.
  for (const HttpClientOptions& options :
       {HttpClientOptions{.insecure_tls = true}, HttpClientOptions{.pinned_ca_pem = certificate.pem},
        HttpClientOptions{.pinned_ca_pem = certificate.pem, .https_only = true}}) {
    const HttpResult result = make_client(options).send(HttpRequest::get(server.url("/api/")));
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->body, "secure");
  }
}

// ---------------------------------------------------------------------------
// Sharing, connection reuse, proxies

// The test server listens with a backlog of 5, so some of the eight first
// connections have their SYN retried once: this test takes about a second.
TEST_F(HttpClientTest, OneClientServesEightThreadsAtOnce) {
  server.routes().Post(
      "/echo", [&](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  server.start();
  // One const client is shared by the threads; send() must keep the requests apart by itself.
  const HttpClient client = make_client();

  constexpr int kThreads = 8;
  constexpr int kRequestsPerThread = 25;
  std::atomic<int> matched = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads are starting. The rest is
    // captured by reference and lives until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsPerThread; ++i) {
        // Each body is unique, such as "thread 3 request 7", so an answer handed to the wrong
        // thread would not match.
        const std::string body = "thread " + std::to_string(t) + " request " + std::to_string(i);
        const HttpResult result = client.send(HttpRequest::post(server.url("/echo"), body, "text/plain"));
        if (result && result->status == 200 && result->body == body) ++matched;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // 8 threads with 25 requests each must give 200 matches; a failed or mixed-up request lowers the
  // count.
  EXPECT_EQ(matched.load(), kThreads * kRequestsPerThread);
}

TEST_F(HttpClientTest, ConnectionsAreReusedUnlessTurnedOff) {
  const auto answer = [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.set_content("x", "text/plain");
  };
  server.routes().Get("/x", answer);
  server.routes().Post("/x", answer);
  server.start();

  for (const bool reuse : {true, false}) {
    // The log runs on through both rounds, so each round looks only at the three entries after
    // this mark: from 0, then from 3.
    const std::size_t before = log.all().size();
    // A new client for each round, so that the second cannot pick up a connection left open by the
    // first.
    const HttpClient client = make_client({.reuse_connections = reuse});
    // Writes take a kept-alive connection too, as reads do.
    ASSERT_TRUE(client.send(HttpRequest::get(server.url("/x"))).has_value());
    ASSERT_TRUE(client.send(HttpRequest::post(server.url("/x"), "w", "text/plain")).has_value());
    ASSERT_TRUE(client.send(HttpRequest::get(server.url("/x"))).has_value());
    const auto seen = log.all();
    ASSERT_EQ(seen.size(), before + 3);
    // With reuse, three requests show one client port. Without it, each request opens its own
    // connection and the ports do not all agree.
    const bool same_port = seen[before].remote_port == seen[before + 1].remote_port &&
                           seen[before + 1].remote_port == seen[before + 2].remote_port;
    EXPECT_EQ(same_port, reuse) << "reuse " << reuse;
  }
}

// A shop that applies a write and dies before saying so: it answers the
// first request, reads the second one whole on the same kept-alive
// connection and closes it without a word. Any later request is answered,
// so that a write sent again would succeed and show here.
class AnswerLostServer {
 public:
  // Listening starts before the thread does, so a client may connect as soon as the constructor
  // returns; the system queues it until accept().
  AnswerLostServer() {
    std::tie(listener_, port_) = loopback_socket();
    EXPECT_EQ(::listen(listener_, 8), 0);
    thread_ = std::thread([this] { serve(); });
  }
  AnswerLostServer(const AnswerLostServer&) = delete;
  AnswerLostServer& operator=(const AnswerLostServer&) = delete;
  ~AnswerLostServer() {
    // serve() sees the flag between connections. The listener is closed only after the join,
    // because the thread polls it until then.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Each body received, with the number of the connection it came on.
  std::vector<std::pair<int, std::string>> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  // Waits up to two seconds for the socket to have bytes (or its end).
  static bool readable(int fd) {
    // poll() also reports a closed connection as ready; the recv() that follows then returns 0,
    // which tells the end from data.
    pollfd wanted{fd, POLLIN, 0};
    return ::poll(&wanted, 1, 2000) == 1;
  }

  // The body of the next request on the connection; none once it closes.
  static std::optional<std::string> read_request(int fd) {
    std::string received;
    // Appends the next piece, up to 4096 bytes. A timeout, a closed connection and an error all
    // give false and end the request.
    const auto more = [&] {
      char chunk[4096];
      if (!readable(fd)) return false;
      const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
      if (count <= 0) return false;
      received.append(chunk, static_cast<std::size_t>(count));
      return true;
    };
    // The head may arrive in several pieces, so the whole text is searched again after each one.
    while (received.find("\r\n\r\n") == std::string::npos) {
      if (!more()) return std::nullopt;
    }
    const std::size_t body_start = received.find("\r\n\r\n") + 4;
    std::string head = received.substr(0, body_start);
    // Only the head is put in lower case, for a search that ignores the case of header names; the
    // body is cut from the untouched text. The unsigned char matters because tolower() is
    // undefined for negative values.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t body_length = 0;
    // Without this header the body counts as empty. 15 is the length of "content-length:", and
    // stoul() skips the space after it and stops at the line end.
    if (const auto at = head.find("content-length:"); at != std::string::npos)
      body_length = std::stoul(head.substr(at + 15));
    while (received.size() < body_start + body_length) {
      if (!more()) return std::nullopt;
    }
    return received.substr(body_start, body_length);
  }

  // The first request is stored and answered. The second is stored, then its connection is closed
  // without an answer. From the third on, requests are answered again.
  void serve() {
    int served = 0;
    int connections = 0;
    while (!stopping_) {
      pollfd incoming{listener_, POLLIN, 0};
      // Waits 20 ms at most, so the loop looks at stopping_ often even when nobody connects.
      if (::poll(&incoming, 1, 20) != 1) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections;
      // Stays on one connection until it closes or goes quiet, which lets the second request
      // arrive on the same one.
      while (auto body = read_request(fd)) {
        {
          std::lock_guard lock(mutex_);
          // Stored before the decision to answer, so the write whose answer is lost appears in the
          // list too.
          bodies_.emplace_back(connections, std::move(*body));
        }
        // served counts across connections, and break leaves only the inner loop: a repeated write
        // on a new connection would be the third request and get its 200.
        if (++served == 2) break;
        // The exact Content-Length tells the client where the answer ends, so it can keep the
        // connection for the next request.
        const std::string_view ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        if (::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ok.size())) break;
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::string>> bodies_;
  std::thread thread_;  // last: started once the rest is in place
};

TEST(HttpClientWriteTest, AWriteWhoseAnswerIsLostIsNeverSentAgain) {
  const AnswerLostServer shop;
  const HttpClient client = make_client();

  // Sets up the kept-alive connection. Losing an answer on a reused connection is the case in
  // which HTTP clients commonly send a request again by themselves.
  ASSERT_TRUE(client.send(HttpRequest::post(shop.url("/batch"), "first", "text/plain")).has_value());
  const HttpResult second = client.send(HttpRequest::post(shop.url("/batch"), "second", "text/plain"));

  ASSERT_FALSE(second.has_value()) << "the write went again and was answered";
  EXPECT_EQ(second.error().kind, HttpFailure::Kind::NoAnswer);
  // Tells the caller that the shop may have applied the write although no answer came, unlike a
  // refused connection.
  EXPECT_TRUE(second.error().request_sent);
  // The second write took the kept-alive connection, and went once.
  const std::vector<std::pair<int, std::string>> expected{{1, "first"}, {1, "second"}};
  // A second attempt would add an entry {2, "second"}, since the first connection is closed by
  // then.
  EXPECT_EQ(shop.bodies(), expected);
}

// Points http_proxy at a server for the duration of a test.
class ScopedProxyVariable {
 public:
  explicit ScopedProxyVariable(const std::string& value) {
    // Copied into a string at once, because the pointer from getenv() may stop being valid when
    // setenv() runs.
    if (const char* old = std::getenv("http_proxy")) old_ = old;
    ::setenv("http_proxy", value.c_str(), 1);
  }
  // A variable that was not set before is removed, not set to an empty value, so later tests see
  // the environment as it was.
  ~ScopedProxyVariable() {
    if (old_) {
      ::setenv("http_proxy", old_->c_str(), 1);
    } else {
      ::unsetenv("http_proxy");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(HttpClientTest, ProxyIsTakenFromTheEnvironment) {
  // The pattern matches any target, because a proxy receives the full URL in the request line and
  // not just a path.
  server.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    log.record(req);
    res.set_content("via proxy", "text/plain");
  });
  server.start();

  // Set before the client is created, and restored at the end of the test by the destructor.
  const ScopedProxyVariable proxy(server.url(""));
  // Names under .invalid are reserved and do not resolve, so an answer can only have come through
  // the proxy.
  const HttpResult result = make_client().send(HttpRequest::get("http://shop.invalid/api/"));

  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->body, "via proxy");
  ASSERT_EQ(log.all().size(), 1u);
  EXPECT_EQ(log.all()[0].target, "http://shop.invalid/api/");
}

}  // namespace
}  // namespace tavo_connector
