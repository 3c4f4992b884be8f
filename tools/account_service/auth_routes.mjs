// Sign-in and the account: e-mail codes (shown on the terminal and in the log, never
// mailed), sessions, the bootstrap and the profile. Sign-in through Google or Apple needs
// the real service and is refused with a clear answer.
import { randomBytes, randomInt, randomUUID } from "node:crypto";
import { hashToken, own, refuse } from "./common.mjs";

const codeLifetimeMs = 10 * 60 * 1000;
const maxCodeAttempts = 5;
const sessionLifetimeSec = 30 * 86400;

export const isValidEmail = (text) =>
  typeof text === "string" && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());

const newToken = () => randomBytes(32).toString("base64url");

function accountFor(service, email) {
  const { accounts } = service.store.state;
  const key = email.trim().toLowerCase();
  let account = Object.values(accounts).find((a) => a.emailKey === key);
  if (!account) {
    account = {
      id: randomUUID(),
      email: email.trim(),
      emailKey: key,
      preferredLanguage: null,
      createdAt: new Date().toISOString(),
    };
    accounts[account.id] = account;
  }
  return account;
}

function dropExpired(state, now) {
  for (const [id, c] of Object.entries(state.challenges))
    if (c.expiresAt <= now) delete state.challenges[id];
  for (const [hash, s] of Object.entries(state.sessions))
    if (s.expiresAt * 1000 <= now) delete state.sessions[hash];
}

/** Starts a session of the account of `email`; `token` is chosen by the tests only. */
export async function issueSession(service, email, token = newToken()) {
  const account = accountFor(service, email);
  const expiresAt = Math.floor(Date.now() / 1000) + sessionLifetimeSec;
  service.store.state.sessions[hashToken(token)] = {
    accountId: account.id,
    expiresAt,
  };
  await service.store.save();
  return { account, token, expiresAt };
}

async function requestCode({ service, body }) {
  if (!isValidEmail(body?.email)) refuse(400, "invalid_email");
  const { state } = service.store;
  dropExpired(state, Date.now());
  const code = service.test
    ? service.code
    : String(randomInt(0, 1_000_000)).padStart(6, "0");
  const challengeId = randomUUID();
  state.challenges[challengeId] = {
    email: body.email.trim(),
    codeHash: hashToken(code),
    expiresAt: Date.now() + codeLifetimeMs,
    attempts: 0,
  };
  await service.store.save();
  service.say(
    `Sign-in code for ${body.email.trim()}: ${code} (valid for 10 minutes)`,
  );
  return { body: { challengeId } };
}

async function verifyCode({ service, body }) {
  const { state } = service.store;
  const challenge = own(state.challenges, body?.challengeId);
  if (!challenge || challenge.expiresAt <= Date.now())
    refuse(401, "invalid_code");
  if (challenge.attempts >= maxCodeAttempts) refuse(429, "too_many_attempts");
  if (
    typeof body.code !== "string" ||
    hashToken(body.code) !== challenge.codeHash
  ) {
    challenge.attempts += 1;
    await service.store.save();
    refuse(401, "invalid_code");
  }
  // A code signs in once.
  delete state.challenges[body.challengeId];
  const { account, token, expiresAt } = await issueSession(
    service,
    challenge.email,
  );
  return {
    body: {
      provider: "email",
      providerUserId: `email-${account.id}`,
      email: account.email,
      emailVerified: true,
      firstName: null,
      lastName: null,
      displayName: null,
      avatarUrl: null,
      sessionToken: token,
      sessionTokenExpiresAt: expiresAt,
    },
  };
}

// The desktop's loopback listener reads the refusal from the redirect.
function appleStart({ url, res }) {
  const redirect = url.searchParams.get("desktop_redirect_uri") ?? "";
  if (!/^http:\/\/127\.0\.0\.1:\d+(\/[^?#]*)?$/.test(redirect)) {
    res.writeHead(400, { "Content-Type": "text/plain; charset=utf-8" });
    return res.end("Sign-in with Apple needs the real account service.\n");
  }
  const target = new URL(redirect);
  target.searchParams.set("error", "apple_web_not_configured");
  target.searchParams.set("state", url.searchParams.get("state") ?? "");
  res.writeHead(302, { Location: target.href });
  res.end();
}

async function updateProfile({ service, account, body }) {
  const language = body?.preferredLanguage;
  if (
    language !== undefined &&
    language !== null &&
    typeof language !== "string"
  )
    refuse(400, "invalid_profile");
  if (language !== undefined) account.preferredLanguage = language;
  await service.store.save();
  return { body: {} };
}

export const authRoutes = [
  {
    method: "POST",
    path: /^\/auth\/email\/request-code$/,
    public: true,
    handle: requestCode,
  },
  {
    method: "POST",
    path: /^\/auth\/email\/verify-code$/,
    public: true,
    handle: verifyCode,
  },
  {
    method: "GET",
    path: /^\/auth\/apple\/web\/start$/,
    public: true,
    handle: appleStart,
  },
  {
    method: "POST",
    path: /^\/auth\/apple\/web\/exchange$/,
    public: true,
    handle: () => refuse(501, "apple_web_not_configured"),
  },
  // An identity token of Google is checked by the real service only.
  {
    method: "POST",
    path: /^\/auth\/provider\/resolve$/,
    public: true,
    handle: () => refuse(501, "provider_sign_in_not_available"),
  },
  {
    method: "GET",
    path: /^\/session\/bootstrap$/,
    handle: ({ account }) => ({
      body: {
        accountId: account.id,
        preferredLanguage: account.preferredLanguage,
      },
    }),
  },
  { method: "PUT", path: /^\/account\/profile$/, handle: updateProfile },
];
