import type { AthleteItem } from "../libraryData/athleteStore";
import type { ClipItem, FolderRecord } from "../libraryData/libraryTypes";
import { invoke } from "../base/bridge";
import {
  shareApi,
  shareLinkUrl,
  type ShareFolderBody,
  type ShareInvitationSummary,
  type ShareMode,
  type ShareRecipient,
} from "./shareApi";
import { buildShareTree, treeClips, type ShareFolderNode } from "./shareTree";

export type ShareAthleteEntry = {
  id: string;
  firstName: string;
  lastName: string;
  photoPath?: string;
};

export type ShareResult = {
  shareId: string;
  mode: ShareMode;
  link: string | null;
  expiresAt: string | null;
  alreadyCompleted: boolean;
  invitations: ShareInvitationSummary | null;
};

export type ShareStage = "creating" | "uploading" | "publishing";
export type ShareProgress = { stage: ShareStage; uploaded?: number; total?: number };

export class NoClipsInSelectionError extends Error {
  constructor() {
    super("no_clips_in_selection");
    this.name = "NoClipsInSelectionError";
  }
}

const withoutFilePaths = (nodes: ShareFolderNode[]): ShareFolderBody[] =>
  nodes.map((node) => ({
    id: node.id,
    name: node.name,
    clips: node.clips.map(({ filePath: _local, ...clip }) => clip),
    folders: withoutFilePaths(node.folders),
  }));

function collectAthletes(clipAthleteIds: string[][], athletes: AthleteItem[]): ShareAthleteEntry[] {
  const byId = new Map(athletes.map((athlete) => [athlete.id, athlete]));
  const collected = new Map<string, ShareAthleteEntry>();
  for (const id of clipAthleteIds.flat()) {
    const athlete = byId.get(id);
    if (!athlete || collected.has(id)) continue;
    const entry: ShareAthleteEntry = {
      id,
      firstName: athlete.firstName,
      lastName: athlete.lastName,
    };
    if (athlete.photoPath) entry.photoPath = athlete.photoPath;
    collected.set(id, entry);
  }
  return [...collected.values()];
}

/** Creates the share, uploads its clips one at a time and the athletes' photos, publishes it. */
export async function prepareShare(
  title: string,
  selectedIds: string[],
  folders: FolderRecord[],
  clips: ClipItem[],
  options: { mode?: ShareMode; recipients?: ShareRecipient[] },
  onProgress: (progress: ShareProgress) => void,
  operationKey: string,
  athletes: AthleteItem[],
): Promise<ShareResult> {
  const mode = options.mode ?? "link";
  const tree = buildShareTree(selectedIds, folders, clips);
  const shareClips = treeClips(tree);
  if (shareClips.length === 0) throw new NoClipsInSelectionError();
  const shareAthletes = collectAthletes(
    shareClips.map((clip) => clip.athleteIds),
    athletes,
  );

  onProgress({ stage: "creating" });
  const created = await shareApi.createShare({
    title,
    folders: withoutFilePaths(tree),
    mode,
    recipients: options.recipients,
    operationKey,
    athletes: shareAthletes.map(({ id, firstName, lastName, photoPath }) => ({
      id,
      firstName,
      lastName,
      hasPhoto: photoPath !== undefined,
    })),
  });
  if (created.alreadyCompleted) {
    return {
      shareId: created.shareId,
      mode: created.mode ?? mode,
      link: null,
      expiresAt: created.expiresAt ?? created.publishedAt ?? null,
      alreadyCompleted: true,
      invitations: null,
    };
  }

  for (const [index, clip] of shareClips.entries()) {
    const urls = created.uploadUrls?.[clip.id];
    if (!urls) throw new Error("missing_upload_urls");
    await invoke("upload_share_clip", {
      clipFilePath: clip.filePath,
      videoUploadUrl: urls.videoUploadUrl,
      thumbnailUploadUrl: urls.thumbnailUploadUrl,
    });
    onProgress({ stage: "uploading", uploaded: index + 1, total: shareClips.length });
  }
  for (const athlete of shareAthletes) {
    const photoUploadUrl = created.athletePhotoUploadUrls?.[athlete.id];
    if (athlete.photoPath === undefined || !photoUploadUrl) continue;
    await invoke("upload_share_athlete_photo", {
      photoFilePath: athlete.photoPath,
      photoUploadUrl,
    });
  }

  onProgress({ stage: "publishing" });
  const published = await shareApi.publishShare(created.shareId);
  return {
    shareId: created.shareId,
    mode,
    link: mode === "link" && created.token ? shareLinkUrl(created.token) : null,
    expiresAt: published.expiresAt ?? null,
    alreadyCompleted: false,
    invitations: mode === "direct" ? (published.invitations ?? null) : null,
  };
}
