import type { Dictionary } from "../dictionary";
import { en } from "./en";

// English until the translation lands; the clip-name prefix is already this language's.
export const de: Dictionary = { ...en };
