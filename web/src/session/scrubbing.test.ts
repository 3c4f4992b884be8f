import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useClipDrawingEditStore } from "./clipDrawingEditStore";
import { usePauseSessionStore } from "./pauseSessionStore";
import * as controller from "./playbackController";
import {
  CLOCK_REPORT_MS as SCRUB_CLOCK_REPORT_MS,
  registerScrubElement,
  setExactFrameWanted,
} from "./scrubbing";
import { useScrubCopyStore } from "./scrubbingCopy";
import { useVideoSessionStore } from "./videoSessionStore";

// A media element whose seeks land only when the test says so, as the web view's do.
class SeekingVideo extends EventTarget {
  paused = true;
  seeking = false;
  readyState = 4;
  error: MediaError | null = null;
  duration = 600;
  playbackRate = 1;
  style = { opacity: "", visibility: "" };
  seeks: number[] = [];
  src = "";
  private time = 0;
  get currentTime() {
    return this.time;
  }
  set currentTime(sec: number) {
    this.time = sec;
    this.seeking = true;
    this.seeks.push(sec);
  }
  land() {
    if (!this.seeking) return;
    this.seeking = false;
    this.dispatchEvent(new Event("seeked"));
  }
  // A new file: nothing to show until its metadata is there.
  load = vi.fn(() => {
    this.readyState = 0;
    this.seeking = false;
  });
  loaded() {
    this.readyState = 4;
    this.dispatchEvent(new Event("loadedmetadata"));
  }
  play = vi.fn(() => {
    this.paused = false;
    this.dispatchEvent(new Event("playing"));
    return Promise.resolve();
  });
  pause = vi.fn(() => {
    this.paused = true;
  });
}

let main: SeekingVideo;
let copy: SeekingVideo;
const store = () => useVideoSessionStore.getState();
const covered = () => copy.style.opacity === "1";
const mainHidden = () => main.style.visibility === "hidden";
const nextFrame = () => vi.advanceTimersByTime(16);

function openPausedAt(sec: number) {
  store().openSource({ sourcePath: "/m/match.mp4", assetUrl: "", fileName: "match.mp4" });
  store().setNativeMetadata({ durationSec: 600, width: 1920, height: 1080 });
  store().setStatus("paused");
  main.currentTime = sec;
  main.land();
  copy.seeks = [];
  main.seeks = [];
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "Date",
      "performance",
      "requestAnimationFrame",
      "cancelAnimationFrame",
    ],
  });
  useClipDrawingEditStore.setState({ saving: false });
  usePauseSessionStore.getState().reset();
  main = new SeekingVideo();
  copy = new SeekingVideo();
  controller.registerVideoElement(main as unknown as HTMLVideoElement);
  useScrubCopyStore.getState().reset("/m/match.mp4");
  useScrubCopyStore.getState().setWhole("copy.mp4");
  store().setScrubAsset("copy.mp4");
  registerScrubElement(copy as unknown as HTMLVideoElement);
});

afterEach(() => {
  setExactFrameWanted(false);
  registerScrubElement(null);
  controller.registerVideoElement(null);
  vi.useRealTimers();
});

