// The interface languages. Codes are compared exactly: "es", "pt", "sr" or "nb" alone are
// not interface languages.

export const supportedLocales = [
  "en",
  "hr",
  "sl",
  "sr-Latn",
  "de",
  "it",
  "es-ES",
  "es-MX",
  "es-AR",
  "pt-PT",
  "pt-BR",
  "fr",
  "tr",
  "sv",
  "da",
  "nb-NO",
  "nl",
  "pl",
  "cs",
  "ro",
  "el",
  "ja",
] as const;

export type Locale = (typeof supportedLocales)[number];

export const defaultLocale: Locale = "en";

/** Each language's own name for itself, the same whatever the interface language. */
export const localeDisplayNames: Record<Locale, string> = {
  en: "English",
  hr: "Hrvatski",
  sl: "Slovenščina",
  "sr-Latn": "Srpski",
  de: "Deutsch",
  it: "Italiano",
  "es-ES": "Español",
  "es-MX": "Español (México)",
  "es-AR": "Español (Argentina)",
  "pt-PT": "Português",
  "pt-BR": "Português (Brasil)",
  fr: "Français",
  tr: "Türkçe",
  sv: "Svenska",
  da: "Dansk",
  "nb-NO": "Norsk",
  nl: "Nederlands",
  pl: "Polski",
  cs: "Čeština",
  ro: "Română",
  el: "Ελληνικά",
  ja: "日本語",
};

export function isSupportedLocale(code: unknown): code is Locale {
  return typeof code === "string" && (supportedLocales as readonly string[]).includes(code);
}

const providerCodes: Partial<Record<Locale, string>> = {
  "sr-Latn": "sr",
  "es-ES": "es",
  "es-MX": "es",
  "es-AR": "es",
  "nb-NO": "no",
};

/** The locale handed to the Google sign-in page, which knows only the plain language codes. */
export function providerLocale(code: Locale): string {
  return providerCodes[code] ?? code;
}
