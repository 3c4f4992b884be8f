import { defaultFirstName, defaultLastName, useProfileStore } from "../profile/profileStore";
import { useAccountStore, useReauthStore } from "./accountStores";
import type { AuthenticatedUser } from "./authCommands";
import { authCommands } from "./authCommands";
import { useAuthStore, type AuthUser } from "./authStore";
import { bootstrapBackendSession } from "./backendClient";

/** First word and the rest, blanks collapsed; no name gives two empty parts. */
export function splitDisplayName(displayName: string | null | undefined): [string, string] {
  const words = (displayName ?? "").trim().split(/\s+/).filter(Boolean);
  return [words[0] ?? "", words.slice(1).join(" ")];
}

export function toAuthUser(user: AuthenticatedUser): AuthUser {
  const joined = [user.firstName, user.lastName].filter((part) => !!part).join(" ");
  return {
    id: user.providerUserId,
    name: user.displayName || joined || user.email,
    email: user.email,
    avatarUrl: user.avatarUrl ?? undefined,
    provider: user.provider,
    providerUserId: user.providerUserId,
    emailVerified: user.emailVerified,
  };
}

/** The one step every sign-in and restore ends with. */
export function completeSignIn(user: AuthenticatedUser): void {
  const [splitFirst, splitLast] = splitDisplayName(user.displayName);
  const firstName = user.firstName ?? splitFirst;
  const lastName = user.lastName ?? splitLast;
  if (firstName !== "" || lastName !== "") useProfileStore.getState().setName(firstName, lastName);
  useAuthStore.getState().setStatus("authenticated", toAuthUser(user));
  void bootstrapBackendSession(user);
}

/**
 * Ends the stored session and forgets the signed-in user, whatever the native side answers:
 * the account, a raised re-auth flag and the names the user brought. The next user starts
 * from the names of a profile nobody has named, as on a first start.
 */
export async function logout(): Promise<void> {
  await authCommands.logoutSession();
  useAccountStore.getState().clear();
  useReauthStore.getState().setRequiresReauth(false);
  useProfileStore.getState().setName(defaultFirstName, defaultLastName);
}
