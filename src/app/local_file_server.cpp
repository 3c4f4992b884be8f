// The loopback server of local files on Boost.Beast: every connection is a chain of
// asynchronous operations on a strand of the runtime's pool, with a deadline for each
// request and each piece sent, so no number of open connections holds the others up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "app/local_files.hpp"
#include "app/overlay_uploads.hpp"

namespace app::local_files {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// From the wait for a request to its last header byte: bytes trickled in do not extend it.
constexpr auto kRequestLimit = std::chrono::seconds(15);
// For each piece of a reply: a reader that stops reading loses its connection.
constexpr auto kWriteLimit = std::chrono::seconds(60);
constexpr std::size_t kPieceSize = 64 * 1024;
// Connections waiting for a request (idle or slow) beyond this many are closed, the one
// waiting longest first, so held connections never use up the program's descriptors.
constexpr std::size_t kMaxWaiting = 256;
constexpr std::size_t kHeaderLimit = 16 * 1024;
// From the last header byte to the last body byte of an upload.
constexpr auto kBodyLimit = std::chrono::seconds(60);
constexpr std::uint64_t kRefusedBodyLimit = 64 * 1024;

void keep_from_children(int fd) { (void)::fcntl(fd, F_SETFD, FD_CLOEXEC); }

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// What every connection reads; never changed after start.
struct Settings {
  std::shared_ptr<const FileScope> scope;
  std::string page_origin;
  std::string token;
  std::shared_ptr<overlay_uploads::Uploads> uploads;  // may be none
};

// A body is read only for an upload; any other request with one is refused.
using Request = http::request<http::string_body>;
// The head of a reply; its body is `text` or the bytes of `file` from `offset`.
struct Reply {
  http::response<http::empty_body> head;
  std::string text;
  FileDescriptor file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::optional<fs::path> real_path_of(int fd) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

void add_cors(const Request& req, Reply& reply, const std::string& origin) {
  if (req[http::field::origin] != origin) return;
  reply.head.set(http::field::access_control_allow_origin, origin);
  reply.head.set(http::field::vary, "Origin");
  reply.head.set(http::field::access_control_expose_headers,
                 "Content-Range, Accept-Ranges, Content-Length");
}

void set_text(Reply& reply, http::status status, std::string text) {
  reply.head.result(status);
  reply.head.set(http::field::content_type, "text/plain");
  reply.text = std::move(text);
  reply.length = reply.text.size();
}

void refuse(Reply& reply, http::status status) {
  set_text(reply, status, status == http::status::forbidden ? "Forbidden" : "Not Found");
}

// Opens the file once and checks what was opened: the name is resolved and checked, the
// resolved name is opened without following a link in its last part, and the real path
// of the open descriptor must lie in the scope, so a file swapped for a link at any
// moment is either refused or the very file that was checked.
std::optional<http::status> open_in_scope(const FileScope& scope, const fs::path& file,
                                          FileDescriptor& out, struct stat& info) {
  const auto checked = scope.resolve(file);
  if (!checked) return http::status::forbidden;
  // O_NONBLOCK: a FIFO or device is never waited on (and is refused below).
  FileDescriptor fd(
      ::open(checked->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? http::status::not_found : http::status::forbidden;
  }
  const auto real = real_path_of(fd.get());
  if (!real || !scope.contains(*real)) return http::status::forbidden;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return http::status::not_found;
  out = std::move(fd);
  return std::nullopt;
}

void answer_file(const Settings& settings, const Request& req, Reply& reply) {
  const auto path = request_path(req.target());
  const auto file = path ? file_from_request_path(*path, settings.token) : std::nullopt;
  if (!file) return refuse(reply, http::status::forbidden);
  struct stat info {};
  if (const auto refused = open_in_scope(*settings.scope, *file, reply.file, info)) {
    return refuse(reply, *refused);
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  reply.head.set(http::field::accept_ranges, "bytes");
  // Ranges are defined for GET only; an If-Range validator never matches, since no
  // validator is sent, and then the whole file is the answer.
  const bool ranged = req.method() == http::verb::get && req.count(http::field::if_range) == 0;
  const auto answer = ranged ? answer_range(req[http::field::range], size) : RangeAnswer{};
  if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
    reply.file = FileDescriptor();
    reply.head.result(http::status::range_not_satisfiable);
    reply.head.set(http::field::content_range, "bytes */" + std::to_string(size));
    return;
  }
  reply.head.set(http::field::content_type, media_type_for(*file));
  if (answer.kind == RangeAnswer::Kind::Partial) {
    reply.head.result(http::status::partial_content);
    reply.head.set(http::field::content_range, content_range(answer.range, size));
    reply.offset = answer.range.first;
    reply.length = answer.range.last - answer.range.first + 1;
  } else {
    reply.head.result(http::status::ok);
    reply.length = size;
  }
}

void answer_preflight(const Settings& settings, const Request& req, Reply& reply) {
  reply.head.result(http::status::no_content);
  if (req[http::field::origin] != settings.page_origin) return;
  reply.head.set(http::field::access_control_allow_origin, settings.page_origin);
  reply.head.set(http::field::vary, "Origin");
  reply.head.set(http::field::access_control_allow_methods, "GET, HEAD, POST");
  reply.head.set(http::field::access_control_allow_headers, "Range");
  reply.head.set(http::field::access_control_max_age, "600");
}

// What an upload's head allows before its body is read: the frame it is for, or the
// status that refuses it.
struct UploadAdmission {
  std::optional<UploadTarget> target;
  http::status refused = http::status::ok;
};

http::status refusal_status(overlay_uploads::Refusal refusal) {
  switch (refusal) {
    case overlay_uploads::Refusal::UnknownUpload:
      return http::status::not_found;
    case overlay_uploads::Refusal::BadFrameName:
      return http::status::bad_request;
    case overlay_uploads::Refusal::TooLarge:
      return http::status::payload_too_large;
    case overlay_uploads::Refusal::WriteFailed:
      break;
  }
  return http::status::internal_server_error;
}

// Only the carried page may upload, with this run's token, to an upload it began.
UploadAdmission admit_upload(const Settings& settings, const Request& req, std::uint64_t length,
                             bool chunked) {
  const auto path = request_path(req.target());
  auto target = path ? upload_target(*path, settings.token) : std::nullopt;
  if (!target || req[http::field::origin] != settings.page_origin) {
    return {std::nullopt, http::status::forbidden};
  }
  if (!settings.uploads) return {std::nullopt, http::status::not_found};
  if (chunked) return {std::nullopt, http::status::length_required};
  if (const auto refused = settings.uploads->admit(target->upload_id, target->frame, length)) {
    return {std::nullopt, refusal_status(*refused)};
  }
  return {std::move(target), http::status::ok};
}

Reply answer_upload(const Settings& settings, const Request& req, const UploadAdmission& admitted) {
  Reply reply;
  reply.head.version(req.version());
  reply.head.keep_alive(req.keep_alive());
  add_cors(req, reply, settings.page_origin);
  auto status = admitted.refused;
  if (admitted.target) {
    const auto failed =
        settings.uploads->write(admitted.target->upload_id, admitted.target->frame, req.body());
    status = failed ? refusal_status(*failed) : http::status::no_content;
  }
  if (status == http::status::no_content) {
    reply.head.result(status);
  } else {
    set_text(reply, status, std::string(http::obsolete_reason(status)));
  }
  reply.head.content_length(reply.length);
  return reply;
}

Reply answer(const Settings& settings, const Request& req) {
  Reply reply;
  reply.head.version(req.version());
  reply.head.keep_alive(req.keep_alive());
  add_cors(req, reply, settings.page_origin);
  switch (req.method()) {
    case http::verb::get:
    case http::verb::head:
      answer_file(settings, req, reply);
      break;
    case http::verb::options:
      answer_preflight(settings, req, reply);
      break;
    default:
      reply.head.set(http::field::allow, "GET, HEAD, OPTIONS, POST");
      set_text(reply, http::status::method_not_allowed, "Method Not Allowed");
  }
  // Set by hand: the body is sent after the head, piece by piece.
  reply.head.content_length(reply.length);
  if (req.method() == http::verb::head) {
    reply.text.clear();
    reply.file = FileDescriptor();
    reply.length = 0;
  }
  return reply;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<const Settings> settings)
      : stream_(std::move(socket)), settings_(std::move(settings)) {}

  void start() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->read_request(); });
  }

  void stop() {
    waiting_since_ = kAnswering;
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->stream_.socket().close(ec);
    });
  }

  // When it began to wait for its next request; kAnswering while it answers one.
  std::int64_t waiting_since() const { return waiting_since_; }
  static constexpr std::int64_t kAnswering = 0;

 private:
  static std::int64_t now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

  void read_request() {
    waiting_since_ = now();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // A longer body is refused from its head, before any of it is read.
    parser_->body_limit(overlay_uploads::kFrameLimit);
    stream_.expires_after(kRequestLimit);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    waiting_since_ = kAnswering;
    if (ec == http::error::body_limit) return send_refusal(http::status::payload_too_large);
    if (ec) {
      if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
          ec != net::error::operation_aborted && ec != net::error::connection_reset) {
        return send_refusal(http::status::bad_request);
      }
      return close();
    }
    if (parser_->get().method() == http::verb::post) {
      const auto length = parser_->content_length().value_or(0);
      upload_ = admit_upload(*settings_, parser_->get(), length, parser_->chunked());
      // A short refused body is still read, so the sender gets the answer rather than a
      // reset; a longer one is never held in memory for anyone.
      if (!upload_.target && (length > kRefusedBodyLimit || parser_->chunked())) {
        return send_refusal(upload_.refused);
      }
      if (parser_->is_done()) return on_body({});
      stream_.expires_after(kBodyLimit);
      http::async_read(
          stream_, buffer_, *parser_,
          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
      return;
    }
    if (!parser_->is_done()) return send_refusal(http::status::bad_request);
    reply_ = answer(*settings_, parser_->get());
    parser_.reset();
    send_head();
  }

  void on_body(beast::error_code ec) {
    if (ec) return close();
    reply_ = answer_upload(*settings_, parser_->get(), upload_);
    upload_ = {};
    parser_.reset();
    send_head();
  }

  // Answers and closes: what is left of the request is not read.
  void send_refusal(http::status status) {
    reply_ = Reply{};
    reply_.head.keep_alive(false);
    set_text(reply_, status, std::string(http::obsolete_reason(status)));
    reply_.head.content_length(reply_.length);
    send_head();
  }

  void send_head() {
    serializer_.emplace(reply_.head);
    stream_.expires_after(kWriteLimit);
    http::async_write_header(stream_, *serializer_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->close();
                               self->send_body();
                             });
  }

  void send_body() {
    if (reply_.length == 0) return finish();
    if (reply_.file.get() < 0) {
      stream_.expires_after(kWriteLimit);
      net::async_write(stream_, net::buffer(reply_.text),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->close();
                         self->finish();
                       });
      return;
    }
    piece_.resize(kPieceSize);
    send_piece();
  }

  void send_piece() {
    if (reply_.length == 0) return finish();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(reply_.length, kPieceSize));
    ssize_t got = 0;
    do {
      got = ::pread(reply_.file.get(), piece_.data(), want, static_cast<off_t>(reply_.offset));
    } while (got < 0 && errno == EINTR);
    // A file that shrank while being sent cannot fill the length promised: the
    // connection is closed so the reader sees the reply is incomplete.
    if (got <= 0) return close();
    reply_.offset += static_cast<std::uint64_t>(got);
    reply_.length -= static_cast<std::uint64_t>(got);
    stream_.expires_after(kWriteLimit);
    net::async_write(stream_, net::buffer(piece_.data(), static_cast<std::size_t>(got)),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->send_piece();
                     });
  }

  void finish() {
    const bool keep_alive = reply_.head.keep_alive();
    reply_ = Reply{};
    serializer_.reset();
    piece_ = {};
    if (!keep_alive) return close();
    read_request();
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  std::shared_ptr<const Settings> settings_;
  beast::flat_buffer buffer_{kHeaderLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
  UploadAdmission upload_;
  Reply reply_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::vector<char> piece_;
  std::atomic<std::int64_t> waiting_since_{now()};  // also read by the acceptor
};

// Takes connections until stopped; each pending operation holds it alive.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::any_io_executor executor, std::shared_ptr<const Settings> settings)
      : settings(std::move(settings)),
        acceptor(net::make_strand(executor)),
        pause(acceptor.get_executor()) {}

  void accept() {
    acceptor.async_accept(net::make_strand(acceptor.get_executor()),
                          [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                            self->on_accept(ec, std::move(socket));
                          });
  }

  void on_accept(beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) {
      stopped.set_value();
      return;
    }
    if (ec) {
      // Out of descriptors or a connection reset before it was taken: keep listening,
      // after a pause so a lasting failure does not spin.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([self = shared_from_this()](beast::error_code) { self->accept(); });
      return;
    }
    // Not inherited by what the program starts next (a new web process, a tool): a copy
    // held there keeps a connection open after ours is closed, and the reader's next
    // request on it is never answered.
    keep_from_children(socket.native_handle());
    // The head and the body go out in separate writes: without this, the second waits
    // for the reader's delayed acknowledgement.
    beast::error_code option_ec;
    socket.set_option(tcp::no_delay(true), option_ec);
    auto connection = std::make_shared<Connection>(std::move(socket), settings);
    remember(connection);
    connection->start();
    accept();
  }

  void remember(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<Connection>> waiting;
    for (const auto& weak : connections) {
      auto held = weak.lock();
      if (held && held->waiting_since() != Connection::kAnswering) waiting.push_back(held);
    }
    if (waiting.size() >= kMaxWaiting) {
      (*std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
        return a->waiting_since() < b->waiting_since();
      }))->stop();
    }
    connections.push_back(connection);
  }

  // Closes the acceptor and every connection; returns once no connection is taken any more.
  void stop() {
    net::post(acceptor.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->acceptor.close(ec);
      self->pause.cancel();
    });
    stopped.get_future().wait();
    std::lock_guard lock(mutex);
    for (const auto& weak : connections) {
      if (auto connection = weak.lock()) connection->stop();
    }
  }

  std::shared_ptr<const Settings> settings;
  tcp::acceptor acceptor;
  net::steady_timer pause;
  std::promise<void> stopped;
  std::mutex mutex;
  std::vector<std::weak_ptr<Connection>> connections;
};

}  // namespace

