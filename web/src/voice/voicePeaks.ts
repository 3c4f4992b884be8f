// Peaks of stored voice recordings, decoded once per asset and kept for the session. A new
// take of a pause or narration is written under the asset name of the one it replaces, so
// an attach forgets what was kept of its clip and the waveforms shown load again.
import { create } from "zustand";
import { assetUrl } from "../base/assetUrl";
import { samplePeaks } from "./waveformMath";

const finished = new Map<string, number[]>();
const decoding = new Map<string, Promise<number[]>>();

// Raised for a clip whenever its voices were rewritten; waveforms of the clip reload on it.
const useRevisionStore = create<{ revisions: Record<string, number> }>(() => ({
  revisions: {},
}));

export function voiceAssetPath(clipFilePath: string, assetName: string): string {
  const slash = clipFilePath.lastIndexOf("/");
  return `${slash === -1 ? "" : clipFilePath.slice(0, slash)}/${assetName}`;
}

const revisionOf = (clipFilePath: string) =>
  useRevisionStore.getState().revisions[clipFilePath] ?? 0;

/** Changes whenever the voices of the clip at `clipFilePath` were rewritten. */
export const useVoicePeaksRevision = (clipFilePath: string): number =>
  useRevisionStore((s) => s.revisions[clipFilePath] ?? 0);

/** The clip's voice files were rewritten: what was decoded of them is stale. */
export function forgetVoicePeaks(clipFilePath: string): void {
  const folder = voiceAssetPath(clipFilePath, "");
  for (const cache of [finished, decoding]) {
    for (const path of [...cache.keys()]) if (path.startsWith(folder)) cache.delete(path);
  }
  useRevisionStore.setState((s) => ({
    revisions: { ...s.revisions, [clipFilePath]: revisionOf(clipFilePath) + 1 },
  }));
}

async function decodePeaks(path: string): Promise<number[]> {
  if (typeof AudioContext === "undefined") return [];
  const response = await fetch(assetUrl(path));
  if (!response.ok) throw new Error(`voice asset ${response.status}`);
  const bytes = await response.arrayBuffer();
  const context = new AudioContext();
  try {
    const audio = await context.decodeAudioData(bytes);
    return samplePeaks(audio.getChannelData(0));
  } finally {
    context.close().catch(() => {});
  }
}

/** Up to 180 levels of a clip's voice asset; empty (and not kept) on any failure. */
export function loadVoicePeaks(clipFilePath: string, assetName: string): Promise<number[]> {
  const path = voiceAssetPath(clipFilePath, assetName);
  const known = finished.get(path);
  if (known) return Promise.resolve(known);
  const running = decoding.get(path);
  if (running) return running;
  const revision = revisionOf(clipFilePath);
  const current = () => revisionOf(clipFilePath) === revision;
  const decode = decodePeaks(path)
    .then((peaks) => {
      // A decode of the file a new take has since replaced is not kept.
      if (peaks.length > 0 && current()) finished.set(path, peaks);
      return peaks;
    })
    .catch(() => [])
    .finally(() => {
      if (decoding.get(path) === decode) decoding.delete(path);
    });
  decoding.set(path, decode);
  return decode;
}
