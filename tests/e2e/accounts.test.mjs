// Sign-in in the real studio against local stand-ins of Google and the backend: the
// browser step is done by the test, the session lives in a real gnome-keyring.
import assert from "node:assert/strict";
import { generateKeyPairSync, sign } from "node:crypto";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  eventually,
  installBrowser,
  makeProfile,
  startKeyring,
  startStudio,
} from "./harness.mjs";

const b64url = (data) => Buffer.from(data).toString("base64url");
const shown = (selector) => `document.querySelector('${selector}') !== null`;
const menuItem = (text) =>
  `[...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === ${JSON.stringify(text)})`;

// What the stand-ins see comes in the program's own time, late on a busy machine.
const waitUntil = (done) =>
  eventually(() => assert.ok(done(), "the stand-in was never asked"));

function listen(handler) {
  return new Promise((resolve) => {
    const server = createServer(handler);
    server.listen(0, "127.0.0.1", () =>
      resolve({ server, url: `http://127.0.0.1:${server.address().port}` }),
    );
  });
}

function body(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
  });
}

// Google: the authorization page redirects with a code, the token endpoint answers with
// an ID token signed by a key made now, the key set publishes that key.
async function googleStandIn() {
  const { privateKey, publicKey } = generateKeyPairSync("rsa", {
    modulusLength: 2048,
  });
  const jwk = {
    ...publicKey.export({ format: "jwk" }),
    kid: "e2e-key",
    alg: "RS256",
  };
  // `hold`, when set, is a promise the token endpoint waits for before it answers.
  const stand = { tokenRequests: [], keySetRequests: 0, hold: null };
  const { server, url } = await listen(async (req, res) => {
    const u = new URL(req.url, url);
    if (u.pathname === "/o/oauth2/v2/auth") {
      const back = `${u.searchParams.get("redirect_uri")}/?code=e2e-code&state=${encodeURIComponent(u.searchParams.get("state"))}`;
      res.writeHead(302, { Location: back }).end();
    } else if (u.pathname === "/token") {
      const form = new URLSearchParams((await body(req)).toString());
      stand.tokenRequests.push(form);
      await stand.hold;
      const now = Math.floor(Date.now() / 1000);
      const header = b64url(JSON.stringify({ alg: "RS256", kid: "e2e-key" }));
      const claims = b64url(
        JSON.stringify({
          iss: url,
          aud: form.get("client_id"),
          sub: "e2e-user",
          email: "coach@e2e.test",
          email_verified: true,
          given_name: "Eva",
          name: "Eva Coach",
          exp: now + 3600,
        }),
      );
      const signature = sign(
        "sha256",
        Buffer.from(`${header}.${claims}`),
        privateKey,
      );
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          id_token: `${header}.${claims}.${b64url(signature)}`,
          refresh_token: "e2e-refresh",
        }),
      );
    } else if (u.pathname === "/oauth2/v3/certs") {
      stand.keySetRequests += 1;
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ keys: [jwk] }));
    } else {
      res.writeHead(404).end();
    }
  });
  return Object.assign(stand, { server, url });
}

// The backend: account resolution with a session token, and a pre-signed upload target.
async function backendStandIn() {
  const stand = { uploads: [], resolves: 0 };
  const { server, url } = await listen(async (req, res) => {
    const data = await body(req);
    if (req.url === "/auth/provider/resolve") {
      stand.resolves += 1;
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          sessionToken: "e2e-backend-token",
          sessionTokenExpiresAt: Math.floor(Date.now() / 1000) + 3600,
        }),
      );
    } else if (req.method === "PUT" && req.url.startsWith("/upload/")) {
      stand.uploads.push({
        url: req.url,
        type: req.headers["content-type"],
        data,
      });
      res.writeHead(200).end();
    } else {
      res.writeHead(404).end();
    }
  });
  return Object.assign(stand, { server, url });
}

// A browser for the profile that only writes down what it was asked to open; answers a
// reader of the last link it got.
async function installRecordingBrowser(profile) {
  const opened = path.join(profile.root, "opened-urls.txt");
  await installBrowser(profile, `printf '%s\\n' "$1" >> '${opened}'`);
  return () =>
    eventually(async () => {
      const text = await readFile(opened, "utf8").catch(() => "");
      assert.ok(text.trim(), "the sign-in page was never opened");
      return text.trim().split("\n").at(-1);
    });
}