struct LocalFileServer::State {
  std::shared_ptr<Listener> listener;
  std::string base_url;
};

LocalFileServer::LocalFileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

LocalFileServer::~LocalFileServer() { state_->listener->stop(); }

const std::string& LocalFileServer::base_url() const { return state_->base_url; }

base::Result<std::unique_ptr<LocalFileServer>> LocalFileServer::start(
    std::shared_ptr<const FileScope> scope, std::string page_origin, net::any_io_executor executor,
    std::shared_ptr<overlay_uploads::Uploads> uploads) {
  auto token = make_token();
  if (!token) return token.error();
  auto settings = std::make_shared<const Settings>(
      Settings{std::move(scope), std::move(page_origin), std::move(*token), std::move(uploads)});
  auto listener = std::make_shared<Listener>(std::move(executor), settings);
  auto& acceptor = listener->acceptor;
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) keep_from_children(acceptor.native_handle());
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return base::fail("Could not start the local file server.");
  const auto port = acceptor.local_endpoint(ec).port();
  if (ec) return base::fail("Could not start the local file server.");
  auto state = std::make_unique<State>();
  state->base_url = "http://127.0.0.1:" + std::to_string(port) + "/" + settings->token;
  listener->accept();
  state->listener = std::move(listener);
  return std::make_unique<LocalFileServer>(std::move(state));
}

}  // namespace app::local_files
