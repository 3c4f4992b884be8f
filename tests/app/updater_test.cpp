// The updater against a local manifest server, with archives packed and signed with
// minisign at test time.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/updater/update_archive.hpp"
#include "app/updater/update_install.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using app::updater::UpdateOffer;
using testing_support::read_file;
using testing_support::write_file;

int run(const std::string& command) { return std::system(command.c_str()); }

struct SigningKey {
  fs::path public_file, secret_file;
  app::updater::PublicKey key;
};

SigningKey make_key(const fs::path& dir, const std::string& name) {
  SigningKey k{dir / (name + ".pub"), dir / (name + ".key"), {}};
  EXPECT_EQ(run("minisign -G -W -f -p '" + k.public_file.string() + "' -s '" +
                k.secret_file.string() + "' >/dev/null 2>&1"),
            0);
  auto key = app::updater::parse_public_key(read_file(k.public_file));
  EXPECT_TRUE(key) << key.error().message;
  if (key) k.key = *key;
  return k;
}

// minisign's own signature file of `file`; `legacy` makes the older "Ed" kind.
std::string sign(const SigningKey& key, const fs::path& file, bool legacy = false) {
  const fs::path sig = file.string() + ".minisig";
  EXPECT_EQ(
      run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.secret_file.string() +
          "' -m '" + file.string() + "' -x '" + sig.string() + "' >/dev/null 2>&1"),
      0);
  return read_file(sig);
}

// A program that tells `version` and otherwise prints `marker`.
std::string program_text(const std::string& marker, const std::string& version = "2.4.0") {
  return "#!/bin/sh\n[ \"$1\" = --version ] && { echo \"quorvane-studio " + version +
         "\"; exit 0; }\necho " + marker + "\n";
}

// A program folder packed as .tar.gz: one executable script and a data file.
fs::path pack_program(const fs::path& dir, const std::string& marker,
                      const std::string& version = "2.4.0") {
  const fs::path tree = dir / ("tree-" + marker);
  write_file(tree / "quorvane-studio", program_text(marker, version));
  ::chmod((tree / "quorvane-studio").c_str(), 0755);
  write_file(tree / "share" / "notes.txt", marker);
  const fs::path archive = dir / (marker + ".tar.gz");
  EXPECT_EQ(run("tar -czf '" + archive.string() + "' -C '" + tree.string() + "' ."), 0);
  return archive;
}

// The test servers are plain http on 127.0.0.1.
app::updater::TransferLimits loopback() {
  app::updater::TransferLimits limits;
  limits.loopback_http = true;
  return limits;
}

// A .tar.gz written by Python's tarfile from `entries` (Python expressions of TarInfo
// changes and data), for archives tar itself will not make.
fs::path python_tar(const fs::path& dir, const std::string& name,
                    const std::vector<std::string>& entries) {
  std::string script =
      "import tarfile,io\nt=tarfile.open('" + (dir / name).string() + "','w:gz')\n";
  for (const auto& e : entries) script += e + "\n";
  script += "t.close()\n";
  write_file(dir / (name + ".py"), script);
  EXPECT_EQ(run("python3 '" + (dir / (name + ".py")).string() + "'"), 0);
  return dir / name;
}

// One entry: path, mode, type ("f", "d") and data.
std::string tar_entry(const std::string& path, int mode, const std::string& data = "",
                      bool dir = false) {
  return "i=tarfile.TarInfo('" + path + "');i.mode=" + std::to_string(mode) +
         (dir ? ";i.type=tarfile.DIRTYPE;t.addfile(i)"
              : ";d=" + data + ";i.size=len(d);t.addfile(i,io.BytesIO(d))");
}

