// The loopback server under conditions a page or another local program can make: many
// slow or idle connections, files swapped for links while being requested, and the
// Range headers of RFC 9110.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/local_files.hpp"
#include "app/overlay_uploads.hpp"
#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    write(data / "clip.mp4", "0123456789");
    write(outside, "secret");
    scope->allow_directory(data);
    auto started = app::local_files::LocalFileServer::start(scope, "quorvane://localhost",
                                                            pool.get_executor(), uploads);
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(*started);
    const std::string base = server->base_url();
    const auto slash = base.find('/', 7);
    port = std::stoi(base.substr(base.rfind(':') + 1, slash - base.rfind(':') - 1));
    token_path = base.substr(slash);
  }
  std::string path_of(const fs::path& file) { return app::local_files::file_url(token_path, file); }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(30);
    c.set_read_timeout(30);
    return c;
  }

  boost::asio::thread_pool pool{2};
  testing_support::TempDir root;
  fs::path data = root.path() / "data";
  fs::path outside = root.path() / "outside.mp4";
  std::shared_ptr<app::local_files::FileScope> scope =
      std::make_shared<app::local_files::FileScope>();
  std::shared_ptr<app::overlay_uploads::Uploads> uploads =
      std::make_shared<app::overlay_uploads::Uploads>(root.path() / "uploads");
  std::unique_ptr<app::local_files::LocalFileServer> server;
  int port = 0;
  std::string token_path;
};

