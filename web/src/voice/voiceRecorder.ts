// The microphone: a capture stream, a media recorder for the take and an analyser for
// the level meter. Nothing here talks to the native side.
import { logDiagnostic } from "../base/logDiagnostic";
import { takeUntilStop, type RecordedTake } from "./takeSound";

export type VoiceRecorderErrorReason = "permission-denied" | "no-microphone" | "device-error";

export class VoiceRecorderError extends Error {
  constructor(
    message: string,
    readonly reason: VoiceRecorderErrorReason,
  ) {
    super(message);
    this.name = "VoiceRecorderError";
  }
}

export type { RecordedTake };

export const VOICE_TAKE_LIMIT_MS = 60_000;
const FFT_SIZE = 256;
const NON_SILENT_LEVEL = 0.03;
const CONTAINER_PREFERENCE = ["audio/mp4", "audio/aac", "audio/webm;codecs=opus", "audio/webm"];

function recorderErrorFor(error: unknown): VoiceRecorderError {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError" || name === "SecurityError") {
    return new VoiceRecorderError("Microphone access was denied.", "permission-denied");
  }
  if (name === "NotFoundError" || name === "OverconstrainedError") {
    return new VoiceRecorderError("No microphone was found.", "no-microphone");
  }
  return new VoiceRecorderError("Could not access the microphone.", "device-error");
}

function supportedContainer(): string | undefined {
  if (typeof MediaRecorder.isTypeSupported !== "function") return undefined;
  try {
    return CONTAINER_PREFERENCE.find((type) => MediaRecorder.isTypeSupported(type));
  } catch {
    return undefined;
  }
}

/** Mixes the peak and the RMS of one analyser buffer into a level 0..1 (before smoothing). */
export function rawLevel(bytes: Uint8Array): number {
  let sumSquares = 0;
  let peak = 0;
  for (const b of bytes) {
    const u = (b - 128) / 128;
    sumSquares += u * u;
    peak = Math.max(peak, Math.abs(u));
  }
  const rms = bytes.length > 0 ? Math.sqrt(sumSquares / bytes.length) : 0;
  return Math.min(1, (0.75 * peak + 0.25 * rms) * 2);
}

const contextState = (context: AudioContext | null) => context?.state ?? "no-context";

/** When an event happened on the page clock; a busy page handles it much later. */
function happenedAtMs(timeStamp: number | undefined): number {
  const now = performance.now();
  return typeof timeStamp === "number" && timeStamp > 0 && timeStamp <= now ? timeStamp : now;
}

export class VoiceRecorder {
  stream: MediaStream | null = null;
  recorder: MediaRecorder | null = null;
  audioContext: AudioContext | null = null;
  analyser: AnalyserNode | null = null;
  amplitudeSampleBuffer: Uint8Array<ArrayBuffer> | null = null;
  rafHandle: number | null = null;
  startedAtMs = 0;
  stoppedAtMs: number | null = null;
  autoStopTimer: ReturnType<typeof setTimeout> | null = null;
  chunks: Blob[] = [];
  smoothedAmplitude = 0;
  stopResolvers: ((take: RecordedTake) => void)[] = [];
  onFinalized: ((take: RecordedTake) => void) | null = null;

  async prepare(onDeviceEnded?: () => void): Promise<void> {
    try {
      this.stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
    } catch (error) {
      throw recorderErrorFor(error);
    }
    if (onDeviceEnded) {
      for (const track of this.stream.getAudioTracks()) {
        track.addEventListener("ended", (event) => {
          onDeviceEnded();
          void this.stop(event.timeStamp);
        });
      }
    }
    if (typeof AudioContext === "undefined") return;
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = FFT_SIZE;
    const silent = context.createGain();
    silent.gain.value = 0;
    context.createMediaStreamSource(this.stream).connect(analyser);
    analyser.connect(silent);
    silent.connect(context.destination);
    this.audioContext = context;
    this.analyser = analyser;
    this.amplitudeSampleBuffer = new Uint8Array(FFT_SIZE);
    await context.resume().catch(() => {});
  }

