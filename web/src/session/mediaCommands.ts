// The media commands of the native side, one function each. Failures reject with the
// native side's own text.
import { invoke } from "../base/bridge";

export type VideoMetadata = {
  fileName: string;
  durationSec: number;
  width: number;
  height: number;
  fps: number;
  container: string;
  codecName: string;
  audioCodec: string | null;
  hasAudio: boolean;
  bitRate: number | null;
  pixFmt: string | null;
  fileSizeBytes: number;
};

/** The file the web view plays for a source: the source itself or a playable copy. */
export type PlaybackSource = { path: string; proxied: boolean; audioCodec: string | null };

/** A small copy of a source with a keyframe every few frames, for seeking and reverse play. */
export type ScrubbingCopy = { path: string };

export type LocalAvailability = "local" | "downloading" | "notDownloaded" | "unknown";

export const mediaCommands = {
  probeVideo: (path: string) => invoke<VideoMetadata>("probe_video", { path }),
  sourceExists: (path: string) => invoke<boolean>("source_exists", { path }),
  ensurePlayableSource: (path: string) =>
    invoke<PlaybackSource>("ensure_playable_source", { path }),
  ensureScrubbingCopy: (path: string) => invoke<ScrubbingCopy>("ensure_scrubbing_copy", { path }),
  rememberSourceVideo: async (path: string): Promise<void> => {
    await invoke("remember_source_video", { path });
  },
  forgetSourceVideo: async (): Promise<void> => {
    await invoke("forget_source_video", {});
  },
  checkLocalAvailability: (path: string) =>
    invoke<LocalAvailability>("check_local_availability", { path }),
  requestIcloudDownload: async (path: string): Promise<void> => {
    await invoke("request_icloud_download", { path });
  },
  checkDownloadProgress: async (path: string): Promise<number | null> =>
    (await invoke<number | null | undefined>("check_download_progress", { path })) ?? null,
};

/** The availability of a file; a failed question counts as "unknown". */
export function localAvailability(path: string): Promise<LocalAvailability> {
  return mediaCommands.checkLocalAvailability(path).catch(() => "unknown" as const);
}

// probe_video's answers that the file was read and is no video, not that it could not be
// reached or read in time.
const NOT_A_VIDEO = new Set([
  "This file doesn't look like a supported video",
  "Could not read this file's details",
  "No video stream found in this file",
  "This file isn't a supported video format.",
]);

export const isNotAVideo = (failure: unknown) =>
  typeof failure === "string" && NOT_A_VIDEO.has(failure);

export const isStillInCloud = (availability: LocalAvailability) =>
  availability === "notDownloaded" || availability === "downloading";
