import type { Dictionary } from "../i18n";
import { athleteFullName } from "../base/format";
import { affiliationTypes, type AffiliationType } from "../ui/bits";

export { affiliationTypes, type AffiliationType };

export const sports = [
  "football",
  "basketball",
  "handball",
  "volleyball",
  "tennis",
  "tableTennis",
  "badminton",
  "americanFootball",
  "iceHockey",
  "fieldHockey",
  "baseball",
  "softball",
  "rugby",
  "cricket",
  "waterPolo",
  "swimming",
  "athletics",
  "cycling",
  "golf",
  "boxing",
  "other",
] as const;
export type Sport = (typeof sports)[number];
export const defaultSport: Sport = "football";
export const defaultAffiliationType: AffiliationType = "club";

export const teamSports: readonly Sport[] = [
  "football",
  "basketball",
  "handball",
  "volleyball",
  "americanFootball",
  "iceHockey",
  "fieldHockey",
  "baseball",
  "softball",
  "rugby",
  "waterPolo",
];
export const individualSports: readonly Sport[] = [
  "tennis",
  "tableTennis",
  "badminton",
  "swimming",
  "athletics",
  "cycling",
  "golf",
  "boxing",
];

export const isSport = (value: unknown): value is Sport =>
  typeof value === "string" && (sports as readonly string[]).includes(value);
export const isAffiliationType = (value: unknown): value is AffiliationType =>
  typeof value === "string" && (affiliationTypes as readonly string[]).includes(value);

export type SportFieldRules = {
  positionVisible: boolean;
  positionRequired: boolean;
  shirtNumberVisible: boolean;
  shirtNumberRequired: boolean;
};

export function sportFieldRules(sport: string): SportFieldRules {
  if (teamSports.includes(sport as Sport)) {
    return {
      positionVisible: true,
      positionRequired: true,
      shirtNumberVisible: true,
      shirtNumberRequired: true,
    };
  }
  if (sport === "cricket") {
    return {
      positionVisible: true,
      positionRequired: true,
      shirtNumberVisible: true,
      shirtNumberRequired: false,
    };
  }
  if (individualSports.includes(sport as Sport)) {
    return {
      positionVisible: false,
      positionRequired: false,
      shirtNumberVisible: false,
      shirtNumberRequired: false,
    };
  }
  return {
    positionVisible: true,
    positionRequired: false,
    shirtNumberVisible: true,
    shirtNumberRequired: false,
  };
}

/** One athlete of the roster as the UI holds it: stored fields plus the image URLs. */
export type AthleteItem = {
  id: string;
  firstName: string;
  lastName: string;
  position: string;
  shirtNumber: string;
  createdAt: string;
  updatedAt: string;
  photoPath?: string;
  clubName?: string;
  clubLogoPath?: string;
  email?: string;
  photoUrl?: string;
  clubLogoUrl?: string;
  favorite: boolean;
  sport: Sport;
  affiliationType: AffiliationType;
};

/** `athletes.json`'s record of one athlete, with its 14 keys. */
export type AthleteRecord = {
  id: string;
  firstName: string;
  lastName: string;
  position: string;
  shirtNumber: string;
  photoPath: string | null;
  clubName: string | null;
  clubLogoPath: string | null;
  createdAt: string;
  updatedAt: string;
  favorite: boolean;
  sport: string;
  affiliationType: string;
  email: string | null;
};

export const positionClasses = [
  "goalkeeper",
  "defender",
  "midfielder",
  "winger",
  "striker",
  "unclassified",
] as const;
export type PositionClass = (typeof positionClasses)[number];

export const positionKeywords: Record<Exclude<PositionClass, "unclassified">, string[]> = {
  goalkeeper: ["goalkeeper", "keeper", "gk"],
  defender: [
    "defender",
    "defence",
    "defense",
    "back",
    "centre back",
    "center back",
    "fullback",
    "full back",
    "wing back",
    "wingback",
    "sweeper",
    "cb",
    "lb",
    "rb",
    "rwb",
    "lwb",
  ],
  midfielder: ["midfielder", "midfield", "dm", "cm", "am", "cdm", "cam", "box-to-box"],
  winger: ["winger", "wing", "lw", "rw"],
  striker: ["striker", "forward", "centre forward", "center forward", "cf", "st"],
};

export const positionGroups = [
  "goalkeeper",
  "defender",
  "midfielder",
  "forward",
  "unclassified",
] as const;
export type PositionGroup = (typeof positionGroups)[number];

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// A word boundary is between an ASCII word character and anything else, as \b says.
const keywordPatterns = (Object.entries(positionKeywords) as Array<[PositionClass, string[]]>).map(
  ([cls, words]) => ({
    cls,
    patterns: words.map(
      (w) => new RegExp(`(?<![A-Za-z0-9_])${escapeRegExp(w)}(?![A-Za-z0-9_])`, "i"),
    ),
  }),
);

export function classifyPosition(position: string): PositionClass {
  const text = position.trim();
  if (text === "") return "unclassified";
  for (const { cls, patterns } of keywordPatterns) {
    if (patterns.some((p) => p.test(text))) return cls;
  }
  return "unclassified";
}

export function positionGroupOf(position: string): PositionGroup {
  const cls = classifyPosition(position);
  return cls === "winger" || cls === "striker" ? "forward" : cls;
}

// Names are sorted with the web view's default collation, whatever the interface language.
const collator = new Intl.Collator();
const compareText = (a: string, b: string) => collator.compare(a, b);

type Sortable = Pick<AthleteItem, "firstName" | "lastName" | "position">;

