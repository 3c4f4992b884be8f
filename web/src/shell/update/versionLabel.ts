/** "V" with the major and minor number of a dotted version: 2.3.1 gives V2.3, 2 gives V2.0. */
export function formatVersionLabel(version: string): string {
  const [major, minor] = version.split(".");
  return `V${major}.${minor ?? "0"}`;
}
