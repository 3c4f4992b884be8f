import { invoke } from "../base/bridge";
import type { AthleteRecord } from "./athleteModel";

export type AthleteFileState = { athletes: AthleteRecord[] };

export const athleteCommands = {
  loadAthletes: () => invoke<AthleteFileState>("load_athletes"),
  saveAthletes: (athletes: AthleteRecord[]) =>
    invoke<void>("save_athletes", { state: { athletes } }),
  saveAthletePhoto: (athleteId: string, sourcePath: string) =>
    invoke<string>("save_athlete_photo", { athleteId, sourcePath }),
  deleteAthletePhoto: (athleteId: string) => invoke<void>("delete_athlete_photo", { athleteId }),
  saveAthleteClubLogo: (athleteId: string, sourcePath: string) =>
    invoke<string>("save_athlete_club_logo", { athleteId, sourcePath }),
  deleteAthleteClubLogo: (athleteId: string) =>
    invoke<void>("delete_athlete_club_logo", { athleteId }),
};
