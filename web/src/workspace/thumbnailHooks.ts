// The filmstrip frames, the prefetch of a neighbouring window and the larger preview frame
// of a dragged bracket, each debounced so that dragging does not start a job per move.
import { useEffect, useRef, useState } from "react";
import { assetUrl } from "../base/assetUrl";
import { thumbnailCommands } from "./thumbnailCommands";

const STRIP_DELAY_MS = 250;
const PREFETCH_DELAY_MS = 150;
const PREVIEW_INTERVAL_MS = 150;

const validWindow = (source: string, start: number | null, end: number | null) =>
  source !== "" && start !== null && end !== null && end > start;

/**
 * The first window of a pause is asked for at once; later windows (the strip panned) once
 * they have stayed put for a moment. Frames nearest `focusSec` come first; a moved focus
 * alone asks for nothing new.
 */
export function useThumbnailStrip(
  source: string,
  windowStartSec: number | null,
  windowEndSec: number | null,
  focusSec: number | null,
): { thumbnails: (string | null)[] } {
  const [thumbnails, setThumbnails] = useState<(string | null)[]>([]);
  const focus = useRef(focusSec);
  focus.current = focusSec;
  const asked = useRef(false);
  useEffect(() => {
    if (!validWindow(source, windowStartSec, windowEndSec)) {
      setThumbnails([]);
      asked.current = false;
      return;
    }
    let stale = false;
    let cacheKey: string | null = null;
    let unsubscribe: (() => void) | null = null;
    const timer = setTimeout(
      () => {
        asked.current = true;
        thumbnailCommands
          .startLocalThumbnailGeneration(source, windowStartSec!, windowEndSec!, focus.current)
          .then((answer) => {
            if (stale) {
              void thumbnailCommands.cancelThumbnailGeneration(answer.cacheKey).catch(() => {});
              return;
            }
            cacheKey = answer.cacheKey;
            const frames = new Array<string | null>(answer.targetCount).fill(null);
            for (const cached of answer.cachedThumbnails)
              frames[cached.index] = assetUrl(cached.path);
            setThumbnails(frames);
            unsubscribe = thumbnailCommands.onThumbnailReady(answer.cacheKey, (payload) =>
              setThumbnails((current) => {
                if (current.length === 0) return current;
                const next = [...current];
                next[payload.index] = assetUrl(payload.path);
                return next;
              }),
            );
          })
          .catch(() => {
            if (!stale) setThumbnails([]);
          });
      },
      asked.current ? STRIP_DELAY_MS : 0,
    );
    return () => {
      stale = true;
      clearTimeout(timer);
      unsubscribe?.();
      if (cacheKey !== null) {
        void thumbnailCommands.cancelThumbnailGeneration(cacheKey).catch(() => {});
      }
    };
  }, [source, windowStartSec, windowEndSec]);
  return { thumbnails };
}

export function useThumbnailPrefetch(
  source: string,
  windowStartSec: number | null,
  windowEndSec: number | null,
): void {
  useEffect(() => {
    if (!validWindow(source, windowStartSec, windowEndSec)) return;
    const timer = setTimeout(() => {
      void thumbnailCommands
        .prefetchLocalThumbnails(source, windowStartSec!, windowEndSec!)
        .catch(() => {});
    }, PREFETCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [source, windowStartSec, windowEndSec]);
}

export function usePreviewFrame(
  source: string,
  timeSec: number | null,
  active: boolean,
): { imageUrl: string | null } {
  const [imageUrl, setImageUrl] = useState<string | null>(null);
  const lastSentAt = useRef(0);
  const sequence = useRef(0);
  useEffect(() => {
    if (!active) {
      setImageUrl(null);
      lastSentAt.current = 0;
      return;
    }
    if (source === "" || timeSec === null) return;
    const send = () => {
      const mine = ++sequence.current;
      lastSentAt.current = Date.now();
      thumbnailCommands
        .extractPreviewFrame(source, timeSec)
        .then((path) => {
          if (mine === sequence.current) setImageUrl(assetUrl(path));
        })
        .catch(() => {});
    };
    const wait = PREVIEW_INTERVAL_MS - (Date.now() - lastSentAt.current);
    if (wait <= 0) {
      send();
      return;
    }
    const timer = setTimeout(send, wait);
    return () => clearTimeout(timer);
  }, [source, timeSec, active]);
  return { imageUrl };
}
