// Peaks of stored voice recordings, decoded once per asset and kept for the session.
import { assetUrl } from "../base/assetUrl";
import { samplePeaks } from "./waveformMath";

const finished = new Map<string, number[]>();
const decoding = new Map<string, Promise<number[]>>();

export function voiceAssetPath(clipFilePath: string, assetName: string): string {
  const slash = clipFilePath.lastIndexOf("/");
  return `${slash === -1 ? "" : clipFilePath.slice(0, slash)}/${assetName}`;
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
  const decode = decodePeaks(path)
    .then((peaks) => {
      if (peaks.length > 0) finished.set(path, peaks);
      return peaks;
    })
    .catch(() => [])
    .finally(() => decoding.delete(path));
  decoding.set(path, decode);
  return decode;
}
