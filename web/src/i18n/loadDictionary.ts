import type { Dictionary } from "./dictionary";
import type { Locale } from "./locales";
import { en } from "./locales/en";

// English is carried with the page (the language of the splash and the default); every
// other language is its own script, fetched when it is first chosen, so the first load
// parses one dictionary instead of 22.
const loaders: Record<Locale, () => Promise<Dictionary>> = {
  en: async () => en,
  hr: () => import("./locales/hr").then((m) => m.hr),
  sl: () => import("./locales/sl").then((m) => m.sl),
  "sr-Latn": () => import("./locales/sr-Latn").then((m) => m.srLatn),
  de: () => import("./locales/de").then((m) => m.de),
  it: () => import("./locales/it").then((m) => m.it),
  "es-ES": () => import("./locales/es-ES").then((m) => m.esES),
  "es-MX": () => import("./locales/es-MX").then((m) => m.esMX),
  "es-AR": () => import("./locales/es-AR").then((m) => m.esAR),
  "pt-PT": () => import("./locales/pt-PT").then((m) => m.ptPT),
  "pt-BR": () => import("./locales/pt-BR").then((m) => m.ptBR),
  fr: () => import("./locales/fr").then((m) => m.fr),
  tr: () => import("./locales/tr").then((m) => m.tr),
  sv: () => import("./locales/sv").then((m) => m.sv),
  da: () => import("./locales/da").then((m) => m.da),
  "nb-NO": () => import("./locales/nb-NO").then((m) => m.nbNO),
  nl: () => import("./locales/nl").then((m) => m.nl),
  pl: () => import("./locales/pl").then((m) => m.pl),
  cs: () => import("./locales/cs").then((m) => m.cs),
  ro: () => import("./locales/ro").then((m) => m.ro),
  el: () => import("./locales/el").then((m) => m.el),
  ja: () => import("./locales/ja").then((m) => m.ja),
};

const loaded = new Map<Locale, Dictionary>([["en", en]]);

/** The dictionary of `locale` when it has been fetched already. */
export function loadedDictionary(locale: Locale): Dictionary | undefined {
  return loaded.get(locale);
}

/** Fetches the dictionary of `locale` (at once when it has been fetched before). */
export async function loadDictionary(locale: Locale): Promise<Dictionary> {
  const known = loaded.get(locale);
  if (known) return known;
  const dictionary = await loaders[locale]();
  loaded.set(locale, dictionary);
  return dictionary;
}
