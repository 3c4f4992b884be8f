// Helpers shared by the dictionary tests.

export type TextFunction = (...args: unknown[]) => string;
export type Leaf = string | TextFunction;

/** Every entry of a dictionary by its dotted path, nested records flattened. */
export function leaves(record: object, prefix = ""): Map<string, Leaf> {
  const out = new Map<string, Leaf>();
  for (const [key, value] of Object.entries(record)) {
    if (typeof value === "object" && value !== null) {
      for (const [path, leaf] of leaves(value, `${prefix}${key}.`)) out.set(path, leaf);
    } else out.set(`${prefix}${key}`, value as Leaf);
  }
  return out;
}

/** Distinctive arguments: none is a substring of another, none is 1. */
export const sentinels = [7304, 8405, 9506];

/** A text as shown: a function is called with sentinels for all its parameters. */
export function rendered(leaf: Leaf): string {
  return typeof leaf === "function" ? leaf(...sentinels.slice(0, leaf.length)) : leaf;
}
