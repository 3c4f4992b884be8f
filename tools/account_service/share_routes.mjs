// Shares and their uploads. Upload addresses are pre-signed: a random key
// in the path names one file of one share, which is stored under the data directory. No
// invitation e-mail is sent from this machine; invitations are written to the terminal.
import { randomBytes, randomUUID } from "node:crypto";
import { createWriteStream } from "node:fs";
import { mkdir, rename, rm } from "node:fs/promises";
import path from "node:path";
import { pipeline } from "node:stream/promises";
import { isValidEmail } from "./auth_routes.mjs";
import { hashToken, isText, own, refuse } from "./common.mjs";
import { namesIn, removeStaleTemporaries } from "./store.mjs";

const shareLifetimeMs = 30 * 86400 * 1000;
const maxDepth = 64;
// The most an upload of each kind may announce: a clip's video, a picture.
const maxUploadBytes = { video: 2 ** 31, thumbnail: 16 << 20, photo: 16 << 20 };
// An upload's file while it arrives: `{file}.part-{pid}-{random}`.
const partialUpload = /^.+\.part-(\d+)-[0-9a-f-]+$/;

const optionalText = (v) => (typeof v === "string" ? v : null);

function ownShare(service, account, id) {
  const share = own(service.store.state.shares, id);
  if (!share || share.accountId !== account.id) refuse(404, "share_not_found");
  return share;
}

function ownRecipient(share, id) {
  const recipient = share.recipients.find((r) => r.recipientId === id);
  if (!recipient) refuse(404, "recipient_not_found");
  return recipient;
}

// The folder tree as sent, checked and reduced to the keys the service keeps.
function readFolders(folders, depth = 0) {
  if (!Array.isArray(folders) || depth > maxDepth) refuse(400, "invalid_share");
  return folders.map((folder) => {
    if (!isText(folder?.id) || typeof folder.name !== "string")
      refuse(400, "invalid_share");
    const clips = Array.isArray(folder.clips)
      ? folder.clips
      : refuse(400, "invalid_share");
    return {
      id: folder.id,
      name: folder.name,
      clips: clips.map((clip) => {
        if (!isText(clip?.id) || typeof clip.name !== "string")
          refuse(400, "invalid_share");
        return {
          id: clip.id,
          name: clip.name,
          durationSec: Number.isFinite(clip.durationSec) ? clip.durationSec : 0,
          hasDrawings: clip.hasDrawings === true,
          hasVoice: clip.hasVoice === true,
          athleteIds: Array.isArray(clip.athleteIds)
            ? clip.athleteIds.filter((id) => typeof id === "string")
            : [],
        };
      }),
      folders: readFolders(folder.folders ?? [], depth + 1),
    };
  });
}

const allClips = (folders) =>
  folders.flatMap((folder) => [...folder.clips, ...allClips(folder.folders)]);

function readRecipients(service, account, recipients) {
  if (!Array.isArray(recipients) || recipients.length === 0)
    refuse(400, "invalid_recipients");
  const members = service.store.state.teamMembers[account.id] ?? [];
  return recipients.map((r) => {
    const base = {
      recipientId: randomUUID(),
      recipientType: r?.recipientType,
      token: randomBytes(24).toString("base64url"),
      emailStatus: "queued",
      revokedAt: null,
    };
    if (r?.recipientType === "self")
      return { ...base, displayName: account.email, email: account.email };
    if (r?.recipientType === "team_member") {
      const member = members.find((m) => m.id === r.teamMemberId);
      if (!member) refuse(400, "unknown_team_member");
      return {
        ...base,
        teamMemberId: member.id,
        displayName: member.name,
        email: member.email,
      };
    }
    if (r?.recipientType === "athlete" && isValidEmail(r.intendedEmail))
      return {
        ...base,
        sourceAthleteId: optionalText(r.sourceAthleteId),
        displayName: isText(r.displayName) ? r.displayName : r.intendedEmail,
        email: r.intendedEmail.trim(),
      };
    refuse(400, "invalid_recipients");
  });
}

// New upload addresses for every clip and athlete photo of `share`; older ones stop working.
function uploadTargets(service, share) {
  const { uploads } = service.store.state;
  for (const [hash, target] of Object.entries(uploads))
    if (target.shareId === share.id) delete uploads[hash];
  const address = (file, kind) => {
    const key = randomBytes(32).toString("base64url");
    uploads[hashToken(key)] = { shareId: share.id, file, kind, done: false };
    return `${service.url}/upload/${key}`;
  };
  const uploadUrls = {};
  for (const [i, clip] of allClips(share.folders).entries())
    uploadUrls[clip.id] ??= {
      videoUploadUrl: address(`clip-${i + 1}.mp4`, "video"),
      thumbnailUploadUrl: address(`clip-${i + 1}.jpg`, "thumbnail"),
    };
  const athletePhotoUploadUrls = {};
  for (const [i, athlete] of share.athletes.entries())
    if (athlete.hasPhoto)
      athletePhotoUploadUrls[athlete.id] ??= address(
        `athlete-${i + 1}.jpg`,
        "photo",
      );
  return { uploadUrls, athletePhotoUploadUrls };
}

