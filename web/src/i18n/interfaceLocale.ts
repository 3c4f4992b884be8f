import { create } from "zustand";
import type { Dictionary } from "./dictionary";
import { dictionaries } from "./dictionaries";
import { defaultLocale, isSupportedLocale, type Locale } from "./locales";

// The interface language as the dictionaries see it. The profile store owns the user's
// language and mirrors every change here through `setInterfaceLocale`, so this folder does
// not depend on the profile store.
const useInterfaceLocaleStore = create<{ locale: Locale }>(() => ({ locale: defaultLocale }));

/** Adopts a new interface language; a code that is not a supported locale gives English. */
export function setInterfaceLocale(locale: string): void {
  useInterfaceLocaleStore.setState({ locale: isSupportedLocale(locale) ? locale : defaultLocale });
}

export function interfaceLocale(): Locale {
  return useInterfaceLocaleStore.getState().locale;
}

/** The current dictionary; the component renders again when the language changes. */
export function useDictionary(): Dictionary {
  return useInterfaceLocaleStore((state) => dictionaries[state.locale]);
}

/** The current dictionary without subscribing: a text taken from it stays as it was taken. */
export function currentDictionary(): Dictionary {
  return dictionaries[interfaceLocale()];
}
