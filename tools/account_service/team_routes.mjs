// The team members an account shares with.
import { randomUUID } from "node:crypto";
import { isValidEmail } from "./auth_routes.mjs";
import { isText, refuse } from "./common.mjs";

const roles = [
  "head_coach",
  "assistant_coach",
  "coach",
  "analyst",
  "staff",
  "other",
];

async function createTeamMember({ service, account, body }) {
  if (
    !isText(body?.name) ||
    !isValidEmail(body.email) ||
    !roles.includes(body.role)
  )
    refuse(400, "invalid_team_member");
  const member = {
    id: randomUUID(),
    name: body.name.trim(),
    email: body.email.trim(),
    role: body.role,
  };
  const { teamMembers } = service.store.state;
  teamMembers[account.id] = [...(teamMembers[account.id] ?? []), member];
  await service.store.save();
  return { body: member };
}

async function deleteTeamMember({ service, account, params }) {
  const { teamMembers } = service.store.state;
  const members = teamMembers[account.id] ?? [];
  if (!members.some((m) => m.id === params[0]))
    refuse(404, "team_member_not_found");
  teamMembers[account.id] = members.filter((m) => m.id !== params[0]);
  await service.store.save();
  return { body: {} };
}

const id = "([^/]+)";
export const teamRoutes = [
  {
    method: "GET",
    path: /^\/team-members$/,
    handle: ({ service, account }) => ({
      body: { teamMembers: service.store.state.teamMembers[account.id] ?? [] },
    }),
  },
  { method: "POST", path: /^\/team-members$/, handle: createTeamMember },
  {
    method: "DELETE",
    path: new RegExp(`^/team-members/${id}$`),
    handle: deleteTeamMember,
  },
];
