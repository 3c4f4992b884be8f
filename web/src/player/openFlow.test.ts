import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Answers = Record<string, (args: { path: string }) => unknown>;
let answers: Answers;
const invoke = vi.fn(async (cmd: string, args: { path: string }) => {
  const answer = answers[cmd];
  if (!answer) throw `no answer for ${cmd}`;
  return answer(args);
});
const listeners = new Map<string, Set<(payload: unknown) => void>>();
const emit = (name: string, payload: unknown) =>
  listeners.get(name)?.forEach((listener) => listener(payload));
vi.mock("../base/bridge", () => ({
  invoke: (cmd: string, args: { path: string }) => invoke(cmd, args),
  shellService: vi.fn(),
  listen: (name: string, listener: (payload: unknown) => void) => {
    const set = listeners.get(name) ?? new Set();
    listeners.set(name, set.add(listener));
    return () => set.delete(listener);
  },
}));

import { useMasterVideoSessionStore } from "./masterVideoSessionStore";
import { useScrubCopyStore } from "../session/scrubbingCopy";
import {
  closeClipPreview,
  openClipPreview,
  openSourceVideo,
  restoreMasterVideoSession,
} from "./openFlow";
import { useOpeningVideoStore } from "./openingVideoStore";
import { useVideoSessionStore } from "../session/videoSessionStore";

const store = () => useVideoSessionStore.getState();
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:1/t" };
  answers = {
    check_local_availability: () => "local",
    probe_video: () => ({ durationSec: 3000, fps: 25, hasAudio: true }),
    source_exists: () => true,
    ensure_playable_source: ({ path }) => ({ path, proxied: false, audioCodec: "aac" }),
  };
  invoke.mockClear();
  store().closeSource();
  store().setPendingCloudSource(null);
  useMasterVideoSessionStore.getState().clearSession();
});

afterEach(() => vi.useRealTimers());

describe("start-up restore", () => {
  it.each([
    ["a position inside the video", 42, 3000, 42],
    ["a position past the end", 5400, 3000, 3000],
    ["a negative position", -3, 3000, 0],
    ["a probe without duration", 42, 0, 0],
  ])("%s opens paused at the clamped time", async (_name, position, duration, seek) => {
    answers.probe_video = () => ({ durationSec: duration, fps: 25, hasAudio: true });
    useMasterVideoSessionStore.setState({
      sourcePath: "/m/match.mp4",
      fileName: "match.mp4",
      positionSec: position,
    });
    await restoreMasterVideoSession();
    await flush();
    expect(store().video).toMatchObject({
      sourcePath: "/m/match.mp4",
      mode: "full_match",
      status: "loading",
    });
    expect(store().pendingSeekSec).toBe(seek);
    expect(store().pendingAutoplaySuppressed).toBe(true);
  });

  it.each([
    ["moved away", { probe_video: () => Promise.reject("Source file not found") }],
    ["still in the cloud", { check_local_availability: () => "notDownloaded" }],
  ])("a file %s is forgotten and nothing opens", async (_name, override) => {
    Object.assign(answers, override);
    useMasterVideoSessionStore.setState({
      sourcePath: "/m/gone.mp4",
      fileName: "gone.mp4",
      positionSec: 10,
    });
    await restoreMasterVideoSession();
    await flush();
    expect(store().video.sourcePath).toBe("");
    expect(useMasterVideoSessionStore.getState().sourcePath).toBeNull();
  });
});

