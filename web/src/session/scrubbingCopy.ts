// The scrubbing copy of the open source as far as it is made: the native side writes it in
// pieces, each a whole file at the source's own times, announced once written, and answers
// with the whole copy at the end. The copy's element shows one file at a time: a seek to a
// time of another piece loads that piece first. Where the copy does not reach yet, seeks
// and reverse playback go to the source.
import { create } from "zustand";
import { listen } from "../base/bridge";
import { mediaCommands } from "./mediaCommands";
import { assetUrl } from "./videoSource";
import { useVideoSessionStore } from "./videoSessionStore";

export type CopyPiece = { url: string; startSec: number; endSec: number };

type PieceEvent = { source: string; path: string; startSec: number; endSec: number };

type ScrubCopyState = {
  sourcePath: string;
  /** The pieces written so far, in order, one after another from the start. */
  pieces: CopyPiece[];
  /** The whole copy, once made. */
  wholeUrl: string | null;
  /** How far the copy reaches: the end of the last piece, or without end once whole. */
  reachSec: number;
  reset: (sourcePath: string) => void;
  addPiece: (piece: CopyPiece) => void;
  setWhole: (url: string) => void;
};

export const useScrubCopyStore = create<ScrubCopyState>((set) => ({
  sourcePath: "",
  pieces: [],
  wholeUrl: null,
  reachSec: 0,
  reset: (sourcePath) => set({ sourcePath, pieces: [], wholeUrl: null, reachSec: 0 }),
  addPiece: (piece) =>
    set((s) => ({ pieces: [...s.pieces, piece], reachSec: Math.max(s.reachSec, piece.endSec) })),
  setWhole: (wholeUrl) => set({ wholeUrl, reachSec: Number.POSITIVE_INFINITY }),
}));

const copyState = () => useScrubCopyStore.getState();

/** The copy's file that shows `sec`, or null where the copy does not reach yet. */
export function copyFileFor(sec: number): string | null {
  const { pieces, wholeUrl } = copyState();
  if (wholeUrl) return wholeUrl;
  // The first piece serves from the very start: the source's first picture may come a
  // moment after 0.
  const piece = pieces.find((p, i) => (i === 0 || sec >= p.startSec) && sec < p.endSec);
  return piece?.url ?? null;
}

export const copyReaches = (sec: number): boolean => copyFileFor(sec) !== null;

/**
 * Follows the copy of `path` while `isCurrent` holds: its pieces as they are announced,
 * then the whole copy. The first of them becomes the session's copy to show.
 */
export function followScrubbingCopy(path: string, isCurrent: () => boolean): void {
  copyState().reset(path);
  const session = () => useVideoSessionStore.getState();
  const offer = (url: string) => {
    if (session().video.scrubAssetUrl === null) session().setScrubAsset(url);
  };
  const stop = listen<PieceEvent>("scrubbing-copy-piece", (piece) => {
    if (!isCurrent() || piece.source !== path || copyState().sourcePath !== path) return;
    const url = assetUrl(piece.path);
    copyState().addPiece({ url, startSec: piece.startSec, endSec: piece.endSec });
    offer(url);
  });
  mediaCommands.ensureScrubbingCopy(path).then(
    (copy) => {
      stop();
      if (!isCurrent() || copyState().sourcePath !== path) return;
      const url = assetUrl(copy.path);
      copyState().setWhole(url);
      offer(url);
      // Pieces go once joined: the element moves on to the whole copy at once.
      if (element && loadedFile !== url) loadFile(element, url, copyTime(element));
    },
    () => stop(),
  );
}

// The copy's element, the file it has, and a seek waiting for a file to load.
let element: HTMLVideoElement | null = null;
let loadedFile: string | null = null;
let loadingSec: number | null = null;

function onLoadedMetadata(): void {
  if (!element || loadingSec === null) return;
  const sec = loadingSec;
  loadingSec = null;
  element.currentTime = sec;
}

/** The copy's element, which has the session's copy file loaded; `null` detaches. */
export function attachCopyElement(next: HTMLVideoElement | null): void {
  element?.removeEventListener("loadedmetadata", onLoadedMetadata);
  element = next;
  loadedFile = next ? useVideoSessionStore.getState().video.scrubAssetUrl : null;
  loadingSec = null;
  element?.addEventListener("loadedmetadata", onLoadedMetadata);
}

function loadFile(el: HTMLVideoElement, file: string, sec: number): void {
  loadedFile = file;
  loadingSec = sec;
  el.src = file;
  el.load();
}

/** Seeks the copy's element to `sec`, loading first the piece that has it. */
export function seekCopyTo(el: HTMLVideoElement, sec: number): void {
  const file = copyFileFor(sec);
  if (file === null) return;
  if (file !== loadedFile) loadFile(el, file, sec);
  else if (loadingSec !== null) loadingSec = sec;
  else el.currentTime = sec;
}

/** Whether the copy's element loads another piece (it then seeks where it was asked). */
export const copyLoading = (): boolean => loadingSec !== null;

/** Whether the copy's element is still to show the time it was last asked for. */
export const copyBusy = (el: HTMLVideoElement): boolean => loadingSec !== null || el.seeking;

/** The time the copy's element shows, or is about to once its piece has loaded. */
export const copyTime = (el: HTMLVideoElement): number => loadingSec ?? el.currentTime;
