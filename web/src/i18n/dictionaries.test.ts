import { clipDefaultNamePrefixByLocale, defaultClipNamePrefixes } from "./clipNames";
import type { Dictionary } from "./dictionary";
import { dictionaries } from "./dictionaries";
import { loadDictionary } from "./loadDictionary";
import { localeDisplayNames, supportedLocales, type Locale } from "./locales";
import { trackingTexts } from "./tracking";
import { leaves, rendered, sentinels, type Leaf, type TextFunction } from "./testSupport";
import { untranslatedLocales } from "./untranslated";

type Fn = TextFunction;

function shapes(record: object): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [path, leaf] of leaves(record)) {
    out[path] = typeof leaf === "function" ? `function/${leaf.length}` : typeof leaf;
  }
  return out;
}

const pluralCounts = [0, 1, 2, 5, 21];

// Identifier parameters pick a text instead of appearing in it; checked separately.
const identifierFunctions = new Set(["athlete.sport.positionPlaceholder"]);
// Functions whose last argument may be absent, with a different wording then.
const optionalLastArgument = new Set(["secureShare.sentToCount"]);

function call(leaf: Leaf, args: unknown[]): string {
  return (leaf as Fn)(...args);
}

// The argument lists each function is checked with: sentinels everywhere, then each position
// in turn given the counts that select plural forms.
function argumentLists(path: string, arity: number): unknown[][] {
  const base: unknown[] = sentinels.slice(0, arity);
  const lists: unknown[][] = [base];
  for (let i = 0; i < arity; i++) {
    for (const count of pluralCounts) lists.push(base.map((s, j) => (j === i ? count : s)));
  }
  if (optionalLastArgument.has(path)) {
    lists.push([...sentinels.slice(0, arity - 1), undefined]);
    for (const count of pluralCounts) lists.push([count, undefined]);
  }
  return lists;
}

const en = dictionaries.en;
const enLeaves = leaves(en);
const enFunctions = [...enLeaves].filter(([, leaf]) => typeof leaf === "function") as [
  string,
  Fn,
][];

describe("locale table", () => {
  it("has a dictionary and a display name for exactly the supported locales", () => {
    expect(supportedLocales).toHaveLength(22);
    expect(Object.keys(dictionaries).sort()).toEqual([...supportedLocales].sort());
    expect(Object.keys(localeDisplayNames).sort()).toEqual([...supportedLocales].sort());
  });

  it("lists only real, non-English locales as untranslated", () => {
    for (const code of untranslatedLocales) {
      expect(supportedLocales).toContain(code);
      expect(code).not.toBe("en");
    }
    expect(new Set(untranslatedLocales).size).toBe(untranslatedLocales.length);
  });
});

describe.each(supportedLocales)("dictionary %s", (code) => {
  const dict: Dictionary = dictionaries[code];
  const dictLeaves = leaves(dict);

  it("has exactly the English keys, each with the English shape and arity", () => {
    expect(shapes(dict)).toEqual(shapes(en));
  });

  it("has no blank text", () => {
    const blank = [...dictLeaves].filter(([, l]) => typeof l === "string" && l.trim() === "");
    expect(blank.map(([path]) => path)).toEqual([]);
  });

  it("uses every parameter of every function, whatever the counts", () => {
    const problems: string[] = [];
    for (const [path] of enFunctions) {
      if (identifierFunctions.has(path)) continue;
      const leaf = dictLeaves.get(path) as Fn;
      for (const args of argumentLists(path, leaf.length)) {
        const text = call(leaf, args);
        const missing = args.filter(
          (a, i) => sentinels.includes(a as number) && !text.includes(String(args[i])),
        );
        if (typeof text !== "string" || text.trim() === "" || /undefined|NaN/.test(text)) {
          problems.push(`${path}(${args.join(", ")}) gave ${JSON.stringify(text)}`);
        } else if (missing.length > 0) {
          problems.push(`${path}(${args.join(", ")}) drops ${missing.join(", ")}: "${text}"`);
        }
      }
    }
    expect(problems).toEqual([]);
  });

  it("chooses the position placeholder by sport id", () => {
    const placeholder = dict.athlete.sport.positionPlaceholder;
    expect(placeholder("baseball")).toBe(placeholder("softball"));
    expect(placeholder("tennis")).toBe(placeholder("other"));
    expect(placeholder("no-such-sport")).toBe(placeholder("other"));
    expect(placeholder("football")).not.toBe(placeholder("other"));
    expect(placeholder("basketball")).not.toBe(placeholder("football"));
  });

  it("shares the one English tracking section", () => {
    expect(dict.tracking).toBe(trackingTexts);
  });

  it("keeps Quorvane, Tessaly and Tacto untranslated", () => {
    const problems: string[] = [];
    for (const [path, enLeaf] of enLeaves) {
      const english = rendered(enLeaf);
      const text = rendered(dictLeaves.get(path)!);
      for (const name of ["Quorvane", "Tessaly", "Tacto"]) {
        if (english.includes(name) && !text.includes(name)) problems.push(`${path}: ${name}`);
      }
    }
    expect(problems).toEqual([]);
  });
});