describe("opening a source video", () => {
  it("applies only the newest open's probe and shows a vanished file as missing", async () => {
    let releaseFirst: (v: unknown) => void = () => {};
    answers.probe_video = ({ path }) =>
      path === "/m/a.mp4"
        ? new Promise((resolve) => (releaseFirst = resolve))
        : { durationSec: 60, fps: 50, hasAudio: false };
    answers.source_exists = ({ path }) => path !== "/m/b.mp4";
    openSourceVideo("/m/a.mp4");
    await flush();
    openSourceVideo("/m/b.mp4");
    await flush();
    releaseFirst({ durationSec: 999, fps: 25, hasAudio: true });
    await flush();
    expect(store().video).toMatchObject({
      sourcePath: "/m/b.mp4",
      durationSec: 60,
      fps: 50,
      status: "error",
      sourceMissing: true,
      error: "Original video is no longer available.",
    });
  });

  it.each([
    ["an empty or text file", "This file doesn't look like a supported video", true],
    ["a picture", "This file isn't a supported video format.", true],
    ["a file without a picture", "No video stream found in this file", true],
    [
      "a file still arriving",
      "This file is taking too long to read \u2014 it may still be downloading from cloud storage. Try again once it's fully downloaded.",
      false,
    ],
  ])("refuses %s the probe read as no video", async (_name, answer, refused) => {
    answers.probe_video = () => Promise.reject(answer);
    openSourceVideo("/m/notes.mp4");
    await flush();
    expect(store().video.sourcePath).toBe("/m/notes.mp4");
    expect(store().video.status).toBe(refused ? "error" : "loading");
    expect(store().video.error).toBe(refused ? "This file isn't a supported video format." : null);
  });

  it("plays a playable copy in place of a source the web view cannot play", async () => {
    let finish: (v: unknown) => void = () => {};
    answers.ensure_playable_source = () => new Promise((resolve) => (finish = resolve));
    openSourceVideo("/m/dts.mov");
    await flush();
    expect(store().audioPreparing).toBe(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(store().audioPreparing).toBe(true);
    store().setStatus("playing");
    store().setCurrentTime(4);
    finish({ path: "/data/playback-proxy-cache/dts-1-2-v2.mp4", proxied: true, audioCodec: "dts" });
    await flush();
    expect(store().audioPreparing).toBe(false);
    expect(store().video).toMatchObject({
      sourcePath: "/m/dts.mov",
      assetUrl: "http://127.0.0.1:1/t/data/playback-proxy-cache/dts-1-2-v2.mp4",
      status: "loading",
    });
    expect(store().pendingSeekSec).toBe(4);
    expect(store().pendingAutoplaySuppressed).toBe(false);
  });

  it("shows the opening from the choice on, while the disk is asked about the file", async () => {
    let answer: (availability: string) => void = () => {};
    answers.check_local_availability = () => new Promise((resolve) => (answer = resolve));
    openSourceVideo("/m/slow.mp4");
    await flush();
    expect(useOpeningVideoStore.getState().path).toBe("/m/slow.mp4");
    expect(store().video.sourcePath).toBe("");
    answer("local");
    await flush();
    expect(useOpeningVideoStore.getState().path).toBeNull();
    expect(store().video).toMatchObject({ sourcePath: "/m/slow.mp4", status: "loading" });
  });

  it("takes the scrubbing copy when it comes, only for the source still open", async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    answers.ensure_scrubbing_copy = ({ path }) =>
      new Promise((resolve) => (pending[path] = resolve));
    openSourceVideo("/m/first.mp4");
    await flush();
    openSourceVideo("/m/second.mp4");
    await flush();
    expect(store().video.status).toBe("loading"); // opening never waits for the copy
    expect(store().video.scrubAssetUrl).toBeNull();
    pending["/m/first.mp4"]({ path: "/data/playback-proxy-cache/first-scrub1.mp4" });
    await flush();
    expect(store().video.scrubAssetUrl).toBeNull();
    pending["/m/second.mp4"]({ path: "/data/playback-proxy-cache/second-scrub1.mp4" });
    await flush();
    expect(store().video.scrubAssetUrl).toBe(
      "http://127.0.0.1:1/t/data/playback-proxy-cache/second-scrub1.mp4",
    );
    // A playable copy replaces the picture the element plays, not the scrubbing copy.
    store().setPlaybackAsset("http://127.0.0.1:1/t/proxy.mp4");
    expect(store().video.scrubAssetUrl).not.toBeNull();
  });

  it("follows the copy's pieces as they are written, for the source still open", async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    answers.ensure_scrubbing_copy = ({ path }) =>
      new Promise((resolve) => (pending[path] = resolve));
    const piece = (source: string, n: number) => ({
      source,
      path: `/data/scrubbing-copy-cache/copy.pieces/piece${n}.mp4`,
      startSec: n * 30,
      endSec: n * 30 + 30,
    });
    const url = (n: number) =>
      `http://127.0.0.1:1/t/data/scrubbing-copy-cache/copy.pieces/piece${n}.mp4`;
    openSourceVideo("/m/first.mp4");
    await flush();
    emit("scrubbing-copy-piece", piece("/m/first.mp4", 0));
    openSourceVideo("/m/second.mp4");
    await flush();
    // A late piece of the video no longer open, and one of no open video, change nothing.
    emit("scrubbing-copy-piece", piece("/m/first.mp4", 1));
    emit("scrubbing-copy-piece", piece("/m/other.mp4", 0));
    expect([store().video.scrubAssetUrl, useScrubCopyStore.getState().reachSec]).toEqual([null, 0]);
    emit("scrubbing-copy-piece", piece("/m/second.mp4", 0));
    emit("scrubbing-copy-piece", piece("/m/second.mp4", 1));
    expect(store().video.scrubAssetUrl).toBe(url(0));
    expect(useScrubCopyStore.getState().pieces.map((p) => p.url)).toEqual([url(0), url(1)]);
    expect(useScrubCopyStore.getState().reachSec).toBe(60);
    // The whole copy reaches everywhere; the element starts with the piece it has.
    pending["/m/second.mp4"]({ path: "/data/scrubbing-copy-cache/copy.mp4" });
    await flush();
    expect(useScrubCopyStore.getState().reachSec).toBe(Number.POSITIVE_INFINITY);
    expect(store().video.scrubAssetUrl).toBe(url(0));
  });

  it("waits for a cloud download, polling every 1.5 s, then opens the video", async () => {
    let availability = "downloading";
    let percent = 10;
    answers.check_local_availability = () => availability;
    answers.request_icloud_download = () => null;
    answers.check_download_progress = () => percent;
    openSourceVideo("/cloud/match.mp4");
    await flush();
    expect(store().pendingCloudSource).toMatchObject({ status: "waiting", progressPercent: null });
    openSourceVideo("/cloud/match.mp4"); // the same file again changes nothing
    await vi.advanceTimersByTimeAsync(1500);
    expect(store().pendingCloudSource?.progressPercent).toBe(10);
    percent = 55;
    await vi.advanceTimersByTimeAsync(1500);
    expect(store().pendingCloudSource?.progressPercent).toBe(55);
    availability = "local";
    await vi.advanceTimersByTimeAsync(1500);
    expect(store().pendingCloudSource).toBeNull();
    expect(store().video.sourcePath).toBe("/cloud/match.mp4");
    expect(invoke.mock.calls.filter(([cmd]) => cmd === "request_icloud_download")).toHaveLength(1);
  });
});

