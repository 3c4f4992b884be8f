import type { en } from "./locales/en";

/**
 * The shape every locale's dictionary has: the English one's keys, nesting and function
 * signatures. Typing a locale as `Dictionary` makes the compiler reject a missing or extra
 * key and a function with other parameters.
 */
export type Dictionary = typeof en;
