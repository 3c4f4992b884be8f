// Checks that only make sense once a locale is really translated; a locale listed in
// `untranslatedLocales` skips them. English is the reference for both.
import { dictionaries } from "./dictionaries";
import { supportedLocales, type Locale } from "./locales";
import { leaves, rendered, sentinels, type TextFunction } from "./testSupport";
import { untranslatedLocales } from "./untranslated";

type Fn = TextFunction;

const enLeaves = [...leaves(dictionaries.en)];

// Texts that may read exactly as in English in any language: the tracking section (English
// everywhere by design), names, and the clip-name prefix (fixed per language elsewhere).
const sameInEveryLocale = [
  /^tracking\./,
  /^update\.versionLabel$/,
  /^library\.clipDefaultNamePrefix$/,
];
// Words many languages borrow unchanged.
const loanWords = new Set([
  "Golf",
  "Tennis",
  "Rugby",
  "Cricket",
  "Baseball",
  "Softball",
  "Badminton",
  "Handball",
  "Volleyball",
  "Basketball",
  "Sponsor",
  "Club",
  "Analytics",
  "Email",
  "Tacto Analysis",
]);
// Entries a locale keeps in English on purpose, by path; translators add to their own list.
// Spanish writes these exactly as English does ("No", "Clip", "Clips", "Color", "Magenta").
const spanishSameAsEnglish = [
  "common.no",
  "library.clipsGroup",
  "workspace.extendPauseConfirmNo",
  "workspace.no",
  "draw.colorAria",
  "draw.colorSlot1Label",
  "draw.colorSlot2Label",
  "draw.colorNames.magenta",
  "teamDashboard.clipCount",
  "teamDashboard.clipsHeading",
  "teamDashboard.clipColumn",
];
// Portuguese writes these exactly as English does ("Volume", "Magenta").
const portugueseSameAsEnglish = ["workspace.volume", "draw.colorNames.magenta"];
const keptInEnglish: Partial<Record<Locale, string[]>> = {
  // German words spelt as in English; "Tracking" matches the English tracking panel.
  de: [
    "update.currentVersionLabel",
    "library.clipsGroup",
    "athlete.position",
    "athlete.sponsorGroupLabel",
    "athlete.sport.americanFootball",
    "workspace.pause",
    "workspace.videoCounter",
    "draw.toolText",
    "draw.toolTracking",
    "draw.colorNames.orange",
    "draw.colorNames.cyan",
    "draw.colorNames.magenta",
    "draw.colorNames.pink",
    "teamDashboard.folderVideoCount",
    "teamDashboard.downloads",
    "teamDashboard.clipsHeading",
    "teamDashboard.clipColumn",
  ],
  // Dutch words spelt as in English; "Tracking" matches the English tracking panel.
  nl: [
    "update.later",
    "library.clipsGroup",
    "athlete.sponsorGroupLabel",
    "workspace.volume",
    "workspace.videoCounter",
    "workspace.secondsUnit",
    "draw.toolTracking",
    "draw.colorNames.magenta",
    "teamDashboard.clipCount",
    "teamDashboard.clipsHeading",
    "teamDashboard.clipColumn",
  ],
  // French words spelt as in English; "Tracking" matches the English tracking panel.
  fr: [
    "update.currentVersionLabel",
    "library.clipsGroup",
    "athlete.sponsorGroupLabel",
    "workspace.pause",
    "workspace.volume",
    "draw.toolTracking",
    "draw.colorNames.orange",
    "draw.colorNames.cyan",
    "draw.colorNames.magenta",
    "teamDashboard.clipCount",
    "teamDashboard.clipsHeading",
    "teamDashboard.clipColumn",
  ],
  // Italian words spelt as in English; "Tracking" matches the English tracking panel.
  it: [
    "common.no",
    "athlete.sponsorGroupLabel",
    "workspace.volume",
    "workspace.extendPauseConfirmNo",
    "workspace.no",
    "draw.toolTracking",
    "draw.colorNames.magenta",
    "teamDashboard.clipColumn",
  ],
  // Swedish words spelt as in English; "Tracking" matches the English tracking panel.
  sv: [
    "update.currentVersionLabel",
    "athlete.position",
    "athlete.sponsorGroupLabel",
    "draw.toolText",
    "draw.toolTracking",
    "draw.colorNames.orange",
    "draw.colorNames.cyan",
    "draw.colorNames.magenta",
  ],
  // Danish words spelt as in English; "Tracking" matches the English tracking panel.
  da: [
    "update.currentVersionLabel",
    "athlete.position",
    "athlete.sponsorGroupLabel",
    "workspace.pause",
    "workspace.voiceStartButtonLabel",
    "draw.toolTracking",
    "draw.elementName.ellipse",
    "draw.colorNames.orange",
    "draw.colorNames.cyan",
    "draw.colorNames.magenta",
    "teamDashboard.downloads",
  ],
  // Norwegian words spelt as in English; "Tracking" matches the English tracking panel.
  "nb-NO": [
    "athlete.sponsorGroupLabel",
    "workspace.pause",
    "workspace.voiceStartButtonLabel",
    "draw.toolTracking",
    "draw.elementName.ellipse",
    "draw.colorNames.cyan",
    "draw.colorNames.magenta",
  ],
  "es-ES": spanishSameAsEnglish,
  "es-MX": spanishSameAsEnglish,
  "es-AR": spanishSameAsEnglish,
  "pt-PT": portugueseSameAsEnglish,
  // Brazilian Portuguese says "Downloads" as English does.
  "pt-BR": [...portugueseSameAsEnglish, "teamDashboard.downloads"],
  // Romanian writes "Sponsor", "Text" and "Magenta" as English does.
  ro: ["athlete.sponsorGroupLabel", "draw.toolText", "draw.colorNames.magenta"],
  // Turkish writes "Sponsor" as English does.
  tr: ["athlete.sponsorGroupLabel"],
  // "Folder" and "Video" are the everyday Serbian words, spelt as in English.
  "sr-Latn": ["common.folder", "workspace.videoCounter"],
  // "Folder" and "Sponsor" are the Polish words, spelt as in English.
  pl: ["common.folder", "athlete.sponsorGroupLabel"],
  // "Video" and "Text" are the Czech words, spelt as in English.
  cs: ["workspace.videoCounter", "draw.toolText"],
};

