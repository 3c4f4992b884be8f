/** Joins the class names that are set, skipping empty, false, null and undefined ones. */
export function joinClassNames(...names: Array<string | false | null | undefined>): string {
  return names.filter((name): name is string => typeof name === "string" && name !== "").join(" ");
}