TEST_F(Server, RangeHeadersFollowTheProtocol) {
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* content_range;  // nullptr: none
  };
  const Case cases[] = {
      {"items=0-1", 200, "0123456789", nullptr},     {"bytes=5-1", 200, "0123456789", nullptr},
      {"bytes=0-1,4-5", 200, "0123456789", nullptr}, {"bytes=8-500", 206, "89", "bytes 8-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},      {"BYTES=1-2", 206, "12", "bytes 1-2/10"},
      {"bytes=10-", 416, "", "bytes */10"},          {"bytes=-0", 416, "", "bytes */10"},
  };
  auto c = client();
  const httplib::Headers origin = {{"Origin", "quorvane://localhost"}};
  for (const auto& k : cases) {
    auto headers = origin;
    headers.emplace("Range", k.range);
    auto res = c.Get(path_of(data / "clip.mp4"), headers);
    ASSERT_TRUE(res) << k.range;
    EXPECT_EQ(res->status, k.status) << k.range;
    EXPECT_EQ(res->body, k.body) << k.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), k.content_range ? k.content_range : "")
        << k.range;
    // Every answer is the program's own, with its headers.
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes") << k.range;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "quorvane://localhost")
        << k.range;
  }
  // Ranges belong to GET only, and a validator that cannot match asks for the whole file.
  auto head = c.Head(path_of(data / "clip.mp4"), {{"Range", "bytes=0-1"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "10");
  auto if_range = c.Get(path_of(data / "clip.mp4"), {{"Range", "bytes=0-1"}, {"If-Range", "x"}});
  ASSERT_TRUE(if_range);
  EXPECT_EQ(if_range->status, 200);
  EXPECT_EQ(if_range->body, "0123456789");
}

TEST_F(Server, AFileSwappedForALinkIsNeverServedFromOutside) {
  const fs::path file = data / "race.mp4";
  write(data / "race.keep", "inside");
  fs::copy_file(data / "race.keep", file);
  std::atomic<bool> done{false};
  // Swaps the name between the regular file and a link out of the scope, each in one
  // rename, as fast as it can.
  std::thread swapper([&] {
    const auto link = data / "race.link";
    const auto hard = data / "race.hard";
    while (!done) {
      std::error_code ec;
      fs::create_symlink(outside, link, ec);
      fs::rename(link, file, ec);
      fs::create_hard_link(data / "race.keep", hard, ec);
      fs::rename(hard, file, ec);
    }
  });
  int served = 0;
  int refused = 0;
  int leaked = 0;
  auto c = client();
  c.set_keep_alive(true);
  const auto path = path_of(file);
  for (int i = 0; i < 3000; ++i) {
    auto res = c.Get(path);
    if (!res) continue;
    if (res->body.find("secret") != std::string::npos) ++leaked;
    if (res->status == 200 && res->body == "inside") ++served;
    if (res->status == 403 || res->status == 404) ++refused;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(leaked, 0);
  EXPECT_GT(served, 0);  // the race was run from both sides
  EXPECT_GT(refused, 0);
}

// A client that holds a connection open: idle (connected, never sending) or slow (a
// request line, then one more byte every 2 s). A connection the server closed is opened
// again, so the number held stays the same all along.
class Holder {
 public:
  Holder(int port, std::string request_line, bool slow)
      : port_(port), request_line_(std::move(request_line)), slow_(slow) {
    open();
  }
  ~Holder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  void tick() {
    char byte = 0;
    const bool closed =
        slow_ ? ::send(fd_, "a", 1, MSG_NOSIGNAL) != 1 : ::recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
    if (!closed) return;
    ::close(fd_);
    ++reopened;
    open();
  }
  int reopened = 0;

 private:
  void open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    if (slow_) {
      const std::string start = request_line_ + "X-Slow: ";
      ASSERT_EQ(::send(fd_, start.data(), start.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(start.size()));
    }
  }
  int port_;
  std::string request_line_;
  bool slow_;
  int fd_ = -1;
};

// 200 held connections while the page's requests go on. The hold is short here; the
// benchmark script runs the same test for 30 s (QUORVANE_HOLD_SECONDS).
// Every request is answered while 200 slow connections are held; how fast is the
// benchmark's to measure (bench/app/held_connections.sh), not a test's.
TEST_F(Server, HeldConnectionsNeverBlockOtherRequests) {
  const char* hold_setting = std::getenv("QUORVANE_HOLD_SECONDS");
  const auto hold = std::chrono::seconds(hold_setting ? std::atoi(hold_setting) : 5);
  const std::string request_line = "GET " + path_of(data / "clip.mp4") + " HTTP/1.1\r\n";
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = 0; i < 200; ++i) {
    holders.push_back(std::make_unique<Holder>(port, request_line, i % 2 == 0));
  }
  // Joined however the test ends, so a failed assertion never leaves it running.
  std::jthread trickle([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (auto& h : holders) h->tick();
      for (int i = 0; i < 20 && !stop.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });

  std::chrono::duration<double> slowest{0};
  int answered = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < hold) {
    const auto asked = Clock::now();
    auto res = client().Get(path_of(data / "clip.mp4"), {{"Range", "bytes=2-4"}});
    slowest = std::max<std::chrono::duration<double>>(slowest, Clock::now() - asked);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    EXPECT_EQ(res->body, "234");
    ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  trickle.request_stop();
  trickle.join();
  int reopened = 0;
  for (const auto& h : holders) reopened += h->reopened;
  std::cout << "held 200 connections for " << hold.count() << " s (reopened " << reopened << "); "
            << answered << " requests answered, slowest in " << slowest.count() * 1000 << " ms\n";
  EXPECT_GT(answered, 0);
}

// Under a desktop's usual limit of 1024 descriptors, connections left idle never use up
// the program's descriptors: past a bound, the server closes those waiting longest.
TEST_F(Server, IdleConnectionsNeverUseUpTheDescriptors) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit lowered = original;
  lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<std::unique_ptr<Holder>> idle;
  for (int i = 0; i < 600; ++i) idle.push_back(std::make_unique<Holder>(port, "", false));
  // The server takes connections in the order they came: the first request below is taken
  // only after all 600, so its answer is the state this test checks.
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) {
    auto res = client().Get(path_of(data / "clip.mp4"));
    statuses.push_back(res ? res->status : -1);
  }
  idle.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  EXPECT_EQ(statuses, std::vector<int>(5, 200));
}

