// The e-mail code sign-in, which the page runs against the backend itself; only the
// verified session is handed to the native side for keeping.
import { currentDictionary, interfaceLocale } from "../i18n";
import { backendBaseUrl } from "../base/backendBaseUrl";
import { backendFetch } from "../base/backendFetch";
import { authCommands, type AuthenticatedUser } from "./authCommands";

export type JsonReply = { status: number; body: unknown };

/** Posts JSON without a session; every status is returned, only an unreachable backend fails. */
export async function postAuthJson(path: string, body: unknown): Promise<JsonReply> {
  let response: Response;
  try {
    response = await backendFetch(backendBaseUrl() + path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    throw new Error(currentDictionary().auth.networkError);
  }
  let parsed: unknown = null;
  try {
    parsed = await response.json();
  } catch {
    parsed = null;
  }
  return { status: response.status, body: parsed };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Asks the backend to mail a code; answers the challenge the code belongs to. */
export async function requestEmailCode(email: string): Promise<string> {
  const t = currentDictionary().auth;
  const reply = await postAuthJson("/auth/email/request-code", {
    email,
    locale: interfaceLocale(),
  });
  if (reply.status === 400) throw new Error(t.enterValidEmail);
  if (reply.status !== 200) throw new Error(t.emailSendGenericError);
  const challengeId = isRecord(reply.body) ? reply.body.challengeId : undefined;
  if (typeof challengeId !== "string" || challengeId === "")
    throw new Error(t.emailSendGenericError);
  return challengeId;
}

/** Checks the code with the backend and keeps the session it hands out. */
export async function verifyEmailCode(
  challengeId: string,
  code: string,
): Promise<AuthenticatedUser> {
  const t = currentDictionary().auth;
  const reply = await postAuthJson("/auth/email/verify-code", { challengeId, code });
  if (reply.status === 429) throw new Error(t.tooManyAttempts);
  if (reply.status !== 200 || !isRecord(reply.body)) throw new Error(t.emailVerifyGenericError);
  const { sessionToken, sessionTokenExpiresAt, ...rest } = reply.body;
  const user = rest as AuthenticatedUser;
  // The native side checks the values' types and refuses what does not fit; the user is
  // signed in for this run either way.
  await authCommands.persistEmailSession(
    user,
    (sessionToken ?? null) as string | null,
    (sessionTokenExpiresAt ?? null) as number | null,
  );
  return user;
}
