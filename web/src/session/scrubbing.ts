// The scrubbing copy of the open source: a small picture with a keyframe every few frames,
// made in the background, in a second element laid over the main one. The web view decodes
// from the previous keyframe of the source on every seek, which in a match with keyframes
// seconds apart takes far longer than a frame, and holds up the page's painting meanwhile;
// the copy shows the frame at once. So while paused the copy stands in for the main
// element: a paused seek seeks the copy alone, shown on top once it has the frame. The main
// element seeks exactly only when the coach is about to draw (the drawing needs the exact
// frame), before it plays, or once the seeks have rested a while. It is uncovered when it
// has that frame and the coach draws, plays, or has left the seeks resting for longer:
// while covered the main element is not drawn at all (composited on the software
// rasteriser, its large picture made every paint of the copy's frame several times
// slower), and on such a view any change of the page, the cover's own above all, repaints
// the whole picture, far slower than a seek of the copy. So the copy stays on top from one
// paused seek to the next, and the clock follows the copy's frames only now and then. The
// main element is drawn again, under the copy, one paint before the copy goes.
import { attachCopyElement, copyLoading, copyReaches, copyTime, seekCopyTo } from "./scrubbingCopy";

const HAVE_METADATA = 1;
// After a covered seek, and again once the copy has shown its frame, before the main
// element follows: while the coach draws, time for that frame to be painted and for a
// drag's next seek; else the rest after which the seeks count as done.
const MAIN_SEEK_DELAY_MS = 150;
const MAIN_SEEK_IDLE_MS = 1000;
// A coach scrubbing looks at each frame a few seconds before the next seek: the element
// shows its own picture only once the seeks have rested longer.
const UNCOVER_REST_MS = 5000;
// The clock, and with it the seek bar and the timeline, follows the copy's frames at most
// this often: each time it repaints the page.
export const CLOCK_REPORT_MS = 250;

let scrub: HTMLVideoElement | null = null;
let main: HTMLVideoElement | null = null;
// A landing is under way: the copy covers until the main element has the frame.
let covering = false;
// The copy is stepped on its own (reverse playback): the main element waits.
let holding = false;
let onScrubFrame: ((sec: number) => void) | null = null;
// The coach draws: the main element follows each seek as soon as the copy has shown it.
let exactWanted = false;
let coverShown = false;
let mainUndrawn = false;
// The exact seek the main element is still to make, and its timer.
let mainWanted: number | null = null;
let mainTimer: ReturnType<typeof setTimeout> | null = null;
// When the copy was last sought, and the timers of the uncovering and of the clock's report.
let lastCopySeekAt = 0;
let uncoverTimer: ReturnType<typeof setTimeout> | null = null;
let reportTimer: ReturnType<typeof setTimeout> | null = null;
// Stepped playback on the main element itself (where the copy does not reach yet): the
// last time it was asked to show.
let mainSteppedTo: number | null = null;
// The web view's element was seen to stay "seeking" for good (after the video had played
// to its end above all) while the same seek asked again completes at once: a seek
// of the paused element still running after a while is asked again, with growing patience.
const SEEK_RETRY_MS = [1000, 2000, 4000, 8000];
let seekRetryTimer: ReturnType<typeof setTimeout> | null = null;

function cancelSeekRetry(): void {
  if (seekRetryTimer !== null) clearTimeout(seekRetryTimer);
  seekRetryTimer = null;
}

function retrySeekWhileStuck(sec: number, attempt: number): void {
  cancelSeekRetry();
  if (attempt >= SEEK_RETRY_MS.length) return;
  seekRetryTimer = setTimeout(() => {
    seekRetryTimer = null;
    // A playing element moves on by itself; asked again, it would jump back.
    if (!main?.seeking || !main.paused) return;
    main.currentTime = sec;
    retrySeekWhileStuck(sec, attempt + 1);
  }, SEEK_RETRY_MS[attempt]);
}

/** Every seek of the main element goes through here, so that none is left stuck. */
function setMainTime(sec: number): void {
  if (!main) return;
  main.currentTime = sec;
  retrySeekWhileStuck(sec, 0);
}

