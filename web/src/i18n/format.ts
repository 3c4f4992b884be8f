import { interfaceLocale } from "./interfaceLocale";

// Numbers, units and dates in the interface language, not the system's: a German interface
// on an English machine writes "15 Sek.", "62,8 GB" and "15.1.2027".

type Unit = "second" | "minute" | "hour" | "kilobyte" | "megabyte" | "gigabyte" | "terabyte";

/** `value` with its unit, e.g. "62.8 GB"; at most `fractionDigits` decimals. */
export function formatUnit(
  value: number,
  unit: Unit,
  {
    display = "short",
    fractionDigits = 0,
  }: { display?: "short" | "narrow"; fractionDigits?: number } = {},
): string {
  return new Intl.NumberFormat(interfaceLocale(), {
    style: "unit",
    unit,
    unitDisplay: display,
    maximumFractionDigits: fractionDigits,
  }).format(value);
}

/** A date (and time, when the options ask for it) as the interface language writes it. */
export function formatDate(date: Date | string, options: Intl.DateTimeFormatOptions = {}): string {
  return new Intl.DateTimeFormat(interfaceLocale(), options).format(new Date(date));
}
