import { useAuthStore } from "./authStore";
import { backendClient } from "./backendClient";
import type { Locale } from "../i18n/locales";
import { useProfileStore } from "../profile/profileStore";

/** Switches the interface language everywhere, saves it and tells the signed-in account. */
export function setAppLanguage(locale: Locale): void {
  useProfileStore.getState().setLanguage(locale);
  if (useAuthStore.getState().status !== "authenticated") return;
  backendClient.syncPreferredLanguage(locale).catch((error) => {
    console.error("[language sync] failed to push the local language to the backend:", error);
  });
}
