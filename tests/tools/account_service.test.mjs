// The local account service over HTTP: sessions are required and checked, e-mail codes
// sign in once, shares and their uploads land in the data directory, and everything
// survives a restart of the service.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  mkdir,
  mkdtemp,
  readdir,
  readFile,
  rm,
  writeFile,
} from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  startAccountService,
  testSessionToken,
} from "../../tools/account_service/service.mjs";
import { hashToken } from "../../tools/account_service/common.mjs";
import { openStore } from "../../tools/account_service/store.mjs";

const dirs = [];
async function freshDir() {
  const dir = await mkdtemp(path.join(tmpdir(), "account-service-test-"));
  dirs.push(dir);
  return dir;
}
after(() =>
  Promise.all(dirs.map((d) => rm(d, { recursive: true, force: true }))),
);

/** A service whose printed lines are kept in `printed`. */
async function start(dataDir, options = {}) {
  const printed = [];
  const service = await startAccountService({
    dataDir,
    print: (line) => printed.push(line),
    ...options,
  });
  return Object.assign(service, { printed });
}

async function call(service, method, route, { token, body, raw } = {}) {
  const res = await fetch(service.url + route, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { "Content-Type": "application/json" } : {}),
    },
    body: raw ?? (body !== undefined ? JSON.stringify(body) : undefined),
    redirect: "manual",
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {}
  return { status: res.status, json, headers: res.headers };
}

/** Signs `email` in with the code the service printed; the session token. */
async function signIn(service, email) {
  const requested = await call(service, "POST", "/auth/email/request-code", {
    body: { email, locale: "en" },
  });
  assert.equal(requested.status, 200);
  const code = service.printed.at(-1).match(/: (\d{6}) /)[1];
  const verified = await call(service, "POST", "/auth/email/verify-code", {
    body: { challengeId: requested.json.challengeId, code },
  });
  assert.equal(verified.status, 200);
  return verified.json.sessionToken;
}

const shareBody = (operationKey, mode = "link") => ({
  title: "Set pieces",
  folders: [
    {
      id: "f1",
      name: "Set pieces",
      clips: [
        {
          id: "c1",
          name: "Corner",
          durationSec: 2,
          hasDrawings: false,
          hasVoice: false,
          athleteIds: [],
        },
      ],
      folders: [],
    },
  ],
  mode,
  ...(mode === "direct" ? { recipients: [{ recipientType: "self" }] } : {}),
  operationKey,
  athletes: [],
});

