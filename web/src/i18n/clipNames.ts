import { interfaceLocale } from "./interfaceLocale";
import type { Locale } from "./locales";

/**
 * `library.clipDefaultNamePrefix` of every language, known without fetching the other
 * dictionaries (the dictionary tests check that each dictionary says the same).
 */
export const clipDefaultNamePrefixByLocale: Record<Locale, string> = {
  en: "Clip",
  hr: "Isječak",
  sl: "Posnetek",
  "sr-Latn": "Isečak",
  de: "Clip",
  it: "Clip",
  "es-ES": "Clip",
  "es-MX": "Clip",
  "es-AR": "Clip",
  "pt-PT": "Clipe",
  "pt-BR": "Clipe",
  fr: "Clip",
  tr: "Klip",
  sv: "Klipp",
  da: "Klip",
  "nb-NO": "Klipp",
  nl: "Clip",
  pl: "Klip",
  cs: "Klip",
  ro: "Clip",
  el: "Κλιπ",
  ja: "クリップ",
};

/** The distinct default clip-name prefixes of all languages. */
export const defaultClipNamePrefixes: readonly string[] = [
  ...new Set(Object.values(clipDefaultNamePrefixByLocale)),
];

const digitsOnly = /^[0-9]+$/;

// The number a default clip name carries: a prefix of any language, one blank, digits.
function defaultNameNumber(name: string): number | undefined {
  for (const prefix of defaultClipNamePrefixes) {
    if (!name.startsWith(`${prefix} `)) continue;
    const digits = name.slice(prefix.length + 1);
    if (digitsOnly.test(digits)) return Number(digits);
  }
  return undefined;
}

/**
 * The next default clip name in the given language (the interface language by default):
 * its prefix, a blank and the smallest number from 1 that no existing name uses, whichever
 * language that name was made in.
 */
export function nextDefaultClipName(
  existingNames: Iterable<string>,
  locale: Locale = interfaceLocale(),
): string {
  const used = new Set<number>();
  for (const name of existingNames) {
    const n = defaultNameNumber(name);
    if (n !== undefined) used.add(n);
  }
  let next = 1;
  while (used.has(next)) next++;
  return `${clipDefaultNamePrefixByLocale[locale]} ${next}`;
}
