/*
 * Checks local file serving from the pure functions up to a running loopback server. Range answers
 * and URL conversion are tested as plain calls on strings, and the scope's decisions on a
 * temporary directory tree. The server tests reuse that tree: the fixture starts a server on it,
 * splits the base URL into a port and a token path, and sends real HTTP requests built from those
 * two. Server and test share one scope object, so a file granted halfway through a test counts for
 * the next request.
 */
#include "app/local_files.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <string>

#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using app::local_files::RangeAnswer;
using Kind = RangeAnswer::Kind;

// Both ends are inclusive offsets, as in the header itself. They are compared for Partial answers
// only; the zeros in the other rows are filler.
struct RangeCase {
  const char* header;
  std::uint64_t size;
  Kind kind;
  std::uint64_t first;
  std::uint64_t last;
};

TEST(LocalFiles, AnswersRangeHeaders) {
  // A suffix counts back from the end: "-10" of 100 bytes starts at 100 - 10 = 90, and one longer
  // than the file starts at 0. Numbers too large for 64 bits count as very large, not as
  // malformed, so as an end they are clamped and as a start they are unsatisfiable. An empty file
  // has no first byte, so even "0-" cannot be satisfied.
  const RangeCase cases[] = {
      {"", 100, Kind::Whole, 0, 0},
      {"bytes=0-", 100, Kind::Partial, 0, 99},
      {"bytes=10-19", 100, Kind::Partial, 10, 19},
      {"bytes=90-500", 100, Kind::Partial, 90, 99},  // end clamped to the file
      {"bytes=-10", 100, Kind::Partial, 90, 99},
      {"bytes=-500", 100, Kind::Partial, 0, 99},
      {"bytes=99-99", 100, Kind::Partial, 99, 99},
      {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
      {"bytes=20-10", 100, Kind::Whole, 0, 0},  // malformed: ignored
      {"bytes=a-b", 100, Kind::Whole, 0, 0},
      {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0},
      {"items=0-1", 100, Kind::Whole, 0, 0},  // another unit: ignored
      {"bytes=5-1", 100, Kind::Whole, 0, 0},
      {"bytes=0-", 100, Kind::Partial, 0, 99},
      {"Bytes=2-3", 100, Kind::Partial, 2, 3},     // units are case-insensitive
      {"bytes= 2-3 ,", 100, Kind::Partial, 2, 3},  // empty list elements are ignored
      {"bytes=0-99999999999999999999", 100, Kind::Partial, 0, 99},
      {"bytes=99999999999999999999-", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=-99999999999999999999", 100, Kind::Partial, 0, 99},
  };
  for (const auto& c : cases) {
    const auto answer = app::local_files::answer_range(c.header, c.size);
    EXPECT_EQ(answer.kind, c.kind) << c.header;
    if (c.kind == Kind::Partial) {
      EXPECT_EQ(answer.range.first, c.first) << c.header;
      EXPECT_EQ(answer.range.last, c.last) << c.header;
    }
  }
}

TEST(LocalFiles, UrlsRoundTripToTheirFile) {
  const std::string base = "http://127.0.0.1:5/tok";
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/clip.mp4", "http://127.0.0.1:5/tok/home/u/clip.mp4"},
      {"/media/My Drive/Spiel #1?.mp4",
       "http://127.0.0.1:5/tok/media/My%20Drive/Spiel%20%231%3F.mp4"},
      {"/x/\xc3\xa9t\xc3\xa9.png", "http://127.0.0.1:5/tok/x/%C3%A9t%C3%A9.png"},
  };
  for (const auto& [file, url] : cases) {
    EXPECT_EQ(app::local_files::file_url(base, file), url);
    // The base ends in the four characters "/tok", so cutting at its size less 4 leaves the
    // request target as a server receives it: the token, then the encoded file path.
    const auto path = app::local_files::request_path(std::string(url).substr(base.size() - 4));
    ASSERT_TRUE(path) << url;
    EXPECT_EQ(app::local_files::file_from_request_path(*path, "tok"), fs::path(file));
  }
  // The query is dropped and escapes are decoded once: %2F becomes a slash, and the % that comes
  // from %25 stays as it is.
  EXPECT_EQ(app::local_files::request_path("/tok/a%2Fb%25?v=%41"), "/tok/a/b%");
  // An escape cut short or with non-hex digits yields no path at all, rather than being passed
  // through as text.
  for (const char* target : {"/tok/a%", "/tok/a%4", "/tok/a%zz"}) {
    EXPECT_FALSE(app::local_files::request_path(target)) << target;
  }
  // The optional third argument becomes the v query, with its colons escaped.
  EXPECT_EQ(app::local_files::file_url(base, "/a/b.jpg", "2024-01-01T00:00:00Z"),
            "http://127.0.0.1:5/tok/a/b.jpg?v=2024-01-01T00%3A00%3A00Z");
  // The token must be the complete first segment, after a leading slash and with a file path
  // behind it. "/tokx/a" merely starts with the same letters, and "/tok/" names no file.
  for (const char* path : {"/other/a/b.jpg", "/tokx/a", "/tok", "/tok/", "tok/a", "/"}) {
    EXPECT_FALSE(app::local_files::file_from_request_path(path, "tok")) << path;
  }
  // The explicit length of 8 keeps the NUL and the b after it. Built from the bare literal, the
  // string would end at "/tok/a", which is a valid path.
  EXPECT_FALSE(app::local_files::file_from_request_path(std::string("/tok/a\0b", 8), "tok"));
}

// A scope over a temporary tree: the data directory, one chosen file, and files outside.
struct ScopeFixture {
  // Declared first because the paths below are initialised from it, and members are initialised in
  // declaration order.
  testing_support::TempDir root;
  fs::path data = root.path() / "data";
  fs::path chosen = root.path() / "videos/match.mp4";
  fs::path outside = root.path() / "videos/other.mp4";
  std::shared_ptr<app::local_files::FileScope> scope =
      std::make_shared<app::local_files::FileScope>();

  // The directories must exist before the writes, since an ofstream does not create them and its
  // failure would go unnoticed here.
  ScopeFixture() {
    fs::create_directories(data / "Library/c1");
    fs::create_directories(chosen.parent_path());
    // The letter changes at offset 1000, so a range across that point shows by its content whether
    // both ends are exact.
    write(data / "Library/c1/clip.mp4", std::string(1000, 'a') + std::string(1000, 'b'));
    write(chosen, "chosen-bytes");
    write(outside, "secret");
    // The link sits inside the allowed directory but its target does not, so a check of the name
    // alone would let it through.
    fs::create_symlink(outside, data / "escape.mp4");
    scope->allow_directory(data);
    scope->allow_file(chosen);
  }
  static void write(const fs::path& file, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // anything reads it.
    std::ofstream(file, std::ios::binary) << bytes;
  }
};

TEST(LocalFiles, ScopeHoldsDataDirectoryAndGrantedFilesOnly) {
  ScopeFixture f;
  // The scope judges where a path leads, not whether it exists: the missing file is allowed, which
  // leaves the server to answer 404. The directory itself is not a file in the scope, and a
  // relative path is refused.
  const std::pair<fs::path, bool> cases[] = {
      {f.data / "Library/c1/clip.mp4", true},
      {f.data / "Library/c1/missing.png", true},
      {f.chosen, true},
      {f.root.path() / "videos/./match.mp4", true},
      {f.outside, false},
      {f.data / "escape.mp4", false},  // a link leading out of the directory
      {f.data / "../videos/other.mp4", false},
      {f.data, false},
      {"relative/clip.mp4", false},
      {"/etc/passwd", false},
  };
  for (const auto& [file, allowed] : cases) EXPECT_EQ(f.scope->allows(file), allowed) << file;
}

class LocalFileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = app::local_files::LocalFileServer::start(f.scope, "quorvane://localhost",
                                                            pool.get_executor());
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(*started);
    const std::string base = server->base_url();
    const auto slash = base.find('/', 7);
    port = std::stoi(base.substr(base.rfind(':') + 1, slash - base.rfind(':') - 1));
    token_path = base.substr(slash);
  }
  std::string path_of(const fs::path& file) { return app::local_files::file_url(token_path, file); }
  // Each call makes its own client, so no connection carries over between requests. The result is
  // empty when the transport fails, so tests assert it before reading the status.
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path, headers);
  }

  // Members are destroyed in reverse order, so the server goes before the pool it runs on and the
  // files it serves. Keep it declared after both.
  boost::asio::thread_pool pool{2};
  ScopeFixture f;
  std::unique_ptr<app::local_files::LocalFileServer> server;
  int port = 0;
  std::string token_path;
};

