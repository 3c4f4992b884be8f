// Who a direct share goes to: the picker's choices checked and turned into recipients.
import { isValidEmail } from "../account/email";
import type { AthleteItem } from "../libraryData/athleteStore";
import {
  groupAthletesByPosition,
  groupAthletesForPicker,
  type PositionGroup,
} from "../libraryData/athleteModel";
import type { Dictionary } from "../i18n";
import { athleteFullName } from "../base/format";
import type { ShareRecipient, TeamMemberRole } from "./shareApi";

type Texts = Dictionary["shareRecipients"];
type RoleKey = keyof Texts["roles"];

const roleKeys: Record<TeamMemberRole, RoleKey> = {
  head_coach: "headCoach",
  assistant_coach: "assistantCoach",
  coach: "coach",
  analyst: "analyst",
  staff: "staff",
  other: "other",
};

export const teamMemberRoles = Object.keys(roleKeys) as TeamMemberRole[];

/** A role's label; a role the backend added later shows as it came. */
export const teamRoleLabel = (role: string, t: Texts) =>
  role in roleKeys ? t.roles[roleKeys[role as TeamMemberRole]] : role;

const positionGroupLabels = (t: Texts): Record<PositionGroup, string> => ({
  goalkeeper: t.goalkeepers,
  defender: t.defenders,
  midfielder: t.midfielders,
  forward: t.forwards,
  unclassified: t.otherGroup,
});

export type PlayerGroup = { key: string; label: string; athletes: AthleteItem[] };

/** Football players by position first, then everyone else as the athlete picker groups them. */
export function recipientPlayerGroups(athletes: readonly AthleteItem[], t: Texts): PlayerGroup[] {
  const football = athletes.filter((a) => (a.sport ?? "football") === "football");
  const others = athletes.filter((a) => (a.sport ?? "football") !== "football");
  const groups: PlayerGroup[] = groupAthletesByPosition(football).map(({ group, athletes }) => ({
    key: `position:${group}`,
    label: positionGroupLabels(t)[group],
    athletes,
  }));
  const { favorites, clubs } = groupAthletesForPicker(others);
  if (favorites.length > 0)
    groups.push({ key: "favorites", label: "Favorites", athletes: favorites });
  clubs.forEach((club, i) =>
    groups.push({ key: `club:${i}`, label: club.name ?? "Other", athletes: club.athletes }),
  );
  return groups;
}

export type RecipientChoice = {
  /** Selected players in list order. */
  players: AthleteItem[];
  /** E-mails typed for players without a stored one, by athlete id. */
  typedEmails: Record<string, string>;
  /** Selected team members in the order they were selected. */
  teamMemberIds: string[];
  myself: boolean;
};

export type RecipientCheck =
  | { ok: true; recipients: ShareRecipient[]; emailsToSave: Array<{ id: string; email: string }> }
  | { ok: false; error: "noneSelected" | "missingPlayerEmails"; invalidPlayerIds: string[] };

/** The recipients of a choice, or what the user must mend first. */
export function checkRecipients(choice: RecipientChoice): RecipientCheck {
  const { players, typedEmails, teamMemberIds, myself } = choice;
  if (players.length === 0 && teamMemberIds.length === 0 && !myself)
    return { ok: false, error: "noneSelected", invalidPlayerIds: [] };
  const recipients: ShareRecipient[] = [];
  const emailsToSave: Array<{ id: string; email: string }> = [];
  const invalidPlayerIds: string[] = [];
  for (const player of players) {
    const stored = player.email?.trim() ?? "";
    const email = stored !== "" ? stored : (typedEmails[player.id] ?? "").trim();
    if (!isValidEmail(email)) {
      invalidPlayerIds.push(player.id);
      continue;
    }
    recipients.push({
      recipientType: "athlete",
      displayName: athleteFullName(player),
      intendedEmail: email,
      sourceAthleteId: player.id,
    });
    if (stored === "") emailsToSave.push({ id: player.id, email });
  }
  if (invalidPlayerIds.length > 0)
    return { ok: false, error: "missingPlayerEmails", invalidPlayerIds };
  for (const teamMemberId of teamMemberIds)
    recipients.push({ recipientType: "team_member", teamMemberId });
  if (myself) recipients.push({ recipientType: "self" });
  return { ok: true, recipients, emailsToSave };
}
