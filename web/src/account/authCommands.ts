// The native sign-in commands and events.
import { invoke, listen } from "../base/bridge";
import { currentDictionary, isSupportedLocale, providerLocale } from "../i18n";

export type AuthProvider = "google" | "apple" | "email";

export type AuthenticatedUser = {
  provider: AuthProvider;
  providerUserId: string;
  email: string;
  emailVerified: boolean;
  firstName?: string | null;
  lastName?: string | null;
  displayName?: string | null;
  avatarUrl?: string | null;
};

export type AuthStartedPayload = { provider: "google" | "apple" };
export type AuthEndedPayload = {
  provider: "google" | "apple";
  result: "success" | "cancelled" | "error";
};

/** The texts of the native sheet that waits beside the browser, in the interface language. */
function sheetTexts() {
  const t = currentDictionary().auth;
  return { title: t.browserSheetTitle, body: t.browserSheetBody, cancel: t.browserSheetCancel };
}

// One silent refresh at a time: callers meanwhile share its answer.
let pendingRefresh: Promise<boolean> | null = null;

export const authCommands = {
  restoreSession: async (): Promise<AuthenticatedUser | null> => {
    try {
      return (await invoke<AuthenticatedUser | null>("restore_session")) ?? null;
    } catch {
      return null;
    }
  },
  googleLogin: (language: string) => {
    // A language outside the supported ones sends no locale, so the page picks its own.
    const locale = isSupportedLocale(language) ? { locale: providerLocale(language) } : {};
    return invoke<AuthenticatedUser>("google_login", { ...locale, sheet: sheetTexts() });
  },
  appleLoginWeb: () => invoke<AuthenticatedUser>("apple_login_web", { sheet: sheetTexts() }),
  persistEmailSession: async (
    user: AuthenticatedUser,
    backendSessionToken: string | null,
    backendSessionTokenExpiresAt: number | null,
  ) => {
    await invoke("persist_email_session", {
      user,
      backendSessionToken,
      backendSessionTokenExpiresAt,
    }).catch(() => {});
  },
  logoutSession: async () => {
    await invoke("logout_session").catch(() => {});
  },
  getBackendSessionToken: () => invoke<string | null>("get_backend_session_token"),
  attemptSilentBackendSessionRefresh: (): Promise<boolean> => {
    pendingRefresh ??= invoke<boolean>("attempt_silent_backend_session_refresh_command")
      .then((refreshed) => refreshed === true)
      .catch(() => false)
      .finally(() => {
        pendingRefresh = null;
      });
    return pendingRefresh;
  },
  renewBackendSessionToken: (token: string, expiresAt: number) =>
    invoke<void>("renew_backend_session_token", { token, expiresAt }),
};

export const onAuthStarted = (handler: (payload: AuthStartedPayload) => void) =>
  listen<AuthStartedPayload>("auth-started", handler);
export const onAuthEnded = (handler: (payload: AuthEndedPayload) => void) =>
  listen<AuthEndedPayload>("auth-ended", handler);
