// What the timeline of a saved clip draws: its pause segments, the voices on them, its
// narrations, and the pause under the playhead.
import { clipPausePoints } from "../session/pausePoints";
import type { ClipItem } from "../libraryData/libraryTypes";
import type { SelectedPause } from "../session/pauseSelectionStore";
import type { VoicePhase, VoiceTarget } from "../session/voiceStore";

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

/**
 * Where a pause of a saved clip is seen: its held picture starts on the frame the render
 * rounds the pause's start to, which may be after the start itself; the middle of that
 * frame is inside the freeze however the element rounds a seek.
 */
export function pauseFrameSec(startSec: number, fps: number): number {
  return (Math.round(startSec * fps) + 0.5) / fps;
}

/** Whether `t` shows the held picture of `segment`. */
export const showsPause = (segment: PauseSegment, t: number, fps: number) =>
  Math.round(segment.startSec * fps) / fps <= t && t < segment.endSec;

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

const SHORTEST_PAUSE_SEC = 1;
const SMALLEST_LENGTH_CHANGE_SEC = 0.05;

/** The pause length under the pointer while its end bracket is dragged. */
export function pauseLengthAt(pointerTimeSec: number, pause: SelectedPause): number {
  const upper = Math.max(SHORTEST_PAUSE_SEC, pause.clipDurationBeforeEditSec);
  return Math.min(upper, Math.max(SHORTEST_PAUSE_SEC, pointerTimeSec - pause.timestampSec));
}

/** Whether a dragged length is a change worth confirming. */
export const isPauseLengthChange = (lengthSec: number, pause: SelectedPause) =>
  Math.abs(lengthSec - pause.oldDurationSec) > SMALLEST_LENGTH_CHANGE_SEC;

export type PauseDeleteContext = {
  maySelect: boolean;
  /** A drag proposal, a length awaiting confirmation or a pending delete exists. */
  editPending: boolean;
  shownPauseStartSec: number | null;
  currentTimeSec: number;
  /** The start of the pause a running voice take targets, or null. */
  voiceTargetStartSec: number | null;
  countdownShowing: boolean;
};

/** Whether a segment offers its delete icon. */
export function mayOfferPauseDelete(segment: PauseSegment, c: PauseDeleteContext): boolean {
  return (
    c.maySelect &&
    !c.editPending &&
    c.shownPauseStartSec !== segment.startSec &&
    !(segment.startSec <= c.currentTimeSec && c.currentTimeSec < segment.endSec) &&
    c.voiceTargetStartSec !== segment.startSec &&
    !c.countdownShowing
  );
}