describe("account service", () => {
  let dataDir;
  let service;
  let token;

  before(async () => {
    dataDir = await freshDir();
    service = await start(dataDir);
    token = await signIn(service, "Mia.Coach@club.test");
  });
  after(() => service?.close());

  test("every account request needs a valid, unexpired session token", async () => {
    const expired = "expired-token";
    service.store.state.sessions[hashToken(expired)] = {
      accountId: Object.keys(service.store.state.accounts)[0],
      expiresAt: Math.floor(Date.now() / 1000) - 1,
    };
    const routes = [
      ["GET", "/session/bootstrap"],
      ["PUT", "/account/profile"],
      ["GET", "/team-members"],
      ["POST", "/team-members"],
      ["DELETE", "/team-members/x"],
      ["POST", "/share"],
      ["GET", "/shares"],
      ["GET", "/share/x/analytics"],
      ["POST", "/share/x/publish"],
      ["POST", "/share/x/delete"],
      ["GET", "/share/x/link"],
    ];
    // The test mode's fixed token means nothing to a service outside that mode.
    for (const bad of [undefined, "not-a-session", expired, testSessionToken])
      for (const [method, route] of routes) {
        const body = method === "GET" ? undefined : {};
        const reply = await call(service, method, route, { token: bad, body });
        assert.equal(reply.status, 401, `${method} ${route} with ${bad}`);
        assert.deepEqual(reply.json, { error: "unauthorized" });
      }
    const bootstrap = await call(service, "GET", "/session/bootstrap", {
      token,
    });
    assert.equal(bootstrap.status, 200);
    assert.equal(typeof bootstrap.json.accountId, "string");
  });

  test("an e-mail code is printed, refused when wrong, limited in attempts and used once", async () => {
    const email = "analyst@club.test";
    assert.equal(
      (
        await call(service, "POST", "/auth/email/request-code", {
          body: { email: "no-at-sign" },
        })
      ).status,
      400,
    );
    const requested = await call(service, "POST", "/auth/email/request-code", {
      body: { email },
    });
    const line = service.printed.at(-1);
    assert.match(line, /^Sign-in code for analyst@club\.test: \d{6} /);
    const code = line.match(/: (\d{6}) /)[1];
    assert.match(
      await readFile(path.join(dataDir, "account-service.log"), "utf8"),
      new RegExp(code),
    );
    const verify = (c, challengeId = requested.json.challengeId) =>
      call(service, "POST", "/auth/email/verify-code", {
        body: { challengeId, code: c },
      });
    const wrong = code === "000000" ? "000001" : "000000";
    assert.equal((await verify(wrong, "__proto__")).status, 401);
    assert.equal((await verify(code, "no-such-challenge")).status, 401);
    for (let i = 0; i < 5; i++) assert.equal((await verify(wrong)).status, 401);
    assert.equal((await verify(code)).status, 429, "too many wrong codes");

    const again = await call(service, "POST", "/auth/email/request-code", {
      body: { email },
    });
    const fresh = service.printed.at(-1).match(/: (\d{6}) /)[1];
    const verified = await verify(fresh, again.json.challengeId);
    assert.equal(verified.status, 200);
    assert.equal(verified.json.email, email);
    assert.equal(verified.json.emailVerified, true);
    assert.ok(verified.json.sessionTokenExpiresAt > Date.now() / 1000);
    assert.equal(
      (await verify(fresh, again.json.challengeId)).status,
      401,
      "used once",
    );
  });

  test("the same e-mail in another case signs in to the same account", async () => {
    const other = await signIn(service, "mia.coach@CLUB.test");
    const a = await call(service, "GET", "/session/bootstrap", { token });
    const b = await call(service, "GET", "/session/bootstrap", {
      token: other,
    });
    assert.equal(a.json.accountId, b.json.accountId);
  });

  test("a share stores its uploads in the data directory and is published once they are there", async () => {
    const created = await call(service, "POST", "/share", {
      token,
      body: shareBody("op-1"),
    });
    assert.equal(created.status, 200);
    const { shareId, uploadUrls } = created.json;
    assert.equal(
      (await call(service, "POST", `/share/${shareId}/publish`, { token }))
        .status,
      409,
    );

    const video = Buffer.from("not really a video, but bytes");
    const put = await fetch(uploadUrls.c1.videoUploadUrl, {
      method: "PUT",
      body: video,
    });
    assert.equal(put.status, 200);
    const stored = path.join(dataDir, "uploads", shareId, "clip-1.mp4");
    assert.deepEqual(await readFile(stored), video);
    assert.equal(
      (
        await fetch(`${service.url}/upload/guessed-key`, {
          method: "PUT",
          body: "x",
        })
      ).status,
      404,
    );

    const published = await call(service, "POST", `/share/${shareId}/publish`, {
      token,
    });
    assert.equal(published.status, 200);
    assert.ok(published.json.expiresAt);
    const retried = await call(service, "POST", "/share", {
      token,
      body: shareBody("op-1"),
    });
    assert.equal(retried.json.alreadyCompleted, true);
    assert.equal(retried.json.shareId, shareId);

    const link = await call(service, "GET", `/share/${shareId}/link`, {
      token,
    });
    assert.equal(link.json.token, created.json.token);
    const listed = await call(service, "GET", "/shares", { token });
    assert.deepEqual(
      listed.json.shares.map((s) => [s.id, s.clipCount]),
      [[shareId, 1]],
    );

    // Another account sees none of it.
    const stranger = await signIn(service, "rival@other.test");
    assert.deepEqual(
      (await call(service, "GET", "/shares", { token: stranger })).json.shares,
      [],
    );
    for (const [method, route] of [
      ["GET", `/share/${shareId}/analytics`],
      ["POST", `/share/${shareId}/delete`],
      ["GET", `/share/${shareId}/link`],
    ])
      assert.equal(
        (await call(service, method, route, { token: stranger })).status,
        404,
      );

    assert.equal(
      (await call(service, "POST", `/share/${shareId}/delete`, { token }))
        .status,
      200,
    );
    await assert.rejects(readFile(stored), { code: "ENOENT" });
    assert.equal(
      (
        await fetch(uploadUrls.c1.thumbnailUploadUrl, {
          method: "PUT",
          body: "x",
        })
      ).status,
      404,
    );
  });

  test("an upload must announce its length, within the bound of its kind", async () => {
    const created = await call(service, "POST", "/share", {
      token,
      body: shareBody("op-bounds"),
    });
    const { shareId, uploadUrls } = created.json;
    const { thumbnailUploadUrl } = uploadUrls.c1;
    const unannounced = new ReadableStream({
      start(controller) {
        controller.enqueue(new Uint8Array(1024));
        controller.close();
      },
    });
    for (const [name, init, status] of [
      ["a picture past its bound", { body: Buffer.alloc((16 << 20) + 1) }, 413],
      ["no length announced", { body: unannounced, duplex: "half" }, 411],
    ]) {
      const put = await fetch(thumbnailUploadUrl, { method: "PUT", ...init });
      await put.arrayBuffer();
      assert.equal(put.status, status, name);
    }
    await assert.rejects(readdir(path.join(dataDir, "uploads", shareId)), {
      code: "ENOENT",
    });
    const within = await fetch(thumbnailUploadUrl, {
      method: "PUT",
      body: Buffer.alloc(16 << 20),
    });
    assert.equal(within.status, 200);
  });

  test("bad share and team-member bodies are refused with their codes", async () => {
    const cases = [
      [
        "POST",
        "/share",
        { ...shareBody("op-2"), title: "" },
        400,
        "invalid_share",
      ],
      [
        "POST",
        "/share",
        { ...shareBody("op-2"), mode: "public" },
        400,
        "invalid_share",
      ],
      [
        "POST",
        "/share",
        { ...shareBody("op-2"), folders: "f1" },
        400,
        "invalid_share",
      ],
      [
        "POST",
        "/share",
        { ...shareBody("op-2"), folders: [] },
        400,
        "no_clips_in_selection",
      ],
      [
        "POST",
        "/share",
        { ...shareBody("op-2", "direct"), recipients: [] },
        400,
        "invalid_recipients",
      ],
      [
        "POST",
        "/share",
        {
          ...shareBody("op-2", "direct"),
          recipients: [
            { recipientType: "team_member", teamMemberId: "nobody" },
          ],
        },
        400,
        "unknown_team_member",
      ],
      [
        "POST",
        "/team-members",
        { name: "Ana", email: "ana@club.test", role: "captain" },
        400,
        "invalid_team_member",
      ],
      [
        "POST",
        "/team-members",
        { name: "", email: "ana@club.test", role: "coach" },
        400,
        "invalid_team_member",
      ],
      [
        "DELETE",
        "/team-members/nobody",
        undefined,
        404,
        "team_member_not_found",
      ],
    ];
    for (const [method, route, body, status, error] of cases) {
      const reply = await call(service, method, route, { token, body });
      assert.deepEqual(
        [reply.status, reply.json],
        [status, { error }],
        JSON.stringify(body),
      );
    }
    const huge = await call(service, "POST", "/team-members", {
      token,
      raw: JSON.stringify({ name: "x".repeat(2 * 1024 * 1024) }),
    });
    assert.deepEqual(
      [huge.status, huge.json],
      [413, { error: "body_too_large" }],
    );
    const notJson = await call(service, "POST", "/team-members", {
      token,
      raw: "{",
      body: undefined,
    });
    assert.equal(notJson.status, 400);
  });

  test("Apple sign-in answers its start with a refusal the desktop reads", async () => {
    const start = (redirect) =>
      call(
        service,
        "GET",
        `/auth/apple/web/start?desktop_redirect_uri=${encodeURIComponent(redirect)}&state=s-1`,
      );
    const refused = await start("http://127.0.0.1:4567");
    assert.equal(refused.status, 302);
    const location = new URL(refused.headers.get("location"));
    assert.equal(location.origin, "http://127.0.0.1:4567");
    assert.equal(
      location.searchParams.get("error"),
      "apple_web_not_configured",
    );
    assert.equal(location.searchParams.get("state"), "s-1");
    // Never a redirect to another machine.
    for (const elsewhere of [
      "https://example.test/cb",
      "http://127.0.0.1.example.test:80",
      "http://localhost:1",
    ])
      assert.equal((await start(elsewhere)).status, 400, elsewhere);
    assert.equal(
      (
        await call(service, "POST", "/auth/apple/web/exchange", {
          body: { code: "x" },
        })
      ).status,
      501,
    );
  });

  test("sessions, accounts, team members, shares and uploads survive a restart", async () => {
    const member = await call(service, "POST", "/team-members", {
      token,
      body: { name: "Ana Analyst", email: "ana@club.test", role: "analyst" },
    });
    assert.equal(member.status, 200);
    await call(service, "PUT", "/account/profile", {
      token,
      body: { preferredLanguage: "de" },
    });
    const created = await call(service, "POST", "/share", {
      token,
      body: shareBody("op-3", "direct"),
    });
    await fetch(created.json.uploadUrls.c1.videoUploadUrl, {
      method: "PUT",
      body: "video",
    });
    const before = await call(service, "GET", "/session/bootstrap", { token });
    await service.close();

    service = await start(dataDir);
    const after = await call(service, "GET", "/session/bootstrap", { token });
    assert.deepEqual(after.json, { ...before.json, preferredLanguage: "de" });
    const members = await call(service, "GET", "/team-members", { token });
    assert.deepEqual(members.json.teamMembers, [member.json]);
    // The upload made before the restart counts: the share can be published now.
    const published = await call(
      service,
      "POST",
      `/share/${created.json.shareId}/publish`,
      { token },
    );
    assert.deepEqual(published.json.invitations, {
      sent: 1,
      failed: 0,
      total: 1,
    });
    const analytics = await call(
      service,
      "GET",
      `/share/${created.json.shareId}/analytics`,
      { token },
    );
    assert.equal(analytics.json.recipients[0].emailStatus, "sent");
  });
});

