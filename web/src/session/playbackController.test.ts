import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useClipDrawingEditStore } from "./clipDrawingEditStore";
import { usePauseSessionStore } from "./pauseSessionStore";
import { useTrackingStore } from "../trackingData/trackingStore";
import * as controller from "./playbackController";
import { connectPlaybackRecorder } from "./playbackRecorder";
import { usePlayerAudioPreferenceStore } from "./playerAudioPreferenceStore";
import { useVideoSessionStore } from "./videoSessionStore";

// A media element with just what the controller drives: time, rate, play and pause.
class FakeVideo extends EventTarget {
  currentTime = 0;
  duration = 600;
  paused = true;
  playbackRate = 1;
  volume = 1;
  muted = false;
  play = vi.fn(() => {
    this.paused = false;
    return Promise.resolve();
  });
  pause = vi.fn(() => {
    this.paused = true;
  });
}

let video: FakeVideo;
const store = () => useVideoSessionStore.getState();

function openAt(timeSec: number, { playing = false, speed = 1, durationSec = 600 } = {}) {
  store().openSource({ sourcePath: "/m/match.mp4", assetUrl: "", fileName: "match.mp4" });
  store().setNativeMetadata({ durationSec, width: 1920, height: 1080 });
  store().setStatus(playing ? "playing" : "paused");
  store().setSpeed(speed);
  video.currentTime = timeSec;
  video.duration = durationSec;
  video.paused = !playing;
  video.playbackRate = speed > 0 ? speed : 1;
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
  video = new FakeVideo();
  controller.registerVideoElement(video as unknown as HTMLVideoElement);
  useClipDrawingEditStore.setState({ saving: false });
  usePauseSessionStore.getState().reset();
  usePlayerAudioPreferenceStore.setState({ volume: 1, muted: false });
  useTrackingStore.setState({ phase: "idle", startSec: null, endAdjust: null, video: null });
});

afterEach(() => {
  controller.registerVideoElement(null);
  vi.useRealTimers();
});

describe("paused burst jumps", () => {
  it.each([
    {
      name: "presses 0.5 s apart land 1, 3 and 5 s away; a late press starts anew",
      startSec: 100,
      presses: [
        [1, 0],
        [1, 500],
        [1, 500],
        [1, 800],
      ],
      lands: [101, 103, 105, 106],
      badges: [1, 3, 5, 1],
    },
    {
      name: "a left burst near the start is clamped at 0",
      startSec: 2,
      presses: [
        [-1, 0],
        [-1, 300],
      ],
      lands: [1, 0],
      badges: [-1, -3],
    },
    {
      name: "the jumps stop growing at 30 s",
      startSec: 200,
      presses: [1, 1, 1, 1, 1, 1, 1].map((d) => [d, 100]),
      lands: [201, 203, 205, 210, 220, 230, 230],
      badges: [1, 3, 5, 10, 20, 30, 30],
    },
    {
      name: "the end of the video bounds a jump",
      startSec: 595,
      presses: [
        [1, 0],
        [1, 100],
        [1, 100],
        [1, 100],
      ],
      lands: [596, 598, 600, 600],
      badges: [1, 3, 5, 10],
    },
    {
      name: "turning round starts a new burst where the video stands",
      startSec: 50,
      presses: [
        [1, 0],
        [1, 100],
        [-1, 100],
      ],
      lands: [51, 53, 52],
      badges: [1, 3, -1],
    },
  ])("$name", ({ startSec, presses, lands, badges }) => {
    openAt(startSec);
    presses.forEach(([direction, gapMs], i) => {
      vi.advanceTimersByTime(gapMs);
      controller.handleArrowKey(direction);
      expect(video.currentTime).toBe(lands[i]);
      expect(store().pausedSeekPulse).toEqual({ deltaSec: badges[i], id: expect.any(Number) });
      expect(usePauseSessionStore.getState().session.pausePointSec).toBe(lands[i]);
    });
  });
});