describe("accounts", () => {
  let google, backend, profile, openedUrl;
  // This test signs in by itself, then relies on what the keychain keeps.
  const options = (session = "kept") => ({ env: env(), session });
  const env = () => ({
    QUORVANE_TEST_GOOGLE_URL: google.url,
    QUORVANE_TEST_BACKEND_URL: backend.url,
  });

  before(async () => {
    // A fresh unlocked keyring on this session bus.
    await startKeyring();
    google = await googleStandIn();
    backend = await backendStandIn();
    profile = await makeProfile();
    openedUrl = await installRecordingBrowser(profile);
  });

  after(async () => {
    google?.server.close();
    backend?.server.close();
    await profile?.remove();
  });

  test("google sign-in, restart, logout and an upload", async () => {
    let studio = await startStudio(profile, options("signed-out"));
    try {
      const login = studio.invoke("google_login", { locale: "de" });
      // The browser step: the authorization page redirects to the loopback listener.
      const page = await openedUrl();
      assert.match(
        page,
        /^http:\/\/127\.0\.0\.1:\d+\/o\/oauth2\/v2\/auth\?client_id=e2e-client&/,
      );
      assert.match(page, /&hl=de$/);
      const redirect = await fetch(page, { redirect: "manual" });
      assert.equal(redirect.status, 302);
      const landing = await fetch(redirect.headers.get("location"));
      assert.equal(landing.status, 200);
      assert.match(await landing.text(), /Signed in successfully\./);

      const user = await login;
      assert.equal(user.ok, true, JSON.stringify(user));
      assert.deepEqual(user.value, {
        provider: "google",
        providerUserId: "e2e-user",
        email: "coach@e2e.test",
        emailVerified: true,
        firstName: "Eva",
        lastName: null,
        displayName: "Eva Coach",
        avatarUrl: null,
      });
      assert.equal(google.tokenRequests[0].get("code"), "e2e-code");
      await eventually(async () =>
        assert.equal(
          (await studio.invoke("get_backend_session_token")).value,
          "e2e-backend-token",
        ),
      );

      // A clip of the library reaches its pre-signed URL byte for byte.
      const clipDir = path.join(profile.appDataDir, "Library/Clips/c1");
      await mkdir(clipDir, { recursive: true });
      const video = Buffer.from([0, 1, 2, 250, 251, 252]);
      await writeFile(path.join(clipDir, "clip.mp4"), video);
      await writeFile(path.join(clipDir, "thumbnail.jpg"), "jpeg");
      await writeFile(
        path.join(clipDir, "meta.json"),
        JSON.stringify({
          id: "c1",
          name: "Clip",
          createdAt: "2026-03-01T10:00:00.000Z",
          durationSec: 5,
          sourceDisplayName: "m.mp4",
          sourceRef: "/m.mp4",
          sourceStartSec: 0,
          sourceEndSec: 5,
          sourcePausePointSec: 1,
          clipPausePointSec: 1,
          videoFile: "clip.mp4",
          thumbnailFile: "thumbnail.jpg",
          hasDrawings: false,
        }),
      );
      const upload = await studio.invoke("upload_share_clip", {
        clipFilePath: path.join(clipDir, "clip.mp4"),
        videoUploadUrl: `${backend.url}/upload/video?sig=a%2Fb`,
        thumbnailUploadUrl: `${backend.url}/upload/thumb`,
      });
      assert.deepEqual(upload, { ok: true, value: null });
      assert.equal(backend.uploads[0].url, "/upload/video?sig=a%2Fb");
      assert.equal(backend.uploads[0].type, "video/mp4");
      assert.deepEqual(backend.uploads[0].data, video);
      assert.equal(backend.uploads[1].type, "image/jpeg");
    } finally {
      await studio.stop();
    }

    // A restart restores the session from the keychain, without the browser, and
    // revalidates it behind the studio. A logout while that revalidation still runs wins:
    // Google's answer is held until the user has logged out through the account menu.
    let release;
    google.hold = new Promise((resolve) => (release = resolve));
    const grantsBefore = google.tokenRequests.length;
    studio = await startStudio(profile, options());
    try {
      // No language was chosen on this profile yet: the language screen comes first.
      await studio.waitFor(
        `${shown('[data-locale="en"]')} || ${shown('[data-testid="studio-shell"]')}`,
      );
      await studio.evaluate(
        `document.querySelector('[data-locale="en"]')?.click();`,
      );
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
      await waitUntil(() => google.tokenRequests.length > grantsBefore);
      assert.equal(
        google.tokenRequests.at(-1).get("grant_type"),
        "refresh_token",
      );
      await studio.evaluate(
        `document.querySelector('button[aria-label="Account menu"]').click();`,
      );
      await studio.waitFor(menuItem("Logout"));
      await studio.evaluate(`${menuItem("Logout")}.click();`);
      await studio.waitFor(shown('[data-testid="sign-in-screen"]'));
      const keySetsBefore = google.keySetRequests;
      google.hold = null;
      release();
      // The held answer is verified with the key set; what the revalidation stores would
      // be stored right after.
      await waitUntil(() => google.keySetRequests > keySetsBefore);
      assert.deepEqual(await studio.invoke("get_backend_session_token"), {
        ok: true,
        value: null,
      });
    } finally {
      await studio.stop();
    }

    studio = await startStudio(profile, options());
    try {
      assert.deepEqual(await studio.invoke("restore_session"), {
        ok: true,
        value: null,
      });
    } finally {
      await studio.stop();
    }
  });
});
