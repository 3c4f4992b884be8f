import { useEffect, useRef, useState } from "react";
import { useDrawingStore } from "../session/drawingStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { currentDictionary } from "../i18n";
import { useLibraryStore } from "../libraryData/libraryStore";
import { logDiagnostic } from "../base/logDiagnostic";
import { isTrackingActive, useTrackingStore } from "../trackingData/trackingStore";
import { nextClipInLocation } from "../player/clipSiblings";
import { deferMediaErrorWhilePreparing, openClipPreview } from "../player/openFlow";
import {
  consumeSkipPausePointFlag,
  getVideoElement,
  isReverseStepping,
  pausedSince,
  playVideo,
  registerVideoElement,
  resolveSourcePreload,
  setAwaitingFirstFrame,
  wasPausedRecently,
} from "../session/playbackController";
import { usePlayerAudioPreferenceStore } from "../session/playerAudioPreferenceStore";
import { registerScrubElement, seekMainElement, setExactFrameWanted } from "../session/scrubbing";
import { useVoiceStore } from "../session/voiceStore";
import { useVideoSessionStore } from "../session/videoSessionStore";
import styles from "./VideoSurface.module.css";

const TIME_REPORT_MS = 100;
const FIRST_FRAME_NUDGE_SEC = 0.001;
const DEFAULT_FPS = 25;
const HAVE_NOTHING = 0;

type FrameCallbackVideo = HTMLVideoElement & {
  requestVideoFrameCallback?: (callback: () => void) => number;
  cancelVideoFrameCallback?: (handle: number) => void;
  audioTracks?: { length: number; [index: number]: { enabled: boolean } };
  webkitAudioDecodedByteCount?: number;
  webkitVideoDecodedByteCount?: number;
};

const session = () => useVideoSessionStore.getState();

/** The text for the element's media error, in the current language. */
export function mediaErrorMessage(error: MediaError | null): string {
  const texts = currentDictionary().errors;
  switch (error?.code) {
    case 1:
      return texts.loadingInterrupted;
    case 2:
      return texts.couldNotReadFromDisk;
    case 3:
      return texts.videoDamaged;
    case 4:
      return texts.unsupportedFormat;
    default:
      return texts.videoCouldNotBePlayed;
  }
}

function elementDuration(el: HTMLVideoElement): number {
  return session().video.durationSec ?? (Number.isFinite(el.duration) ? el.duration : 0);
}

// A seek to the very end (a copy swapped in once the video had played to it) presents no
// picture in the web view: the element would keep the first frame under a clock at the end.
// Half a frame before the end is the last picture.
function withinPictures(sec: number, el: HTMLVideoElement): number {
  if (!Number.isFinite(el.duration) || el.duration <= 0) return sec;
  const frame = 1 / (session().video.fps ?? DEFAULT_FPS);
  return Math.min(sec, Math.max(0, el.duration - frame / 2));
}

function movePausePointHere(el: HTMLVideoElement): void {
  const { video } = session();
  usePauseSessionStore
    .getState()
    .movePausePoint(video.sourcePath, el.currentTime, elementDuration(el));
}

// Starting playback drops an unsaved clip session, unless a voice take over the playing
// source video is on its way or tracking holds the session.
function keepsSessionWhilePlaying(): boolean {
  const voice = useVoiceStore.getState();
  const voiceOverPlaying =
    (voice.phase === "requesting-permission" ||
      voice.phase === "countdown" ||
      voice.phase === "recording") &&
    voice.target?.kind === "original-video" &&
    voice.target.recordingMode === "playing";
  return voiceOverPlaying || isTrackingActive() || useTrackingStore.getState().committed !== null;
}

// A take over the clip's moving video that ends with the clip belongs to it: the clip stays,
// to be shown again with the take, which opening the next clip would drop.
function takeEndsWithClip(): boolean {
  const { phase, target } = useVoiceStore.getState();
  return (
    target?.kind === "saved-clip" &&
    target.recordingMode === "playing" &&
    (phase === "recording" || phase === "saving")
  );
}

