// The static full-match catalogue carried with the web UI. Only the four loading functions
// are seen by the store: they are the seam for a real catalogue service.

export type Country = { id: string; name: string };
export type Competition = {
  id: string;
  countryId: string;
  name: string;
  kind: "club" | "national";
  badgeLabel: string;
};
export type Team = {
  id: string;
  competitionId: string;
  name: string;
  kind: "club" | "national";
  badgeLabel: string;
};
export type Match = {
  id: string;
  teamId: string;
  season: string;
  dateLabel: string;
  opponent: string;
  venue: "H" | "A";
  result: string;
};

export const seasons = ["2024/25", "2023/24", "2022/23"] as const;
export const defaultSeason = "2024/25";

export const countries: Country[] = [
  { id: "ar", name: "Argentina" },
  { id: "br", name: "Brazil" },
  { id: "hr", name: "Croatia" },
  { id: "gb", name: "England" },
  { id: "fr", name: "France" },
  { id: "de", name: "Germany" },
  { id: "it", name: "Italy" },
  { id: "pt", name: "Portugal" },
  { id: "es", name: "Spain" },
  { id: "us", name: "USA" },
];

const competition = (
  id: string,
  countryId: string,
  name: string,
  kind: "club" | "national",
  badgeLabel: string,
): Competition => ({ id, countryId, name, kind, badgeLabel });

export const competitions: Competition[] = [
  competition("ar-liga-profesional", "ar", "Liga Profesional", "club", "LPF"),
  competition("ar-nat-a", "ar", "Argentina A Team", "national", "AR"),
  competition("br-serie-a", "br", "Brasileirão Série A", "club", "BSA"),
  competition("br-nat-a", "br", "Brazil A Team", "national", "BR"),
  competition("gb-premier-league", "gb", "Premier League", "club", "PL"),
  competition("gb-championship", "gb", "Championship", "club", "CH"),
  competition("gb-nat-a", "gb", "England A Team", "national", "EN"),
  competition("gb-fa-cup", "gb", "FA Cup", "club", "FA"),
  competition("fr-ligue-1", "fr", "Ligue 1", "club", "L1"),
  competition("fr-nat-a", "fr", "France A Team", "national", "FR"),
  competition("de-bundesliga", "de", "Bundesliga", "club", "BL"),
  competition("de-2bundesliga", "de", "2. Bundesliga", "club", "2B"),
  competition("de-3liga", "de", "3. Liga", "club", "3L"),
  competition("de-nat-a", "de", "Germany A Team", "national", "DE"),
  competition("de-nat-u21", "de", "Germany U21", "national", "U21"),
  competition("de-nat-u19", "de", "Germany U19", "national", "U19"),
  competition("de-nat-u17", "de", "Germany U17", "national", "U17"),
  competition("de-dfb-pokal", "de", "DFB-Pokal", "club", "DFB"),
  competition("it-serie-a", "it", "Serie A", "club", "SA"),
  competition("it-serie-b", "it", "Serie B", "club", "SB"),
  competition("it-nat-a", "it", "Italy A Team", "national", "IT"),
  competition("it-coppa-italia", "it", "Coppa Italia", "club", "CI"),
  competition("es-la-liga", "es", "La Liga", "club", "LL"),
  competition("es-segunda", "es", "Segunda División", "club", "SD"),
  competition("es-nat-a", "es", "Spain A Team", "national", "ES"),
  competition("es-copa-del-rey", "es", "Copa del Rey", "club", "CDR"),
  competition("us-mls", "us", "MLS", "club", "MLS"),
  competition("us-nat-a", "us", "USA A Team", "national", "US"),
];

