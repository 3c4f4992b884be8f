// A local stand-in of the backend service for end-to-end tests: the e-mail code sign-in,
// the session bootstrap, team members and shares, with every request written down.
//
//   const backend = await startBackend();  // backend.url for QUORVANE_TEST_BACKEND_URL
//   backend.requests                       // [{method, path, headers, body}]
//   backend.close();
//
// The e-mail code is always `backend.code`; any other code is refused with 401.
import { createServer } from "node:http";

const json = (res, status, value, headers = {}) => {
  res.writeHead(status, { "Content-Type": "application/json", ...headers });
  res.end(JSON.stringify(value));
};

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
  });
}

function parseJson(buffer) {
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    return null;
  }
}

/** The user the stand-in signs in for `email`. */
export const emailUser = (email) => ({
  provider: "email",
  providerUserId: `email-${email}`,
  email,
  emailVerified: true,
  firstName: null,
  lastName: null,
  displayName: null,
  avatarUrl: null,
});

export async function startBackend() {
  const stand = {
    code: "246810",
    requests: [],
    uploads: [],
    teamMembers: [],
    shares: new Map(),
  };
  const challenges = new Map();
  let counter = 0;
  const nextId = (prefix) => `${prefix}-${++counter}`;

  const server = createServer(async (req, res) => {
    // The carried page is another origin: every reply allows it, preflights included.
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader(
      "Access-Control-Allow-Headers",
      "Authorization, Content-Type",
    );
    res.setHeader(
      "Access-Control-Allow-Methods",
      "GET, POST, PUT, DELETE, OPTIONS",
    );
    if (req.method === "OPTIONS") return res.writeHead(204).end();
    const base = `http://127.0.0.1:${server.address().port}`;
    const url = new URL(req.url, base);
    const data = await readBody(req);
    const body = parseJson(data);
    const path = url.pathname;
    stand.requests.push({
      method: req.method,
      path: req.url,
      headers: req.headers,
      body,
    });
    const signedIn = /^Bearer \S+$/.test(req.headers.authorization ?? "");

    if (req.method === "PUT" && path.startsWith("/upload/")) {
      stand.uploads.push({
        path,
        type: req.headers["content-type"],
        size: data.length,
      });
      return res.writeHead(200).end();
    }
    if (req.method === "POST" && path === "/auth/email/request-code") {
      if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(body?.email ?? ""))
        return json(res, 400, { error: "invalid_email" });
      const challengeId = nextId("challenge");
      challenges.set(challengeId, body.email);
      return json(res, 200, { challengeId });
    }
    if (req.method === "POST" && path === "/auth/email/verify-code") {
      const email = challenges.get(body?.challengeId);
      if (email === undefined || body?.code !== stand.code)
        return json(res, 401, { error: "invalid_code" });
      return json(res, 200, {
        ...emailUser(email),
        sessionToken: nextId("session"),
        sessionTokenExpiresAt: Math.floor(Date.now() / 1000) + 86400,
      });
    }
    if (!signedIn) return json(res, 401, { error: "unauthorized" });

    if (req.method === "GET" && path === "/session/bootstrap")
      return json(res, 200, {
        accountId: "e2e-account",
        preferredLanguage: null,
      });
    if (req.method === "PUT" && path === "/account/profile")
      return json(res, 200, {});
    if (path === "/team-members" && req.method === "GET")
      return json(res, 200, { teamMembers: stand.teamMembers });
    if (path === "/team-members" && req.method === "POST") {
      const member = { id: nextId("member"), ...body };
      stand.teamMembers.push(member);
      return json(res, 200, member);
    }
    const member = path.match(/^\/team-members\/([^/]+)$/);
    if (member && req.method === "DELETE") {
      stand.teamMembers = stand.teamMembers.filter((m) => m.id !== member[1]);
      return json(res, 200, {});
    }
    if (path === "/share" && req.method === "POST") {
      const shareId = nextId("share");
      const clips = [];
      const walk = (folders) => {
        for (const folder of folders ?? []) {
          clips.push(...folder.clips);
          walk(folder.folders);
        }
      };
      walk(body.folders);
      const uploadUrls = Object.fromEntries(
        clips.map((clip) => [
          clip.id,
          {
            videoUploadUrl: `${base}/upload/${shareId}/${clip.id}/video`,
            thumbnailUploadUrl: `${base}/upload/${shareId}/${clip.id}/thumbnail`,
          },
        ]),
      );
      stand.shares.set(shareId, {
        ...body,
        shareId,
        createdAt: new Date().toISOString(),
        clipCount: clips.length,
        publishedAt: null,
      });
      return json(res, 200, {
        shareId,
        mode: body.mode,
        token: body.mode === "link" ? `token-${shareId}` : null,
        uploadUrls,
        athletePhotoUploadUrls: {},
        alreadyCompleted: false,
        expiresAt: null,
        publishedAt: null,
      });
    }
    if (path === "/shares" && req.method === "GET")
      return json(res, 200, {
        shares: [...stand.shares.values()].reverse().map((share) => ({
          id: share.shareId,
          title: share.title,
          createdAt: share.createdAt,
          clipCount: share.clipCount,
          viewerCount: 0,
          publishedAt: share.publishedAt,
          revokedAt: null,
          expiresAt: share.expiresAt ?? null,
        })),
      });
    const analytics = path.match(/^\/share\/([^/]+)\/analytics$/);
    if (analytics && req.method === "GET") {
      const share = stand.shares.get(analytics[1]);
      if (!share) return json(res, 404, { error: "share_not_found" });
      const none = {
        viewerCount: 0,
        clipsWatchedCount: 0,
        totalWatchTimeSec: 0,
        averageCompletionPct: null,
        repeatViewCount: 0,
      };
      return json(res, 200, {
        share: {
          title: share.title,
          mode: share.mode,
          publishedAt: share.publishedAt,
          revokedAt: null,
          expiresAt: share.expiresAt ?? null,
        },
        manifest: { folders: share.folders },
        summary: none,
        previousSummary: null,
        athletes: [],
        ...(share.mode === "direct"
          ? {
              recipients: share.recipients.map((r, i) => ({
                recipientId: `recipient-${i + 1}`,
                displayName: r.displayName ?? "Me",
                photoUrl: null,
                emailStatus: "sent",
                revokedAt: null,
                hasAuthenticatedAccess: false,
                lastActivityAt: null,
                clips: {},
              })),
            }
          : { viewers: [] }),
      });
    }
    const publish = path.match(/^\/share\/([^/]+)\/publish$/);
    if (publish && req.method === "POST") {
      const share = stand.shares.get(publish[1]);
      if (!share) return json(res, 404, { error: "share_not_found" });
      share.publishedAt = new Date().toISOString();
      share.expiresAt = new Date(Date.now() + 30 * 86400000).toISOString();
      const total = share.recipients?.length ?? 0;
      return json(res, 200, {
        expiresAt: share.expiresAt,
        publishedAt: share.publishedAt,
        ...(share.mode === "direct"
          ? { invitations: { sent: total, failed: 0, total } }
          : {}),
      });
    }
    return json(res, 404, { error: "not_found" });
  });
  // A stand-in left open never keeps the test process alive.
  server.on("connection", (socket) => socket.unref());
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  server.unref();
  stand.url = `http://127.0.0.1:${server.address().port}`;
  stand.close = () => server.close();
  return stand;
}