describe("default clip-name prefixes", () => {
  const expected: Record<Locale, string> = {
    en: "Clip",
    de: "Clip",
    it: "Clip",
    "es-ES": "Clip",
    "es-MX": "Clip",
    "es-AR": "Clip",
    fr: "Clip",
    nl: "Clip",
    ro: "Clip",
    hr: "Isječak",
    sl: "Posnetek",
    "sr-Latn": "Isečak",
    "pt-PT": "Clipe",
    "pt-BR": "Clipe",
    tr: "Klip",
    da: "Klip",
    pl: "Klip",
    cs: "Klip",
    sv: "Klipp",
    "nb-NO": "Klipp",
    el: "Κλιπ",
    ja: "クリップ",
  };

  it.each(supportedLocales)("%s uses its fixed prefix, known before it is fetched", (code) => {
    expect(dictionaries[code].library.clipDefaultNamePrefix).toBe(expected[code]);
    expect(clipDefaultNamePrefixByLocale[code]).toBe(expected[code]);
  });

  it.each(supportedLocales)("%s is fetched as the dictionary the tests check", async (code) => {
    expect(await loadDictionary(code)).toEqual(dictionaries[code]);
  });

  it("collects each distinct prefix once", () => {
    expect([...defaultClipNamePrefixes].sort()).toEqual(
      [...new Set(Object.values(expected))].sort(),
    );
  });
});

describe("Spanish variants", () => {
  const variants: [Locale, string[]][] = [
    [
      "es-MX",
      [
        "auth.weSentCodeTo",
        "auth.enterValidEmail",
        "auth.emailSendGenericError",
        "auth.tooManyAttempts",
        "auth.networkError",
      ],
    ],
    [
      "es-AR",
      [
        "auth.weSentCodeTo",
        "auth.enterValidEmail",
        "auth.emailSendGenericError",
        "auth.tooManyAttempts",
        "auth.networkError",
        "workspace.cloudDownloadMessage",
        "workspace.cloudDownloadPendingContinueMessage",
        "workspace.cloudDownloadUploadLockedHint",
        "secureShare.shareErrorMessage",
      ],
    ],
  ];
  const spain = leaves(dictionaries["es-ES"]);

  it.each(variants)("%s differs from es-ES only in its own entries", (code, own) => {
    const differing: string[] = [];
    for (const [path, leaf] of leaves(dictionaries[code])) {
      const base = spain.get(path)!;
      const same =
        typeof leaf === "function"
          ? leaf === base ||
            argumentLists(path, leaf.length).every((a) => call(leaf, a) === call(base, a))
          : leaf === base;
      if (!same) differing.push(path);
    }
    expect(differing.filter((p) => !own.includes(p))).toEqual([]);
  });

  for (const [code, own] of variants) {
    const translated =
      !untranslatedLocales.includes(code) && !untranslatedLocales.includes("es-ES");
    it.skipIf(!translated)(`${code} replaces each of its own entries`, () => {
      const variant = leaves(dictionaries[code]);
      expect(own.filter((p) => variant.get(p) === spain.get(p))).toEqual([]);
    });
  }
});
