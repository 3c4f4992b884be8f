// Who a direct share goes to: the picker's choices checked and turned into recipients.
import { isValidEmail } from "../account/email";
import type { AthleteItem } from "../library/athleteStore";
import {
  groupAthletesByPosition,
  groupAthletesForPicker,
  type PositionGroup,
} from "../library/athletes/athleteModel";
import { athleteFullName } from "../shell/format";
import type { ShareRecipient, TeamMemberRole } from "./shareApi";

export const teamMemberRoles: Array<{ role: TeamMemberRole; label: string }> = [
  { role: "head_coach", label: "Head Coach" },
  { role: "assistant_coach", label: "Assistant Coach" },
  { role: "coach", label: "Coach" },
  { role: "analyst", label: "Analyst" },
  { role: "staff", label: "Staff" },
  { role: "other", label: "Other" },
];

/** A role's label; a role the backend added later shows as it came. */
export const teamRoleLabel = (role: string) =>
  teamMemberRoles.find((r) => r.role === role)?.label ?? role;

const positionGroupLabels: Record<PositionGroup, string> = {
  goalkeeper: "Goalkeepers",
  defender: "Defenders",
  midfielder: "Midfielders",
  forward: "Forwards",
  unclassified: "Other",
};

export type PlayerGroup = { key: string; label: string; athletes: AthleteItem[] };

/** Football players by position first, then everyone else as the athlete picker groups them. */
export function recipientPlayerGroups(athletes: readonly AthleteItem[]): PlayerGroup[] {
  const football = athletes.filter((a) => (a.sport ?? "football") === "football");
  const others = athletes.filter((a) => (a.sport ?? "football") !== "football");
  const groups: PlayerGroup[] = groupAthletesByPosition(football).map(({ group, athletes }) => ({
    key: `position:${group}`,
    label: positionGroupLabels[group],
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

export const INVALID_EMAIL = "Enter a valid email address.";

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
  | { ok: false; error: string; playerErrors: Record<string, string> };

/** The recipients of a choice, or what the user must mend first. */
export function checkRecipients(choice: RecipientChoice): RecipientCheck {
  const { players, typedEmails, teamMemberIds, myself } = choice;
  if (players.length === 0 && teamMemberIds.length === 0 && !myself)
    return {
      ok: false,
      error: "Select at least one player, team member, or Myself.",
      playerErrors: {},
    };
  const recipients: ShareRecipient[] = [];
  const emailsToSave: Array<{ id: string; email: string }> = [];
  const playerErrors: Record<string, string> = {};
  for (const player of players) {
    const stored = player.email?.trim() ?? "";
    const email = stored !== "" ? stored : (typedEmails[player.id] ?? "").trim();
    if (!isValidEmail(email)) {
      playerErrors[player.id] = INVALID_EMAIL;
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
  if (Object.keys(playerErrors).length > 0)
    return {
      ok: false,
      error: "Add an email for every selected player before sending.",
      playerErrors,
    };
  for (const teamMemberId of teamMemberIds)
    recipients.push({ recipientType: "team_member", teamMemberId });
  if (myself) recipients.push({ recipientType: "self" });
  return { ok: true, recipients, emailsToSave };
}