// Teams per competition as [id, name, badge]; squads of national competitions are national.
const teamTable: Record<string, Array<[string, string, string]>> = {
  "de-bundesliga": [
    ["de-bl-bayern", "FC Bayern München", "FCB"],
    ["de-bl-dortmund", "Borussia Dortmund", "BVB"],
    ["de-bl-leipzig", "RB Leipzig", "RBL"],
    ["de-bl-leverkusen", "Bayer 04 Leverkusen", "B04"],
    ["de-bl-frankfurt", "Eintracht Frankfurt", "SGE"],
    ["de-bl-stuttgart", "VfB Stuttgart", "VFB"],
    ["de-bl-freiburg", "SC Freiburg", "SCF"],
    ["de-bl-hoffenheim", "TSG 1899 Hoffenheim", "TSG"],
    ["de-bl-bremen", "Werder Bremen", "SVW"],
    ["de-bl-unionberlin", "1. FC Union Berlin", "FCU"],
    ["de-bl-wolfsburg", "VfL Wolfsburg", "WOB"],
    ["de-bl-augsburg", "FC Augsburg", "FCA"],
    ["de-bl-gladbach", "Borussia M'gladbach", "BMG"],
    ["de-bl-mainz", "1. FSV Mainz 05", "M05"],
    ["de-bl-stpauli", "FC St. Pauli", "STP"],
    ["de-bl-kiel", "Holstein Kiel", "KSV"],
    ["de-bl-bochum", "VfL Bochum", "BOC"],
    ["de-bl-heidenheim", "1. FC Heidenheim", "FCH"],
  ],
  "de-2bundesliga": [
    ["de-2bl-koln", "1. FC Köln", "KOE"],
    ["de-2bl-hamburg", "Hamburger SV", "HSV"],
    ["de-2bl-hertha", "Hertha BSC", "BSC"],
    ["de-2bl-schalke", "FC Schalke 04", "S04"],
  ],
  "de-3liga": [
    ["de-3l-magdeburg", "1. FC Magdeburg", "FCM"],
    ["de-3l-duisburg", "MSV Duisburg", "MSV"],
  ],
  "de-nat-a": [["de-nat-a-squad", "Germany", "DE"]],
  "de-nat-u21": [["de-nat-u21-squad", "Germany U21", "U21"]],
  "de-nat-u19": [["de-nat-u19-squad", "Germany U19", "U19"]],
  "de-nat-u17": [["de-nat-u17-squad", "Germany U17", "U17"]],
  "de-dfb-pokal": [
    ["de-dfb-bayern", "FC Bayern München", "FCB"],
    ["de-dfb-dortmund", "Borussia Dortmund", "BVB"],
    ["de-dfb-leipzig", "RB Leipzig", "RBL"],
  ],
  "gb-premier-league": [
    ["gb-pl-arsenal", "Arsenal", "ARS"],
    ["gb-pl-liverpool", "Liverpool", "LIV"],
    ["gb-pl-mancity", "Manchester City", "MCI"],
    ["gb-pl-manutd", "Manchester United", "MUN"],
    ["gb-pl-chelsea", "Chelsea", "CHE"],
    ["gb-pl-tottenham", "Tottenham Hotspur", "TOT"],
  ],
  "gb-championship": [["gb-champ-leeds", "Leeds United", "LEE"]],
  "gb-nat-a": [["gb-nat-a-squad", "England", "EN"]],
  "gb-fa-cup": [["gb-fa-arsenal", "Arsenal", "ARS"]],
  "es-la-liga": [
    ["es-ll-real-madrid", "Real Madrid", "RMA"],
    ["es-ll-barcelona", "FC Barcelona", "BAR"],
    ["es-ll-atletico", "Atlético Madrid", "ATM"],
    ["es-ll-sevilla", "Sevilla FC", "SEV"],
  ],
  "es-segunda": [["es-seg-espanyol", "RCD Espanyol", "ESP"]],
  "es-nat-a": [["es-nat-a-squad", "Spain", "ES"]],
  "es-copa-del-rey": [["es-cdr-real-madrid", "Real Madrid", "RMA"]],
  "it-serie-a": [
    ["it-sa-juventus", "Juventus", "JUV"],
    ["it-sa-milan", "AC Milan", "MIL"],
    ["it-sa-inter", "Inter Milan", "INT"],
    ["it-sa-napoli", "Napoli", "NAP"],
  ],
  "it-serie-b": [["it-sb-parma", "Parma", "PAR"]],
  "it-nat-a": [["it-nat-a-squad", "Italy", "IT"]],
  "it-coppa-italia": [["it-ci-juventus", "Juventus", "JUV"]],
  "fr-ligue-1": [
    ["fr-l1-psg", "Paris Saint-Germain", "PSG"],
    ["fr-l1-marseille", "Olympique Marseille", "OM"],
    ["fr-l1-lyon", "Olympique Lyonnais", "OL"],
  ],
  "fr-nat-a": [["fr-nat-a-squad", "France", "FR"]],
  "ar-liga-profesional": [
    ["ar-lpf-riverplate", "River Plate", "RIV"],
    ["ar-lpf-bocajuniors", "Boca Juniors", "BOC"],
  ],
  "ar-nat-a": [["ar-nat-a-squad", "Argentina", "AR"]],
  "br-serie-a": [
    ["br-bsa-flamengo", "Flamengo", "FLA"],
    ["br-bsa-palmeiras", "Palmeiras", "PAL"],
  ],
  "br-nat-a": [["br-nat-a-squad", "Brazil", "BR"]],
  "us-mls": [
    ["us-mls-lafc", "LAFC", "LAFC"],
    ["us-mls-nycfc", "New York City FC", "NYC"],
  ],
  "us-nat-a": [["us-nat-a-squad", "USA", "US"]],
};

