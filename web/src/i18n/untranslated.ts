import type { Locale } from "./locales";

/**
 * Locales whose dictionary is still the English text. The check for text left in English
 * and the per-language plural check skip them; remove a locale here when its translation
 * lands.
 */
export const untranslatedLocales: readonly Locale[] = [];