describe("shuttle and slow-motion ladders while playing", () => {
  const walk = (fromSpeed: number, keys: Array<"left" | "right" | "up" | "down">) => {
    openAt(60, { playing: true, speed: fromSpeed });
    return keys.map((key) => {
      if (key === "left") controller.handleArrowKey(-1);
      if (key === "right") controller.handleArrowKey(1);
      if (key === "up") controller.stepSlowMotion();
      if (key === "down") controller.toggleNormalSpeedOrPause();
      return store().video.speed;
    });
  };

  it.each([
    {
      name: "left from 1 walks down to -16 and stays",
      from: 1,
      keys: Array(8).fill("left"),
      speeds: [-1, -1.5, -2, -3, -4, -8, -16, -16],
    },
    {
      name: "right from -16 walks back up to 16 and stays",
      from: -16,
      keys: Array(14).fill("right"),
      speeds: [-8, -4, -3, -2, -1.5, -1, 1, 1.5, 2, 3, 4, 8, 16, 16],
    },
    { name: "right from 0.5 gives 1.5", from: 0.5, keys: ["right"], speeds: [1.5] },
    { name: "left from 0.5 gives -1", from: 0.5, keys: ["left"], speeds: [-1] },
    {
      name: "up from 2 slows to 0.5, then 0.25",
      from: 2,
      keys: ["up", "up", "up"],
      speeds: [0.5, 0.25, 0.25],
    },
    { name: "down from 3 returns to 1", from: 3, keys: ["down"], speeds: [1] },
  ] as const)("$name", ({ from, keys, speeds }) => {
    expect(walk(from, [...keys])).toEqual(speeds);
  });

  it("reverse keeps the element paused; forward speeds run it at their rate", () => {
    walk(1, ["left", "left"]);
    expect(video.paused).toBe(true);
    expect(controller.isReverseStepping()).toBe(true);
    [1, 1, 1].forEach((direction) => controller.handleArrowKey(direction));
    expect(store().video.speed).toBe(1.5);
    expect(controller.isReverseStepping()).toBe(false);
    expect(video.paused).toBe(false);
    expect(video.playbackRate).toBe(1.5);
  });

  // A busy machine lets the playing element run dry for a moment ("waiting"): it goes on
  // by itself, so a key pressed then is still a key of playback.
  it.each([
    { name: "left reverses", press: () => controller.handleArrowKey(-1), speed: -1, paused: true },
    { name: "up slows down", press: () => controller.stepSlowMotion(), speed: 0.5, paused: false },
    {
      name: "down pauses",
      press: () => controller.toggleNormalSpeedOrPause(),
      speed: 1,
      paused: true,
    },
  ])("while playing stalls for data, $name", ({ press, speed, paused }) => {
    openAt(40, { playing: true });
    store().setStatus("loading");
    expect(controller.isPlayingOn()).toBe(true);
    press();
    expect(store().video.speed).toBe(speed);
    expect(video.paused).toBe(paused);
    expect(video.currentTime).toBe(40);
  });

  it("a video still loading paused is not playing: left steps back", () => {
    openAt(40);
    store().setStatus("loading");
    expect(controller.isPlayingOn()).toBe(false);
    controller.handleArrowKey(-1);
    expect(store().video.speed).toBe(1);
    expect(video.currentTime).toBeLessThan(40);
  });

  it("down pauses at speed 1 and starts a paused video at speed 1", () => {
    openAt(10, { playing: true, speed: 1 });
    controller.toggleNormalSpeedOrPause();
    expect(video.paused).toBe(true);
    expect(store().video.status).toBe("paused");
    store().setSpeed(3);
    controller.toggleNormalSpeedOrPause();
    expect(store().video.speed).toBe(1);
    expect(video.play).toHaveBeenCalled();
  });

  it("the control bar's faster button leaves reverse for 1.5 forward", () => {
    openAt(30, { playing: true, speed: -2 });
    controller.setSignedSpeed(-2);
    controller.stepSpeed(1);
    expect(store().video.speed).toBe(1.5);
    expect(controller.isReverseStepping()).toBe(false);
    expect(video.paused).toBe(false);
  });
});

describe("reverse playback", () => {
  it("falls by |speed| seconds per second of wall time and stops at exactly 0", () => {
    openAt(3, { playing: true });
    controller.setSignedSpeed(-2);
    vi.advanceTimersByTime(16); // the first frame only takes its time stamp
    vi.advanceTimersByTime(1000);
    expect(video.currentTime).toBeGreaterThan(0.9);
    expect(video.currentTime).toBeLessThan(1.1);
    // The store follows at the playing picture's report rate, not on every frame.
    expect(store().video.currentTimeSec - video.currentTime).toBeGreaterThanOrEqual(0);
    expect(store().video.currentTimeSec - video.currentTime).toBeLessThanOrEqual(
      (2 * (controller.REVERSE_TIME_REPORT_MS + 16)) / 1000,
    );
    vi.advanceTimersByTime(2000);
    expect(video.currentTime).toBe(0);
    expect(store().video.currentTimeSec).toBe(0);
    expect(controller.isReverseStepping()).toBe(false);
    expect(store().video.status).toBe("playing");
  });

  it("reports its time to the store about once a second, not on every frame", () => {
    openAt(30, { playing: true });
    const reports: number[] = [];
    const stop = useVideoSessionStore.subscribe((s, before) => {
      if (s.video.currentTimeSec !== before.video.currentTimeSec)
        reports.push(s.video.currentTimeSec);
    });
    controller.setSignedSpeed(-1);
    vi.advanceTimersByTime(3016);
    stop();
    expect(reports.length).toBeGreaterThanOrEqual(3);
    expect(reports.length).toBeLessThanOrEqual(4);
    controller.pauseVideo();
    expect(store().video.currentTimeSec).toBe(video.currentTime);
  });

  it("pausing ends the stepping and a toggle then plays forward", () => {
    openAt(20, { playing: true });
    controller.setSignedSpeed(-1);
    vi.advanceTimersByTime(500);
    controller.togglePlayPause();
    expect(controller.isReverseStepping()).toBe(false);
    const stoppedAt = video.currentTime;
    vi.advanceTimersByTime(500);
    expect(video.currentTime).toBe(stoppedAt);
    controller.togglePlayPause();
    expect(video.play).toHaveBeenCalled();
  });
});

