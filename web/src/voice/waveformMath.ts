// Turning recorded levels into bars: the bar height, the reduction of a long take to a
// few bars, and the strip that shows the last 30 s of a take on the source video.

export const TIMELINE_WAVEFORM_BARS = 180;
export const STRIP_WINDOW_SEC = 30;
const STRIP_PX_PER_BAR = 3;

export const waveformBarHeightPercent = (level: number) =>
  6 + Math.sqrt(Math.min(1, Math.max(0, level))) * 88;

/** At most `n` levels, each the largest of the levels it stands for. */
export function compressPeaks(levels: number[], n: number): number[] {
  if (levels.length <= n) return levels;
  const r = levels.length / n;
  const out: number[] = [];
  for (let k = 0; k < n; k++) {
    const from = Math.floor(k * r);
    const to = Math.max(from + 1, Math.floor((k + 1) * r));
    let peak = 0;
    for (let i = from; i < to; i++) peak = Math.max(peak, levels[i]);
    out.push(peak);
  }
  return out;
}

/** Up to 180 peaks of the first channel's absolute samples. */
export function samplePeaks(samples: Float32Array, count = TIMELINE_WAVEFORM_BARS): number[] {
  const step = Math.max(1, Math.floor(samples.length / count));
  const peaks: number[] = [];
  for (let k = 0; k < count; k++) {
    const from = k * step;
    if (from >= samples.length) break;
    let peak = 0;
    for (let i = from; i < Math.min(samples.length, from + step); i++) {
      peak = Math.max(peak, Math.abs(samples[i]));
    }
    peaks.push(Math.min(1, peak));
  }
  return peaks;
}

export type StripLayout = { fillPercent: number; bars: number[] };

/** The strip's fill and bars for a take of `durationSec` with `levels`, on a track `widthPx` wide. */
export function stripLayout(
  durationSec: number,
  levels: number[],
  widthPx: number | null,
): StripLayout {
  const n = levels.length;
  if (durationSec <= 0 || n === 0) return { fillPercent: 0, bars: [] };
  const shown = Math.min(durationSec, STRIP_WINDOW_SEC);
  const windowStart = durationSec - shown;
  const barCount =
    widthPx === null ? TIMELINE_WAVEFORM_BARS : Math.max(1, Math.floor(widthPx / STRIP_PX_PER_BAR));
  const secPerBar = STRIP_WINDOW_SEC / barCount;
  const drawn = Math.min(barCount, Math.max(1, Math.ceil((durationSec - windowStart) / secPerBar)));
  const bars = new Array<number>(drawn).fill(0);
  levels.forEach((level, i) => {
    const time = (i / n) * durationSec;
    if (time < windowStart) return;
    const bar = Math.min(drawn - 1, Math.floor((time - windowStart) / secPerBar));
    bars[bar] = Math.max(bars[bar], level);
  });
  return { fillPercent: (shown / STRIP_WINDOW_SEC) * 100, bars };
}
