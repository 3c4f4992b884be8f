import { currentDictionary, formatDate, formatUnit } from "../i18n";

export function athleteFullName(athlete: { firstName: string; lastName: string }): string {
  return `${athlete.firstName} ${athlete.lastName}`.trim();
}

export function formatShortDuration(seconds: number): string {
  if (seconds < 60) return formatUnit(Math.round(seconds), "second");
  let minutes = Math.floor(seconds / 60);
  let rest = Math.round(seconds - minutes * 60);
  if (rest === 60) {
    minutes += 1;
    rest = 0;
  }
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}

const MS_PER_DAY = 86_400_000;

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** Whole calendar days from the day of `then` to the day of `now` (positive in the past). */
function calendarDaysBetween(then: Date, now: Date): number {
  return Math.round((localMidnight(now) - localMidnight(then)) / MS_PER_DAY);
}

export function formatDayLabel(time: string, now: Date = new Date()): string {
  const date = new Date(time);
  const days = calendarDaysBetween(date, now);
  const errors = currentDictionary().errors;
  if (days === 0) return errors.today;
  if (days === 1) return errors.yesterday;
  return formatShortDate(date);
}

// One way to write a day in digits for the whole interface: the clip lists' group headers
// and their rows show the same date alike.
const formatShortDate = (date: Date) =>
  formatDate(date, { day: "2-digit", month: "2-digit", year: "2-digit" });

export function formatRelativeTime(time: string, now: Date | string = new Date()): string {
  const date = new Date(time);
  const reference = new Date(now);
  const elapsed = Math.max(0, reference.getTime() - date.getTime());
  const days = calendarDaysBetween(date, reference);
  const errors = currentDictionary().errors;
  if (days === 0) {
    const minutes = elapsed / 60_000;
    if (minutes < 60) return errors.minAgo(Math.max(1, Math.round(minutes)));
    return errors.hAgo(Math.floor(minutes / 60));
  }
  if (days === 1) return errors.yesterday;
  if (days >= 2 && days <= 6) return formatDate(date, { weekday: "long" });
  return formatShortDate(date);
}
