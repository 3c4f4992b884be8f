import { afterEach, describe, expect, it, vi } from "vitest";
import { VoiceRecorder } from "./voiceRecorder";

// A recorder that hands over one chunk when stopped, as the web view's does.
class FakeMediaRecorder {
  static isTypeSupported = () => true;
  state: "inactive" | "recording" = "inactive";
  mimeType = "audio/mp4";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob(["take"], { type: this.mimeType }) });
    this.onstop?.();
  }
}

function decodingTo(outcome: { duration: number } | Error) {
  return class {
    decodeAudioData = () =>
      outcome instanceof Error ? Promise.reject(outcome) : Promise.resolve(outcome);
    close = () => Promise.resolve();
  };
}

// A take the recorder ran 4.18 s for, with the sound the audio decoder answers.
async function recordedTake(context: unknown): Promise<number> {
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  vi.stubGlobal("AudioContext", context);
  let now = 1000;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  const recorder = new VoiceRecorder();
  recorder.stream = { getTracks: () => [] } as unknown as MediaStream;
  const finalized = vi.fn();
  recorder.beginActualRecording(
    () => {},
    finalized,
    () => {},
  );
  now += 4180;
  const take = await recorder.stop();
  expect(finalized).toHaveBeenCalledWith(take);
  return take.durationSec;
}

describe("a take's length", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("is what its sound lasts, not how long the recorder ran", async () => {
    // The recorder's first sound came late: 2.99 s were recorded.
    expect(await recordedTake(decodingTo({ duration: 2.99 }))).toBe(2.99);
  });

  it.each([
    ["an undecodable take", decodingTo(new Error("EncodingError"))],
    ["no audio decoder", undefined],
  ])("is the running time with %s", async (_name, context) => {
    expect(await recordedTake(context)).toBeCloseTo(4.18, 5);
  });
});
