// Runs a take from the microphone request to the finished blob: countdown, recording and
// the end-of-video watch, and picks the pause or start position the take belongs to.
import { pausePointAt, PAUSE_MATCH_TOLERANCE_SEC } from "../session/pausePoints";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { currentDictionary } from "../i18n";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem, VoiceTake } from "../libraryData/libraryTypes";
import { useAppErrorStore } from "../player/appErrorStore";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import {
  getVideoElement,
  pauseVideo,
  playVideo,
  restoreElementMute,
  seekVideo,
  setElementMuted,
} from "../session/playbackController";
import { connectPlaybackRecorder } from "../session/playbackRecorder";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { logDiagnostic } from "../base/logDiagnostic";
import { attachSavedClipNarration } from "./voiceAttach";
import { VoiceRecorder, VoiceRecorderError, type VoiceRecorderErrorReason } from "./voiceRecorder";
import { useVoiceStore, type VoiceTarget } from "../session/voiceStore";

export class VoiceCaptureError extends Error {
  constructor(
    message: string,
    readonly reason: VoiceRecorderErrorReason,
  ) {
    super(message);
    this.name = "VoiceCaptureError";
  }
}

const COUNTDOWN_STEP_MS = 1000;

let current: VoiceRecorder | null = null;
let countdownTimer: ReturnType<typeof setTimeout> | null = null;
let endCountdownStep: (() => void) | null = null;
let unwatchVideoEnd: (() => void) | null = null;

const voice = () => useVoiceStore.getState();

function endCountdown(): void {
  if (countdownTimer !== null) clearTimeout(countdownTimer);
  countdownTimer = null;
  const end = endCountdownStep;
  endCountdownStep = null;
  end?.();
}

function removeEndWatcher(): void {
  unwatchVideoEnd?.();
  unwatchVideoEnd = null;
}

function waitCountdownStep(): Promise<void> {
  return new Promise((resolve) => {
    endCountdownStep = resolve;
    countdownTimer = setTimeout(() => {
      countdownTimer = null;
      endCountdownStep = null;
      resolve();
    }, COUNTDOWN_STEP_MS);
  });
}

function captureErrorFor(error: unknown): VoiceCaptureError {
  const t = currentDictionary().workspace;
  const reason = error instanceof VoiceRecorderError ? error.reason : "device-error";
  if (reason === "permission-denied") {
    return new VoiceCaptureError(t.voicePermissionDeniedError, reason);
  }
  if (reason === "no-microphone") return new VoiceCaptureError(t.voiceNoMicrophoneError, reason);
  return new VoiceCaptureError(t.voiceCaptureFailedError, "device-error");
}

/**
 * Ends the take where the video ends. The element's end events keep the moment it ended,
 * however late a busy page handles them; its pause comes first, before an end that moves on
 * to the next clip. A position past the end the element has not reached ends it now.
 */
function watchVideoEnd(): void {
  const duration = useVideoSessionStore.getState().video.durationSec;
  if (duration === null || !Number.isFinite(duration) || duration <= 0) return;
  const element = getVideoElement();
  const onElementEnd = (event: Event) => {
    if (element?.ended) stopVoiceCapture(event.timeStamp);
  };
  element?.addEventListener("pause", onElementEnd);
  element?.addEventListener("ended", onElementEnd);
  const unsubscribe = useVideoSessionStore.subscribe((state) => {
    if (state.video.currentTimeSec >= duration && !element?.ended) stopVoiceCapture();
  });
  unwatchVideoEnd = () => {
    element?.removeEventListener("pause", onElementEnd);
    element?.removeEventListener("ended", onElementEnd);
    unsubscribe();
  };
}

/** Asks for the microphone, counts down 3, 2, 1 and records a take for `target`. */
export async function startVoiceCapture(target: VoiceTarget): Promise<void> {
  voice().beginRequestingPermission(target);
  const recorder = new VoiceRecorder();
  current = recorder;
  setElementMuted(true);
  try {
    await recorder.prepare(() =>
      useAppErrorStore
        .getState()
        .setError(currentDictionary().workspace.voiceDeviceDisconnectedError),
    );
  } catch (error) {
    if (current === recorder) current = null;
    restoreElementMute();
    voice().discard();
    throw captureErrorFor(error);
  }
  const playing = target.recordingMode === "playing";
  if (playing) seekVideo(target.timestampSec);
  for (const step of [3, 2, 1]) {
    if (current !== recorder) return;
    voice().beginCountdown(step);
    await waitCountdownStep();
  }
  if (current !== recorder) return;
  if (playing) watchVideoEnd();
  await recorder.beginActualRecording(
    (elapsed, level) => voice().tick(elapsed, level),
    (take) => {
      if (current === recorder) current = null;
      restoreElementMute();
      removeEndWatcher();
      if (target.kind === "saved-clip" && playing) {
        void attachSavedClipNarration(take.blob);
        return;
      }
      voice().finalize(take.blob, take.durationSec);
      if (target.kind === "original-video" && playing) pauseVideo({ skipPausePointUpdate: true });
    },
    () => {},
  );
  // The pill says "recording" only once the recorder records.
  if (current !== recorder) return;
  voice().beginRecording();
  if (playing) playVideo();
}

/**
 * Ends the running take at `askedAtMs`, the page-clock time it was asked to end (a press, the
 * video's end; now when not given); it is finalised through the recorder's stop event.
 */
export function stopVoiceCapture(askedAtMs?: number): void {
  void current?.stop(askedAtMs);
}

/** Drops the countdown or the running take without keeping anything. */
export function abortVoiceCapture(): void {
  endCountdown();
  removeEndWatcher();
  const recorder = current;
  current = null;
  recorder?.cancel();
  restoreElementMute();
  voice().discard();
}