// The program folder of pack_program as a .tar.gz with symbolic links after it, in the
// order given: {name, target}.
fs::path program_with_links(const fs::path& dir, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& links) {
  const fs::path program = dir / ("program-" + name);
  write_file(program, program_text(name));
  ::chmod(program.c_str(), 0755);
  std::vector<std::string> entries = {"t.add('" + program.string() +
                                      "',arcname='quorvane-studio')"};
  for (const auto& [link, target] : links) {
    entries.push_back("i=tarfile.TarInfo('" + link + "');i.type=tarfile.SYMTYPE;i.linkname='" +
                      target + "';t.addfile(i)");
  }
  return python_tar(dir, name + ".tar.gz", entries);
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("quorvane-updater-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "keys");
    install = root / "opt" / "quorvane";
    write_file(install / "quorvane-studio", "old program");
    ::chmod((install / "quorvane-studio").c_str(), 0755);
    key = make_key(root / "keys", "release");

    server.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      const fs::path file = root / "served" / req.matches[1].str();
      if (!fs::exists(file)) {
        res.status = 404;
        return;
      }
      res.set_content(read_file(file), "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  void TearDown() override {
    server.stop();
    thread.join();
    fs::remove_all(root);
  }

  UpdateOffer serve(const fs::path& archive, const std::string& signature) {
    write_file(root / "served" / archive.filename(), read_file(archive));
    return UpdateOffer{"2.4.0", "", "", url("/files/" + archive.filename().string()), signature};
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  base::Result<void> install_offer(const UpdateOffer& offer,
                                   app::updater::TransferLimits limits = loopback()) {
    return app::updater::install_update(offer, key.key, {install, "quorvane-studio"},
                                        {started, chunk}, limits);
  }
  // The install is untouched and nothing was left beside it.
  void expect_untouched() {
    EXPECT_EQ(read_file(install / "quorvane-studio"), "old program");
    EXPECT_EQ(testing_support::names_in(install.parent_path()),
              std::vector<std::string>{"quorvane"});
  }

  fs::path root, install;
  SigningKey key;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::function<void(std::optional<std::uint64_t>)> started = [this](auto t) { total = t; };
  std::function<void(std::uint64_t)> chunk = [this](std::uint64_t n) { received += n; };
};

TEST_F(Updater, SignedArchiveReplacesTheInstallAndKeepsThePreviousOne) {
  for (bool legacy : {false, true}) {
    const auto archive = pack_program(root, legacy ? "legacy" : "prehashed");
    ASSERT_TRUE(install_offer(serve(archive, sign(key, archive, legacy))));
    EXPECT_EQ(read_file(install / "share" / "notes.txt"), legacy ? "legacy" : "prehashed");
    EXPECT_EQ(read_file(app::updater::previous_install_dir(install) / "quorvane-studio"),
              legacy ? program_text("prehashed") : "old program");
    EXPECT_EQ(total, fs::file_size(archive));
    EXPECT_EQ(received, fs::file_size(archive));
    received = 0;
  }
  app::updater::remove_previous_install(install);
  EXPECT_EQ(testing_support::names_in(install.parent_path()), std::vector<std::string>{"quorvane"});
}

TEST_F(Updater, SignatureAlsoAcceptedAsOneBase64Line) {
  const auto archive = pack_program(root, "b64");
  const std::string sig = sign(key, archive);
  std::string b64;
  ASSERT_EQ(
      run("base64 -w0 '" + archive.string() + ".minisig' > '" + (root / "b64").string() + "'"), 0);
  b64 = read_file(root / "b64");
  ASSERT_TRUE(install_offer(serve(archive, b64)));
}

TEST_F(Updater, UnverifiedOrUnsafeArchivesAreNeverInstalled) {
  const auto good = pack_program(root, "new");
  const std::string good_sig = sign(key, good);
  const auto other_key = make_key(root / "keys", "other");

  const auto tampered = root / "tampered.tar.gz";
  fs::copy_file(good, tampered);
  {
    std::fstream f(tampered, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);
    f.put('\x7f');
  }
  const auto escaping = root / "escaping.tar.gz";
  ASSERT_EQ(run("cd '" + root.string() +
                "' && python3 -c \"import tarfile,io;t=tarfile.open('escaping.tar.gz','w:gz');"
                "d=b'x';i=tarfile.TarInfo('../"
                "outside.txt');i.size=1;t.addfile(i,io.BytesIO(d));t.close()\""),
            0);
  const auto linking = root / "linking.tar.gz";
  ASSERT_EQ(run("cd '" + root.string() +
                "' && python3 -c \"import tarfile;t=tarfile.open('linking.tar.gz','w:gz');"
                "i=tarfile.TarInfo('etc');i.type=tarfile.SYMTYPE;i.linkname='/"
                "etc';t.addfile(i);t.close()\""),
            0);
  const auto empty_dir = root / "noprogram";
  fs::create_directories(empty_dir / "tree");
  write_file(empty_dir / "tree" / "readme", "no program");
  const auto no_program = root / "noprogram.tar.gz";
  ASSERT_EQ(
      run("tar -czf '" + no_program.string() + "' -C '" + (empty_dir / "tree").string() + "' ."),
      0);

  // Each link stays inside on its own; through the one before or after it, it leads out.
  const auto chain = program_with_links(root, "chain", {{"a", "."}, {"x", "a/.."}});
  const auto later_chain = program_with_links(root, "later", {{"x", "a/.."}, {"a", "."}});
  const auto deep_chain =
      program_with_links(root, "deep", {{"d", "share/.."}, {"share", "."}, {"x", "d/d/.."}});
  const auto looping = program_with_links(root, "loop", {{"l1", "l2"}, {"l2", "l1/x"}});

  struct Case {
    const char* name;
    UpdateOffer offer;
    const char* text;
  } cases[] = {
      {"tampered archive", serve(tampered, good_sig), "signature is not valid"},
      {"other key", serve(good, sign(other_key, good)), "signed with another key"},
      {"unreadable signature", serve(good, "not a signature"), "signature could not be read"},
      {"entry escaping the folder", serve(escaping, sign(key, escaping)), "lies outside"},
      {"link out of the folder", serve(linking, sign(key, linking)), "links outside"},
      {"link out through an earlier link", serve(chain, sign(key, chain)), "links outside"},
      {"link out through a later link", serve(later_chain, sign(key, later_chain)),
       "links outside"},
      {"link out through a chain of links", serve(deep_chain, sign(key, deep_chain)),
       "links outside"},
      {"links in a loop", serve(looping, sign(key, looping)), "links outside"},
      {"no program inside", serve(no_program, sign(key, no_program)), "holds no quorvane-studio"},
      {"missing archive", UpdateOffer{"2.4.0", "", "", url("/files/none.tar.gz"), good_sig},
       "server answered 404"},
  };
  for (const auto& c : cases) {
    auto result = install_offer(c.offer);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().message.find(c.text), std::string::npos)
        << c.name << ": " << result.error().message;
    EXPECT_NE(result.error().message.find("left as it is"), std::string::npos) << c.name;
    expect_untouched();
    EXPECT_FALSE(fs::exists(root / "opt" / "outside.txt")) << c.name;
  }
}

TEST_F(Updater, LinksThatStayInsideAreInstalled) {
  const auto archive = program_with_links(
      root, "linked", {{"lib", "."}, {"bin", "lib"}, {"tool", "bin/quorvane-studio"}});
  ASSERT_TRUE(install_offer(serve(archive, sign(key, archive))));
  EXPECT_EQ(read_file(install / "tool"), program_text("linked"));
  EXPECT_EQ(fs::read_symlink(install / "bin"), "lib");
}

TEST_F(Updater, TruncatedAndStalledDownloadsFail) {
  server.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("partial", 7);
                               return false;  // the connection drops
                             });
  });
  server.Get("/stalled", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write("start", 5);
                               std::this_thread::sleep_for(std::chrono::seconds(3));
                               return false;
                             });
  });
  app::updater::TransferLimits quick = loopback();
  quick.connect_timeout_sec = 2;
  quick.stall_timeout_sec = 1;
  for (const char* path : {"/truncated", "/stalled"}) {
    auto result = install_offer(UpdateOffer{"2.4.0", "", "", url(path), "sig"}, quick);
    ASSERT_FALSE(result) << path;
    EXPECT_NE(result.error().message.find("The update download failed"), std::string::npos)
        << result.error().message;
    expect_untouched();
  }
}

