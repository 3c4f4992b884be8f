// The local account service: the backend the studio signs in with and shares through, on
// this machine only. It listens on 127.0.0.1, keeps its state in one store of its data
// directory and refuses every account request without a valid session token.
//
//   const service = await startAccountService({ dataDir });  // created when missing
//   service.url      // "http://127.0.0.1:<port>", the studio's backend address
//   await service.close();
//
// `test: true` is for the end-to-end tests only: the e-mail code is always `service.code`,
// the session token `testSessionToken` is valid for `testEmail`, and every request and
// upload is written down in `service.requests` and `service.uploads`.
import { appendFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { authRoutes, issueSession } from "./auth_routes.mjs";
import { removeStalePartialUploads, shareRoutes } from "./share_routes.mjs";
import { teamRoutes } from "./team_routes.mjs";
import { HttpError, hashToken, own, refuse } from "./common.mjs";
import { openStore } from "./store.mjs";

export const testCode = "246810";
export const testSessionToken = "e2e-session-token";
export const testEmail = "coach@e2e.test";

const maxJsonBytes = 1024 * 1024;

function json(res, status, value) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
}

function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      // The rest is read and dropped, so the refusal still reaches the caller.
      if (size > maxJsonBytes) reject(new HttpError(413, "body_too_large"));
      else chunks.push(chunk);
    });
    req.on("error", reject);
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      if (text.trim() === "") return resolve(null);
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(new HttpError(400, "invalid_json"));
      }
    });
  });
}

/** The account of a valid bearer token, or a 401 refusal. */
function signedInAccount(store, req) {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? "");
  const session = match && own(store.state.sessions, hashToken(match[1]));
  if (!session || session.expiresAt * 1000 <= Date.now())
    refuse(401, "unauthorized");
  const account = own(store.state.accounts, session.accountId);
  if (!account) refuse(401, "unauthorized");
  return account;
}

export async function startAccountService({
  dataDir,
  port = 0,
  test = false,
  print = (line) => console.log(line),
} = {}) {
  const store = await openStore(dataDir);
  await removeStalePartialUploads(path.join(dataDir, "uploads"));
  const logFile = path.join(dataDir, "account-service.log");
  // What the user must see (sign-in codes) goes to the terminal and to the log.
  const say = (line) => {
    print(line);
    appendFileSync(logFile, `${new Date().toISOString()} ${line}\n`, {
      mode: 0o600,
    });
  };
  const service = {
    dataDir,
    uploadDir: path.join(dataDir, "uploads"),
    store,
    test,
    say,
    requests: [],
    uploads: [],
    code: test ? testCode : undefined,
  };
  if (test) await issueSession(service, testEmail, testSessionToken);
  const routes = [...authRoutes, ...shareRoutes, ...teamRoutes];

  const server = createServer(async (req, res) => {
    // The carried page is another origin: every reply allows it, preflights included.
    // Requests carry bearer tokens, never cookies.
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
    const url = new URL(req.url, service.url);
    const entry = test
      ? { method: req.method, path: req.url, headers: req.headers, body: null }
      : null;
    if (entry) service.requests.push(entry);
    res.on("finish", () => {
      if (entry) entry.status = res.statusCode;
    });
    try {
      const found = routes
        .map((route) => ({ route, match: route.path.exec(url.pathname) }))
        .find(({ route, match }) => match && route.method === req.method);
      if (!found) refuse(404, "not_found");
      const { route, match } = found;
      const body = route.raw ? null : await readJson(req);
      if (entry) entry.body = body;
      const account = route.public ? null : signedInAccount(store, req);
      const reply = await route.handle({
        service,
        req,
        res,
        url,
        params: match.slice(1),
        body,
        account,
      });
      if (!res.headersSent) json(res, reply?.status ?? 200, reply?.body ?? {});
    } catch (error) {
      if (res.headersSent) return res.destroy();
      if (error instanceof HttpError)
        return json(res, error.status, { error: error.code });
      say(`request failed: ${req.method} ${url.pathname}: ${error.message}`);
      json(res, 500, { error: "internal_error" });
    }
  });
  // The service answers this machine only.
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  service.url = `http://127.0.0.1:${server.address().port}`;
  if (test) {
    // A service left open never keeps a test process alive.
    server.on("connection", (socket) => socket.unref());
    server.unref();
  }
  service.close = async () => {
    await new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
    await store.flush();
  };
  return service;
}