function createReply(share, extra) {
  return {
    body: {
      shareId: share.id,
      mode: share.mode,
      token: share.token,
      uploadUrls: {},
      athletePhotoUploadUrls: {},
      alreadyCompleted: false,
      expiresAt: share.expiresAt,
      publishedAt: share.publishedAt,
      ...extra,
    },
  };
}

async function createShare({ service, account, body }) {
  const { shares } = service.store.state;
  if (!isText(body?.title) || !["link", "direct"].includes(body.mode))
    refuse(400, "invalid_share");
  if (!isText(body.operationKey)) refuse(400, "invalid_share");
  const folders = readFolders(body.folders);
  if (allClips(folders).length === 0) refuse(400, "no_clips_in_selection");
  const earlier = Object.values(shares).find(
    (s) => s.accountId === account.id && s.operationKey === body.operationKey,
  );
  // A retried share whose first attempt went through is not made again.
  if (earlier?.publishedAt)
    return createReply(earlier, { alreadyCompleted: true });
  const athletes = (Array.isArray(body.athletes) ? body.athletes : [])
    .filter((a) => isText(a?.id))
    .map((a) => ({
      id: a.id,
      firstName: optionalText(a.firstName),
      lastName: optionalText(a.lastName),
      hasPhoto: a.hasPhoto === true,
    }));
  const share = {
    id: earlier?.id ?? randomUUID(),
    accountId: account.id,
    operationKey: body.operationKey,
    title: body.title.trim(),
    mode: body.mode,
    folders,
    athletes,
    recipients:
      body.mode === "direct"
        ? readRecipients(service, account, body.recipients)
        : [],
    token:
      body.mode === "link"
        ? (earlier?.token ?? randomBytes(24).toString("base64url"))
        : null,
    createdAt: earlier?.createdAt ?? new Date().toISOString(),
    publishedAt: null,
    expiresAt: null,
    revokedAt: null,
  };
  shares[share.id] = share;
  const targets = uploadTargets(service, share);
  await service.store.save();
  return createReply(share, targets);
}

/** Removes what uploads cut off by a kill of the service left in the share folders. */
export async function removeStalePartialUploads(uploadDir) {
  for (const share of await namesIn(uploadDir))
    await removeStaleTemporaries(path.join(uploadDir, share), partialUpload);
}

// An upload announces its length within the bound of its kind; Node then reads no byte
// past the announced length.
function checkAnnouncedLength(req, kind) {
  const header = req.headers["content-length"];
  if (typeof header !== "string" || !/^\d+$/.test(header))
    refuse(411, "length_required");
  if (Number(header) > maxUploadBytes[kind]) refuse(413, "upload_too_large");
}

async function upload({ service, req, params }) {
  const target = own(service.store.state.uploads, hashToken(params[0]));
  if (!target) refuse(404, "upload_not_found");
  checkAnnouncedLength(req, target.kind);
  const dir = path.join(service.uploadDir, target.shareId);
  await mkdir(dir, { recursive: true });
  const file = path.join(dir, target.file);
  const partial = `${file}.part-${process.pid}-${randomUUID()}`;
  let size = 0;
  req.on("data", (chunk) => (size += chunk.length));
  try {
    await pipeline(req, createWriteStream(partial, { mode: 0o600 }));
    await rename(partial, file);
  } catch (error) {
    await rm(partial, { force: true });
    throw error;
  }
  target.done = true;
  await service.store.save();
  if (service.test)
    service.uploads.push({
      path: req.url,
      type: req.headers["content-type"],
      size,
    });
  return { body: {} };
}

function sendInvitations(service, share, recipients) {
  for (const r of recipients) {
    r.emailStatus = "sent";
    service.say(
      `Invitation to ${r.email} for "${share.title}" (no e-mail is sent from this machine)`,
    );
  }
  return { sent: recipients.length, failed: 0, total: recipients.length };
}

