// A finished take's sound, cut to the span the coach recorded. The recorder runs until the
// page's thread gets to the Stop press, which on a busy page is seconds after the press.

export type RecordedTake = { blob: Blob; durationSec: number };

/** Sound past the pressed Stop shorter than this is kept as the recorder made it. */
const CUT_TOLERANCE_SEC = 0.1;

/** The decoded samples as 16-bit PCM in a WAV container, its first `frames` frames. */
export function wavBlob(audio: AudioBuffer, frames: number): Blob {
  const channels = audio.numberOfChannels;
  const dataBytes = frames * channels * 2;
  const view = new DataView(new ArrayBuffer(44 + dataBytes));
  const text = (at: number, value: string) =>
    [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, audio.sampleRate, true);
  view.setUint32(28, audio.sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, dataBytes, true);
  const samples = Array.from({ length: channels }, (_, c) => audio.getChannelData(c));
  let at = 44;
  for (let i = 0; i < frames; i++) {
    for (const channel of samples) {
      const s = Math.max(-1, Math.min(1, channel[i]));
      view.setInt16(at, s < 0 ? s * 0x8000 : s * 0x7fff, true);
      at += 2;
    }
  }
  return new Blob([view.buffer], { type: "audio/wav" });
}

/**
 * The take of `blob` for a recording that ran `recordedSec` from the recorder's start to the
 * pressed Stop: the sound's first `recordedSec`, and its length as it sounds (the recorder
 * delivers its first sound late on a busy machine, so the sound can also be shorter). The
 * running time stands in when the sound cannot be decoded.
 */
export async function takeUntilStop(blob: Blob, recordedSec: number): Promise<RecordedTake> {
  if (typeof AudioContext === "undefined") return { blob, durationSec: recordedSec };
  const context = new AudioContext();
  try {
    const audio = await context.decodeAudioData(await blob.arrayBuffer());
    if (!(audio.duration > 0)) return { blob, durationSec: recordedSec };
    if (audio.duration <= recordedSec + CUT_TOLERANCE_SEC) {
      return { blob, durationSec: audio.duration };
    }
    const frames = Math.max(1, Math.round(recordedSec * audio.sampleRate));
    return { blob: wavBlob(audio, frames), durationSec: frames / audio.sampleRate };
  } catch {
    return { blob, durationSec: recordedSec };
  } finally {
    context.close().catch(() => {});
  }
}