/** The "Discard" of the sync question. */
export function discardVoiceTake(): void {
  if (current) return abortVoiceCapture();
  restoreElementMute();
  voice().discard();
}

/** Ends everything voice work holds; a video or clip preview was opened or closed. */
export function cancelVoiceCapture(): void {
  endCountdown();
  removeEndWatcher();
  const recorder = current;
  current = null;
  if (recorder) {
    recorder.cancel();
    restoreElementMute();
  }
  voice().reset();
}

function untilTakeAnswered(): Promise<void> {
  const settled = (phase: string) => phase !== "recording" && phase !== "confirming-sync";
  if (settled(voice().phase)) return Promise.resolve();
  return new Promise((resolve) => {
    const unsubscribe = useVoiceStore.subscribe((state) => {
      if (!settled(state.phase)) return;
      unsubscribe();
      resolve();
    });
  });
}

/**
 * Before a clip save: ends a take on the source video at `pressedAtMs`, the press that asked
 * for the save, and waits for its sync answer.
 */
export async function stopOriginalVideoCapture(pressedAtMs?: number): Promise<void> {
  const { phase, target } = voice();
  if (target?.kind !== "original-video") return;
  if (phase === "requesting-permission" || phase === "countdown") return abortVoiceCapture();
  if (phase === "recording") stopVoiceCapture(pressedAtMs);
  if (phase === "recording" || phase === "confirming-sync") await untilTakeAnswered();
}

export type ResolvedVoiceTarget =
  { ok: true; target: VoiceTarget } | { ok: false; reason: "no-pause-available" };

const near = (a: unknown, b: number) =>
  typeof a === "number" && Math.abs(a - b) <= PAUSE_MATCH_TOLERANCE_SEC;

function existingVoiceAt(clip: ClipItem, start: number, length: number): VoiceTake | null {
  if (near(clip.clipPausePointSec, start) && near(clip.freezeDurationSec, length)) {
    return clip.mainPauseVoice ?? null;
  }
  const event = (clip.drawingEvents ?? []).find(
    (e) => near(e.timestampSec, start) && near(e.freezeDurationSec, length),
  );
  return (event?.voice as VoiceTake | undefined) ?? null;
}

function savedClipTarget(clip: ClipItem, t: number): VoiceTarget {
  const selected = usePauseSelectionStore.getState().selected;
  const under = pausePointAt(clip as Parameters<typeof pausePointAt>[0], t);
  const candidate = selected
    ? { timestampSec: selected.timestampSec, durationSec: selected.oldDurationSec }
    : under && { timestampSec: under.timestampSec, durationSec: under.freezeDurationSec };
  if (candidate) {
    logDiagnostic("[voice-target-trace] resolveVoiceTarget: resolved (still)", {
      candidate,
      selected,
      currentTimeSec: t,
    });
    return {
      kind: "saved-clip",
      clipId: clip.id,
      recordingMode: "still",
      ...candidate,
      existingVoice: existingVoiceAt(clip, candidate.timestampSec, candidate.durationSec),
      existingNarrationId: null,
    };
  }
  const narration = (clip.movingVideoNarrations ?? []).find((n) => {
    const start = Number(n.startSec);
    return start <= t && t < start + Number(n.durationSec);
  });
  const existingNarrationId = narration?.id ?? null;
  logDiagnostic("[voice-target-trace] resolveVoiceTarget: resolved (playing)", {
    currentTimeSec: t,
    existingNarrationId,
  });
  return {
    kind: "saved-clip",
    clipId: clip.id,
    recordingMode: "playing",
    timestampSec: narration ? Number(narration.startSec) : t,
    durationSec: 0,
    existingVoice: null,
    existingNarrationId,
  };
}

/** The pause or start position a new take belongs to. */
export function resolveVoiceTarget(): ResolvedVoiceTarget {
  const { video } = useVideoSessionStore.getState();
  const t = video.currentTimeSec;
  if (video.mode === "clip_preview") {
    const clips = useLibraryStore.getState().clips;
    const clip = clips.find((c) => c.filePath === video.sourcePath);
    if (!clip) {
      logDiagnostic("[voice-target-trace] resolveVoiceTarget: no activeClip", {
        sourcePath: video.sourcePath,
        clipsCount: clips.length,
      });
      return { ok: false, reason: "no-pause-available" };
    }
    return { ok: true, target: savedClipTarget(clip, t) };
  }
  const s = usePauseSessionStore.getState().session;
  if (
    (s.status !== "temporary" && s.status !== "material") ||
    s.pausePointSec === null ||
    s.clipStartSec === null ||
    s.clipEndSec === null
  ) {
    return { ok: false, reason: "no-pause-available" };
  }
  const still = s.freezeDurationSec > 0;
  const inside = t >= s.clipStartSec && t < s.clipEndSec;
  return {
    ok: true,
    target: {
      kind: "original-video",
      clipId: null,
      recordingMode: still ? "still" : "playing",
      timestampSec: still ? s.pausePointSec : inside ? t : s.clipStartSec,
      durationSec: still ? s.freezeDurationSec : 0,
      existingVoice: null,
      existingNarrationId: null,
    },
  };
}

/** Lets the player end a take: pausing keeps one over moving video, opening a video drops it. */
export function connectVoiceCaptureToPlayback(): void {
  connectPlaybackRecorder({
    recordingOverPlayingVideo: () =>
      voice().phase === "recording" && voice().target?.recordingMode === "playing",
    keepTake: stopVoiceCapture,
    dropTake: cancelVoiceCapture,
  });
}
