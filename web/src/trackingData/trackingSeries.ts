// Smoothing helpers over time series (times ascending, one value per sample).

export type Series = { t: number[]; v: number[] };

const EPS = 1e-9;

/** Calls `each(i, from, to)` with the window [from, to) of samples within ±half of sample i. */
function windows(t: number[], half: number, each: (i: number, from: number, to: number) => void) {
  let from = 0;
  let to = 0;
  for (let i = 0; i < t.length; i++) {
    while (from < t.length && t[from] < t[i] - half - EPS) from++;
    while (to < t.length && t[to] <= t[i] + half + EPS) to++;
    each(i, from, to);
  }
}

export function runningMedian({ t, v }: Series, half: number): number[] {
  const out: number[] = [];
  windows(t, half, (i, from, to) => {
    const values = v.slice(from, to).sort((a, b) => a - b);
    const mid = values.length >> 1;
    out[i] = values.length % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  });
  return out;
}

export function gaussianMean({ t, v }: Series, sigma: number): number[] {
  const out: number[] = [];
  windows(t, 3 * sigma, (i, from, to) => {
    let sum = 0;
    let weight = 0;
    for (let j = from; j < to; j++) {
      const c = Math.exp(-0.5 * ((t[j] - t[i]) / sigma) ** 2);
      sum += c * v[j];
      weight += c;
    }
    out[i] = weight > 0 ? sum / weight : v[i];
  });
  return out;
}

export function localLinearFit({ t, v }: Series, sigma: number): number[] {
  const out: number[] = [];
  windows(t, 3 * sigma, (i, from, to) => {
    let m = 0;
    let g = 0;
    let f = 0;
    let b = 0;
    let y = 0;
    for (let j = from; j < to; j++) {
      const dt = t[j] - t[i];
      const c = Math.exp(-0.5 * (dt / sigma) ** 2);
      m += c;
      g += c * dt;
      f += c * dt * dt;
      b += c * v[j];
      y += c * dt * v[j];
    }
    const det = m * f - g * g;
    out[i] = det > 1e-12 * m * m * sigma * sigma ? (f * b - g * y) / det : b / m;
  });
  return out;
}

/** Gaussian means within a fixed radius (bounds included). */
export function gaussianWithin({ t, v }: Series, sigma: number, radius: number): number[] {
  const out: number[] = [];
  windows(t, radius, (i, from, to) => {
    let sum = 0;
    let weight = 0;
    for (let j = from; j < to; j++) {
      const c = Math.exp(-0.5 * ((t[j] - t[i]) / sigma) ** 2);
      sum += c * v[j];
      weight += c;
    }
    out[i] = sum / weight;
  });
  return out;
}

/** The index of the last time <= t, or -1. */
export function lastAtOrBefore(times: number[], t: number): number {
  let lo = 0;
  let hi = times.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] <= t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}
