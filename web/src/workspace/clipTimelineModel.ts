// What the timeline of a saved clip draws: its pause segments, the voices on them, its
// narrations, and the pause under the playhead.
import { clipPausePoints } from "../drawing/pausePoints";
import type { ClipItem } from "../library/libraryTypes";
import type { SelectedPause } from "../player/pauseSelectionStore";
import type { VoicePhase, VoiceTarget } from "../voice/voiceStore";

export type PauseSegment = { startSec: number; endSec: number; durationSec: number };
export type AttachedVoice = { timestampSec: number; assetRef: string; durationSec: number };
export type Narration = { id: string; assetRef: string; startSec: number; durationSec: number };

type PausedClip = Parameters<typeof clipPausePoints>[0];

export function pauseSegments(clip: ClipItem): PauseSegment[] {
  return clipPausePoints(clip as PausedClip).map((p) => ({
    startSec: p.timestampSec,
    endSec: p.timestampSec + p.freezeDurationSec,
    durationSec: p.freezeDurationSec,
  }));
}

function voiceOf(value: unknown, timestampSec: unknown): AttachedVoice | null {
  const voice = value as { assetRef?: unknown; durationSec?: unknown } | null | undefined;
  if (typeof timestampSec !== "number" || typeof voice?.assetRef !== "string") return null;
  return { timestampSec, assetRef: voice.assetRef, durationSec: Number(voice.durationSec) || 0 };
}

/** The voices on the clip's pauses; one a running take replaces is hidden. */
export function attachedVoices(
  clip: ClipItem,
  phase: VoicePhase,
  target: VoiceTarget | null,
): AttachedVoice[] {
  const voices = [
    voiceOf(clip.mainPauseVoice, clip.clipPausePointSec),
    ...(clip.drawingEvents ?? []).map((e) => voiceOf(e.voice, e.timestampSec)),
  ].filter((v): v is AttachedVoice => v !== null);
  const replaced = phase !== "idle" && target ? target.timestampSec : null;
  return voices.filter((v) => replaced === null || v.timestampSec !== replaced);
}

export function visibleNarrations(clip: ClipItem, target: VoiceTarget | null): Narration[] {
  return (clip.movingVideoNarrations ?? [])
    .map((n) => ({
      id: n.id,
      assetRef: String(n.assetRef ?? ""),
      startSec: Number(n.startSec),
      durationSec: Number(n.durationSec),
    }))
    .filter((n) => n.id !== target?.existingNarrationId);
}

export function indicatedPause(
  segments: PauseSegment[],
  t: number,
  clipDurationSec: number,
): SelectedPause | null {
  const segment = segments.find((s) => s.startSec <= t && t < s.endSec);
  return segment
    ? {
        timestampSec: segment.startSec,
        oldDurationSec: segment.durationSec,
        clipDurationBeforeEditSec: clipDurationSec,
      }
    : null;
}
