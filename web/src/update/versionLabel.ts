/**
 * "V" with the major and minor number of a dotted version: 2.3.1 gives V2.3, 2 gives V2.0.
 * Beside another version (or label) of the same major and minor that differs after them,
 * the whole version, so the two read apart: 2.3.1 beside 2.3.4 gives V2.3.1.
 */
export function formatVersionLabel(version: string, beside?: string): string {
  const [major, minor = "0", ...rest] = version.split(".");
  const label = `V${major}.${minor}`;
  if (beside === undefined) return label;
  const other = beside.trim().replace(/^v/i, "");
  const [otherMajor, otherMinor = "0", ...otherRest] = other.split(".");
  const sameLabel = otherMajor === major && otherMinor === minor;
  return sameLabel && rest.join(".") !== otherRest.join(".") ? `V${version}` : label;
}

/** The (major, minor) of a label such as "V2.3" (any letter case), or null. */
export function parseVersionLabel(label: string): [number, number] | null {
  const match = /^v(\d+)\.(\d+)$/i.exec(label.trim());
  return match ? [Number(match[1]), Number(match[2])] : null;
}

/** -1, 0 or 1 by major then minor; null when either label does not parse. */
export function compareVersionLabels(a: string, b: string): -1 | 0 | 1 | null {
  const left = parseVersionLabel(a);
  const right = parseVersionLabel(b);
  if (!left || !right) return null;
  for (let i = 0; i < 2; i++) {
    if (left[i] !== right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

function semverParts(version: string): number[] | null {
  const parts = version.split(".");
  if (parts.length !== 3 || parts.some((part) => !/^\d+$/.test(part))) return null;
  return parts.map(Number);
}

/** Whether a three-part version is newer than another; anything else is never newer. */
export function isSemverNewer(candidate: string, current: string): boolean {
  const a = semverParts(candidate);
  const b = semverParts(current);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}
