import type { Locale } from "../i18n/locales";
import { useProfileStore } from "../profile/profileStore";

/**
 * Switches the interface language everywhere and saves it. The push to the signed-in
 * backend account joins here with the backend client.
 */
export function setAppLanguage(locale: Locale): void {
  useProfileStore.getState().setLanguage(locale);
}