describe("clip previews", () => {
  it("a clip opened before the source's first frame takes none of the source's pending seek", async () => {
    openSourceVideo("/m/match.mp4");
    await flush();
    openClipPreview("/m/clip.mp4");
    await closeClipPreview();
    await flush();
    // Back on the source, whose first frame has not come yet: its seek still waits.
    expect(store().pendingSeekSec).not.toBeNull();
    openClipPreview("/m/clip.mp4");
    expect(store().video).toMatchObject({ sourcePath: "/m/clip.mp4", mode: "clip_preview" });
    expect(store().pendingSeekSec).toBeNull();
    expect(store().pendingAutoplaySuppressed).toBe(false);
  });

  it("hopping from clip to clip returns to the source video where it was", async () => {
    openSourceVideo("/m/match.mp4");
    await flush();
    store().setCurrentTime(812);
    openClipPreview("/clips/a/clip.mp4");
    openClipPreview("/clips/b/clip.mp4");
    expect(store().video).toMatchObject({ sourcePath: "/clips/b/clip.mp4", mode: "clip_preview" });
    await closeClipPreview();
    await flush();
    expect(store().video).toMatchObject({ sourcePath: "/m/match.mp4", mode: "full_match" });
    expect(store().pendingSeekSec).toBe(812);
    expect(store().pendingAutoplaySuppressed).toBe(false);
  });

  it("keeps the clip on screen when its source video has gone", async () => {
    openSourceVideo("/m/match.mp4");
    await flush();
    openClipPreview("/clips/a/clip.mp4");
    answers.source_exists = () => false;
    await closeClipPreview();
    expect(store().video).toMatchObject({
      sourcePath: "/clips/a/clip.mp4",
      status: "error",
      sourceMissing: true,
    });
  });

  it("without a source video, closing the preview closes the player", async () => {
    openClipPreview("/clips/a/clip.mp4");
    await closeClipPreview();
    expect(store().video.sourcePath).toBe("");
  });
});