const translated = supportedLocales.filter((c) => c !== "en" && !untranslatedLocales.includes(c));

describe.each(supportedLocales.filter((c) => c !== "en"))("translation %s", (code) => {
  it.skipIf(!translated.includes(code))("leaves no text in English by accident", () => {
    const dict = leaves(dictionaries[code]);
    const kept = keptInEnglish[code] ?? [];
    const english = enLeaves
      .filter(([path]) => !sameInEveryLocale.some((re) => re.test(path)) && !kept.includes(path))
      .filter(([path, enLeaf]) => {
        const text = rendered(dict.get(path)!);
        return text === rendered(enLeaf) && !loanWords.has(text);
      })
      .map(([path]) => path);
    expect(english).toEqual([]);
  });
});

// How each language groups the counts 0, 1, 2, 5 and 21 into plural forms. A function that
// inflects in English must give one text per group and different texts for different
// groups, unless the locale lists it under `singleFormForEveryCount`.
const pluralGroups: Record<Locale, number[][]> = {
  en: [[1], [0, 2, 5, 21]],
  hr: [[1, 21], [2], [0, 5]],
  sl: [[1], [2], [0, 5, 21]],
  "sr-Latn": [[1, 21], [2], [0, 5]],
  de: [[1], [0, 2, 5, 21]],
  it: [[1], [0, 2, 5, 21]],
  "es-ES": [[1], [0, 2, 5, 21]],
  "es-MX": [[1], [0, 2, 5, 21]],
  "es-AR": [[1], [0, 2, 5, 21]],
  "pt-PT": [[1], [0, 2, 5, 21]],
  "pt-BR": [[1], [0, 2, 5, 21]],
  fr: [
    [0, 1],
    [2, 5, 21],
  ],
  tr: [[0, 1, 2, 5, 21]],
  sv: [[1], [0, 2, 5, 21]],
  da: [[1], [0, 2, 5, 21]],
  "nb-NO": [[1], [0, 2, 5, 21]],
  nl: [[1], [0, 2, 5, 21]],
  pl: [[1], [2], [0, 5, 21]],
  cs: [[1], [2], [0, 5, 21]],
  ro: [[1], [0, 2, 5], [21]],
  el: [[1], [0, 2, 5, 21]],
  ja: [[0, 1, 2, 5, 21]],
};
// Functions a locale words so that one form fits every count, by path.
const singleFormForEveryCount: Partial<Record<Locale, string[]>> = {
  // "klipp" and "mottagare" read the same in the singular and plural, and "flyttas" does not
  // agree with its subject.
  sv: [
    "library.deleteFolderBodyWithContent",
    "myFolders.deleteFolderBodyWithContent",
    "secureShare.sentToCount",
    "teamDashboard.clipCount",
    "teamDashboard.viewerCount",
    "teamDashboard.clipsInShare",
  ],
  // "klip" reads the same in the singular and plural, and neither "flyttes" nor "flyttet"
  // agrees with its subject.
  da: [
    "library.deleteFolderBodyWithContent",
    "library.movedSummary",
    "library.clipsMovedToLabel",
    "myFolders.deleteFolderBodyWithContent",
    "teamDashboard.clipCount",
    "teamDashboard.clipsInShare",
  ],
  // As in Danish: "klipp" reads the same in the singular and plural, and neither "flyttes" nor
  // "flyttet" agrees with its subject.
  "nb-NO": [
    "library.deleteFolderBodyWithContent",
    "library.movedSummary",
    "library.clipsMovedToLabel",
    "myFolders.deleteFolderBodyWithContent",
    "teamDashboard.clipCount",
    "teamDashboard.clipsInShare",
  ],
  // The counts of folders, videos, viewers, plays and repeats are worded as "name: count", since the
  // few and many forms of these nouns coincide.
  hr: [
    "teamDashboard.foldersAndVideosSelected",
    "teamDashboard.viewerCount",
    "teamDashboard.playCount",
    "teamDashboard.repeatCount",
  ],
  // As in Croatian: "name: count" where the noun forms coincide.
  "sr-Latn": [
    "teamDashboard.foldersAndVideosSelected",
    "teamDashboard.viewerCount",
    "teamDashboard.playCount",
    "teamDashboard.repeatCount",
  ],
  // "ponovitev" has the same form for 1 and 5, so repeats and the selection read "name: count".
  sl: ["teamDashboard.foldersAndVideosSelected", "teamDashboard.repeatCount"],
  // "Ordner" and "Zuschauer" read the same in the singular and plural.
  de: ["teamDashboard.foldersAndVideosSelected", "teamDashboard.viewerCount"],
  // "video" and "clip" do not change in the plural.
  it: [
    "teamDashboard.folderVideoCount",
    "teamDashboard.foldersAndVideosSelected",
    "teamDashboard.clipCount",
    "teamDashboard.clipsInShare",
  ],
  // "widzów" serves 2 and 5 alike, so viewers read "widzowie: count".
  pl: ["teamDashboard.viewerCount"],
  // "přehrání" and "opakování" read the same for every count.
  cs: ["teamDashboard.playCount", "teamDashboard.repeatCount"],
  // "βίντεο" and "κλιπ" do not change in the plural.
  el: [
    "teamDashboard.folderVideoCount",
    "teamDashboard.foldersAndVideosSelected",
    "teamDashboard.clipCount",
    "teamDashboard.clipsInShare",
  ],
};