describe("a paused seek with a scrubbing copy", () => {
  it("reports the sought time as the picture's while the element is still to follow", () => {
    openPausedAt(10);
    controller.seekVideo(42);
    copy.land();
    expect(main.currentTime).toBe(10);
    expect(controller.shownVideoTime()).toBe(42);
    vi.advanceTimersByTime(200);
    main.land();
    expect(controller.shownVideoTime()).toBe(42);
  });

  it("shows the copy's frame first; the element follows once the seeks rest, shown after a longer rest", () => {
    openPausedAt(10);
    controller.seekVideo(42);
    expect([copy.seeks, main.seeks]).toEqual([[42], []]);
    expect(covered()).toBe(false);
    copy.land();
    expect([covered(), mainHidden()]).toEqual([true, true]);
    vi.advanceTimersByTime(900);
    expect(main.seeks).toEqual([]); // its seek would hold up painting the copy's frames
    vi.advanceTimersByTime(100);
    expect(main.seeks).toEqual([42]);
    main.land();
    // Under the copy the element is not drawn; it is drawn again once the seeks have rested,
    // and the copy goes with the paint after that.
    vi.advanceTimersByTime(3999);
    expect([covered(), mainHidden()]).toEqual([true, true]);
    vi.advanceTimersByTime(1);
    nextFrame();
    expect([covered(), mainHidden()]).toEqual([true, false]);
    nextFrame();
    expect([covered(), mainHidden()]).toEqual([false, false]);
  });

  it("stays on top from one paused seek to the next: the page is not restyled between them", () => {
    openPausedAt(10);
    controller.seekVideo(42);
    copy.land();
    vi.advanceTimersByTime(1000);
    main.land();
    const styles: string[] = [];
    const watch = (v: SeekingVideo, name: string) => {
      const style = v.style;
      v.style = new Proxy(style, {
        set: (target, key, value) => {
          styles.push(`${name}.${String(key)}`);
          return Reflect.set(target, key, value);
        },
      });
    };
    watch(copy, "copy");
    watch(main, "main");
    vi.advanceTimersByTime(2000);
    for (const at of [50, 20]) {
      controller.seekVideo(at);
      copy.land();
      vi.advanceTimersByTime(1000);
      main.land();
      nextFrame();
      nextFrame();
      expect([covered(), mainHidden()]).toEqual([true, true]);
    }
    expect(styles).toEqual([]);
    expect(main.seeks).toEqual([42, 50, 20]);
  });

  it("the clock follows the copy's frames now and then, not at each seek", () => {
    openPausedAt(10);
    const before = store().video.currentTimeSec;
    for (const at of [50, 52, 55]) {
      controller.seekVideo(at);
      copy.land();
      vi.advanceTimersByTime(80);
    }
    expect(store().video.currentTimeSec).toBe(before);
    vi.advanceTimersByTime(SCRUB_CLOCK_REPORT_MS - 240);
    expect(store().video.currentTimeSec).toBe(55);
    // The shown time is the copy's from the start.
    controller.seekVideo(57);
    copy.land();
    expect(controller.shownVideoTime()).toBe(57);
  });

  it.each([
    ["after the element has followed", true, true],
    ["before the element has followed", false, true],
    ["while the element's seek never lands", false, false],
  ])("playing %s shows the element's own picture at once", (_name, followed, lands) => {
    // The web view does not always tell "playing" after a seek.
    main.play = vi.fn(() => {
      main.paused = false;
      return Promise.resolve();
    });
    openPausedAt(10);
    controller.seekVideo(42);
    copy.land();
    if (followed) {
      vi.advanceTimersByTime(1000);
      main.land();
    }
    controller.playVideo();
    if (lands) main.land();
    vi.advanceTimersByTime(1);
    nextFrame();
    nextFrame();
    expect([covered(), mainHidden()]).toEqual([false, false]);
    expect(main.seeks).toEqual([42]);
  });

  it("a seek beyond the copy's reach uncovers the element at once", () => {
    useScrubCopyStore.getState().reset("/m/match.mp4");
    useScrubCopyStore.getState().addPiece({ url: "copy.mp4", startSec: 0, endSec: 60 });
    openPausedAt(10);
    controller.seekVideo(42);
    copy.land();
    vi.advanceTimersByTime(1000);
    main.land();
    controller.seekVideo(75);
    expect([covered(), mainHidden()]).toEqual([false, false]);
    expect(main.seeks).toEqual([42, 75]);
  });

  it.each([
    ["chosen before the seek", true],
    ["chosen while the element is still to follow", false],
  ])(
    "a drawing tool %s makes the element follow once the copy has shown the frame",
    (_n, first) => {
      openPausedAt(10);
      if (first) setExactFrameWanted(true);
      controller.seekVideo(42);
      copy.land();
      if (!first) setExactFrameWanted(true);
      vi.advanceTimersByTime(149);
      expect(main.seeks).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(main.seeks).toEqual([42]);
      // Drawn on, the element's own frame is shown as soon as it has it.
      main.land();
      vi.advanceTimersByTime(1);
      nextFrame();
      nextFrame();
      expect(covered()).toBe(false);
    },
  );

  it("a drag seeks the element once, where it rests; a superseded answer shows nothing", () => {
    openPausedAt(10);
    for (const at of [50, 52, 55]) {
      controller.seekVideo(at);
      copy.land();
      vi.advanceTimersByTime(80);
    }
    controller.seekVideo(57);
    copy.seeking = true; // the copy's answer to an older seek
    copy.dispatchEvent(new Event("seeked"));
    expect(copy.seeks).toEqual([50, 52, 55, 57]);
    expect(main.seeks).toEqual([]);
    // The copy never answers: the element follows all the same.
    vi.advanceTimersByTime(1000);
    expect(main.seeks).toEqual([57]);
  });

  it("pausing and playing take the time on screen before the element has followed", () => {
    openPausedAt(10);
    controller.seekVideo(42);
    copy.land();
    controller.pauseVideo();
    expect(store().video.currentTimeSec).toBe(42);
    controller.playVideo();
    expect(main.seeks).toEqual([42]);
    expect(main.play).toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(main.seeks).toEqual([42]);
  });

  it.each([
    ["has not loaded yet", (v: SeekingVideo) => (v.readyState = 0)],
    ["failed", (v: SeekingVideo) => (v.error = { code: 4 } as MediaError)],
  ])("goes to the element alone while the copy %s", (_name, spoil) => {
    openPausedAt(10);
    spoil(copy);
    controller.seekVideo(42);
    controller.pausedBurstSeek(1);
    expect(copy.seeks).toEqual([]);
    expect(main.seeks).toEqual([42, 43]);
  });

  it("paused arrow jumps go through the copy too; a playing seek does not", () => {
    openPausedAt(100);
    controller.pausedBurstSeek(1);
    copy.land();
    vi.advanceTimersByTime(1000);
    expect([copy.seeks, main.seeks]).toEqual([[101], [101]]);
    main.land();
    main.paused = false;
    controller.seekVideo(200);
    expect(copy.seeks).toEqual([101]);
    expect(main.seeks).toEqual([101, 200]);
  });
});