describe("forward faster than the element keeps up", () => {
  it.each([3, 4, 8, 16])(
    "at %s the position follows the wall clock with the element paused",
    (speed) => {
      openAt(100, { playing: true, speed: 2 });
      controller.setSignedSpeed(speed);
      expect(video.paused).toBe(true);
      // The wall clock from the asking on, whenever the frames come.
      vi.advanceTimersByTime(1000);
      expect(controller.shownVideoTime()).toBeCloseTo(100 + speed, 6);
      expect(video.play).not.toHaveBeenCalled();
      expect(store().video.status).toBe("playing");
    },
  );

  it("2 and slower play on the element at their rate", () => {
    openAt(100, { playing: true, speed: 16 });
    controller.setSignedSpeed(16);
    vi.advanceTimersByTime(500);
    [1, 2, 3, 4].forEach(() => controller.stepShuttleSpeed(-1));
    expect(store().video.speed).toBe(2);
    expect(controller.isReverseStepping()).toBe(false);
    expect(video.playbackRate).toBe(2);
    expect(video.play).toHaveBeenCalled();
    expect(video.currentTime).toBeGreaterThan(107);
  });

  it("ends a take over the video when the clock reached the end, however late the frame", () => {
    let recording = false;
    const keepTake = vi.fn();
    connectPlaybackRecorder({
      recordingOverPlayingVideo: () => recording,
      keepTake,
      dropTake() {},
    });
    try {
      openAt(599.5, { playing: true });
      let pageNow = 1000;
      vi.spyOn(performance, "now").mockImplementation(() => pageNow);
      controller.setSignedSpeed(16);
      recording = true;
      // The page stood still for 5 s before its next frame.
      pageNow = 6000;
      vi.advanceTimersByTime(20);
      expect(keepTake).toHaveBeenCalledTimes(1);
      expect(keepTake.mock.calls[0][0]).toBeCloseTo(1000 + ((600 - 1 / 50 - 599.5) / 16) * 1000, 6);
    } finally {
      recording = false;
      vi.mocked(performance.now).mockRestore();
    }
  });

  it("stops paused on the last picture, as the element would at its end", () => {
    openAt(595, { playing: true });
    controller.setSignedSpeed(16);
    vi.advanceTimersByTime(1000);
    expect(controller.isReverseStepping()).toBe(false);
    expect(video.currentTime).toBeCloseTo(600 - 1 / 50, 6);
    expect(store().video.status).toBe("paused");
  });
});

describe("the lock while a saved clip's drawing saves", () => {
  beforeEach(() => {
    openAt(40, { playing: false, speed: 3 });
    useClipDrawingEditStore.setState({ saving: true });
  });

  it("refuses play, pause, seek and the arrow keys", () => {
    const pulse = store().pausedSeekPulse;
    controller.togglePlayPause();
    controller.playVideo();
    controller.seekVideo(10);
    controller.handleArrowKey(1);
    controller.pauseVideo();
    expect(video.play).not.toHaveBeenCalled();
    expect(video.pause).not.toHaveBeenCalled();
    expect(video.currentTime).toBe(40);
    expect(store().pausedSeekPulse).toBe(pulse);
  });

  it("keeps speed and volume available, without starting the video", () => {
    controller.resetToNormalSpeed();
    expect(store().video.speed).toBe(1);
    expect(video.play).not.toHaveBeenCalled();
    controller.setPlayerVolume(0.35);
    expect(video.volume).toBe(0.35);
  });
});

describe("volume and mute", () => {
  it("moving the volume while muted stays muted; unmuting keeps the volume", () => {
    openAt(0);
    controller.toggleMute();
    controller.setPlayerVolume(0.35);
    expect(video.muted).toBe(true);
    expect(usePlayerAudioPreferenceStore.getState()).toMatchObject({ volume: 0.35, muted: true });
    controller.toggleMute();
    expect(video.muted).toBe(false);
    expect(video.volume).toBe(0.35);
  });
});

