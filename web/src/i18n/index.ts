/**
 * Interface texts in 22 languages.
 *
 * Components call `useDictionary()` and read `dict.section.key` (calling it when it is a
 * function); code outside components calls `currentDictionary()` at the moment it needs a
 * text. There is no fallback lookup: every dictionary has every key (checked by the compiler
 * through the `Dictionary` type and by the tests).
 *
 * The interface language lives in the profile store, which mirrors it here: it calls
 * `setInterfaceLocale(language)` whenever its `language` changes (simplest, once at module
 * load: `profileStore.subscribe((s) => setInterfaceLocale(s.language))` plus one call with
 * the initial state), and the dictionaries follow as soon as the language's own script has
 * been fetched (English is carried with the page). Until then the language is English. `setInterfaceLocale` takes any text and treats an unsupported code as English.
 *
 * Translators each own one file, locales/<code>.ts, and take their locale off
 * `untranslatedLocales` when it is done (TRANSLATING.md).
 *
 * `nextDefaultClipName(names)` gives the library store's next default clip name ("Clip 3"),
 * counting default names made in any language. `providerLocale` maps a locale to the code
 * the Google sign-in page takes; every other request passes the locale itself.
 */
export type { Dictionary } from "./dictionary";
export { loadDictionary } from "./loadDictionary";
export {
  defaultLocale,
  isSupportedLocale,
  localeDisplayNames,
  providerLocale,
  supportedLocales,
  type Locale,
} from "./locales";
export {
  currentDictionary,
  interfaceLocale,
  setInterfaceLocale,
  useDictionary,
  useLoadingInterfaceLocale,
} from "./interfaceLocale";
export {
  clipDefaultNamePrefixByLocale,
  defaultClipNamePrefixes,
  nextDefaultClipName,
} from "./clipNames";
export { formatDate, formatUnit } from "./format";
export { trackingTexts } from "./tracking";
export { untranslatedLocales } from "./untranslated";
