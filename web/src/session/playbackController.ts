// The single path for playback actions on the one video element: other code calls these
// functions instead of touching the element, so that actions can be refused while a save
// runs and every interaction can bring the controls back.
import { useClipDrawingEditStore } from "./clipDrawingEditStore";
import { usePauseSessionStore } from "./pauseSessionStore";
import { frameDuration, isTrackingActive, useTrackingStore } from "../trackingData/trackingStore";
import { usePauseSelectionStore } from "./pauseSelectionStore";
import { isRecordingOverPlayingVideo, keepRecordedTake } from "./playbackRecorder";
import { clampVolume, usePlayerAudioPreferenceStore } from "./playerAudioPreferenceStore";
import {
  attachMainElement,
  flushMainSeek,
  holdOnScrub,
  isHoldingOnScrub,
  onScrubFrameShown,
  releaseScrub,
  seekCovered,
  seekMainElement,
  shownTime,
  stepMainTo,
  stepScrub,
  uncoverPlaying,
  usableScrubElement,
} from "./scrubbing";
import { copyBusy, copyTime } from "./scrubbingCopy";
import {
  defaultSpeedIndex,
  shuttleNormalIndex,
  shuttleSpeedLadder,
  speedAtIndex,
  speedLadder,
  useVideoSessionStore,
} from "./videoSessionStore";

const RECENT_PAUSE_MS = 500;
const BURST_WINDOW_MS = 700;
const BURST_JUMPS_SEC = [1, 3, 5, 10, 20, 30];
const NUDGE_FIRST_STEP_SEC = 0.1;
const NUDGE_HOLD_DELAY_MS = 350;
const NUDGE_REPEAT_MS = 100;
const NUDGE_SETTLE_MS = 300;

type Burst = { originTimeSec: number; direction: number; pressCount: number; lastPressAt: number };
type NudgeHold = { direction: number; startedAt: number; timer: number; dispose: () => void };

let element: HTMLVideoElement | null = null;
const listeners = new Set<() => void>();
let lastPauseAt = 0;
let lastPlayAt = 0;
let skipNextPausePointUpdate = false;
let reverseFrame: number | null = null;
// The stepping's clock: the position and speed it was set to, and the wall time then.
type SteppingClock = { fromSec: number; speed: number; fromMs: number };
let clock: SteppingClock | null = null;
let reverseReportedAt: number | null = null;
// How often stepped playback reports its time: each report repaints the seek bar and the
// timeline, and with them, in a software-painted view, the whole picture, which holds up the
// stepped frames for longer than a frame. The clock's text shows whole seconds.
export const REVERSE_TIME_REPORT_MS = 1000;
// Faster than this forward, the element falls behind the asked rate (it decodes every
// frame of the source): such speeds are stepped like reverse.
const FASTEST_NATIVE_SPEED = 2;
const DEFAULT_FPS = 25;
let burst: Burst | null = null;
let nudgePositionSec: number | null = null;
let nudgeSettleTimer: number | null = null;
let nudgeHold: NudgeHold | null = null;
let preloadResolver: (() => void) | null = null;
// The element has its file but has not shown a first frame: a seek of it now would be
// undone by the load (its first-frame nudge, or the seek the load lands on).
let awaitingFirstFrame = false;

const session = () => useVideoSessionStore.getState();
const now = () => Date.now();

// A paused seek shows the scrubbing copy's frame before the element has its own.
onScrubFrameShown((sec) => {
  if (element?.paused && !isReverseStepping()) session().setCurrentTime(sec);
});

export function registerVideoElement(next: HTMLVideoElement | null): void {
  endNudge();
  burst = null;
  stopReverseStepping();
  element = next;
  awaitingFirstFrame = false;
  attachMainElement(next);
}

/** Whether the element is loading its file, before its first frame (seeks then wait for it). */
export function setAwaitingFirstFrame(awaiting: boolean): void {
  awaitingFirstFrame = awaiting;
}

// A seek while the file still loads becomes the place the load lands on: the user's seek
// wins over the one the load had. Answers whether it was kept for the load.
function seekWhileLoading(sec: number): boolean {
  if (!awaitingFirstFrame) return false;
  session().setPendingSeekSec(sec);
  session().setCurrentTime(sec);
  return true;
}

export const getVideoElement = (): HTMLVideoElement | null => element;