export const teams: Team[] = Object.entries(teamTable).flatMap(([competitionId, rows]) =>
  rows.map(([id, name, badgeLabel]) => ({
    id,
    competitionId,
    name,
    badgeLabel,
    kind: competitions.find((c) => c.id === competitionId)?.kind ?? "club",
  })),
);

const fixed = (
  id: string,
  teamId: string,
  dateLabel: string,
  opponent: string,
  venue: "H" | "A",
  result: string,
): Match => ({ id, teamId, season: "2024/25", dateLabel, opponent, venue, result });

export const fixedMatches: Match[] = [
  fixed("m-bayern-2425-1", "de-bl-bayern", "Sat, 10 May", "Borussia M'gladbach", "H", "2-0"),
  fixed("m-bayern-2425-2", "de-bl-bayern", "Sat, 3 May", "RB Leipzig", "A", "3-3"),
  fixed("m-bayern-2425-3", "de-bl-bayern", "Sat, 26 Apr", "Mainz 05", "H", "3-0"),
  fixed("m-bayern-2425-4", "de-bl-bayern", "Fri, 18 Apr", "1. FC Heidenheim", "A", "4-0"),
  fixed("m-bayern-2425-5", "de-bl-bayern", "Sat, 12 Apr", "Borussia Dortmund", "H", "2-2"),
  fixed("m-bayern-2425-6", "de-bl-bayern", "Sat, 5 Apr", "FC Augsburg", "A", "3-1"),
  fixed("m-bayern-2425-7", "de-bl-bayern", "Sat, 29 Mar", "St. Pauli", "H", "3-2"),
  fixed("m-bayern-2425-8", "de-bl-bayern", "Sat, 15 Mar", "Union Berlin", "A", "1-1"),
  fixed("m-arsenal-2425-1", "gb-pl-arsenal", "Sun, 11 May", "Manchester United", "H", "3-1"),
  fixed("m-arsenal-2425-2", "gb-pl-arsenal", "Sun, 4 May", "Tottenham Hotspur", "A", "2-1"),
  fixed("m-arsenal-2425-3", "gb-pl-arsenal", "Sat, 26 Apr", "Chelsea", "H", "2-0"),
  fixed("m-arsenal-2425-4", "gb-pl-arsenal", "Sun, 20 Apr", "Manchester City", "A", "1-1"),
  fixed("m-arsenal-2425-5", "gb-pl-arsenal", "Sat, 12 Apr", "Liverpool", "H", "2-2"),
  fixed("m-arsenal-2425-6", "gb-pl-arsenal", "Sat, 5 Apr", "Newcastle United", "A", "3-0"),
  fixed("m-arsenal-2425-7", "gb-pl-arsenal", "Sat, 29 Mar", "Brighton & Hove Albion", "H", "4-1"),
  fixed("m-arsenal-2425-8", "gb-pl-arsenal", "Sat, 15 Mar", "Aston Villa", "A", "2-0"),
];

