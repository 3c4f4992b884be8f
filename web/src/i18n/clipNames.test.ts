import { nextDefaultClipName } from "./clipNames";
import type { Locale } from "./locales";

describe("nextDefaultClipName", () => {
  it.each<[string, Locale, string[], string]>([
    ["first clip", "en", [], "Clip 1"],
    ["fills the lowest gap", "en", ["Clip 1", "Clip 3"], "Clip 2"],
    ["reads leading zeros", "en", ["Clip 1", "Clip 3", "Clip 03"], "Clip 2"],
    [
      "Clip 007 blocks 7",
      "en",
      ["Clip 1", "Clip 2", "Clip 3", "Clip 4", "Clip 5", "Clip 6", "Clip 007"],
      "Clip 8",
    ],
    ["other languages block numbers", "da", ["Clip 1", "Klip 2"], "Klip 3"],
    ["the current language's prefix", "ja", ["Clip 1"], "クリップ 2"],
    ["Greek names block English numbers", "en", ["Κλιπ 1", "クリップ 2"], "Clip 3"],
    ["Croatian and Serbian prefixes", "sr-Latn", ["Isječak 1", "Isečak 2"], "Isečak 3"],
    [
      "Klipp and Clipe are prefixes of their own",
      "sv",
      ["Klipp 1", "Clipe 2", "Klip 3"],
      "Klipp 4",
    ],
    ["a suffix blocks nothing", "en", ["Clip 1a"], "Clip 1"],
    ["two blanks block nothing", "en", ["Clip  1"], "Clip 1"],
    ["no blank blocks nothing", "en", ["Clip1"], "Clip 1"],
    ["lower case blocks nothing", "en", ["clip 1"], "Clip 1"],
    ["a copy suffix blocks nothing", "en", ["Clip 1 copy"], "Clip 1"],
    ["a leading blank blocks nothing", "en", [" Clip 1"], "Clip 1"],
    ["a sign blocks nothing", "en", ["Clip -1", "Clip +1"], "Clip 1"],
    ["non-ASCII digits block nothing", "en", ["Clip ١"], "Clip 1"],
    ["a prefix alone blocks nothing", "en", ["Clip ", "Clip"], "Clip 1"],
    ["zero is not a clip number", "en", ["Clip 0"], "Clip 1"],
    ["prefixes are not patterns", "en", ["Cl.p 1", "C 1"], "Clip 1"],
  ])("%s", (_name, locale, names, expected) => {
    expect(nextDefaultClipName(names, locale)).toBe(expected);
  });
});
