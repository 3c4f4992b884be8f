/** Minutes and seconds with tenths: 65.27 s reads 01:05.3. */
export function formatTrackingTime(sec: number | null | undefined): string {
  const tenths = Math.round(Math.max(0, sec ?? 0) * 10);
  const minutes = Math.floor(tenths / 600);
  const seconds = ((tenths % 600) / 10).toFixed(1).padStart(4, "0");
  return `${String(minutes).padStart(2, "0")}:${seconds}`;
}