TEST(UpdateManifest, PlatformEntryAndVersions) {
  const std::string platform = "linux-x86_64";
  struct Case {
    const char* name;
    std::string manifest;
    const char* error;  // nullptr: read
  } cases[] = {
      {"complete",
       R"({"version":"2.4.0","notes":"n","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
       nullptr},
      {"other platform only",
       R"({"version":"2.4.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "No update is published for this platform (linux-x86_64)."},
      {"no signature", R"({"version":"2.4.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "The update for this platform has no download address or signature."},
      {"label instead of version",
       R"({"version":"V2.4","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
       "The update information names no valid version."},
      {"not json", "<html>", "The update information could not be read."},
  };
  for (const auto& c : cases) {
    auto offer = app::updater::read_manifest(c.manifest, platform);
    if (c.error == nullptr) {
      ASSERT_TRUE(offer) << c.name;
      EXPECT_EQ(offer->url, "u");
      EXPECT_EQ(offer->notes, "n");
    } else {
      ASSERT_FALSE(offer) << c.name;
      EXPECT_EQ(offer.error().message, c.error) << c.name;
    }
  }
  struct Newer {
    const char* candidate;
    const char* current;
    bool newer;
  } versions[] = {{"2.3.2", "2.3.1", true},  {"2.10.0", "2.9.9", true}, {"2.3.1", "2.3.1", false},
                  {"2.3.0", "2.3.1", false}, {"2.4", "2.3.1", false},   {"2.4.0.1", "2.3.1", false},
                  {"x.4.0", "2.3.1", false}};
  for (const auto& v : versions) {
    EXPECT_EQ(app::updater::is_newer_version(v.candidate, v.current), v.newer)
        << v.candidate << " vs " << v.current;
  }
}

