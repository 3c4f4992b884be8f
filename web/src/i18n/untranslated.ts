import type { Locale } from "./locales";

/**
 * Locales whose dictionary is still the English text. The check for text left in English
 * and the per-language plural check skip them; remove a locale here when its translation
 * lands.
 */
export const untranslatedLocales: readonly Locale[] = [
  "hr",
  "sl",
  "sr-Latn",
  "es-ES",
  "es-MX",
  "es-AR",
  "pt-PT",
  "pt-BR",
  "tr",
  "pl",
  "cs",
  "ro",
  "el",
  "ja",
];
