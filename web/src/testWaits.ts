import { vi } from "vitest";

// What a test waits for does come, but a busy machine may take its time: the limit only
// ends a test that is stuck.
export const loadedMachineTimeout = 30_000;

export function eventually<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: loadedMachineTimeout });
}