/** Opens the clip after the open one in its location; answers whether there was one. */
function advanceToNextClip(): boolean {
  const { clips } = useLibraryStore.getState();
  const current = clips.find((c) => c.filePath === session().video.sourcePath);
  const next = current ? nextClipInLocation(clips, current.id) : null;
  if (!next?.filePath) return false;
  openClipPreview(next.filePath);
  return true;
}

function audioSample(el: FrameCallbackVideo, label: string) {
  const { video } = session();
  const tracks = el.audioTracks;
  return {
    label,
    mode: video.mode,
    sourcePath: video.sourcePath,
    assetUrl: video.assetUrl,
    currentSrc: el.currentSrc,
    readyState: el.readyState,
    networkState: el.networkState,
    paused: el.paused,
    muted: el.muted,
    volume: el.volume,
    audioTracksSupported: tracks !== undefined,
    audioTracksLength: tracks ? tracks.length : null,
    webkitAudioDecodedByteCount: el.webkitAudioDecodedByteCount ?? "unsupported",
    webkitVideoDecodedByteCount: el.webkitVideoDecodedByteCount ?? "unsupported",
    documentVideoElementCount: document.querySelectorAll("video").length,
    isRegisteredElement: getVideoElement() === el,
  };
}

/** The open video's element: feeds the session store and carries out its hand-overs. */
export function VideoSurface() {
  const url = useVideoSessionStore((s) => s.video.assetUrl);
  const speed = useVideoSessionStore((s) => s.video.speed);
  const preload = useVideoSessionStore((s) => s.pendingSourcePreload);
  const scrubUrl = useVideoSessionStore((s) => s.video.scrubAssetUrl);
  // A drawing needs the exact frame, not the scrubbing copy's.
  const drawing = useDrawingStore(
    (s) => s.isDrawingGestureActive || (s.activeToolId !== null && s.activeToolId !== "select"),
  );
  const volume = usePlayerAudioPreferenceStore((s) => s.volume);
  const muted = usePlayerAudioPreferenceStore((s) => s.muted);
  const mainRef = useRef<FrameCallbackVideo>(null);
  const preloadRef = useRef<HTMLVideoElement>(null);
  const scrubRef = useRef<HTMLVideoElement>(null);
  const maskRef = useRef(false);
  const [maskVisible, setMaskVisibleState] = useState(false);

  const setMask = (visible: boolean) => {
    maskRef.current = visible;
    setMaskVisibleState(visible);
  };

  useEffect(() => {
    const el = mainRef.current;
    if (!el || !url) return;
    let firstFrameDone = false;
    let tearingDown = false;
    let endSwapOnSeek = false;
    let lastReportAt = 0;
    let frameHandle: number | null = null;
    const loadStartedAt = Date.now();
    // The last picture a load after the end lands on, until its first frame; then whether
    // the element is left undrawn until that seek is done.
    let reloadAt: number | null = null;
    let undrawnUntilSeeked = false;

    // At its end the web view's player lets go of its pipeline: the pictures it still had
    // queued are never shown (a second of play at 16x), and no paused seek after that
    // presents a frame until the element plays again. So the file is loaded afresh, paused
    // on its last picture; undrawn meanwhile, as its first picture comes first.
    const reloadAtEnd = () => {
      reloadAt = withinPictures(el.duration, el);
      firstFrameDone = false;
      undrawnUntilSeeked = true;
      el.style.opacity = "0";
      setAwaitingFirstFrame(true);
      const rate = el.playbackRate;
      el.load();
      el.playbackRate = rate;
    };

    const drawAgain = () => {
      if (!undrawnUntilSeeked) return;
      undrawnUntilSeeked = false;
      // The seeked picture is painted with the next rendering update.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (!undrawnUntilSeeked) el.style.opacity = "";
        }),
      );
    };

    const endSwap = () => {
      setMask(false);
      session().setResyncInFlight(false);
      resolveSourcePreload();
    };

    // Only a picture of this file counts: an event of the file before it (a seek it still
    // had running) can arrive after the new file was given.
    const firstFrame = () => {
      if (firstFrameDone || el.readyState === HAVE_NOTHING) return;
      firstFrameDone = true;
      setAwaitingFirstFrame(false);
      const store = session();
      store.setFirstFrameReady();
      const reloaded = reloadAt !== null;
      // A seek pressed while the file loaded again after the end wins over its last picture;
      // played meanwhile, it starts over.
      const seekTo = store.pendingSeekSec ?? (el.paused ? reloadAt : null);
      reloadAt = null;
      if (seekTo !== null) {
        if (maskRef.current) endSwapOnSeek = true;
        // Asked again should it stay stuck, as a seek right after the end was seen to.
        seekMainElement(withinPictures(seekTo, el));
        store.setPendingSeekSec(null);
      }
      // Paused at the end it stays, where the end left the pause point.
      if (reloaded) return;
      // A pause pressed while the video was still loading is the user's last word.
      if (session().pendingAutoplaySuppressed || pausedSince(loadStartedAt)) {
        store.setPendingAutoplaySuppressed(false);
        store.setStatus("paused");
        store.setCurrentTime(el.currentTime);
        if (store.video.mode === "full_match") movePausePointHere(el);
        return;
      }
      playVideo();
    };

    const reportTime = (sec: number) => {
      // WebKitGTK does not always send "playing" again after "waiting".
      if (!el.paused && session().video.status === "loading" && firstFrameDone) {
        session().setStatus("playing");
      }
      const at = performance.now();
      if (at - lastReportAt < TIME_REPORT_MS) return;
      lastReportAt = at;
      session().setCurrentTime(sec);
    };

    // The element's own clock, not the frame's media time: with an edit list WebKitGTK
    // stamps frames a few frames later than the clock that seeks and pauses use.
    const onFrame = () => {
      firstFrame();
      reportTime(el.currentTime);
      frameHandle = el.requestVideoFrameCallback?.(onFrame) ?? null;
    };

    const handlers: Record<string, () => void> = {
      loadedmetadata: () => {
        const duration = el.duration;
        session().setNativeMetadata({
          durationSec: duration,
          width: el.videoWidth,
          height: el.videoHeight,
        });
        // On a busy machine the first picture's frame callback can come before this event,
        // and the seek it carried out (a restored position) would be undone by the nudge.
        if (!firstFrameDone) {
          try {
            el.currentTime =
              duration > 0 && duration < FIRST_FRAME_NUDGE_SEC ? duration : FIRST_FRAME_NUDGE_SEC;
          } catch {
            // The first frame shows without the nudge too.
          }
        }
        const tracks = el.audioTracks;
        if (tracks && tracks.length > 1) {
          for (let i = 0; i < tracks.length; i++) tracks[i].enabled = i === 0;
        }
      },
      loadeddata: firstFrame,
      canplay: firstFrame,
      seeked: () => {
        firstFrame();
        if (!el.seeking && reloadAt === null) drawAgain();
        // Paused seeks present no new playback frame to report.
        if (el.paused) session().setCurrentTime(el.currentTime);
        if (endSwapOnSeek) {
          endSwapOnSeek = false;
          endSwap();
        }
      },
      playing: () => {
        session().setStatus("playing");
        if (maskRef.current) endSwap();
        if (!keepsSessionWhilePlaying()) usePauseSessionStore.getState().reset();
      },
      pause: () => {
        if (tearingDown || isReverseStepping()) return;
        const store = session();
        store.setStatus("paused");
        store.setCurrentTime(el.currentTime);
        if (store.video.mode !== "full_match") return;
        const skip = consumeSkipPausePointFlag();
        // The end of the video is no pause the user chose: it would move the clip away
        // from a committed tracking run.
        const endKeepsRun = el.ended && useTrackingStore.getState().committed !== null;
        if (!skip && !isTrackingActive() && !endKeepsRun) movePausePointHere(el);
      },
      waiting: () => session().setStatus("loading"),
      error: () => {
        if (tearingDown) return;
        reloadAt = null;
        drawAgain();
        const message = mediaErrorMessage(el.error);
        if (!deferMediaErrorWhilePreparing(message)) session().setError(message);
      },
      ended: () => {
        const advances =
          session().video.mode === "clip_preview" && !wasPausedRecently() && !takeEndsWithClip();
        if (advances && advanceToNextClip()) return;
        reloadAtEnd();
      },
      timeupdate: () => {
        if (!el.requestVideoFrameCallback) reportTime(el.currentTime);
      },
    };
    for (const [name, handler] of Object.entries(handlers)) el.addEventListener(name, handler);
    frameHandle = el.requestVideoFrameCallback?.(onFrame) ?? null;

    registerVideoElement(el);
    setAwaitingFirstFrame(true);
    el.pause();
    el.src = url;
    el.load();

    const samples = [
      setTimeout(() => logDiagnostic("audio state (sample 1)", audioSample(el, "sample-1")), 2000),
      setTimeout(
        () =>
          logDiagnostic(
            "audio state (sample 2 — compare decoded-byte counts to sample 1)",
            audioSample(el, "sample-2"),
          ),
        4000,
      ),
    ];

    return () => {
      tearingDown = true;
      samples.forEach(clearTimeout);
      if (frameHandle !== null) el.cancelVideoFrameCallback?.(frameHandle);
      for (const [name, handler] of Object.entries(handlers)) el.removeEventListener(name, handler);
      el.style.opacity = "";
      el.pause();
      el.removeAttribute("src");
      el.load();
      if (getVideoElement() === el) registerVideoElement(null);
    };
  }, [url]);

  useEffect(() => {
    const el = mainRef.current;
    if (!el) return;
    if (speed > 0) el.playbackRate = speed;
    el.volume = volume;
    el.muted = muted;
  }, [speed, volume, muted, url]);

  useEffect(() => setExactFrameWanted(drawing), [drawing]);

  useEffect(() => {
    const el = scrubRef.current;
    if (!el || !scrubUrl) return;
    el.src = scrubUrl;
    el.load();
    registerScrubElement(el);
    return () => {
      registerScrubElement(null);
      el.removeAttribute("src");
      el.load();
    };
  }, [scrubUrl]);

  useEffect(() => {
    const el = preloadRef.current;
    if (!el || !preload) return;
    let seekedOnce = false;
    const onLoaded = () => {
      el.currentTime = preload.resumeSec;
    };
    const onSeeked = () => {
      if (seekedOnce) return;
      seekedOnce = true;
      setMask(true);
      preload.onReveal?.();
      const store = session();
      store.openSource({
        sourcePath: preload.sourcePath,
        assetUrl: preload.assetUrl,
        fileName: preload.fileName,
        mode: "clip_preview",
      });
      store.setNativeMetadata({
        durationSec: preload.durationSec,
        width: el.videoWidth,
        height: el.videoHeight,
      });
      store.setPendingSeekSec(preload.resumeSec);
      store.setPendingAutoplaySuppressed(true);
      store.setPendingSourcePreload(null);
    };
    el.addEventListener("loadeddata", onLoaded);
    el.addEventListener("seeked", onSeeked);
    el.src = preload.assetUrl;
    el.load();
    return () => {
      el.removeEventListener("loadeddata", onLoaded);
      el.removeEventListener("seeked", onSeeked);
    };
  }, [preload]);

  if (!url) return null;
  return (
    <>
      <video ref={mainRef} className={styles.video} playsInline preload="auto" />
      {scrubUrl && (
        <video
          ref={scrubRef}
          className={styles.scrubCopy}
          muted
          playsInline
          preload="auto"
          aria-hidden="true"
          data-testid="scrub-video"
        />
      )}
      {(preload !== null || maskVisible) && (
        <video
          ref={preloadRef}
          className={maskVisible ? styles.resyncMask : styles.hidden}
          muted
          playsInline
          aria-hidden="true"
        />
      )}
    </>
  );
}