describe("reverse playback on the scrubbing copy", () => {
  function reverseFrom(sec: number, speed: number, wallMs: number) {
    openPausedAt(sec);
    store().setStatus("playing");
    controller.setSignedSpeed(speed);
    copy.land();
    for (let t = 0; t < wallMs; t += 40) {
      vi.advanceTimersByTime(40);
      copy.land();
    }
  }

  it("steps the copy backwards while the element waits, then hands over where it stopped", () => {
    reverseFrom(20, -1, 1000);
    expect(main.seeks).toEqual([]);
    expect(covered()).toBe(true);
    // Every step lands before the next one: the copy moves back frame by frame.
    const steps = copy.seeks.slice(1);
    expect(steps.length).toBeGreaterThan(15);
    steps.forEach((t, i) => expect(t).toBeLessThan(i === 0 ? 20 : steps[i - 1]));
    expect(copy.currentTime).toBeGreaterThan(18.8);
    expect(copy.currentTime).toBeLessThan(19.2);
    expect(store().video.currentTimeSec - copy.currentTime).toBeLessThanOrEqual(
      (controller.REVERSE_TIME_REPORT_MS + 40) / 1000,
    );

    // The element lands where the clock reached, and the copy shows that frame meanwhile.
    controller.pauseVideo();
    expect(controller.isReverseStepping()).toBe(false);
    expect(main.seeks).toEqual([copy.seeks.at(-1)]);
    expect(Math.abs(main.seeks[0] - 19)).toBeLessThan(0.05);
    expect(store().video.status).toBe("paused");
    expect(store().video.currentTimeSec).toBe(main.seeks[0]);
    expect([covered(), mainHidden()]).toEqual([true, true]);
    main.land();
    vi.advanceTimersByTime(5000);
    nextFrame();
    nextFrame();
    expect([covered(), mainHidden()]).toEqual([false, false]);
  });

  it("ends at exactly 0 with the element there", () => {
    reverseFrom(1, -2, 1000);
    expect(controller.isReverseStepping()).toBe(false);
    expect(copy.currentTime).toBe(0);
    expect(main.seeks).toEqual([0]);
  });

  it("a forward speed plays the element on from the copy's time and uncovers", () => {
    reverseFrom(30, -2, 500);
    controller.setSignedSpeed(1);
    expect(main.seeks).toEqual([copy.seeks.at(-1)]);
    expect(Math.abs(main.seeks[0] - 29)).toBeLessThan(0.05);
    expect(main.play).toHaveBeenCalled();
    expect(covered()).toBe(false);
  });

  it("a seek while reversing moves the copy, and reverse goes on from there", () => {
    reverseFrom(30, -1, 200);
    controller.seekVideo(10);
    copy.land();
    vi.advanceTimersByTime(200);
    copy.land();
    expect(main.seeks).toEqual([]);
    expect(copy.currentTime).toBeLessThan(10);
    expect(copy.currentTime).toBeGreaterThan(9.5);
  });
});

