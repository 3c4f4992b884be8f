// A stand-in for the microphone's recorder in tests: a take is finished as soon as it is
// stopped, and a test can hold back when recording starts. Also the video and target a
// take's tests start from.
import { useVideoSessionStore } from "../session/videoSessionStore";
import type { VoiceTarget } from "../session/voiceStore";
import type * as VoiceRecorderModule from "./voiceRecorder";

/** A take on the source video's pause at 30 s, recorded over the still picture. */
export const stillTarget: VoiceTarget = {
  kind: "original-video",
  clipId: null,
  recordingMode: "still",
  timestampSec: 30,
  durationSec: 3,
  existingVoice: null,
  existingNarrationId: null,
};

/** The video session as if `path` were open and paused. */
export function openVideo(mode: "full_match" | "clip_preview", path: string, duration = 600) {
  const video = useVideoSessionStore.getState();
  video.openSource({ sourcePath: path, assetUrl: "", fileName: "m.mp4", mode });
  useVideoSessionStore.setState({
    video: { ...video.video, sourcePath: path, mode, durationSec: duration, status: "paused" },
  });
}

type Take = { blob: Blob; durationSec: number };
type FakeRecorder = {
  tick: ((elapsed: number, level: number) => void) | null;
  cancelled: boolean;
  stoppedAtMs: number | null;
  recordingStarts: () => void;
  takeArrives: () => void;
};

export const fakeVoiceRecorders = {
  recorders: [] as FakeRecorder[],
  prepareFailure: null as string | null,
  // Whether the recorders report their start only when the test says so.
  startLate: false,
  // Whether a stopped recorder hands over its take only when the test says so, as the
  // real one does once its stop event comes.
  finishLate: false,
};

/** The recorder module with its `VoiceRecorder` replaced: `vi.mock`'s factory returns it. */
export function withFakeVoiceRecorder(original: typeof VoiceRecorderModule) {
  const fake = fakeVoiceRecorders;
  const reasons: Record<string, "permission-denied" | "no-microphone"> = {
    NotAllowedError: "permission-denied",
    NotFoundError: "no-microphone",
  };
  class VoiceRecorder {
    finalized: ((take: Take) => void) | null = null;
    tick: ((elapsed: number, level: number) => void) | null = null;
    cancelled = false;
    stoppedAtMs: number | null = null;
    recordingStarts = () => {};
    takeArrives = () => {};
    constructor() {
      fake.recorders.push(this);
    }
    async prepare() {
      const name = fake.prepareFailure;
      if (name) throw new original.VoiceRecorderError(name, reasons[name] ?? "device-error");
    }
    beginActualRecording(
      onTick: (elapsed: number, level: number) => void,
      onFinalized: (take: Take) => void,
    ) {
      this.tick = onTick;
      this.finalized = onFinalized;
      if (!fake.startLate) return Promise.resolve();
      return new Promise<void>((resolve) => (this.recordingStarts = resolve));
    }
    // As the real recorder: the take ends at the time asked, else when the page handles the stop.
    async stop(askedAtMs?: number) {
      this.stoppedAtMs ??= askedAtMs ?? performance.now();
      const take = { blob: new Blob(["take"], { type: "audio/mp4" }), durationSec: 2.4 };
      if (fake.finishLate) await new Promise<void>((resolve) => (this.takeArrives = resolve));
      this.finalized?.(take);
      this.finalized = null;
      return take;
    }
    cancel() {
      this.cancelled = true;
      this.finalized = null;
    }
  }
  return { ...original, VoiceRecorder };
}