describe("pausing and the pause point", () => {
  it("moves the pause point in a full match, but not while tracking", () => {
    openAt(12, { playing: true });
    controller.pauseVideo();
    expect(usePauseSessionStore.getState().session.pausePointSec).toBe(12);
    expect(controller.wasPausedRecently()).toBe(true);
    vi.advanceTimersByTime(600);
    expect(controller.wasPausedRecently()).toBe(false);

    useTrackingStore.setState({ phase: "tracking" });
    video.paused = false;
    video.currentTime = 30;
    controller.pauseVideo();
    expect(usePauseSessionStore.getState().session.pausePointSec).toBe(12);
    expect(controller.consumeSkipPausePointFlag()).toBe(true);
    expect(controller.consumeSkipPausePointFlag()).toBe(false);
  });
});

describe("end-frame nudge", () => {
  it("steps at once, repeats faster the longer it is held, and stays above the start", () => {
    openAt(10);
    useTrackingStore.setState({
      phase: "stopped",
      startSec: 5,
      endAdjust: { frameSec: 10 },
      video: { width: 1920, height: 1080, fps: 25, durationSec: 60, rotated: false },
    });
    expect(controller.startEndFrameNudge(1, "keyboard")).toBe(true);
    expect(useTrackingStore.getState().endAdjust?.frameSec).toBeCloseTo(10.1);
    vi.advanceTimersByTime(350); // first repeat: 0.1
    expect(useTrackingStore.getState().endAdjust?.frameSec).toBeCloseTo(10.2);
    vi.advanceTimersByTime(3150); // held 3.5 s in all
    const heldTo = useTrackingStore.getState().endAdjust!.frameSec;
    // 7 steps of 0.1 (350..950 ms), 10 of 0.2, 10 of 0.5, 5 of 1 (3000..3400 ms) after the first two
    expect(heldTo).toBeCloseTo(10.2 + 6 * 0.1 + 10 * 0.2 + 10 * 0.5 + 5 * 1, 5);
    window.dispatchEvent(new KeyboardEvent("keyup", { key: "ArrowRight" }));
    expect(controller.isEndFrameNudgeActive()).toBe(true);
    vi.advanceTimersByTime(300);
    expect(controller.isEndFrameNudgeActive()).toBe(false);

    expect(controller.startEndFrameNudge(-1, "pointer")).toBe(true);
    vi.advanceTimersByTime(10000);
    expect(useTrackingStore.getState().endAdjust?.frameSec).toBeCloseTo(5 + 1 / 25);
    window.dispatchEvent(new Event("pointerup"));
  });

  it("falls back to a burst jump when no end is being adjusted", () => {
    openAt(10);
    controller.handleArrowKey(1);
    expect(video.currentTime).toBe(11);
  });
});

describe("a pause while the video loads", () => {
  const loading = () => {
    store().openSource({ sourcePath: "/m/match.mp4", assetUrl: "", fileName: "match.mp4" });
    video.paused = true;
  };

  it.each([
    { name: "the play/pause key pauses a load that would play", press: ["toggle"], paused: true },
    { name: "the pause button pauses it too", press: ["pause"], paused: true },
    { name: "play after the pause has the last word", press: ["pause", "play"], paused: false },
    { name: "a pause before the load started does not count", press: [], paused: false },
  ])("$name", ({ press, paused }) => {
    // Past the times earlier cases left behind in the controller.
    vi.setSystemTime(Date.now() + 3_600_000);
    controller.pauseVideo();
    vi.advanceTimersByTime(10);
    const loadStartedAt = Date.now();
    loading();
    video.pause.mockClear();
    for (const p of press) {
      vi.advanceTimersByTime(10);
      if (p === "toggle") controller.togglePlayPause();
      if (p === "pause") controller.pauseVideo();
      if (p === "play") controller.playVideo();
    }
    expect(controller.pausedSince(loadStartedAt)).toBe(paused);
    if (press[0] === "toggle") {
      expect(video.play).not.toHaveBeenCalled();
      expect(store().video.status).toBe("paused");
    }
  });

  it("a load held paused (a restore) is played by the key", () => {
    loading();
    store().setPendingAutoplaySuppressed(true);
    controller.togglePlayPause();
    expect(video.play).toHaveBeenCalled();
    store().setPendingAutoplaySuppressed(false);
  });
});

describe("the user's seek of the paused video", () => {
  it.each([
    { name: "paused: the pause point follows the frame", playing: false, tracking: false, to: 42 },
    { name: "playing: the pause waits for the pause", playing: true, tracking: false, to: 10 },
    { name: "tracking: the run's pause point stays", playing: false, tracking: true, to: 10 },
  ])("$name", ({ playing, tracking, to }) => {
    openAt(10, { playing });
    usePauseSessionStore.getState().movePausePoint("/m/match.mp4", 10, 600);
    if (tracking) useTrackingStore.setState({ phase: "tracking" });
    controller.seekPausedFrame(42);
    expect(usePauseSessionStore.getState().session.pausePointSec).toBe(to);
  });
});