describe("a scrubbing copy still being made", () => {
  beforeEach(() => {
    registerScrubElement(null);
    const pieces = useScrubCopyStore.getState();
    pieces.reset("/m/match.mp4");
    pieces.addPiece({ url: "piece0.mp4", startSec: 0, endSec: 30 });
    pieces.addPiece({ url: "piece1.mp4", startSec: 30, endSec: 60 });
    store().setScrubAsset("piece0.mp4");
    registerScrubElement(copy as unknown as HTMLVideoElement);
  });

  it("a seek into a written piece is shown by that piece; beyond them, by the source", () => {
    openPausedAt(10);
    controller.seekVideo(20);
    copy.land();
    expect([copy.seeks, copy.load.mock.calls.length]).toEqual([[20], 0]);
    // Another piece is loaded first, then sought; the element follows as ever.
    controller.seekVideo(45);
    expect([copy.src, copy.seeks]).toEqual(["piece1.mp4", [20]]);
    copy.loaded();
    copy.land();
    expect(copy.seeks).toEqual([20, 45]);
    expect(covered()).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(main.seeks).toEqual([45]);
    main.land();
    nextFrame();
    nextFrame();
    // Where no piece reaches yet, the source alone.
    controller.seekVideo(75);
    expect(copy.seeks).toEqual([20, 45]);
    expect(main.seeks).toEqual([45, 75]);
    expect(covered()).toBe(false);
  });

  it("reverse from beyond the pieces steps the source until they reach, then the copy", () => {
    openPausedAt(62);
    store().setStatus("playing");
    controller.setSignedSpeed(-2);
    for (let t = 0; t < 2000; t += 40) {
      vi.advanceTimersByTime(40);
      main.land();
      if (copy.readyState === 0) copy.loaded();
      copy.land();
    }
    expect(main.seeks.length).toBeGreaterThan(0);
    main.seeks.forEach((t) => expect(t).toBeGreaterThanOrEqual(60));
    expect(copy.src).toBe("piece1.mp4");
    expect(copy.seeks.length).toBeGreaterThan(10);
    copy.seeks.forEach((t) => expect(t).toBeLessThan(60));
    expect(covered()).toBe(true);
    expect(Math.abs(copy.currentTime - 58)).toBeLessThan(0.1);
  });

  it("forward faster than the element plays is stepped on the copy at the asked rate", () => {
    openPausedAt(10);
    controller.setSignedSpeed(8);
    for (let t = 0; t < 2000; t += 40) {
      vi.advanceTimersByTime(40);
      if (copy.readyState === 0) copy.loaded();
      copy.land();
    }
    expect(main.play).not.toHaveBeenCalled();
    expect(store().video.status).toBe("playing");
    // 8 s of video a second of wall time.
    expect(controller.shownVideoTime()).toBeCloseTo(10 + 8 * 2, 6);
    expect(copy.seeks.length).toBeGreaterThan(20);
    // Past the pieces, the source's own pictures at the clock's pace.
    vi.advanceTimersByTime(5000);
    main.land();
    expect(main.seeks.at(-1)).toBeGreaterThan(60);
    controller.setSignedSpeed(1);
    expect(main.play).toHaveBeenCalled();
  });
});