TEST_F(LocalFileServerTest, ServesWholeFilesAndRanges) {
  const auto clip = path_of(f.data / "Library/c1/clip.mp4");
  auto whole = get(clip + "?v=123");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), 2000u);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

  // Offsets 998 and 999 hold a, 1000 and 1001 hold b; with both ends included that makes four
  // bytes.
  auto part = get(clip, {{"Range", "bytes=998-1001"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "aabb");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 998-1001/2000");

  auto tail = get(clip, {{"Range", "bytes=1990-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, std::string(10, 'b'));

  // The start lies past the 2000 bytes, so the answer carries the size alone, from which a client
  // can correct its range.
  auto beyond = get(clip, {{"Range", "bytes=5000-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */2000");

  auto chosen = get(path_of(f.chosen));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->status, 200);
  EXPECT_EQ(chosen->body, "chosen-bytes");
}

TEST_F(LocalFileServerTest, RefusesEverythingOutsideTheScope) {
  // Paired with the chosen file, which is in the scope, so that only the token can be the reason
  // for the refusal.
  const std::string wrong_token = "/0123456789abcdef0123456789abcdef";
  // 403 covers a bad token and a path outside the scope alike; 404 is left for a missing file
  // inside it. The third row puts "/../" between a valid token and the outside path.
  const std::pair<std::string, int> cases[] = {
      {path_of(f.outside), 403},
      {path_of(f.data / "escape.mp4"), 403},
      {token_path + "/../" + path_of(f.outside).substr(token_path.size() + 1), 403},
      {app::local_files::file_url(wrong_token, f.chosen), 403},
      {path_of(f.chosen).substr(token_path.size()), 403},  // no token at all
      {"/", 403},
      {path_of(f.data / "Library/c1/missing.png"), 404},
  };
  for (const auto& [path, status] : cases) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, status) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(LocalFileServerTest, CorsNamesOnlyThePageOrigin) {
  const auto clip = path_of(f.data / "Library/c1/clip.mp4");
  auto page = get(clip, {{"Origin", "quorvane://localhost"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "quorvane://localhost");
  // A foreign origin still gets the file; what it lacks is the header without which a browser
  // keeps the response from the page's script.
  auto other = get(clip, {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  EXPECT_EQ(other->status, 200);  // a plain read is not the browser's to share

  httplib::Client client("127.0.0.1", port);
  auto preflight = client.Options(
      clip, {{"Origin", "quorvane://localhost"}, {"Access-Control-Request-Headers", "range"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Range");
}

TEST_F(LocalFileServerTest, FilesGrantedLaterBecomeReadable) {
  auto before = get(path_of(f.outside));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 403);
  // The server is already running and has refused this file once, so the grant must take effect
  // without a restart.
  f.scope->allow_file(f.outside);
  auto after = get(path_of(f.outside));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