/**
 * The time of the picture on screen, or null without an element: after a paused seek the
 * scrubbing copy shows the frame while the element is still to follow.
 */
export const shownVideoTime = (): number | null => (element ? (clockTime() ?? shownTime()) : null);

export function onPlaybackInteraction(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyPlaybackInteraction(): void {
  for (const listener of [...listeners]) listener();
}

export const isPlaybackLocked = (): boolean =>
  useClipDrawingEditStore.getState().saving || usePauseSelectionStore.getState().processing;

// Played to its end, the element stands on its last picture (loaded again there): playing
// from there starts over, as from the end itself.
function atLastPicture(el: HTMLVideoElement): boolean {
  return (
    Number.isFinite(el.duration) &&
    el.currentTime >= el.duration - frameDuration(session().video.fps)
  );
}

function startElement(): void {
  if (!element || isPlaybackLocked()) return;
  flushMainSeek();
  if (atLastPicture(element)) seekMainElement(0);
  element.play()?.catch(() => {});
  uncoverPlaying();
}

export function playVideo(): void {
  if (isPlaybackLocked()) return;
  notifyPlaybackInteraction();
  lastPlayAt = now();
  if (session().video.speed > FASTEST_NATIVE_SPEED) startReverseStepping();
  else startElement();
}

function pausePointDuration(): number {
  return (
    session().video.durationSec ??
    (element && Number.isFinite(element.duration) ? element.duration : 0)
  );
}

/**
 * `askedAtMs`: the page-clock time the pause was asked for (a press, the end reached); a take
 * over moving video ends there, however late a busy page gets to it.
 */
export function pauseVideo(
  options: { skipPausePointUpdate?: boolean; askedAtMs?: number } = {},
): void {
  if (isPlaybackLocked()) return;
  notifyPlaybackInteraction();
  // Pausing ends a take over moving video as its stop button would: the take is kept.
  const recording = isRecordingOverPlayingVideo();
  if (recording) keepRecordedTake(options.askedAtMs);
  lastPauseAt = now();
  const keepPausePoint = options.skipPausePointUpdate === true || recording || isTrackingActive();
  if (keepPausePoint) skipNextPausePointUpdate = true;
  stopReverseStepping();
  if (!element) return;
  element.pause();
  const time = shownTime();
  const store = session();
  store.setStatus("paused");
  store.setCurrentTime(time);
  if (store.video.mode === "full_match" && !keepPausePoint) {
    usePauseSessionStore
      .getState()
      .movePausePoint(store.video.sourcePath, time, pausePointDuration());
  }
}

export const wasPausedRecently = (): boolean => now() - lastPauseAt < RECENT_PAUSE_MS;

/** Whether the user's last word since `sinceMs` (a `Date.now()` time) was to pause. */
export const pausedSince = (sinceMs: number): boolean =>
  lastPauseAt >= sinceMs && lastPauseAt >= lastPlayAt;

export function consumeSkipPausePointFlag(): boolean {
  const flag = skipNextPausePointUpdate;
  skipNextPausePointUpdate = false;
  return flag;
}

/** Whether playback is stepped by the controller's clock: reverse, or forward too fast. */
export const isReverseStepping = (): boolean => reverseFrame !== null;

/** Whether a speed is stepped by the controller's clock rather than played by the element. */
const isSteppedSpeed = (speed: number): boolean => speed <= 0 || speed > FASTEST_NATIVE_SPEED;

/**
 * Playing as the user sees it: a playing element that stalls for data ("waiting", shown as
 * loading) goes on by itself, so the keys still treat it as playing.
 */
export const isPlayingOn = (): boolean => {
  const { status } = session().video;
  if (status === "playing") return true;
  return status === "loading" && element !== null && !element.paused;
};

// A load that is not held paused ends by playing: a press meanwhile is for the pause.
const aboutToPlay = (): boolean =>
  session().video.status === "loading" && !session().pendingAutoplaySuppressed;

export function togglePlayPause(askedAtMs?: number): void {
  if (isPlaybackLocked() || !element) return;
  if (element.paused && !isReverseStepping() && !aboutToPlay()) playVideo();
  else pauseVideo({ askedAtMs });
}

export function seekVideo(sec: number): void {
  if (isPlaybackLocked() || isRecordingOverPlayingVideo()) return;
  notifyPlaybackInteraction();
  if (!element || seekWhileLoading(sec)) return;
  if (clock) setClock(sec);
  else if (element.paused) seekCovered(sec);
  else seekMainElement(sec);
}

/**
 * The user's own seek of the paused source video (seek bar, timeline): the pause point
 * follows the frame on screen, so drawing lands on what the user sees.
 */
export function seekPausedFrame(sec: number): void {
  seekVideo(sec);
  const { video } = session();
  if (!element?.paused || isReverseStepping() || isTrackingActive()) return;
  if (video.mode !== "full_match" || isPlaybackLocked() || isRecordingOverPlayingVideo()) return;
  usePauseSessionStore.getState().movePausePoint(video.sourcePath, sec, pausePointDuration());
}

export function setSpeedByIndex(index: number): void {
  if (isRecordingOverPlayingVideo()) return;
  notifyPlaybackInteraction();
  const speed = speedAtIndex(index);
  const wasStepping = isReverseStepping();
  session().setSpeedIndex(index);
  if (isSteppedSpeed(speed)) {
    if (wasStepping || isPlayingOn()) startReverseStepping();
    return;
  }
  if (element) element.playbackRate = speed;
  if (wasStepping) {
    stopReverseStepping();
    startElement();
  }
}

export function stepSpeed(delta: number): void {
  const index = speedLadder.indexOf(session().video.speed as (typeof speedLadder)[number]);
  const from = index < 0 ? defaultSpeedIndex : index;
  setSpeedByIndex(Math.min(Math.max(from + delta, 0), speedLadder.length - 1));
}

export function setSignedSpeed(speed: number): void {
  if (isRecordingOverPlayingVideo()) return;
  notifyPlaybackInteraction();
  session().setSpeed(speed);
  if (!isSteppedSpeed(speed)) {
    stopReverseStepping();
    if (element) {
      element.playbackRate = speed;
      if (element.paused) startElement();
    }
  } else {
    startReverseStepping();
  }
}

export function stepShuttleSpeed(direction: number): void {
  const index = shuttleSpeedLadder.indexOf(
    session().video.speed as (typeof shuttleSpeedLadder)[number],
  );
  const from = index < 0 ? shuttleNormalIndex : index;
  const next = Math.min(Math.max(from - direction, 0), shuttleSpeedLadder.length - 1);
  setSignedSpeed(shuttleSpeedLadder[next]);
}

export function stepSlowMotion(): void {
  const speed = session().video.speed;
  setSignedSpeed(speed === 0.5 || speed === 0.25 ? 0.25 : 0.5);
}

export const resetToNormalSpeed = (): void => setSignedSpeed(1);

/** `askedAtMs`: when the key was pressed, as for `pauseVideo`. */
export function toggleNormalSpeedOrPause(askedAtMs?: number): void {
  if (isPlayingOn() && session().video.speed === 1) pauseVideo({ askedAtMs });
  else resetToNormalSpeed();
}

export function handleArrowKey(direction: number): void {
  if (isPlaybackLocked()) return;
  if (isPlayingOn()) {
    stepShuttleSpeed(direction);
    return;
  }
  if (!startEndFrameNudge(direction, "keyboard")) pausedBurstSeek(direction);
}

// Stepped playback (reverse, and forward faster than the element keeps up): the element
// stays paused and the position follows the controller's clock, the speed times the wall
// time since the clock was set, whatever pace the pictures keep. Each frame shows the
// nearest picture there is: the scrubbing copy's where it reaches (a seek there decodes one
// small frame), else the source's keyframes; the element takes over where it ends.
function startReverseStepping(): void {
  if (!element) return;
  // A clock already running goes on from where it is, at the new speed.
  setClock(clockTime() ?? shownTime());
  if (!element.paused) element.pause();
  session().setStatus("playing");
  reverseReportedAt = null;
  if (reverseFrame === null) reverseFrame = requestAnimationFrame(reverseStep);
}

function setClock(sec: number): void {
  clock = { fromSec: sec, speed: session().video.speed, fromMs: performance.now() };
}

// Where the clock is now: between frames too, however long the page stood still.
function clockTime(): number | null {
  if (!clock) return null;
  const elapsed = Math.max(0, (performance.now() - clock.fromMs) / 1000);
  return Math.min(Math.max(0, clock.fromSec + clock.speed * elapsed), steppingEnd());
}

// The last picture of the video: a seek to its very end presents none in the web view.
function steppingEnd(): number {
  const duration = session().video.durationSec ?? element?.duration ?? Number.POSITIVE_INFINITY;
  if (!Number.isFinite(duration)) return Number.POSITIVE_INFINITY;
  return Math.max(0, duration - 1 / (2 * (session().video.fps ?? DEFAULT_FPS)));
}

const frameOf = (sec: number): number =>
  Math.floor(sec * (session().video.fps ?? DEFAULT_FPS) + 1e-6);

function showSteppedTime(sec: number): void {
  const copy = holdOnScrub(sec);
  if (copy) {
    // One seek at a time on the copy, and only for another frame: the web view would queue
    // them and fall behind.
    if (!copyBusy(copy) && frameOf(copyTime(copy)) !== frameOf(sec)) stepScrub(sec);
    return;
  }
  if (isHoldingOnScrub()) releaseScrub(sec);
  stepMainTo(sec);
}

function reverseStep(timestamp: number): void {
  reverseFrame = null;
  const time = clockTime();
  if (!element || !clock || time === null) return;
  const forward = clock.speed > 0;
  const end = steppingEnd();
  showSteppedTime(time);
  const atEnd = forward ? time >= end : time <= 0;
  // Reported every frame, the picture would lose most frames (see REVERSE_TIME_REPORT_MS).
  // Pausing reports the last time.
  if (
    reverseReportedAt === null ||
    timestamp - reverseReportedAt >= REVERSE_TIME_REPORT_MS ||
    atEnd
  ) {
    reverseReportedAt = timestamp;
    session().setCurrentTime(time);
  }
  if (!atEnd) {
    reverseFrame = requestAnimationFrame(reverseStep);
    return;
  }
  // Forward, the end is where the element would have stopped by itself, when the clock
  // reached it: a frame late on a busy page does not lengthen a take over the video.
  const reachedAtMs = clock.fromMs + (Math.max(0, end - clock.fromSec) / clock.speed) * 1000;
  landStepping();
  if (forward) pauseVideo({ askedAtMs: reachedAtMs });
}

// The element lands exactly where the clock reached, from under the copy when it covers,
// which shows that frame meanwhile.
function landStepping(): void {
  const at = clockTime();
  clock = null;
  if (at === null) return;
  const copy = isHoldingOnScrub() ? usableScrubElement() : null;
  if (copy && copyTime(copy) !== at) stepScrub(at);
  if (isHoldingOnScrub()) releaseScrub(at);
  else seekMainElement(at);
}

function stopReverseStepping(): void {
  if (reverseFrame !== null) cancelAnimationFrame(reverseFrame);
  reverseFrame = null;
  landStepping();
}

export function pausedBurstSeek(direction: number): void {
  if (!element) return;
  notifyPlaybackInteraction();
  const at = now();
  if (!burst || burst.direction !== direction || at - burst.lastPressAt > BURST_WINDOW_MS) {
    // While a file loads the element may still tell the time of the file before it.
    const origin = awaitingFirstFrame
      ? (session().pendingSeekSec ?? session().video.currentTimeSec)
      : shownTime();
    burst = { originTimeSec: origin, direction, pressCount: 0, lastPressAt: at };
  }
  burst.pressCount = Math.min(burst.pressCount + 1, BURST_JUMPS_SEC.length);
  burst.lastPressAt = at;
  const jump = BURST_JUMPS_SEC[burst.pressCount - 1];
  const store = session();
  const duration = store.video.durationSec;
  const upper = duration ?? Number.POSITIVE_INFINITY;
  const target = Math.min(Math.max(burst.originTimeSec + direction * jump, 0), upper);
  if (!seekWhileLoading(target)) seekCovered(target);
  store.showPausedSeekIndicator(direction * jump);
  if (store.video.mode === "full_match") {
    usePauseSessionStore.getState().movePausePoint(store.video.sourcePath, target, duration ?? 0);
  }
}

// End-frame nudge: moves the end of the tracking run being adjusted, frame-safe.
function nudgeStep(deltaSec: number): boolean {
  const tracking = useTrackingStore.getState();
  if (!tracking.endAdjust || !element || !isTrackingActive()) {
    endNudge();
    return false;
  }
  notifyPlaybackInteraction();
  const frame = frameDuration(tracking.video?.fps);
  const start = nudgePositionSec ?? tracking.endAdjust.frameSec;
  const lower = (tracking.startSec ?? 0) + frame;
  const upper = Number.isFinite(element.duration)
    ? element.duration - frame / 2
    : Number.POSITIVE_INFINITY;
  const position = Math.min(Math.max(start + deltaSec, lower), Math.max(lower, upper));
  nudgePositionSec = position;
  if (position !== start) {
    seekMainElement(position);
    tracking.setEndFrame(position);
  }
  armNudgeSettle();
  return true;
}

function armNudgeSettle(): void {
  if (nudgeSettleTimer !== null) clearTimeout(nudgeSettleTimer);
  nudgeSettleTimer = window.setTimeout(() => {
    nudgeSettleTimer = null;
    if (nudgeHold) armNudgeSettle();
    else nudgePositionSec = null;
  }, NUDGE_SETTLE_MS);
}

const nudgeStepForHeldMs = (heldMs: number): number =>
  heldMs >= 5000 ? 2 : heldMs >= 3000 ? 1 : heldMs >= 2000 ? 0.5 : heldMs >= 1000 ? 0.2 : 0.1;

export function startEndFrameNudge(direction: number, source: "keyboard" | "pointer"): boolean {
  if (nudgeHold?.direction === direction) return true;
  stopHold();
  if (!nudgeStep(direction * NUDGE_FIRST_STEP_SEC)) return false;
  const startedAt = now();
  const end = () => stopEndFrameNudge();
  const key = direction < 0 ? "ArrowLeft" : "ArrowRight";
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key === key) end();
  };
  const releaseEvents = source === "pointer" ? ["pointerup", "pointercancel"] : [];
  window.addEventListener("blur", end);
  for (const name of releaseEvents) window.addEventListener(name, end);
  if (source === "keyboard") window.addEventListener("keyup", onKeyUp);
  const unsubscribeTracking = useTrackingStore.subscribe((state) => {
    if (!state.endAdjust) end();
  });
  const repeat = () => {
    if (!nudgeHold) return;
    if (!nudgeStep(direction * nudgeStepForHeldMs(now() - startedAt))) return;
    if (nudgeHold) nudgeHold.timer = window.setTimeout(repeat, NUDGE_REPEAT_MS);
  };
  nudgeHold = {
    direction,
    startedAt,
    timer: window.setTimeout(repeat, NUDGE_HOLD_DELAY_MS),
    dispose: () => {
      window.removeEventListener("blur", end);
      for (const name of releaseEvents) window.removeEventListener(name, end);
      window.removeEventListener("keyup", onKeyUp);
      unsubscribeTracking();
    },
  };
  return true;
}