const teamsWithoutMatches = new Set(["de-nat-u17-squad"]);

const opponents = [
  "Rival Athletic",
  "City United",
  "Northside SC",
  "Harbor FC",
  "Riverside Town",
  "Eastland United",
  "Westport Athletic",
  "Central Union",
];
export const monthAbbreviations = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
];
const weekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** (hash × 31 + code unit) mod 2^32 over the text's UTF-16 code units. */
export function textHash(text: string): number {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;
  return hash;
}

export function generateMockMatches(teamId: string, season: string): Match[] {
  if (teamsWithoutMatches.has(teamId)) return [];
  let state = textHash(`${teamId}:${season}`);
  const draw = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state;
  };
  let day = 5 + (draw() % 20);
  let month = 2 + (draw() % 6);
  const matches: Match[] = [];
  for (let n = 0; n < 5; n++) {
    const opponent = opponents[draw() % 8];
    const venue = draw() % 2 === 0 ? "H" : "A";
    const goalsFor = draw() % 4;
    const goalsAgainst = draw() % 4;
    const weekday = weekdays[draw() % 7];
    matches.push({
      id: `m-gen-${teamId}-${season}-${n}`,
      teamId,
      season,
      dateLabel: `${weekday}, ${day} ${monthAbbreviations[((month % 12) + 12) % 12]}`,
      opponent,
      venue,
      result: `${goalsFor}-${goalsAgainst}`,
    });
    day -= 7 + (draw() % 3);
    if (day < 1) {
      day += 28;
      month -= 1;
    }
  }
  return matches;
}

// The answers arrive later, as a service's would.
const later = <T>(value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), 0));

export function loadCountries(): Promise<Country[]> {
  return later(countries);
}

let usCompetitionsFailed = false;

export function loadCompetitions(countryId: string): Promise<Competition[]> {
  if (countryId === "us" && !usCompetitionsFailed) {
    usCompetitionsFailed = true;
    return new Promise((_, reject) =>
      setTimeout(() => reject(new Error("Unable to load competitions.")), 0),
    );
  }
  return later(competitions.filter((c) => c.countryId === countryId));
}

export function loadTeams(competitionId: string): Promise<Team[]> {
  return later(teams.filter((t) => t.competitionId === competitionId));
}

export function loadMatches(teamId: string, season: string): Promise<Match[]> {
  const known = fixedMatches.filter((m) => m.teamId === teamId && m.season === season);
  return later(known.length > 0 ? known : generateMockMatches(teamId, season));
}

/** "Sat, 10 May" in the season 2024/25 is 10 May 2025; labels that do not parse stay. */
export function dateWithYear(dateLabel: string, season: string): string {
  const [, rest] = dateLabel.split(", ");
  const [day, month] = (rest ?? "").split(" ");
  const index = monthAbbreviations.indexOf(month ?? "");
  if (!day || index < 0) return dateLabel;
  const firstYear = Number(season.slice(0, 4));
  return `${day} ${month} ${index >= 6 ? firstYear : firstYear + 1}`;
}

export const matchMinutes = (matchId: string) => 95 + (textHash(matchId) % 26);

const crestModules = import.meta.glob<string>("./crests/*.png", {
  eager: true,
  import: "default",
});

/** Crest images by catalogue id, from the file names of the crest folder. */
export const crests: Record<string, string> = Object.fromEntries(
  Object.entries(crestModules).map(([file, url]) => [
    file.slice(file.lastIndexOf("/") + 1, -".png".length),
    url,
  ]),
);
