import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { useLibraryStore } from "../libraryData/libraryStore";
import { clipPositionInLocation, nextClipInLocation, previousClipInLocation } from "./clipSiblings";
import { openClipPreview, openSourceVideo } from "./openFlow";
import { fractionToTime } from "./timelineMaths";
import { subscribeWindowFileDrop } from "../session/videoSource";
import { useVideoSessionStore } from "../session/videoSessionStore";

const CONTROLS_HIDE_MS = 20000;
const SEEK_THROTTLE_MS = 80;
const REJECTION_SHOWN_MS = 2500;

/** The controls' visibility: shown on every `show`, hidden 20 s later unless pinned. */
export function useControlsAutoHide(pinned: boolean): { visible: boolean; show: () => void } {
  const [visible, setVisible] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pinnedRef = useRef(pinned);
  pinnedRef.current = pinned;
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const show = useCallback(() => {
    setVisible(true);
    cancel();
    if (!pinnedRef.current) timer.current = setTimeout(() => setVisible(false), CONTROLS_HIDE_MS);
  }, []);
  useEffect(() => {
    show();
    return cancel;
  }, [pinned, show]);
  return { visible, show };
}

export type DropRejection = "uploadLocked" | "unsupported";

/** Drops of files onto the window: supported videos open, others are refused for a while. */
export function useVideoFileDrop(): { isDragOver: boolean; rejected: DropRejection | null } {
  const [isDragOver, setDragOver] = useState(false);
  const [rejected, setRejected] = useState<DropRejection | null>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const reject = (reason: DropRejection) => {
      setRejected(reason);
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => setRejected(null), REJECTION_SHOWN_MS);
    };
    const unsubscribe = subscribeWindowFileDrop({
      onDragStateChange: setDragOver,
      onRejected: () => reject("unsupported"),
      onDrop: (path) => {
        if (useVideoSessionStore.getState().pendingCloudSource?.status === "waiting") {
          reject("uploadLocked");
        } else {
          openSourceVideo(path);
        }
      },
    });
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);
  return { isDragOver, rejected };
}

export type FittedBox = { width: number; height: number };

/** The largest box of `aspect` that fits the observed container. */
export function fitBox(width: number, height: number, aspect: number): FittedBox | null {
  if (!(width > 0) || !(height > 0) || !(aspect > 0)) return null;
  return width / height > aspect
    ? { width: height * aspect, height }
    : { width, height: width / aspect };
}

export function useAspectFit<T extends HTMLElement>(aspect: number) {
  const ref = useRef<T>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      setSize({ width, height });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const box = size ? fitBox(size.width, size.height, aspect) : null;
  // An upright picture leaves the stage's sides free; the control bar keeps the stage's width.
  const reachPx = size && box ? Math.max(0, (size.width - box.width) / 2) : 0;
  return { ref, box, reachPx };
}

type SeekTrackOptions = {
  durationSec: number | null;
  onSeek: (sec: number) => void;
  onSeekEnd?: (sec: number) => void;
};

/** Pointer seeking on a track: seeks while dragging, at most every 80 ms. */
export function useSeekTrack({ durationSec, onSeek, onSeekEnd }: SeekTrackOptions) {
  const trackRef = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const lastSeekAt = useRef(0);
  const timeAt = (clientX: number) => {
    const rect = trackRef.current?.getBoundingClientRect();
    if (!rect || !(rect.width > 0)) return 0;
    return fractionToTime((clientX - rect.left) / rect.width, durationSec);
  };
  return {
    trackRef,
    onPointerDown: (event: PointerEvent<HTMLDivElement>) => {
      dragging.current = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      lastSeekAt.current = performance.now();
      onSeek(timeAt(event.clientX));
    },
    onPointerMove: (event: PointerEvent<HTMLDivElement>) => {
      if (!dragging.current) return;
      const at = performance.now();
      if (at - lastSeekAt.current < SEEK_THROTTLE_MS) return;
      lastSeekAt.current = at;
      onSeek(timeAt(event.clientX));
    },
    onPointerUp: (event: PointerEvent<HTMLDivElement>) => {
      if (!dragging.current) return;
      dragging.current = false;
      (onSeekEnd ?? onSeek)(timeAt(event.clientX));
    },
  };
}

/** The open clip's place among its siblings, with the previous and next buttons. */
export function useClipNavigation() {
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const clips = useLibraryStore((s) => s.clips);
  const clip = clips.find((c) => c.filePath !== undefined && c.filePath === sourcePath);
  const position = clip ? clipPositionInLocation(clips, clip.id) : null;
  const previous = clip ? previousClipInLocation(clips, clip.id) : null;
  const next = clip ? nextClipInLocation(clips, clip.id) : null;
  return {
    currentIndex: position ? position.index + 1 : 1,
    total: position ? position.total : 1,
    canGoPrevious: previous !== null,
    canGoNext: next !== null,
    goToPrevious: () => previous?.filePath && openClipPreview(previous.filePath),
    goToNext: () => next?.filePath && openClipPreview(next.filePath),
  };
}
