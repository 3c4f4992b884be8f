import { create } from "zustand";
import type { Dictionary } from "./dictionary";
import { loadDictionary, loadedDictionary } from "./loadDictionary";
import { en } from "./locales/en";
import { defaultLocale, isSupportedLocale, type Locale } from "./locales";

// The interface language as the dictionaries see it. The profile store owns the user's
// language and mirrors every change here through `setInterfaceLocale`, so this folder does
// not depend on the profile store. A language whose dictionary is still being fetched
// takes over when it has arrived; until then the texts stay in the language before.
const useInterfaceLocaleStore = create<{
  locale: Locale;
  dictionary: Dictionary;
  /** The language whose dictionary is being fetched to take over, if any. */
  loading: Locale | null;
}>(() => ({
  locale: defaultLocale,
  dictionary: en,
  loading: null,
}));

let requested: Locale = defaultLocale;

/**
 * Adopts a new interface language; a code that is not a supported locale gives English.
 * Answers once its texts are shown (at once when its dictionary was fetched before).
 */
export function setInterfaceLocale(code: string): Promise<void> {
  const locale = isSupportedLocale(code) ? code : defaultLocale;
  requested = locale;
  const known = loadedDictionary(locale);
  if (known) {
    useInterfaceLocaleStore.setState({ locale, dictionary: known, loading: null });
    return Promise.resolve();
  }
  useInterfaceLocaleStore.setState({ loading: locale });
  return loadDictionary(locale).then(
    (dictionary) => {
      // A later choice wins over a fetch that arrives after it.
      if (requested === locale) {
        useInterfaceLocaleStore.setState({ locale, dictionary, loading: null });
      }
    },
    (error) => {
      if (requested === locale) useInterfaceLocaleStore.setState({ loading: null });
      console.warn(`[i18n] the ${locale} texts could not be loaded:`, error);
    },
  );
}

/** The language chosen whose texts are still on their way, or null; the old ones show meanwhile. */
export function useLoadingInterfaceLocale(): Locale | null {
  return useInterfaceLocaleStore((state) => state.loading);
}

/** The language whose texts are shown. */
export function interfaceLocale(): Locale {
  return useInterfaceLocaleStore.getState().locale;
}

/** The current dictionary; the component renders again when the language changes. */
export function useDictionary(): Dictionary {
  return useInterfaceLocaleStore((state) => state.dictionary);
}

/** The current dictionary without subscribing: a text taken from it stays as it was taken. */
export function currentDictionary(): Dictionary {
  return useInterfaceLocaleStore.getState().dictionary;
}
