import { afterEach, describe, expect, it, vi } from "vitest";
import { VoiceRecorder } from "./voiceRecorder";

let now = 1000;

// A recorder that reports its start a little after it was asked, stamped with the time it
// started, and hands over one chunk when stopped, as the web view's does.
class FakeMediaRecorder {
  static isTypeSupported = () => true;
  static startedAtMs = 1000;
  state: "inactive" | "recording" = "inactive";
  mimeType = "audio/mp4";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstart: ((event: { timeStamp: number }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = "recording";
    queueMicrotask(() => this.onstart?.({ timeStamp: FakeMediaRecorder.startedAtMs }));
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob(["take"], { type: this.mimeType }) });
    this.onstop?.();
  }
}

const SAMPLE_RATE = 1000;

/** An audio decoder that answers `seconds` of sound, or fails. */
function decodingTo(outcome: number | Error) {
  return class {
    decodeAudioData = () =>
      outcome instanceof Error
        ? Promise.reject(outcome)
        : Promise.resolve({
            duration: outcome,
            sampleRate: SAMPLE_RATE,
            numberOfChannels: 1,
            length: outcome * SAMPLE_RATE,
            getChannelData: () => new Float32Array(outcome * SAMPLE_RATE).fill(0.5),
          });
    close = () => Promise.resolve();
  };
}

type Timing = { startedAtMs: number; handledStartAtMs: number; stopAtMs: number };

/**
 * A take whose recorder started at `startedAtMs` (its start event handled at
 * `handledStartAtMs`), stopped by a press at `pressedAtMs` that the page handled at
 * `stopAtMs`, with the sound the audio decoder answers.
 */
async function recordedTake(
  context: unknown,
  { startedAtMs, handledStartAtMs, stopAtMs }: Timing,
  pressedAtMs?: number,
) {
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  vi.stubGlobal("AudioContext", context);
  vi.stubGlobal("requestAnimationFrame", () => 1);
  vi.stubGlobal("cancelAnimationFrame", () => {});
  FakeMediaRecorder.startedAtMs = startedAtMs;
  now = handledStartAtMs;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  const recorder = new VoiceRecorder();
  recorder.stream = { getTracks: () => [] } as unknown as MediaStream;
  const finalized = vi.fn();
  await recorder.beginActualRecording(
    () => {},
    finalized,
    () => {},
  );
  now = stopAtMs;
  const take = await recorder.stop(pressedAtMs);
  expect(finalized).toHaveBeenCalledWith(take);
  return take;
}

const onTime: Timing = { startedAtMs: 1000, handledStartAtMs: 1000, stopAtMs: 5180 };

describe("a take's length", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("is what its sound lasts, not how long the recorder ran", async () => {
    // The recorder's first sound came late: 2.99 s were recorded.
    expect((await recordedTake(decodingTo(2.99), onTime)).durationSec).toBe(2.99);
  });

  it.each([
    ["an undecodable take", decodingTo(new Error("EncodingError"))],
    ["no audio decoder", undefined],
  ])("is the running time to the Stop press with %s", async (_name, context) => {
    const late = { startedAtMs: 1000, handledStartAtMs: 3400, stopAtMs: 21000 };
    expect((await recordedTake(context, onTime)).durationSec).toBeCloseTo(4.18, 5);
    expect((await recordedTake(context, late, 5180)).durationSec).toBeCloseTo(4.18, 5);
  });

  it.each([
    ["the Stop press is handled late", { ...onTime, stopAtMs: 21000 }, 5180],
    ["the start is handled late", { ...onTime, handledStartAtMs: 3400, stopAtMs: 21000 }, 5180],
  ])("runs from the recorder's start to the Stop press when %s", async (_name, timing, press) => {
    // The recorder ran on for 20 s of sound; 4.18 s of it came before the press.
    const take = await recordedTake(decodingTo(20), timing, press);
    expect(take.durationSec).toBeCloseTo(4.18, 5);
    expect(take.blob.type).toBe("audio/wav");
    expect(take.blob.size).toBe(44 + 4180 * 2);
  });

  it("keeps the recorder's own file when the sound ends by the press", async () => {
    const take = await recordedTake(decodingTo(4.2), { ...onTime, stopAtMs: 5200 }, 5180);
    expect([take.durationSec, take.blob.type]).toEqual([4.2, "audio/mp4"]);
  });
});