describe("account service store", () => {
  test("a state file that cannot be parsed stops the start and is left as it was", async () => {
    const dataDir = await freshDir();
    const file = path.join(dataDir, "state.json");
    for (const content of [
      '{"version": 1, "accounts": {',
      '{"version": 7}',
      "[]",
    ]) {
      await writeFile(file, content);
      await assert.rejects(
        startAccountService({ dataDir, print: () => {} }),
        /state file/,
      );
      assert.equal(await readFile(file, "utf8"), content);
    }
  });

  test("overlapping saves leave the last state, whole, and no temporary files", async () => {
    const dataDir = await freshDir();
    const store = await openStore(dataDir);
    const saves = [];
    for (let i = 0; i < 20; i++) {
      store.state.accounts[`a${i}`] = {
        id: `a${i}`,
        padding: "x".repeat(10000),
      };
      saves.push(store.save());
    }
    await Promise.all(saves);
    const reopened = await openStore(dataDir);
    assert.equal(Object.keys(reopened.state.accounts).length, 20);
    assert.deepEqual(await readdir(dataDir), ["state.json"]);
  });

  test("temporaries a killed service left are removed at the next start, a running one's kept", async () => {
    const dataDir = await freshDir();
    const ended = spawnSync("true").pid;
    const shareDir = path.join(dataDir, "uploads", "share-1");
    await mkdir(shareDir, { recursive: true });
    const left = [
      path.join(dataDir, `state.json.tmp-${ended}-1765000000000`),
      path.join(
        shareDir,
        `clip-1.mp4.part-${ended}-0b9e2f64-5d1c-4c5e-9d1a-2f0c1e7b9a11`,
      ),
    ];
    const running = [
      path.join(dataDir, `state.json.tmp-${process.pid}-1765000000001`),
      path.join(shareDir, `clip-2.mp4.part-${process.pid}-7c1d`),
      path.join(shareDir, "clip-3.mp4"),
    ];
    for (const file of [...left, ...running]) await writeFile(file, "x");
    const service = await start(dataDir);
    await service.close();
    for (const file of left)
      await assert.rejects(readFile(file), { code: "ENOENT" }, file);
    for (const file of running) assert.equal(await readFile(file, "utf8"), "x");
  });

  test("the test mode's session and code exist only in the test mode", async () => {
    const service = await startAccountService({
      dataDir: await freshDir(),
      test: true,
      print: () => {},
    });
    try {
      const reply = await call(service, "GET", "/team-members", {
        token: testSessionToken,
      });
      assert.equal(reply.status, 200);
      const requested = await call(
        service,
        "POST",
        "/auth/email/request-code",
        {
          body: { email: "coach@e2e.test" },
        },
      );
      const verified = await call(service, "POST", "/auth/email/verify-code", {
        body: { challengeId: requested.json.challengeId, code: service.code },
      });
      assert.equal(verified.status, 200);
      assert.deepEqual(
        service.requests.map((r) => [r.method, r.path, r.status]),
        [
          ["GET", "/team-members", 200],
          ["POST", "/auth/email/request-code", 200],
          ["POST", "/auth/email/verify-code", 200],
        ],
      );
    } finally {
      await service.close();
    }
  });
});