function setCover(shown: boolean, mainHidden: boolean): void {
  if (scrub && shown !== coverShown) scrub.style.opacity = shown ? "1" : "";
  if (main && mainHidden !== mainUndrawn) main.style.visibility = mainHidden ? "hidden" : "";
  coverShown = shown;
  mainUndrawn = mainHidden;
}
const setShown = (shown: boolean) => setCover(shown, shown);

// A seek asked for while another runs replaces it, so "seeked" with none left running
// answers the latest.
function onScrubSeeked(): void {
  if (!scrub || !covering || scrub.seeking) return;
  setShown(true);
  if (reportTimer === null) reportTimer = setTimeout(reportCopyTime, CLOCK_REPORT_MS);
  if (mainWanted !== null) armMainSeek();
}

function reportCopyTime(): void {
  reportTimer = null;
  if (scrub && coverShown && !holding) onScrubFrame?.(copyTime(scrub));
}

function cancelUncover(): void {
  if (uncoverTimer !== null) clearTimeout(uncoverTimer);
  uncoverTimer = null;
}

// The main element has the frame: it is shown once it plays, the coach draws, or the seeks
// have rested.
function armUncover(): void {
  cancelUncover();
  const now = exactWanted || main?.paused === false;
  const rest = now ? 0 : lastCopySeekAt + UNCOVER_REST_MS - performance.now();
  uncoverTimer = setTimeout(uncover, Math.max(0, rest));
}

function uncover(): void {
  uncoverTimer = null;
  if (covering || holding) return;
  // The main element's picture is painted with the next rendering update, under the copy;
  // the copy goes with the one after.
  requestAnimationFrame(() => {
    if (covering) return;
    setCover(true, false);
    requestAnimationFrame(() => {
      if (!covering) setShown(false);
    });
  });
}

// The main element shows the picture itself from now (a seek beyond the copy's reach).
function dropCover(): void {
  cancelUncover();
  covering = false;
  setShown(false);
}

function cancelMainSeek(): void {
  if (mainTimer !== null) clearTimeout(mainTimer);
  mainTimer = null;
  mainWanted = null;
}

function armMainSeek(): void {
  if (mainTimer !== null) clearTimeout(mainTimer);
  mainTimer = setTimeout(
    () => {
      mainTimer = null;
      const sec = mainWanted;
      mainWanted = null;
      if (sec !== null) setMainTime(sec);
    },
    exactWanted ? MAIN_SEEK_DELAY_MS : MAIN_SEEK_IDLE_MS,
  );
}

function onMainSeeked(): void {
  if (main && !main.seeking) cancelSeekRetry();
  if (!main || main.seeking || !covering || holding || mainWanted !== null) return;
  covering = false;
  armUncover();
}

function onMainPlaying(): void {
  if (holding || mainWanted !== null) return;
  dropCover();
}

function reset(): void {
  cancelMainSeek();
  cancelSeekRetry();
  cancelUncover();
  if (reportTimer !== null) clearTimeout(reportTimer);
  reportTimer = null;
  covering = false;
  holding = false;
  mainSteppedTo = null;
  setShown(false);
}

/** The main element the copy stands in for; `null` detaches. */
export function attachMainElement(next: HTMLVideoElement | null): void {
  setShown(false);
  main?.removeEventListener("seeked", onMainSeeked);
  main?.removeEventListener("playing", onMainPlaying);
  main = next;
  main?.addEventListener("seeked", onMainSeeked);
  main?.addEventListener("playing", onMainPlaying);
  reset();
}

/** The scrubbing copy's element; `null` when the open source has none (yet). */
export function registerScrubElement(next: HTMLVideoElement | null): void {
  setShown(false);
  scrub?.removeEventListener("seeked", onScrubSeeked);
  scrub = next;
  scrub?.addEventListener("seeked", onScrubSeeked);
  attachCopyElement(next);
  reset();
}

/** Called with the copy's time once it shows the frame a covered seek asked for. */
export function onScrubFrameShown(listener: ((sec: number) => void) | null): void {
  onScrubFrame = listener;
}

/**
 * Whether the coach is drawing on the paused frame: the main element then follows a seek
 * as soon as the copy has shown it, and soon for one it is still to follow.
 */
