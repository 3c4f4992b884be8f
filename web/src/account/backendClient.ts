import { useAuthStore } from "./authStore";
// Calls to the backend service with the session token the native side keeps.
import { isSupportedLocale, type Locale } from "../i18n";
import { useProfileStore } from "../profile/profileStore";
import { backendBaseUrl } from "../base/backendBaseUrl";
import { backendFetch } from "../base/backendFetch";
import { useAccountStore, useReauthStore, type BackendAccount } from "./accountStores";
import { authCommands, type AuthenticatedUser } from "./authCommands";

const RENEWED_TOKEN_HEADER = "x-quorvane-renewed-session-token";
const RENEWED_EXPIRY_HEADER = "x-quorvane-renewed-session-token-expires-at";
const BOOTSTRAP_PAUSES_MS = [250, 500, 1000];

export type SessionBootstrap = { accountId?: unknown; preferredLanguage?: unknown };

/** Stores a token the backend renewed in passing; a failed store is not the caller's concern. */
export async function renewSessionTokenFromResponse(response: Response): Promise<void> {
  const token = response.headers.get(RENEWED_TOKEN_HEADER);
  const expiry = response.headers.get(RENEWED_EXPIRY_HEADER);
  if (!token || !expiry) return;
  const expiresAt = Number.parseInt(expiry, 10);
  if (Number.isNaN(expiresAt)) return;
  await authCommands.renewBackendSessionToken(token, expiresAt).catch(() => {});
}

function sessionLost(): Error {
  useReauthStore.getState().setRequiresReauth(true);
  return new Error("no_backend_session_token");
}

async function tokenAfterRefresh(): Promise<string> {
  const refreshed = await authCommands.attemptSilentBackendSessionRefresh();
  const token = refreshed ? await authCommands.getBackendSessionToken().catch(() => null) : null;
  if (!token) throw sessionLost();
  return token;
}

function withBearer(options: RequestInit, token: string): RequestInit {
  const headers = new Headers(options.headers);
  headers.set("Authorization", `Bearer ${token}`);
  return { ...options, headers };
}

/** A request with the session token; a missing or refused token gets one silent refresh. */
export async function authorizedFetch(path: string, options: RequestInit = {}): Promise<Response> {
  const url = backendBaseUrl() + path;
  let token = await authCommands.getBackendSessionToken().catch(() => null);
  if (!token) token = await tokenAfterRefresh();
  let response = await backendFetch(url, withBearer(options, token));
  if (response.status === 401) {
    token = await tokenAfterRefresh();
    response = await backendFetch(url, withBearer(options, token));
    if (response.status === 401) throw sessionLost();
  }
  await renewSessionTokenFromResponse(response);
  return response;
}

async function storedToken(): Promise<string> {
  const token = await authCommands.getBackendSessionToken().catch(() => null);
  if (!token) throw new Error("no_backend_session_token");
  return token;
}

export async function fetchSessionBootstrap(): Promise<SessionBootstrap> {
  const token = await storedToken();
  const response = await backendFetch(backendBaseUrl() + "/session/bootstrap", {
    headers: { Authorization: `Bearer ${token}` },
  });
  await renewSessionTokenFromResponse(response);
  if (!response.ok) throw new Error("session_bootstrap_failed");
  const body: unknown = await response.json().catch(() => {
    throw new Error("session_bootstrap_failed");
  });
  return typeof body === "object" && body !== null ? (body as SessionBootstrap) : {};
}

export function accountFromUser(id: string, user: AuthenticatedUser): BackendAccount {
  const now = new Date().toISOString();
  return {
    id,
    email: user.email ?? null,
    firstName: user.firstName ?? null,
    lastName: user.lastName ?? null,
    displayName: user.displayName ?? null,
    avatarUrl: user.avatarUrl ?? null,
    identities: [],
    createdAt: now,
    updatedAt: now,
  };
}

export const backendClient = {
  async bootstrapSession(user: AuthenticatedUser) {
    const reply = await fetchSessionBootstrap();
    if (typeof reply.accountId !== "string" || reply.accountId === "")
      throw new Error("session_bootstrap_failed");
    const preferredLanguage =
      typeof reply.preferredLanguage === "string" ? reply.preferredLanguage : null;
    return { account: accountFromUser(reply.accountId, user), preferredLanguage };
  },

  async syncPreferredLanguage(language: Locale): Promise<void> {
    const token = await storedToken();
    const response = await backendFetch(backendBaseUrl() + "/account/profile", {
      method: "PUT",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ preferredLanguage: language }),
    });
    if (!response.ok) throw new Error("preferred_language_sync_failed");
  },
};

/**
 * A language picked while the backend session is already up reaches the backend at once:
 * kept for the next bootstrap it would be lost with the run, and that start would take the
 * backend's older language.
 */
export function pushPickedLanguage(): void {
  if (useAuthStore.getState().status !== "authenticated") return;
  void reconcilePreferredLanguage(null);
}

/** The backend's language wins unless the user just picked one on this device. */
export async function reconcilePreferredLanguage(backendLanguage: string | null): Promise<void> {
  const profile = useProfileStore.getState();
  const justSelected = profile.justSelectedLanguage;
  if (justSelected) useProfileStore.setState({ justSelectedLanguage: false });
  if (!justSelected && isSupportedLocale(backendLanguage)) {
    if (backendLanguage !== profile.language) profile.setLanguage(backendLanguage);
    return;
  }
  await backendClient.syncPreferredLanguage(useProfileStore.getState().language).catch((error) => {
    console.error("[language sync] failed to push the local language to the backend:", error);
  });
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Fetches the backend account after a sign-in. The token of a Google sign-in may be stored
 * by a background step that ends later, hence the retries; a backend out of reach leaves the
 * studio usable with an account made from the user alone.
 */
export async function bootstrapBackendSession(user: AuthenticatedUser): Promise<void> {
  for (let attempt = 0; attempt <= BOOTSTRAP_PAUSES_MS.length; attempt++) {
    if (attempt > 0) await pause(BOOTSTRAP_PAUSES_MS[attempt - 1]);
    let result: Awaited<ReturnType<typeof backendClient.bootstrapSession>>;
    try {
      result = await backendClient.bootstrapSession(user);
    } catch {
      continue;
    }
    useAccountStore.getState().setAccount(result.account);
    useReauthStore.getState().setRequiresReauth(false);
    await reconcilePreferredLanguage(result.preferredLanguage);
    return;
  }
  if (useAccountStore.getState().account === null)
    useAccountStore.getState().setAccount(accountFromUser(user.providerUserId, user));
}
