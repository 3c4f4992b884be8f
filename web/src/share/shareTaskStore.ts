import { create } from "zustand";
import type { ShareMode, ShareRecipient } from "./shareApi";
import type { ShareProgress, ShareResult, ShareStage } from "./prepareShare";

export type ShareTaskFailure = { errorCode: string; noClips: boolean; signInRequired: boolean };

export type ShareTask = {
  /** Also the share's operation key, kept when the task is retried. */
  id: string;
  title: string;
  mode: ShareMode;
  folderIds: string[];
  recipients?: ShareRecipient[];
  summaryLabel: string;
  stage: ShareStage;
  uploaded: number;
  total: number;
  status: "working" | "ready" | "failed";
  backgrounded: boolean;
  startedAtMs: number;
  result?: ShareResult;
} & Partial<ShareTaskFailure>;

type ShareTaskState = {
  task: ShareTask | null;
  startTask: (task: ShareTask) => void;
  updateProgress: (id: string, progress: ShareProgress) => void;
  completeTask: (id: string, result: ShareResult) => void;
  failTask: (id: string, failure: ShareTaskFailure) => void;
  dismissTask: (id: string) => void;
  /** Drops the task whatever its state: the user who started it has signed out. */
  clear: () => void;
};

// Only the current task changes; a replaced task that still runs reaches nothing.
export const useShareTaskStore = create<ShareTaskState>((set, get) => {
  const change = (id: string, update: (task: ShareTask) => ShareTask | null) => {
    const task = get().task;
    if (task?.id === id) set({ task: update(task) });
  };
  return {
    task: null,
    startTask: (task) => set({ task }),
    updateProgress: (id, { stage, uploaded, total }) =>
      change(id, (task) =>
        stage === "uploading"
          ? { ...task, stage, uploaded: uploaded ?? 0, total: total ?? 0 }
          : { ...task, stage },
      ),
    completeTask: (id, result) => change(id, (task) => ({ ...task, status: "ready", result })),
    failTask: (id, failure) => change(id, (task) => ({ ...task, status: "failed", ...failure })),
    dismissTask: (id) => change(id, () => null),
    clear: () => set({ task: null }),
  };
});

export type ShareDialogRequest = { preselectedFolderId?: string } | { resumeTaskId: string };

export const useShareDialogStore = create<{
  request: ShareDialogRequest | null;
  requestId: number;
  open: (request?: ShareDialogRequest) => void;
  openResume: (task: ShareTask) => void;
  close: () => void;
}>((set) => ({
  request: null,
  requestId: 0,
  open: (request = {}) => set((s) => ({ request, requestId: s.requestId + 1 })),
  openResume: (task) =>
    set((s) => ({ request: { resumeTaskId: task.id }, requestId: s.requestId + 1 })),
  close: () => set({ request: null }),
}));
