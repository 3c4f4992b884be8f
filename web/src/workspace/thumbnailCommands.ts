import { invoke, listen } from "../base/bridge";

export type CachedThumbnail = { index: number; path: string; timestampSec?: number };
export type ThumbnailStartResult = {
  cacheKey: string;
  targetCount: number;
  intervalSec: number;
  cachedThumbnails: CachedThumbnail[];
  fullyCached: boolean;
};
export type ThumbnailReady = {
  cacheKey: string;
  index: number;
  path: string;
  timestampSec: number;
};

export const thumbnailCommands = {
  /** The frames nearest `focusSec` (the pause) come first. */
  startLocalThumbnailGeneration: (
    source: string,
    windowStartSec: number,
    windowEndSec: number,
    focusSec: number | null,
  ) =>
    invoke<ThumbnailStartResult>("start_local_thumbnail_generation", {
      source,
      windowStartSec,
      windowEndSec,
      ...(focusSec === null ? {} : { focusSec }),
    }),
  cancelThumbnailGeneration: async (cacheKey: string): Promise<void> => {
    await invoke("cancel_thumbnail_generation", { cacheKey });
  },
  extractPreviewFrame: (source: string, timestampSec: number) =>
    invoke<string>("extract_preview_frame", { source, timestampSec }),
  prefetchLocalThumbnails: async (
    source: string,
    windowStartSec: number,
    windowEndSec: number,
  ): Promise<void> => {
    await invoke("prefetch_local_thumbnails", { source, windowStartSec, windowEndSec });
  },
  /** Frames of one job only; the returned function stops listening. */
  onThumbnailReady: (cacheKey: string, callback: (payload: ThumbnailReady) => void) =>
    listen<ThumbnailReady>("thumbnail-ready", (payload) => {
      if (payload.cacheKey === cacheKey) callback(payload);
    }),
};