TEST(UpdateInstallDir, OnlyAWritableFolderIsReplaceable) {
  const fs::path dir = fs::temp_directory_path() / ("quorvane-rw-" + std::to_string(::getpid()));
  fs::create_directories(dir / "app");
  auto found = app::updater::replaceable_install_dir(dir / "app" / "quorvane-studio");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir / "app");
  // Permissions bind only users other than root.
  if (::geteuid() != 0) {
    ::chmod(dir.c_str(), 0555);
    auto refused = app::updater::replaceable_install_dir(dir / "app" / "quorvane-studio");
    ::chmod(dir.c_str(), 0755);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("cannot update itself"), std::string::npos);
  }
  fs::remove_all(dir);
}

TEST(UpdateInstallDir, AKilledUpdatesStagingFolderIsRemovedAtStart) {
  const fs::path dir = fs::temp_directory_path() / ("quorvane-st-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path install = dir / "app";
  fs::create_directories(install);
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".app.update-0123456789ab", true},   // what install_update makes
      {".app.update-0123456789a", false},   // too short
      {".app.update-0123456789AB", false},  // not the program's digits
      {".other.update-0123456789ab", false}, {"app.update-0123456789ab", false},
      {".app.previous-0123456789ab", false},
  };
  for (const auto& c : cases) write_file(dir / c.name / "program" / "quorvane-studio", "x");
  write_file(dir / "outside" / "kept", "x");
  fs::create_directory_symlink(dir / "outside", dir / ".app.update-aaaaaaaaaaaa");

  app::updater::remove_unfinished_updates(install);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(dir / ".app.update-aaaaaaaaaaaa")) << "a link is never followed";
  EXPECT_TRUE(fs::exists(dir / "outside" / "kept"));
  EXPECT_TRUE(fs::exists(install));
  fs::remove_all(dir);
}

TEST_F(Updater, FilesGetOrdinaryModesWhateverTheArchiveSays) {
  const std::string program = "b'" + program_text("modes") + "'";
  // Python needs the newlines of the script escaped inside its bytes literal.
  std::string escaped;
  for (char ch : program) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  const auto archive = python_tar(
      root, "modes.tar.gz",
      {tar_entry("quorvane-studio", 06755, escaped), tar_entry("share", 0777, "", true),
       tar_entry("share/notes.txt", 0666, "b'notes'"), tar_entry("share/tool", 04777, "b'tool'")});
  ASSERT_TRUE(install_offer(serve(archive, sign(key, archive))));
  struct Case {
    const char* file;
    unsigned mode;
  } cases[] = {
      {"quorvane-studio", 0755}, {"share", 0755}, {"share/notes.txt", 0644}, {"share/tool", 0755}};
  for (const auto& c : cases) {
    struct stat info {};
    ASSERT_EQ(::lstat((install / c.file).c_str(), &info), 0) << c.file;
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.file;
  }
}

TEST_F(Updater, ArchivesThatAreNotWhatWasOfferedAreRefused) {
  const std::string program = "b'#!/bin/sh\\necho new\\n'";
  const auto twice = python_tar(
      root, "twice.tar.gz",
      {tar_entry("quorvane-studio", 0755, program), tar_entry("./quorvane-studio", 0755, "b'x'")});
  const auto older = pack_program(root, "older", "2.3.9");
  const auto silent_tree = root / "silent";
  write_file(silent_tree / "quorvane-studio", "#!/bin/sh\nexit 0\n");
  ::chmod((silent_tree / "quorvane-studio").c_str(), 0755);
  const auto silent = root / "silent.tar.gz";
  ASSERT_EQ(run("tar -czf '" + silent.string() + "' -C '" + silent_tree.string() + "' ."), 0);
  struct Case {
    const char* name;
    fs::path archive;
    const char* text;
  } cases[] = {
      {"one name twice", twice, "quorvane-studio\" comes twice in it"},
      {"an older version", older, "The update is version 2.3.9, not the offered 2.4.0."},
      {"no version told", silent, "could not tell its version: it printed no version"},
  };
  for (const auto& c : cases) {
    auto result = install_offer(serve(c.archive, sign(key, c.archive)));
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().message.find(c.text), std::string::npos)
        << c.name << ": " << result.error().message;
    expect_untouched();
  }
}

