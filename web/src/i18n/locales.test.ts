import { isSupportedLocale, providerLocale, supportedLocales, type Locale } from "./locales";

describe("isSupportedLocale", () => {
  it.each([
    ["en", true],
    ["sr-Latn", true],
    ["nb-NO", true],
    ["ja", true],
    ["es", false],
    ["pt", false],
    ["sr", false],
    ["nb", false],
    ["EN", false],
    ["es-es", false],
    ["sr-latn", false],
    [" en", false],
    ["", false],
    [undefined, false],
    [null, false],
    [7, false],
  ])("%j is %s", (code, expected) => {
    expect(isSupportedLocale(code)).toBe(expected);
  });
});

describe("providerLocale", () => {
  const expected: Partial<Record<Locale, string>> = {
    "sr-Latn": "sr",
    "es-ES": "es",
    "es-MX": "es",
    "es-AR": "es",
    "nb-NO": "no",
    "pt-PT": "pt-PT",
    "pt-BR": "pt-BR",
  };

  it.each(supportedLocales)("maps %s", (code) => {
    expect(providerLocale(code)).toBe(expected[code] ?? code);
  });
});