function stopHold(): void {
  if (!nudgeHold) return;
  clearTimeout(nudgeHold.timer);
  nudgeHold.dispose();
  nudgeHold = null;
}

export function stopEndFrameNudge(): void {
  stopHold();
  if (nudgePositionSec !== null) armNudgeSettle();
}

function endNudge(): void {
  stopHold();
  if (nudgeSettleTimer !== null) clearTimeout(nudgeSettleTimer);
  nudgeSettleTimer = null;
  nudgePositionSec = null;
}

export const isEndFrameNudgeActive = (): boolean => nudgeHold !== null || nudgePositionSec !== null;

export function setPlayerVolume(volume: number): void {
  notifyPlaybackInteraction();
  const v = clampVolume(volume);
  if (element) element.volume = v;
  usePlayerAudioPreferenceStore.getState().setVolume(v);
}

export function toggleMute(): void {
  notifyPlaybackInteraction();
  const preference = usePlayerAudioPreferenceStore.getState();
  const muted = !preference.muted;
  if (element) element.muted = muted;
  preference.setMuted(muted);
}

export function setElementMuted(muted: boolean): void {
  if (element) element.muted = muted;
}

export function restoreElementMute(): void {
  if (element) element.muted = usePlayerAudioPreferenceStore.getState().muted;
}

export function waitForSourcePreload(): Promise<void> {
  return new Promise((resolve) => {
    preloadResolver = resolve;
  });
}

export function resolveSourcePreload(): void {
  const resolve = preloadResolver;
  preloadResolver = null;
  resolve?.();
}