describe("reverse playback before the scrubbing copy exists", () => {
  // The web view's fast seek: lands on the keyframe at or before the time (every 2 s here).
  class KeyframeVideo extends SeekingVideo {
    fastSeeks: number[] = [];
    fastSeek = vi.fn((sec: number) => {
      this.fastSeeks.push(sec);
      this.currentTime = Math.floor(sec / 2) * 2;
      this.seeks.pop();
    });
  }
  let keyed: KeyframeVideo;

  function reverseFrom(sec: number, wallMs: number, { landing = true } = {}) {
    keyed = new KeyframeVideo();
    registerScrubElement(null);
    controller.registerVideoElement(keyed as unknown as HTMLVideoElement);
    main = keyed;
    openPausedAt(sec);
    store().setStatus("playing");
    controller.setSignedSpeed(-1);
    for (let t = 0; t < wallMs; t += 40) {
      vi.advanceTimersByTime(40);
      if (landing) keyed.land();
    }
  }

  it("steps the element back keyframe by keyframe at the clock's pace, no exact seek", () => {
    reverseFrom(20, 3000);
    expect(keyed.seeks).toEqual([]);
    expect(keyed.fastSeeks.length).toBeGreaterThanOrEqual(2);
    keyed.fastSeeks.forEach((t, i) =>
      expect(t).toBeLessThan(i === 0 ? 20 : keyed.fastSeeks[i - 1]),
    );
    expect(keyed.currentTime).toBe(16);
    const at = controller.shownVideoTime() ?? 0;
    expect(at).toBeGreaterThan(16.8);
    expect(at).toBeLessThan(17.4);

    // Pausing lands the element exactly where reverse reached.
    controller.pauseVideo();
    expect(keyed.seeks).toHaveLength(1);
    expect(keyed.seeks[0]).toBeGreaterThan(16.8);
    expect(keyed.seeks[0]).toBeLessThan(17.1);
    expect(store().video.currentTimeSec).toBe(keyed.seeks[0]);
  });

  it("moves on while a seek of the element is slow to land", () => {
    reverseFrom(20, 2000, { landing: false });
    expect(keyed.fastSeeks).toHaveLength(1);
    expect(controller.shownVideoTime()).toBeLessThan(18.4);
    keyed.land();
    vi.advanceTimersByTime(40);
    expect(keyed.fastSeeks).toHaveLength(2);
    expect(keyed.fastSeeks[1]).toBeLessThan(18.1);
  });

  it("a seek while reversing moves the clock, and reverse goes on from there", () => {
    reverseFrom(30, 200);
    controller.seekVideo(10);
    keyed.land();
    for (let t = 0; t < 600; t += 40) {
      vi.advanceTimersByTime(40);
      keyed.land();
    }
    expect(controller.shownVideoTime()).toBeLessThan(10);
    expect(controller.shownVideoTime()).toBeGreaterThan(9.2);
    expect(keyed.fastSeeks.at(-1)).toBeLessThan(10);
  });
});

describe("a seek the element never completes", () => {
  it.each([
    { name: "is asked again until it lands, with growing patience", landsAfter: 3, asks: 4 },
    { name: "is not asked again once it has landed", landsAfter: 0, asks: 1 },
  ])("$name", ({ landsAfter, asks }) => {
    openPausedAt(100);
    registerScrubElement(null);
    controller.seekVideo(42);
    for (const wait of [1000, 2000, 4000].slice(0, landsAfter)) vi.advanceTimersByTime(wait);
    main.land();
    vi.advanceTimersByTime(20000);
    expect(main.seeks).toEqual(Array(asks).fill(42));
  });

  it("gives up asking after four more tries", () => {
    openPausedAt(100);
    registerScrubElement(null);
    controller.seekVideo(42);
    vi.advanceTimersByTime(60000);
    expect(main.seeks).toEqual(Array(5).fill(42));
  });
});
