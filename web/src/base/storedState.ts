// The start-up reads of the three state files (profile.json, library.json, athletes.json).
// When a file's content cannot be read, the native side keeps it aside at the next save, so
// the store works from its defaults and saves as usual. When the file could not be read at
// all, what it holds is unknown and nothing is written over it this run. Either way the
// user is told once.
import { create } from "zustand";
import { logDiagnostic } from "./logDiagnostic";

export type StoredStateName = "profile" | "library" | "athletes";

export type StoredStateNotice = {
  name: StoredStateName;
  /** "keptAside": the content could not be read; "unreadable": the file could not be read. */
  kind: "keptAside" | "unreadable";
  failure: string;
};

type NoticeState = {
  notices: StoredStateNotice[];
  dismiss: (name: StoredStateName) => void;
};

export const useStoredStateNoticeStore = create<NoticeState>((set) => ({
  notices: [],
  dismiss: (name) => set((s) => ({ notices: s.notices.filter((n) => n.name !== name) })),
}));

const told = new Set<StoredStateName>();

// The native reader names the line and column of every content problem it finds; a system
// error (permissions, I/O, a directory in the file's place) never carries a position.
const contentProblem = / at line \d+ column \d+$/;

/**
 * Records a failed start-up read of `name` and tells the user once; answers whether the
 * store may save its state (true when only the content was unreadable).
 */
export function reportStoredStateFailure(name: StoredStateName, failure: unknown): boolean {
  const text = typeof failure === "string" ? failure : String(failure);
  const kind = contentProblem.test(text) ? "keptAside" : "unreadable";
  logDiagnostic(`[storedState] ${name} could not be read`, { failure: text, kind });
  if (!told.has(name)) {
    told.add(name);
    useStoredStateNoticeStore.setState((s) => ({
      notices: [...s.notices, { name, kind, failure: text }],
    }));
  }
  return kind === "keptAside";
}