export function sortAthletesByPosition<T extends Sortable>(items: readonly T[]): T[] {
  const rank = (item: T) => positionClasses.indexOf(classifyPosition(item.position));
  return [...items].sort(
    (a, b) => rank(a) - rank(b) || compareText(athleteFullName(a), athleteFullName(b)),
  );
}

export type ClubGroup<T> = {
  name: string | null;
  affiliationType: AffiliationType | null;
  athletes: T[];
};

type Groupable = Sortable & Pick<AthleteItem, "clubName"> & { affiliationType?: AffiliationType };

export function groupAthletesByClub<T extends Groupable>(items: readonly T[]): ClubGroup<T>[] {
  const groups = new Map<string, { name: string; type: AffiliationType; items: T[] }>();
  const noClub: T[] = [];
  for (const item of items) {
    const club = (item.clubName ?? "").trim();
    if (club === "") {
      noClub.push(item);
      continue;
    }
    const type = item.affiliationType ?? "club";
    const key = `${type}\u0000${club.toLowerCase()}`;
    const group = groups.get(key);
    if (group) group.items.push(item);
    else groups.set(key, { name: club, type, items: [item] });
  }
  const named: Array<{ name: string | null; type: AffiliationType | null; items: T[] }> = [
    ...groups.values(),
  ];
  if (noClub.length > 0) named.push({ name: null, type: null, items: noClub });
  named.sort((a, b) => {
    if (a.items.length !== b.items.length) return b.items.length - a.items.length;
    if (a.name === null) return b.name === null ? 0 : 1;
    if (b.name === null) return -1;
    return compareText(a.name, b.name);
  });
  return named.map((g) => ({
    name: g.name,
    affiliationType: g.type,
    athletes: sortAthletesByPosition(g.items),
  }));
}

export function groupAthletesForPicker<T extends Groupable & { favorite?: boolean; sport?: Sport }>(
  items: readonly T[],
): { favorites: T[]; clubs: ClubGroup<T>[] } {
  const favorites = sortAthletesByPosition(items.filter((i) => i.favorite));
  const others = items.filter((i) => !i.favorite);
  const clubs = sports.flatMap((sport) =>
    groupAthletesByClub(others.filter((i) => (i.sport ?? defaultSport) === sport)),
  );
  return { favorites, clubs };
}

export function groupAthletesByPosition<T extends Sortable & { favorite?: boolean }>(
  items: readonly T[],
): Array<{ group: PositionGroup; athletes: T[] }> {
  return positionGroups
    .map((group) => ({
      group,
      athletes: items
        .filter((i) => positionGroupOf(i.position) === group)
        .sort(
          (a, b) =>
            Number(!!b.favorite) - Number(!!a.favorite) ||
            compareText(athleteFullName(a), athleteFullName(b)),
        ),
    }))
    .filter((g) => g.athletes.length > 0);
}

export type ClubSuggestion = { clubName: string; clubLogoPath?: string; clubLogoUrl?: string };

export function clubSuggestions(
  items: readonly Pick<
    AthleteItem,
    "clubName" | "clubLogoPath" | "clubLogoUrl" | "affiliationType"
  >[],
  affiliationType: AffiliationType,
): ClubSuggestion[] {
  const merged = new Map<string, ClubSuggestion & { count: number }>();
  for (const item of items) {
    if ((item.affiliationType ?? "club") !== affiliationType) continue;
    const club = (item.clubName ?? "").trim();
    if (club === "") continue;
    const key = club.toLowerCase();
    const entry = merged.get(key);
    if (!entry) {
      merged.set(key, {
        clubName: club,
        clubLogoPath: item.clubLogoPath,
        clubLogoUrl: item.clubLogoUrl,
        count: 1,
      });
      continue;
    }
    entry.count += 1;
    if (!entry.clubLogoPath && item.clubLogoPath) {
      entry.clubLogoPath = item.clubLogoPath;
      entry.clubLogoUrl = item.clubLogoUrl;
    }
  }
  return [...merged.values()]
    .sort((a, b) => b.count - a.count || compareText(a.clubName, b.clubName))
    .map(({ clubName, clubLogoPath, clubLogoUrl }) => ({ clubName, clubLogoPath, clubLogoUrl }));
}

export function positionSuggestions(items: readonly Pick<AthleteItem, "position">[]): string[] {
  const merged = new Map<string, { label: string; count: number }>();
  for (const item of items) {
    const position = item.position.trim();
    if (position === "") continue;
    const key = position.toLowerCase();
    const entry = merged.get(key);
    if (entry) entry.count += 1;
    else merged.set(key, { label: position, count: 1 });
  }
  return [...merged.values()]
    .sort((a, b) => b.count - a.count || compareText(a.label, b.label))
    .map((e) => e.label);
}

export function clubGroupLabel(
  group: Pick<ClubGroup<unknown>, "name" | "affiliationType">,
  t: Dictionary,
): string {
  if (group.name === null) return t.athlete.noClubGroupLabel;
  if (group.affiliationType === "agency") return t.athlete.agencyGroupLabel(group.name);
  if (group.affiliationType === "sponsor") return t.athlete.sponsorGroupLabel(group.name);
  return group.name;
}

/** Whether a typed shirt number reads as a whole number from 1 to 99 (as a JS number does). */
export function isValidShirtNumber(text: string): boolean {
  const trimmed = text.trim();
  const decimal = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
  const prefixed = /^0([xX][0-9a-fA-F]+|[oO][0-7]+|[bB][01]+)$/;
  if (!decimal.test(trimmed) && !prefixed.test(trimmed)) return false;
  const value = Number(trimmed);
  return Number.isInteger(value) && value >= 1 && value <= 99;
}