export function setExactFrameWanted(wanted: boolean): void {
  exactWanted = wanted;
  if (wanted && mainWanted !== null && mainTimer !== null) armMainSeek();
  if (wanted && uncoverTimer !== null) armUncover();
}

/** The copy's element once it can seek (or loads the piece it is to seek in), else null. */
export function usableScrubElement(): HTMLVideoElement | null {
  return scrub && (scrub.readyState >= HAVE_METADATA || copyLoading()) && !scrub.error
    ? scrub
    : null;
}

/** Seeks the main element exactly now (the web view runs one seek at a time, the latest last). */
export function seekMainElement(sec: number): void {
  cancelMainSeek();
  mainSteppedTo = null;
  setMainTime(sec);
}

/**
 * The main element has been started: it shows its own picture at once, without waiting for
 * a seek still under way (the web view's element was seen to play on while "seeking").
 */
export function uncoverPlaying(): void {
  if (!coverShown || holding) return;
  covering = false;
  armUncover();
}

/** Makes the main element's deferred seek now (before it plays). */
export function flushMainSeek(): void {
  if (mainWanted !== null) seekMainElement(mainWanted);
}

/** Where the picture on screen is: the copy's time while the main element is still to follow. */
export function shownTime(): number {
  return mainWanted ?? main?.currentTime ?? 0;
}

function seekScrub(sec: number): void {
  if (!scrub) return;
  covering = true;
  cancelUncover();
  lastCopySeekAt = performance.now();
  seekCopyTo(scrub, sec);
}

/** A paused seek: the copy shows the frame first, the main element follows exactly. */
export function seekCovered(sec: number): void {
  if (!usableScrubElement() || !main || !copyReaches(sec)) {
    dropCover();
    seekMainElement(sec);
    return;
  }
  seekScrub(sec);
  // Armed here as well, so the element follows even when the copy never answers.
  mainWanted = sec;
  armMainSeek();
}

/**
 * Stepped playback (reverse, fast) shows the copy alone where it reaches `sec`: returns it
 * holding there, or null when the copy does not serve `sec`.
 */
export function holdOnScrub(sec: number): HTMLVideoElement | null {
  const element = usableScrubElement();
  if (!element || !main || !copyReaches(sec)) return null;
  if (!holding) {
    holding = true;
    mainSteppedTo = null;
    cancelMainSeek();
    seekScrub(sec);
  }
  return element;
}

/** Moves the copy to `sec` during stepped playback. */
export function stepScrub(sec: number): void {
  if (holding) seekScrub(sec);
}

/** Whether stepped playback runs on the copy. */
export const isHoldingOnScrub = (): boolean => holding;

/** Ends stepped playback on the copy: the main element takes over at `sec`. */
export function releaseScrub(sec: number): void {
  if (!holding) return;
  holding = false;
  covering = true;
  seekMainElement(sec);
}

type FastSeeking = HTMLVideoElement & { fastSeek?: (sec: number) => void };

// Forward, the element's fast seek lands on the keyframe before the time: a step is asked
// for only once the clock is this far on from the last one.
const FORWARD_STEP_SEC = 0.5;

/**
 * Stepped playback where the copy does not reach steps the main element itself, to the
 * keyframe nearest each time the clock reaches: an exact seek there decodes from that
 * keyframe on, in a match seconds of picture per step, and the picture would stand still.
 * So it moves in coarse steps, at the clock's pace.
 */
export function stepMainTo(sec: number): void {
  // The cover of a paused seek goes: the main element's own steps are the picture now. (One
  // handed over from stepping on the copy stays until the element has landed.)
  if (!holding && (mainWanted !== null || (coverShown && !covering))) {
    cancelMainSeek();
    dropCover();
  }
  if (!main || main.seeking) return;
  // One seek at a time, and only towards the clock.
  const at = mainSteppedTo ?? main.currentTime;
  if (sec < at ? sec >= main.currentTime : sec < at + FORWARD_STEP_SEC) return;
  mainSteppedTo = sec;
  const element = main as FastSeeking;
  if (typeof element.fastSeek === "function") element.fastSeek(sec);
  else main.currentTime = sec;
}