async function publishShare({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  // A share is published with every clip's video in place.
  const missing = Object.values(service.store.state.uploads).some(
    (t) => t.shareId === share.id && t.kind === "video" && !t.done,
  );
  if (missing) refuse(409, "uploads_incomplete");
  let invitations;
  if (!share.publishedAt) {
    share.publishedAt = new Date().toISOString();
    share.expiresAt = new Date(Date.now() + shareLifetimeMs).toISOString();
    if (share.mode === "direct")
      invitations = sendInvitations(service, share, share.recipients);
    await service.store.save();
  }
  const total = share.recipients.length;
  return {
    body: {
      expiresAt: share.expiresAt,
      publishedAt: share.publishedAt,
      ...(share.mode === "direct"
        ? { invitations: invitations ?? { sent: total, failed: 0, total } }
        : {}),
    },
  };
}

const listShares = ({ service, account }) => ({
  body: {
    shares: Object.values(service.store.state.shares)
      .filter((s) => s.accountId === account.id)
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
      .map((s) => ({
        id: s.id,
        title: s.title,
        mode: s.mode,
        createdAt: s.createdAt,
        clipCount: allClips(s.folders).length,
        viewerCount: 0,
        publishedAt: s.publishedAt,
        revokedAt: s.revokedAt,
        expiresAt: s.expiresAt,
      })),
  },
});

// Nobody watches a share on this machine, so its activity is always empty.
function analytics({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  const none = {
    viewerCount: 0,
    clipsWatchedCount: 0,
    totalWatchTimeSec: 0,
    averageCompletionPct: null,
    repeatViewCount: 0,
  };
  const clips = allClips(share.folders);
  return {
    body: {
      share: {
        title: share.title,
        mode: share.mode,
        publishedAt: share.publishedAt,
        revokedAt: share.revokedAt,
        expiresAt: share.expiresAt,
      },
      manifest: { folders: share.folders },
      summary: none,
      previousSummary: null,
      athletes: share.athletes.map((a) => ({
        athleteId: a.id,
        firstName: a.firstName,
        lastName: a.lastName,
        photoUrl: null,
        clipCount: clips.filter((c) => c.athleteIds.includes(a.id)).length,
        summary: none,
      })),
      ...(share.mode === "direct"
        ? {
            recipients: share.recipients.map((r) => ({
              recipientId: r.recipientId,
              displayName: r.displayName,
              photoUrl: null,
              emailStatus: r.emailStatus,
              revokedAt: r.revokedAt,
              hasAuthenticatedAccess: false,
              lastActivityAt: null,
              clips: {},
            })),
          }
        : { viewers: [] }),
    },
  };
}

async function deleteShare({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  const { state } = service.store;
  for (const [hash, target] of Object.entries(state.uploads))
    if (target.shareId === share.id) delete state.uploads[hash];
  delete state.shares[share.id];
  await service.store.save();
  await rm(path.join(service.uploadDir, share.id), {
    recursive: true,
    force: true,
  });
  return { body: {} };
}

async function renameShare({ service, account, params, body }) {
  const share = ownShare(service, account, params[0]);
  if (!isText(body?.title)) refuse(400, "invalid_title");
  share.title = body.title.trim();
  await service.store.save();
  return { body: {} };
}

async function revokeRecipient({ service, account, params }) {
  const recipient = ownRecipient(
    ownShare(service, account, params[0]),
    params[1],
  );
  recipient.revokedAt ??= new Date().toISOString();
  await service.store.save();
  return { body: {} };
}

function shareLink({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  return {
    body: {
      token: share.token,
      revokedAt: share.revokedAt,
      expiresAt: share.expiresAt,
    },
  };
}

function recipientLink({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  const recipient = ownRecipient(share, params[1]);
  return {
    body: {
      token: recipient.token,
      revokedAt: recipient.revokedAt,
      shareRevokedAt: share.revokedAt,
      expiresAt: share.expiresAt,
      displayName: recipient.displayName,
    },
  };
}

async function resendInvitations({ service, account, params }) {
  const share = ownShare(service, account, params[0]);
  if (!share.publishedAt) refuse(409, "share_not_published");
  const waiting = share.recipients.filter(
    (r) => !r.revokedAt && r.emailStatus !== "sent",
  );
  const invitations = sendInvitations(service, share, waiting);
  await service.store.save();
  return { body: { invitations } };
}

const id = "([^/]+)";
export const shareRoutes = [
  {
    method: "PUT",
    path: /^\/upload\/([A-Za-z0-9_-]+)$/,
    public: true,
    raw: true,
    handle: upload,
  },
  { method: "POST", path: /^\/share$/, handle: createShare },
  {
    method: "POST",
    path: new RegExp(`^/share/${id}/publish$`),
    handle: publishShare,
  },
  { method: "GET", path: /^\/shares$/, handle: listShares },
  {
    method: "GET",
    path: new RegExp(`^/share/${id}/analytics$`),
    handle: analytics,
  },
  {
    method: "POST",
    path: new RegExp(`^/share/${id}/delete$`),
    handle: deleteShare,
  },
  {
    method: "POST",
    path: new RegExp(`^/share/${id}/rename$`),
    handle: renameShare,
  },
  {
    method: "POST",
    path: new RegExp(`^/share/${id}/recipients/${id}/revoke$`),
    handle: revokeRecipient,
  },
  { method: "GET", path: new RegExp(`^/share/${id}/link$`), handle: shareLink },
  {
    method: "GET",
    path: new RegExp(`^/share/${id}/recipients/${id}/link$`),
    handle: recipientLink,
  },
  {
    method: "POST",
    path: new RegExp(`^/share/${id}/resend-invitations$`),
    handle: resendInvitations,
  },
];
