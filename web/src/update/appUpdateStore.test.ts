import { beforeEach, describe, expect, it, vi } from "vitest";

const shellService = vi.fn();
const invoke = vi.fn(async (..._args: unknown[]) => undefined);
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
  Channel: class {
    id = 7;
    constructor(onMessage: (message: unknown) => void) {
      channelSink.current = onMessage;
    }
    close() {}
  },
}));
const channelSink: { current: ((message: unknown) => void) | null } = { current: null };

import { useAppUpdateStore, usePendingUpdateConfirmationStore } from "./appUpdateStore";

const offer = { version: "2.4.0", currentVersion: "2.3.1", notes: "", date: "" };

beforeEach(() => {
  shellService.mockReset();
  invoke.mockClear();
  useAppUpdateStore.setState({
    status: { kind: "available", version: "V2.4", required: false },
    popupDismissedThisSession: false,
  });
  usePendingUpdateConfirmationStore.setState({ pendingVersion: null });
});

describe("installing an update", () => {
  it("reports progress, remembers the full version and restarts", async () => {
    const seen: unknown[] = [];
    const unsubscribe = useAppUpdateStore.subscribe((s) => seen.push(s.status));
    shellService.mockImplementation(async (op: string) => {
      if (op === "updater.check") return offer;
      if (op === "updater.download_and_install") {
        channelSink.current?.({ event: "Started", data: { contentLength: 200 } });
        channelSink.current?.({ event: "Progress", data: { chunkLength: 50 } });
        channelSink.current?.({ event: "Progress", data: { chunkLength: 150 } });
        channelSink.current?.({ event: "Finished" });
      }
      return null;
    });
    await useAppUpdateStore.getState().installUpdate();
    unsubscribe();
    expect(seen).toContainEqual({
      kind: "installing",
      version: "V2.4",
      downloadedBytes: 50,
      totalBytes: 200,
    });
    expect(useAppUpdateStore.getState().status).toEqual({ kind: "restarting", version: "V2.4" });
    expect(usePendingUpdateConfirmationStore.getState().pendingVersion).toBe("2.4.0");
    expect(shellService).toHaveBeenLastCalledWith("process.restart");
  });

  it("fails without a message when the shell finds no update", async () => {
    shellService.mockResolvedValue(null);
    await useAppUpdateStore.getState().installUpdate();
    expect(useAppUpdateStore.getState().status).toEqual({ kind: "failed" });
    expect(invoke).toHaveBeenCalledWith("append_diagnostic_log", {
      line: expect.stringContaining("[appUpdate]"),
    });
  });

  it("fails with the updater's text and stores nothing as pending", async () => {
    shellService.mockImplementation(async (op: string) => {
      if (op === "updater.check") return offer;
      throw "The update's signature is not valid. The running version was left as it is.";
    });
    await useAppUpdateStore.getState().installUpdate();
    expect(useAppUpdateStore.getState().status).toEqual({
      kind: "failed",
      message: "The update's signature is not valid. The running version was left as it is.",
    });
    expect(usePendingUpdateConfirmationStore.getState().pendingVersion).toBeNull();
  });

  it("does not start a second install while one runs", async () => {
    useAppUpdateStore.setState({
      status: { kind: "installing", version: "V2.4", downloadedBytes: 0, totalBytes: null },
    });
    await useAppUpdateStore.getState().installUpdate();
    expect(shellService).not.toHaveBeenCalled();
  });
});

describe("pending confirmation", () => {
  it("is consumed once", () => {
    usePendingUpdateConfirmationStore.getState().setPendingVersion("2.4.0");
    expect(JSON.parse(localStorage.getItem("quorvane-pending-update-confirmation")!).state).toEqual(
      {
        pendingVersion: "2.4.0",
      },
    );
    expect(usePendingUpdateConfirmationStore.getState().consume()).toBe("2.4.0");
    expect(usePendingUpdateConfirmationStore.getState().consume()).toBeNull();
  });
});