// The text with the count itself replaced, so that only the wording around it is compared.
function form(leaf: Fn, args: unknown[], count: number): string {
  return leaf(...args).replace(new RegExp(`(?<![0-9])${count}(?![0-9])`, "g"), "#");
}

// Every (function, argument position) whose English wording changes between 1 and 2, with
// the argument lists that put a count there (the optional total of sentToCount left out too).
const inflected = enLeaves.flatMap(([path, leaf]) => {
  if (typeof leaf !== "function" || path === "athlete.sport.positionPlaceholder") return [];
  const variants: { at: number; arity: number }[] = [];
  for (let at = 0; at < leaf.length; at++) variants.push({ at, arity: leaf.length });
  if (path === "secureShare.sentToCount") variants.push({ at: 0, arity: 1 });
  return variants
    .map(({ at, arity }) => {
      const args = (count: number) =>
        sentinels.slice(0, arity).map((s, i) => (i === at ? count : s));
      return { path, label: `${path} #${at + 1}/${arity}`, args };
    })
    .filter(({ args }) => form(leaf, args(1), 1) !== form(leaf, args(2), 2));
});

describe("plural forms", () => {
  it("finds the English functions that inflect", () => {
    expect(inflected.map((i) => i.label).sort()).toEqual([
      "library.clipsMovedToLabel #1/2",
      "library.deleteFolderBodyWithContent #1/1",
      "library.exportedSummary #1/2",
      "library.movedSummary #1/2",
      "myFolders.deleteFolderBodyWithContent #1/1",
      "secureShare.invitationsFailedCount #1/1",
      "secureShare.sentToCount #1/1",
      "teamDashboard.clipCount #1/1",
      "teamDashboard.clipsInShare #1/1",
      "teamDashboard.daysLeft #1/1",
      "teamDashboard.folderVideoCount #1/1",
      "teamDashboard.foldersAndVideosSelected #1/2",
      "teamDashboard.foldersAndVideosSelected #2/2",
      "teamDashboard.playCount #1/1",
      "teamDashboard.repeatCount #1/1",
      "teamDashboard.viewerCount #1/1",
    ]);
  });

  const checked = (code: Locale) => code === "en" || translated.includes(code);
  for (const code of supportedLocales) {
    it.skipIf(!checked(code))(`${code} gives one form per plural group`, () => {
      const dict = leaves(dictionaries[code]);
      const exempt = singleFormForEveryCount[code] ?? [];
      const problems: string[] = [];
      for (const { path, label, args } of inflected) {
        if (exempt.includes(path)) continue;
        const leaf = dict.get(path) as Fn;
        const forms = pluralGroups[code].map((group) => group.map((c) => form(leaf, args(c), c)));
        forms.forEach((group, g) => {
          if (new Set(group).size > 1)
            problems.push(`${label}: counts ${pluralGroups[code][g]} give different forms`);
        });
        if (new Set(forms.map((group) => group[0])).size < forms.length) {
          problems.push(`${label}: groups share a form: ${forms.map((f) => f[0]).join(" | ")}`);
        }
      }
      expect(problems).toEqual([]);
    });
  }
});