  /**
   * Starts the take; resolves once the recorder records. The take's clock runs from the
   * recorder's own start event, not from when the page got round to it.
   */
  beginActualRecording(
    onTick: (elapsedSec: number, level: number) => void,
    onFinalized: (take: RecordedTake) => void,
    onAutoStop: () => void,
  ): Promise<void> {
    if (!this.stream) {
      throw new Error("VoiceRecorder.beginActualRecording called before prepare() succeeded.");
    }
    this.resumeDefensively();
    const mimeType = supportedContainer();
    const recorder = mimeType
      ? new MediaRecorder(this.stream, { mimeType })
      : new MediaRecorder(this.stream);
    this.recorder = recorder;
    this.onFinalized = onFinalized;
    this.chunks = [];
    this.stoppedAtMs = null;
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) this.chunks.push(event.data);
    };
    recorder.onstop = () => void this.finalize(recorder);
    const started = new Promise<void>((resolve) => {
      recorder.onstart = (event) => {
        // Stopped or cancelled before the recorder got going: nothing to run.
        if (!this.stream) return resolve();
        this.startedAtMs = happenedAtMs(event.timeStamp);
        logDiagnostic("[waveform-lag-trace] capture start", { atMs: this.startedAtMs });
        const left = VOICE_TAKE_LIMIT_MS - (performance.now() - this.startedAtMs);
        this.autoStopTimer = setTimeout(
          () => {
            onAutoStop();
            void this.stop(this.startedAtMs + VOICE_TAKE_LIMIT_MS);
          },
          Math.max(0, left),
        );
        this.runFrameLoop(onTick);
        resolve();
      };
    });
    recorder.start();
    return started;
  }

  readAmplitude(): number {
    if (!this.analyser || !this.amplitudeSampleBuffer) return 0;
    this.analyser.getByteTimeDomainData(this.amplitudeSampleBuffer);
    const raw = rawLevel(this.amplitudeSampleBuffer);
    this.smoothedAmplitude += (raw - this.smoothedAmplitude) * 0.5;
    return Math.min(1, this.smoothedAmplitude);
  }

  /** Ends the take at `askedAtMs`, the page-clock time it was asked to end (a press, the video's end). */
  stop(askedAtMs?: number): Promise<RecordedTake> {
    const take = new Promise<RecordedTake>((resolve) => this.stopResolvers.push(resolve));
    this.stoppedAtMs ??= Math.max(this.startedAtMs, happenedAtMs(askedAtMs));
    if (this.recorder && this.recorder.state !== "inactive") this.recorder.stop();
    this.release();
    return take;
  }

  cancel(): void {
    this.onFinalized = null;
    if (this.recorder && this.recorder.state !== "inactive") {
      try {
        this.recorder.stop();
      } catch {
        // The take is dropped anyway.
      }
    }
    this.stopResolvers = [];
    this.release();
  }

  releaseAfterStop(): void {
    this.release();
  }

  private async finalize(recorder: MediaRecorder): Promise<void> {
    const recordedSec = ((this.stoppedAtMs ?? performance.now()) - this.startedAtMs) / 1000;
    const blob = new Blob(this.chunks, { type: recorder.mimeType || "application/octet-stream" });
    const take = await takeUntilStop(blob, recordedSec);
    // A cancel while the take was decoded drops it.
    const finalized = this.onFinalized;
    this.onFinalized = null;
    finalized?.(take);
    const resolvers = this.stopResolvers;
    this.stopResolvers = [];
    for (const resolve of resolvers) resolve(take);
  }

  private resumeDefensively(): void {
    const context = this.audioContext;
    const stateBeforeResume = contextState(context);
    const resumeRequestedAtMs = performance.now();
    void (context?.resume() ?? Promise.resolve())
      .catch(() => {})
      .then(() => {
        const resumeResolvedAtMs = performance.now();
        logDiagnostic("[waveform-lag-trace] beginActualRecording defensive re-resume resolved", {
          stateBeforeResume,
          stateAfterResume: contextState(context),
          resumeRequestedAtMs,
          resumeResolvedAtMs,
          resumeWaitMs: resumeResolvedAtMs - resumeRequestedAtMs,
        });
      });
  }

  private runFrameLoop(onTick: (elapsedSec: number, level: number) => void): void {
    let first = true;
    let heardSound = false;
    const frame = () => {
      const elapsedSecSinceCaptureStart = (performance.now() - this.startedAtMs) / 1000;
      const amplitude = this.readAmplitude();
      const trace = {
        elapsedSecSinceCaptureStart,
        amplitude,
        audioContextState: contextState(this.audioContext),
      };
      if (first) {
        first = false;
        logDiagnostic(
          "[waveform-lag-trace] first rAF tick (loop itself, regardless of amplitude)",
          trace,
        );
      }
      if (!heardSound && amplitude > NON_SILENT_LEVEL) {
        heardSound = true;
        logDiagnostic("[waveform-lag-trace] first NON-SILENT analyser sample", trace);
      }
      onTick(elapsedSecSinceCaptureStart, amplitude);
      this.rafHandle = requestAnimationFrame(frame);
    };
    this.rafHandle = requestAnimationFrame(frame);
  }

  private release(): void {
    if (this.autoStopTimer !== null) clearTimeout(this.autoStopTimer);
    this.autoStopTimer = null;
    if (this.rafHandle !== null) cancelAnimationFrame(this.rafHandle);
    this.rafHandle = null;
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.audioContext?.close().catch(() => {});
    this.audioContext = null;
    this.analyser = null;
    this.amplitudeSampleBuffer = null;
  }
}