// The status of the answer to a request sent as it stands.
int raw_status(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  std::string answer;
  char piece[256];
  ssize_t n = 0;
  while (answer.find("\r\n") == std::string::npos && (n = ::recv(fd, piece, sizeof piece, 0)) > 0) {
    answer.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : -1;
}

// A connection the reader keeps open is not inherited by a program started meanwhile (a new
// web process): a copy held there would keep it open after the server closed its own, and
// the reader's next request on it would never be answered.
TEST_F(Server, ProgramsStartedMeanwhileInheritNoConnection) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string request =
      "GET " + path_of(data / "clip.mp4") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char piece[256];
  ssize_t n = 0;
  while (answer.find("0123456789") == std::string::npos &&
         (n = ::recv(fd, piece, sizeof piece, 0)) > 0) {
    answer.append(piece, static_cast<size_t>(n));
  }
  ASSERT_NE(answer.find("0123456789"), std::string::npos) << answer;

  // The connection is kept open for the next request; a program started now lists the
  // descriptors it was given.
  FILE* listing = ::popen("ls -l /proc/self/fd", "r");
  ASSERT_NE(listing, nullptr);
  std::string fds;
  while ((n = static_cast<ssize_t>(::fread(piece, 1, sizeof piece, listing))) > 0) {
    fds.append(piece, static_cast<size_t>(n));
  }
  ::pclose(listing);
  ::close(fd);
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}

// Overlay frames come in only from the carried page, with this run's token, for an upload
// it began, under a plain frame number, within the limits; each lands whole in that
// upload's own directory.
TEST_F(Server, OverlayFramesComeInOnlyAsTheUploadAllows) {
  auto id = uploads->begin();
  ASSERT_TRUE(id) << id.error().message;
  const std::string base = token_path + "/overlay-upload/";
  const httplib::Headers page = {{"Origin", "quorvane://localhost"}};
  const struct {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"a frame of the upload", base + *id + "/3", page, 204},
      {"frame 0", base + *id + "/0", page, 204},
      {"another token", "/" + std::string(32, '0') + "/overlay-upload/" + *id + "/4", page, 403},
      {"another origin", base + *id + "/4", {{"Origin", "http://localhost"}}, 403},
      {"no origin", base + *id + "/4", {}, 403},
      {"an upload never begun", base + std::string(32, 'a') + "/4", page, 404},
      {"a leading zero", base + *id + "/04", page, 400},
      {"not a number", base + *id + "/x.png", page, 400},
      {"a path for a name", base + *id + "/..%2F4", page, 403},
      {"an id that is a path", base + "..%2F" + *id + "/4", page, 403},
  };
  auto c = client();
  for (const auto& k : cases) {
    auto res =
        c.Post(k.path, k.headers, "PNG of " + std::string(k.name), "application/octet-stream");
    ASSERT_TRUE(res) << k.name;
    EXPECT_EQ(res->status, k.status) << k.name;
  }
  const auto dir = root.path() / "uploads" / *id;
  EXPECT_EQ(read_bytes_of(dir / "3.png"), "PNG of a frame of the upload");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0.png", "3.png"})) << "nothing but whole frames";

  // Bodies past a frame's limit, or of no stated length, are refused from their head.
  const std::string head = "POST " + base + *id + "/5 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           "Origin: quorvane://localhost\r\n";
  EXPECT_EQ(
      raw_status(port, head + "Content-Length: " +
                           std::to_string(app::overlay_uploads::kFrameLimit + 1) + "\r\n\r\n"),
      413);
  EXPECT_EQ(raw_status(port, head + "Transfer-Encoding: chunked\r\n\r\n"), 411);
  // A refused body of some length is answered without waiting for it.
  EXPECT_EQ(raw_status(port, "POST /" + std::string(32, '0') + "/overlay-upload/" + *id +
                                 "/5 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 "Origin: quorvane://localhost\r\nContent-Length: 1000000\r\n\r\n"),
            403);

  // The page's preflight is answered for its origin only.
  auto preflight = c.Options(base + *id + "/6", {{"Origin", "quorvane://localhost"},
                                                 {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(preflight);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"),
            std::string::npos);

  // Once its save has taken it, the upload takes no more frames, and its directory goes
  // with the save.
  {
    auto taken = uploads->take(*id);
    ASSERT_TRUE(taken);
    auto late = c.Post(base + *id + "/7", page, "late", "application/octet-stream");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 404);
    EXPECT_TRUE(taken->frame_file("3"));
    EXPECT_FALSE(taken->frame_file("7"));
  }
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
