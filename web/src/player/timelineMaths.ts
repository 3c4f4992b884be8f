// Timeline maths shared by the clip timeline and the clip frame editor; times in seconds.

const hasLength = (n: number | null | undefined): n is number =>
  typeof n === "number" && Number.isFinite(n) && n > 0;
const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

export const tickSteps = [5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400];

export function timeToFraction(t: number, duration: number | null | undefined): number {
  return hasLength(duration) ? clamp(t / duration, 0, 1) : 0;
}

export function fractionToTime(f: number, duration: number | null | undefined): number {
  return hasLength(duration) ? clamp(f * duration, 0, duration) : 0;
}

export function chooseTickStep(duration: number, widthPx: number, minSpacingPx = 90): number {
  if (!hasLength(duration) || !hasLength(widthPx)) return 5;
  const wanted = duration / Math.max(1, Math.floor(widthPx / minSpacingPx));
  return tickSteps.find((step) => step >= wanted) ?? Math.ceil(wanted / 3600) * 3600;
}

export function tickTimes(duration: number, step: number): number[] {
  if (!hasLength(duration) || !hasLength(step)) return [0];
  const times: number[] = [];
  for (let i = 0; i * step <= duration; i++) times.push(i * step);
  return times;
}

export function badgeCenterX(
  fraction: number,
  trackWidthPx: number,
  badgeWidthPx: number,
): number | undefined {
  if (!hasLength(trackWidthPx) || !hasLength(badgeWidthPx)) return undefined;
  const half = badgeWidthPx / 2;
  return Math.min(Math.max(fraction * trackWidthPx, half), trackWidthPx - half);
}

export function thumbnailSlotCount(widthPx: number, pxPerSlot = 70, min = 5, max = 10): number {
  return hasLength(widthPx) ? clamp(Math.round(widthPx / pxPerSlot), min, max) : min;
}

export function sampleThumbnailIndices(count: number, slots: number): number[] {
  if (!(count > 0) || !(slots > 0)) return [];
  if (count <= slots) return Array.from({ length: count }, (_, i) => i);
  if (slots === 1) return [0];
  return Array.from({ length: slots }, (_, i) => Math.round((i * (count - 1)) / (slots - 1)));
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

export function formatClock(sec: number): string {
  const total = Number.isFinite(sec) && sec > 0 ? Math.floor(sec) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  const parts = hours > 0 ? [hours, minutes, seconds] : [minutes, seconds];
  return parts.map(twoDigits).join(":");
}
