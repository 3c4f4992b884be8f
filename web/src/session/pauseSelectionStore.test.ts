import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

import { usePauseSelectionStore } from "./pauseSelectionStore";

const pause = { timestampSec: 2, oldDurationSec: 3, clipDurationBeforeEditSec: 9 };
const loggedLines = () =>
  invoke.mock.calls
    .filter(([cmd]) => cmd === "append_diagnostic_log")
    .map(([, args]) => (args as { line: string }).line);

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(null);
  vi.spyOn(console, "info").mockImplementation(() => {});
  usePauseSelectionStore.setState({ selected: null });
});

describe("voice target trace", () => {
  it.each([
    ["clearSelection", () => usePauseSelectionStore.getState().clearSelection()],
    ["reset (clears selected)", () => usePauseSelectionStore.getState().reset()],
  ])("%s logs the pause it cleared, once and without a stack", (name, clear) => {
    usePauseSelectionStore.getState().selectEvent(pause);
    clear();
    clear();
    expect(loggedLines()).toEqual([
      `[voice-target-trace] selectEvent ${JSON.stringify(pause)}`,
      `[voice-target-trace] ${name} ${JSON.stringify({ cleared: pause })}`,
    ]);
  });
});
