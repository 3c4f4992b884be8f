import type { Dictionary } from "./dictionary";
import type { Locale } from "./locales";
import { cs } from "./locales/cs";
import { da } from "./locales/da";
import { de } from "./locales/de";
import { el } from "./locales/el";
import { en } from "./locales/en";
import { esAR } from "./locales/es-AR";
import { esES } from "./locales/es-ES";
import { esMX } from "./locales/es-MX";
import { fr } from "./locales/fr";
import { hr } from "./locales/hr";
import { it } from "./locales/it";
import { ja } from "./locales/ja";
import { nbNO } from "./locales/nb-NO";
import { nl } from "./locales/nl";
import { pl } from "./locales/pl";
import { ptBR } from "./locales/pt-BR";
import { ptPT } from "./locales/pt-PT";
import { ro } from "./locales/ro";
import { sl } from "./locales/sl";
import { srLatn } from "./locales/sr-Latn";
import { sv } from "./locales/sv";
import { tr } from "./locales/tr";

// Every dictionary at once, for the tests that check all 22; the page fetches each language
// when it is chosen (loadDictionary).
export const dictionaries: Record<Locale, Dictionary> = {
  en,
  hr,
  sl,
  "sr-Latn": srLatn,
  de,
  it,
  "es-ES": esES,
  "es-MX": esMX,
  "es-AR": esAR,
  "pt-PT": ptPT,
  "pt-BR": ptBR,
  fr,
  tr,
  sv,
  da,
  "nb-NO": nbNO,
  nl,
  pl,
  cs,
  ro,
  el,
  ja,
};
