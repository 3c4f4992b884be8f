// What the backend reports about a share, and the figures the dashboard derives from it.
import { formatUnit, type Dictionary } from "../../i18n";

export type ShareListItem = {
  id: string;
  title: string;
  createdAt: string;
  clipCount: number;
  viewerCount: number;
  publishedAt: string | null;
  revokedAt: string | null;
  expiresAt: string | null;
  /** How the share went out, when the service tells it in its list. */
  mode?: "link" | "direct";
};

export type ActivitySummary = {
  viewerCount: number;
  clipsWatchedCount: number;
  totalWatchTimeSec: number;
  averageCompletionPct: number | null;
  repeatViewCount: number;
};

export type ClipActivity = {
  durationSec: number;
  uniqueCoveredSec: number;
  totalWatchTimeSec: number;
  playCount: number;
  downloaded: boolean;
};

export type ManifestClip = { id: string; name: string; durationSec: number; athleteIds: string[] };
export type ManifestFolder = { clips: ManifestClip[]; folders: ManifestFolder[] };

export type ShareViewer = {
  accountId: string;
  displayName: string | null;
  email: string | null;
  avatarUrl: string | null;
  lastActivityAt: string | null;
  clips: Record<string, ClipActivity>;
};

export type ShareRecipientActivity = {
  recipientId: string;
  displayName: string;
  photoUrl: string | null;
  emailStatus: "queued" | "sent" | "failed";
  revokedAt: string | null;
  hasAuthenticatedAccess: boolean;
  lastActivityAt: string | null;
  clips: Record<string, ClipActivity>;
};

export type ShareAnalytics = {
  share: {
    title: string;
    mode: "link" | "direct";
    publishedAt: string | null;
    revokedAt: string | null;
    expiresAt: string | null;
  };
  mode: "link" | "direct";
  manifest: { folders: ManifestFolder[] };
  summary: ActivitySummary;
  previousSummary: ActivitySummary | null;
  athletes: Array<{
    athleteId: string;
    firstName: string;
    lastName: string;
    photoUrl: string | null;
    clipCount: number;
    summary: Omit<ActivitySummary, "averageCompletionPct"> & {
      averageCompletionPct: number | null;
    };
  }>;
  viewers?: ShareViewer[];
  recipients?: ShareRecipientActivity[];
};

export type ShareStatus = "draft" | "expired" | "active";
const DAY_MS = 86_400_000;

export function shareStatus(
  share: { publishedAt: string | null; revokedAt: string | null; expiresAt: string | null },
  now: Date = new Date(),
): ShareStatus {
  if (!share.publishedAt) return "draft";
  if (share.revokedAt) return "expired";
  if (share.expiresAt && new Date(share.expiresAt).getTime() <= now.getTime()) return "expired";
  return "active";
}

export function shareDaysLeft(
  expiresAt: string | null,
  texts: Pick<Dictionary["teamDashboard"], "lessThanOneDayLeft" | "daysLeft">,
  now: Date = new Date(),
): string | null {
  if (!expiresAt) return null;
  const left = new Date(expiresAt).getTime() - now.getTime();
  if (!(left > 0)) return null;
  const days = Math.floor(left / DAY_MS);
  return days < 1 ? texts.lessThanOneDayLeft : texts.daysLeft(days);
}

export function formatWatchTime(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return formatUnit(minutes, "minute");
  const hours = formatUnit(Math.floor(minutes / 60), "hour", { display: "narrow" });
  const rest = minutes % 60;
  return rest === 0 ? hours : `${hours} ${formatUnit(rest, "minute", { display: "narrow" })}`;
}

export type ActivityStats = {
  totalWatchTimeSec: number;
  repeatViewCount: number;
  downloadCount: number;
  averageCompletionPct: number | null;
};

/** Mean share of each clip seen, over the entries whose length is known. */
function averageCompletion(entries: ClipActivity[]): number | null {
  const measured = entries.filter((e) => e.durationSec > 0);
  if (measured.length === 0) return null;
  const sum = measured.reduce((s, e) => s + Math.min(1, e.uniqueCoveredSec / e.durationSec), 0);
  return (sum / measured.length) * 100;
}

function stats(entries: ClipActivity[]): ActivityStats {
  return {
    totalWatchTimeSec: entries.reduce((s, e) => s + e.totalWatchTimeSec, 0),
    repeatViewCount: entries.filter((e) => e.playCount > 1).length,
    downloadCount: entries.filter((e) => e.downloaded).length,
    averageCompletionPct: averageCompletion(entries),
  };
}

export function clipActivityStats(
  clipId: string,
  people: ReadonlyArray<{ clips: Record<string, ClipActivity> }>,
): ActivityStats & { viewerCount: number } {
  const entries = people.flatMap((p) => (p.clips[clipId] ? [p.clips[clipId]] : []));
  return { viewerCount: entries.length, ...stats(entries) };
}

export function personActivityStats(
  clips: Record<string, ClipActivity>,
): ActivityStats & { clipsWatchedCount: number } {
  const entries = Object.values(clips);
  return { clipsWatchedCount: entries.length, ...stats(entries) };
}

/** The manifest's clips, each once, in the order of the folder tree. */
export function manifestClips(folders: ManifestFolder[]): ManifestClip[] {
  const seen = new Map<string, ManifestClip>();
  const walk = (list: ManifestFolder[]) => {
    for (const folder of list) {
      for (const clip of folder.clips) if (!seen.has(clip.id)) seen.set(clip.id, clip);
      walk(folder.folders);
    }
  };
  walk(folders);
  return [...seen.values()];
}

export type ClipSort = "most-watched" | "most-repeated" | "most-downloaded" | "highest" | "lowest";

export const clipSorts: ClipSort[] = [
  "most-watched",
  "most-repeated",
  "most-downloaded",
  "highest",
  "lowest",
];

/** Clips in the chosen order; equal ones keep the manifest's order. */
export function sortClips<T extends { stats: ActivityStats }>(rows: T[], sort: ClipSort): T[] {
  const key = (row: T): number => {
    const s = row.stats;
    switch (sort) {
      case "most-watched":
        return -s.totalWatchTimeSec;
      case "most-repeated":
        return -s.repeatViewCount;
      case "most-downloaded":
        return -s.downloadCount;
      case "highest":
        return -(s.averageCompletionPct ?? -1);
      case "lowest":
        return s.averageCompletionPct ?? 101;
    }
  };
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => key(a.row) - key(b.row) || a.index - b.index)
    .map(({ row }) => row);
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The kind of share, so a link and a direct share of one title read apart. */
export const shareKindLabel = (mode: "link" | "direct", dict: Dictionary): string =>
  mode === "direct" ? dict.myFolders.shareToRecipients : dict.myFolders.shareSelected;
