/*
 * Runs the share upload commands against a local HTTP server that plays the storage, checking
 * which bytes and headers arrive and which requests are never sent. `Uploads` prepares a shell
 * with one clip in the library and sends commands through the dispatcher. Failure cases compare
 * the error text together with the number of requests received, because a file or URL that is
 * refused must be stopped before the first PUT.
 */
#include "secure_share/uploads.hpp"

#include <gtest/gtest.h>

#include "support/command_cases.hpp"
#include "support/files.hpp"
#include "support/local_server.hpp"
#include "video/clip_fixtures.hpp"

namespace {

using nlohmann::json;
using testing_support::TestShell;

// Pre-signed storage: records what it receives; paths starting /deny answer 403.
struct Storage {
  testing_support::LocalServer server;
  Storage() {
    server.routes().Put(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      // /empty answers 204 and other accepted paths 200, so both count as success in the tests.
      // req.path holds no query string, so signed parameters do not affect the match.
      res.status = req.path.rfind("/deny", 0) == 0 ? 403 : (req.path == "/empty" ? 204 : 200);
    });
  }
};

// The shell is declared after the storage and is therefore destroyed first, while the server still
// exists.
struct Uploads {
  Storage storage;
  TestShell shell;
  const app::CommandTable table = composition::build_command_table();
  std::filesystem::path clip_dir = shell.dir.path() / "data/Library/Clips/c1";
  // The length is given because the text begins with a NUL, which would otherwise end it at once:
  // 2 control bytes, 9 characters and 1 last byte make 12.
  std::string video_bytes = std::string("\0\1mp4-bytes\xff", 12);

  Uploads() {
    // The local server speaks plain HTTP, which the upload refuses unless this setting is on.
    shell.app.mutable_config().sign_in.allow_loopback_http = true;
    clip_fixtures::write_clip(clip_dir.parent_path(), "c1", clip_fixtures::meta_text("c1"));
    testing_support::write_file(clip_dir / "clip.mp4", video_bytes);
    testing_support::write_file(clip_dir / "thumbnail.jpg", "jpeg-bytes");
  }

  // Only the path of the video is passed; the command has to find the thumbnail of that clip by
  // itself.
  testing_support::Answer upload_clip(const std::string& video_path, const std::string& video_url,
                                      const std::string& thumb_url) {
    return shell.call(table, "upload_share_clip",
                      {{"clipFilePath", video_path},
                       {"videoUploadUrl", video_url},
                       {"thumbnailUploadUrl", thumb_url}});
  }
};

TEST(ShareUploads, ClipVideoAndThumbnailReachTheirUrls) {
  Uploads u;
  const auto answer =
      u.upload_clip((u.clip_dir / "clip.mp4").string(), u.storage.server.url("/v?X-Sig=a%2Fb&e=1"),
                    u.storage.server.url("/empty"));
  ASSERT_TRUE(answer.resolved) << answer.value;
  EXPECT_EQ(answer.value, nullptr);
  const auto sent = u.storage.server.received();
  ASSERT_EQ(sent.size(), 2u);
  // The target must arrive exactly as given. Decoding %2F into a slash would change a signed URL.
  EXPECT_EQ(sent[0].target, "/v?X-Sig=a%2Fb&e=1");
  EXPECT_EQ(sent[0].content_type, "video/mp4");
  EXPECT_EQ(sent[0].body, u.video_bytes);
  // The signature is in the URL, so no Authorization header may go along.
  EXPECT_EQ(sent[0].authorization, "");
  EXPECT_EQ(sent[1].content_type, "image/jpeg");
  EXPECT_EQ(sent[1].body, "jpeg-bytes");
}

