// The backend's share and team-member calls, all with the signed-in session.
import { authorizedFetch } from "../account/backendClient";

export type ShareMode = "link" | "direct";

export type ShareRecipient =
  | {
      recipientType: "athlete";
      displayName: string;
      intendedEmail: string;
      sourceAthleteId: string;
    }
  | { recipientType: "team_member"; teamMemberId: string }
  | { recipientType: "self" };

export type ShareClipBody = {
  id: string;
  name: string;
  durationSec: number;
  hasDrawings: boolean;
  hasVoice: boolean;
  athleteIds: string[];
};
export type ShareFolderBody = {
  id: string;
  name: string;
  clips: ShareClipBody[];
  folders: ShareFolderBody[];
};
export type ShareAthleteBody = {
  id: string;
  firstName: string;
  lastName: string;
  hasPhoto: boolean;
};

export type CreateShareInput = {
  title: string;
  folders: ShareFolderBody[];
  mode: ShareMode;
  recipients?: ShareRecipient[];
  operationKey: string;
  athletes: ShareAthleteBody[];
};

export type UploadUrls = { videoUploadUrl: string; thumbnailUploadUrl: string };
export type CreateShareReply = {
  shareId: string;
  mode?: ShareMode;
  token?: string;
  uploadUrls?: Record<string, UploadUrls>;
  athletePhotoUploadUrls?: Record<string, string>;
  alreadyCompleted?: boolean;
  expiresAt?: string | null;
  publishedAt?: string | null;
};
export type ShareInvitationSummary = { sent: number; failed: number; total: number };
export type PublishShareReply = { expiresAt?: string | null; invitations?: ShareInvitationSummary };

export type TeamMemberRole =
  "head_coach" | "assistant_coach" | "coach" | "analyst" | "staff" | "other";
export type TeamMember = { id: string; name: string; email: string; role: TeamMemberRole };

/** A refusal of the backend, with its own error code when the reply names one. */
export class ShareApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
  ) {
    super(`share_api_error:${status}:${code}`);
    this.name = "ShareApiError";
  }
}

async function readJson(response: Response): Promise<unknown> {
  return response.json().catch(() => null);
}

async function refusal(response: Response): Promise<ShareApiError> {
  const body = await readJson(response);
  const error =
    typeof body === "object" && body !== null ? (body as { error?: unknown }).error : undefined;
  const code = typeof error === "string" && error !== "" ? error : `http_${response.status}`;
  return new ShareApiError(response.status, code);
}

const jsonRequest = (method: string, body?: unknown): RequestInit => ({
  method,
  headers: { "Content-Type": "application/json" },
  ...(body === undefined ? {} : { body: JSON.stringify(body) }),
});

/** A call whose refusal raises the fixed code of that call. */
async function call(path: string, init: RequestInit, failure: string): Promise<unknown> {
  const response = await authorizedFetch(path, init);
  if (!response.ok) throw new Error(failure);
  return readJson(response);
}

const field = (body: unknown, key: string): unknown =>
  typeof body === "object" && body !== null ? (body as Record<string, unknown>)[key] : undefined;

export const shareApi = {
  async createShare(input: CreateShareInput): Promise<CreateShareReply> {
    const { title, folders, mode, recipients, operationKey, athletes } = input;
    const body = {
      title,
      folders,
      mode,
      ...(mode === "direct" ? { recipients: recipients ?? [] } : {}),
      operationKey,
      athletes,
    };
    const response = await authorizedFetch("/share", jsonRequest("POST", body));
    if (!response.ok) throw await refusal(response);
    return (await readJson(response)) as CreateShareReply;
  },
  async publishShare(shareId: string): Promise<PublishShareReply> {
    const response = await authorizedFetch(`/share/${shareId}/publish`, jsonRequest("POST"));
    if (!response.ok) throw await refusal(response);
    return ((await readJson(response)) ?? {}) as PublishShareReply;
  },
  listShares: async () =>
    field(await call("/shares", jsonRequest("GET"), "list_shares_failed"), "shares"),
  async fetchShareAnalytics(shareId: string, period?: string) {
    const query = period && period !== "all" ? `?period=${period}` : "";
    const body = await call(
      `/share/${shareId}/analytics${query}`,
      jsonRequest("GET"),
      "share_analytics_failed",
    );
    return { ...(body as object), mode: field(field(body, "share"), "mode") };
  },
  deleteShare: async (shareId: string) => {
    await call(`/share/${shareId}/delete`, jsonRequest("POST"), "share_delete_failed");
  },
  renameShare: async (shareId: string, title: string) => {
    await call(`/share/${shareId}/rename`, jsonRequest("POST", { title }), "share_rename_failed");
  },
  revokeShareRecipient: async (shareId: string, recipientId: string) => {
    await call(
      `/share/${shareId}/recipients/${recipientId}/revoke`,
      jsonRequest("POST"),
      "recipient_revoke_failed",
    );
  },
  fetchShareLink: (shareId: string) =>
    call(`/share/${shareId}/link`, jsonRequest("GET"), "share_link_unavailable") as Promise<{
      token: string;
      revokedAt: string | null;
      expiresAt: string | null;
    }>,
  fetchRecipientLink: (shareId: string, recipientId: string) =>
    call(
      `/share/${shareId}/recipients/${recipientId}/link`,
      jsonRequest("GET"),
      "recipient_link_unavailable",
    ) as Promise<{
      token: string;
      revokedAt: string | null;
      shareRevokedAt: string | null;
      expiresAt: string | null;
      displayName: string;
    }>,
  resendShareInvitations: async (shareId: string) =>
    field(
      await call(
        `/share/${shareId}/resend-invitations`,
        jsonRequest("POST"),
        "resend_invitations_failed",
      ),
      "invitations",
    ) as ShareInvitationSummary,
  listTeamMembers: async () =>
    field(
      await call("/team-members", jsonRequest("GET"), "list_team_members_failed"),
      "teamMembers",
    ) as TeamMember[],
  createTeamMember: (member: Omit<TeamMember, "id">) =>
    call(
      "/team-members",
      jsonRequest("POST", member),
      "create_team_member_failed",
    ) as Promise<TeamMember>,
  deleteTeamMember: async (id: string) => {
    await call(`/team-members/${id}`, jsonRequest("DELETE"), "delete_team_member_failed");
  },
};

/** The page that opens a share link, on the maker's web site. */
export const shareLinkUrl = (token: string) => `${__SHARE_WEB_BASE_URL__}/share/${token}`;
