/** The what's-new entries: pairs of title and body keys of the `whatsNew` section. */
export const whatsNewEntries = [["tessalyTitle", "tessalyBody"]] as const;