TEST(ShareUploads, Failures) {
  struct Case {
    const char* name;
    std::function<void(Uploads&)> arrange;
    std::string video_url;  // relative to the storage stand-in unless absolute
    const char* error_prefix;
    // PUTs that reached the server: 1 when the video is rejected, since the thumbnail is then not
    // sent, and 0 when a check fails beforehand.
    std::size_t requests;
  };
  const Case cases[] = {
      {"video rejected", [](Uploads&) {}, "/deny",
       "Upload was rejected by storage (status 403 Forbidden).", 1},
      {"missing thumbnail",
       [](Uploads& u) { std::filesystem::remove(u.clip_dir / "thumbnail.jpg"); }, "/v",
       "Could not read this clip's thumbnail: ", 0},
      {"unparsable meta",
       [](Uploads& u) { testing_support::write_file(u.clip_dir / "meta.json", "{"); }, "/v",
       "Could not parse this clip's metadata: ", 0},
      {"thumbnail linked to a file outside the data directory",
       [](Uploads& u) {
         // x.jpg lies beside the data directory. The link's own path looks fine, so only resolving
         // it reveals that the content is from outside.
         testing_support::write_file(u.shell.dir.path() / "x.jpg", "secret");
         std::filesystem::remove(u.clip_dir / "thumbnail.jpg");
         std::filesystem::create_symlink(u.shell.dir.path() / "x.jpg",
                                         u.clip_dir / "thumbnail.jpg");
       },
       "/v", "Only files of the studio's own library can be shared.", 0},
      {"plain http elsewhere", [](Uploads&) {}, "http://storage.test/v", "Upload failed: ", 0},
      {"another file of the clip directory",
       [](Uploads& u) {
         // The metadata now names other.mp4, so clip.mp4 is in the right folder but is not the
         // clip's video.
         testing_support::write_file(u.clip_dir / "meta.json",
                                     clip_fixtures::meta_text("c1", {{"videoFile", "other.mp4"}}));
       },
       "/v", "Only files of the studio's own library can be shared.", 0},
      {"a file of the data directory beside the library",
       [](Uploads& u) {
         // The clip stays complete but now lies in data/c1, outside data/Library. clip_dir has to
         // follow, as the path sent below is built from it.
         std::filesystem::rename(u.clip_dir, u.shell.dir.path() / "data/c1");
         u.clip_dir = u.shell.dir.path() / "data/c1";
       },
       "/v", "Only files of the studio's own library can be shared.", 0},
      {"unusable url", [](Uploads&) {}, "not a url", "Upload failed: ", 0},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, because `arrange` alters the clip and the server's list of
    // requests grows.
    Uploads u;
    c.arrange(u);
    // A leading slash means a path on the local server; other text is passed on as it stands.
    // front() requires video_url not to be empty.
    const std::string url =
        c.video_url.front() == '/' ? u.storage.server.url(c.video_url) : c.video_url;
    const auto answer =
        u.upload_clip((u.clip_dir / "clip.mp4").string(), url, u.storage.server.url("/t"));
    EXPECT_FALSE(answer.resolved) << c.name;
    EXPECT_EQ(answer.value.get<std::string>().rfind(c.error_prefix, 0), 0u)
        << c.name << ": " << answer.value;
    EXPECT_EQ(u.storage.server.received().size(), c.requests) << c.name;
  }
}

TEST(ShareUploads, HttpsIsRequiredWithoutTheTestSetting) {
  Uploads u;
  // The same kind of loopback URL that works above is refused once the setting is off, with
  // nothing sent.
  u.shell.app.mutable_config().sign_in.allow_loopback_http = false;
  const auto answer = u.upload_clip((u.clip_dir / "clip.mp4").string(), u.storage.server.url("/v"),
                                    u.storage.server.url("/t"));
  EXPECT_EQ(answer.value, "Upload failed: only https URLs are accepted");
  EXPECT_TRUE(u.storage.server.received().empty());
}

TEST(ShareUploads, OnlyStoredAthleteImagesGoAsJpeg) {
  Uploads u;
  const auto data = u.shell.dir.path() / "data";
  // The content type is image/jpeg whatever the extension or the content: both files hold
  // "\x89PNG", and it arrives unchanged.
  for (const auto& image : {data / "Athletes/photos/a1.png", data / "Athletes/club-logos/a1.jpg"}) {
    testing_support::write_file(image, "\x89PNG");
    auto answer = u.shell.call(
        u.table, "upload_share_athlete_photo",
        {{"photoFilePath", image.string()}, {"photoUploadUrl", u.storage.server.url("/p")}});
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_EQ(u.storage.server.received().back().content_type, "image/jpeg");
    EXPECT_EQ(u.storage.server.received().back().body, "\x89PNG");
  }

  const auto outside = u.shell.dir.path() / "elsewhere.jpg";
  testing_support::write_file(outside, "x");
  testing_support::write_file(data / "library.json", "{}");
  // The link sits in an allowed folder but leads out of the data directory.
  std::filesystem::create_symlink(outside, data / "Athletes/photos/a2.jpg");
  // Being inside the data directory is not enough: library.json and the clip are refused as
  // athlete photos. Paths are judged by where they lead, so Athletes/photos/../../library.json
  // counts as data/library.json.
  for (const auto& path :
       {outside.string(), (data / "../elsewhere.jpg").string(), std::string("relative.jpg"),
        (data / "library.json").string(), (u.clip_dir / "clip.mp4").string(),
        (data / "Athletes/photos/a2.jpg").string(),
        (data / "Athletes/photos/../../library.json").string()}) {
    const auto answer =
        u.shell.call(u.table, "upload_share_athlete_photo",
                     {{"photoFilePath", path}, {"photoUploadUrl", u.storage.server.url("/p")}});
    EXPECT_EQ(answer.value, "Only files of the studio's own library can be shared.") << path;
  }
  // A missing file in an allowed folder gets the read error, not the refusal for its location.
  const auto answer = u.shell.call(u.table, "upload_share_athlete_photo",
                                   {{"photoFilePath", (data / "Athletes/photos/none.jpg").string()},
                                    {"photoUploadUrl", u.storage.server.url("/p")}});
  EXPECT_EQ(answer.value, "Could not read this athlete's photo: No such file or directory");
  // Still the two uploads of the first loop; the seven refused paths and the missing photo added
  // none.
  EXPECT_EQ(u.storage.server.received().size(), 2u);
}

}  // namespace