TEST_F(Updater, DownloadsStopAtTheirBound) {
  std::atomic<std::uint64_t> sent{0};
  // Without a length the server would send for ever; with one it announces too much.
  server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&](size_t, httplib::DataSink& sink) {
                                       const std::string block(64 * 1024, 'x');
                                       sent += block.size();
                                       return sink.write(block.data(), block.size());
                                     });
  });
  server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1 << 30, "application/octet-stream",
                             [&](size_t, size_t, httplib::DataSink& sink) {
                               const std::string block(64 * 1024, 'x');
                               sent += block.size();
                               return sink.write(block.data(), block.size());
                             });
  });
  auto limits = loopback();
  limits.max_archive_bytes = 1 << 20;
  for (const char* path : {"/endless", "/announced"}) {
    SCOPED_TRACE(path);
    received = 0;
    auto result = install_offer(UpdateOffer{"2.4.0", "", "", url(path), "sig"}, limits);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("larger than an update can be"), std::string::npos)
        << result.error().message;
    EXPECT_LE(received, limits.max_archive_bytes);
    expect_untouched();
  }
  // The server stopped soon after the bound, never near the gigabyte announced.
  EXPECT_LT(sent.load(), 64u << 20);

  server.Get("/big-manifest", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(2 << 20, ' '), "application/json");
  });
  auto manifest = app::updater::fetch_text(url("/big-manifest"), loopback());
  ASSERT_FALSE(manifest);
  EXPECT_NE(manifest.error().message.find("larger than an update can be"), std::string::npos);
}

TEST_F(Updater, OnlySecureAddressesAreRead) {
  const auto archive = pack_program(root, "plain");
  const auto offer = serve(archive, sign(key, archive));
  struct Case {
    const char* name;
    std::string url;
    bool loopback_http;
  } cases[] = {
      {"plain http outside the tests", offer.url, false},
      {"plain http to another host in the tests", "http://localhost.invalid/update.tar.gz", true},
      {"plain http to another host named like the loopback one",
       "http://127.0.0.1:80@localhost.invalid/update.tar.gz", true},
      {"another scheme", "ftp://127.0.0.1/update.tar.gz", true},
      {"user information towards the tests' own server",
       "http://release:secret@127.0.0.1:" + std::to_string(port) + "/files/plain.tar.gz", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto limits = loopback();
    limits.loopback_http = c.loopback_http;
    auto result = install_offer(UpdateOffer{"2.4.0", "", "", c.url, offer.signature}, limits);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("not a secure (https) one"), std::string::npos)
        << result.error().message;
    expect_untouched();
    auto manifest = app::updater::fetch_text(c.url, limits);
    ASSERT_FALSE(manifest);
    EXPECT_NE(manifest.error().message.find("not a secure (https) one"), std::string::npos);
  }
  // A redirect to plain http is not followed, even to the tests' own server.
  server.Get("/moved",
             [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(offer.url); });
  auto moved = install_offer(UpdateOffer{"2.4.0", "", "", url("/moved"), offer.signature});
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().message.find("not a secure (https) one"), std::string::npos)
      << moved.error().message;
  expect_untouched();
}

TEST(UpdateArchive, UnpackingStopsAtItsBounds) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvane-bounds-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto zeros = python_tar(dir, "zeros.tar.gz", {tar_entry("zeros", 0644, "bytes(4<<20)")});
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back(tar_entry("f" + std::to_string(i), 0644, "b'x'"));
  const auto crowded = python_tar(dir, "crowded.tar.gz", many);
  const app::updater::UnpackLimits limits{1 << 20, 20};
  for (const auto& archive : {zeros, crowded}) {
    SCOPED_TRACE(archive.filename());
    const auto out = dir / ("out-" + archive.stem().string());
    fs::create_directories(out);
    auto result = app::updater::unpack_archive(archive, out, limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "The update archive is larger than an update can be and was not installed.");
    std::uint64_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) written += e.file_size();
    }
    EXPECT_LE(written, limits.max_total_bytes + (256 << 10));
    // Within the bounds the same archives unpack.
    const auto roomy = dir / ("roomy-" + archive.stem().string());
    fs::create_directories(roomy);
    EXPECT_TRUE(app::updater::unpack_archive(archive, roomy, {8 << 20, 40}));
  }
  fs::remove_all(dir);
}

}  // namespace
