import { create } from "zustand";

export type VoicePhase = "idle" | "requesting-permission" | "countdown" | "recording" | "saving";

export type VoiceTarget = {
  kind: "original-video" | "saved-clip";
  recordingMode: "playing" | "still";
};

type VoiceState = {
  phase: VoicePhase;
  target: VoiceTarget | null;
  /** A voice attach that failed after a clip save; the stage offers to retry it. */
  failedAttach: { retry: () => void } | null;
  reset: () => void;
};

export const useVoiceStore = create<VoiceState>((set) => ({
  phase: "idle",
  target: null,
  failedAttach: null,
  reset: () => set({ phase: "idle", target: null }),
}));

/** Stops a countdown or a running capture and forgets it. Never fails. */
export function cancelVoiceCapture(): void {
  useVoiceStore.getState().reset();
}
