import { eventually } from "../testWaits";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const shellService = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: vi.fn(async () => undefined),
  shellService: (...args: unknown[]) => shellService(...args),
  Channel: class {
    id = 1;
    close() {}
  },
}));

import { registerSaveGuard } from "../libraryData/saveGuards";
import { useAppUpdateStore, usePendingUpdateConfirmationStore } from "./appUpdateStore";
import { UpdateDialog } from "./UpdateDialog";
import { useUpdateDialogStore } from "./updateDialogStore";
import { UpdatePopup } from "./UpdatePopup";
import { WhatsNewBanner } from "./WhatsNewBanner";

const available = { kind: "available", version: "V2.4", required: false } as const;

beforeEach(() => {
  shellService
    .mockReset()
    .mockImplementation(async (op: string) => (op === "app.version" ? "2.4.0" : null));
  useAppUpdateStore.setState({ status: available, popupDismissedThisSession: false });
  useUpdateDialogStore.setState({ open: false, openedFromBanner: false, bannerClosed: false });
});

describe("update popup", () => {
  it("stays hidden for the run after Later, even when the update is reported again", async () => {
    const user = userEvent.setup();
    render(<UpdatePopup />);
    expect(
      screen.getByRole("dialog", { name: "Quorvane Tessaly V2.4 is available" }),
    ).toBeVisible();
    await user.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => useAppUpdateStore.setState({ status: { ...available } }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("refuses to install while a clip is saving", async () => {
    const user = userEvent.setup();
    const release = registerSaveGuard("saving", () => true);
    render(<UpdatePopup />);
    await user.click(screen.getByRole("button", { name: "Update & Restart" }));
    release();
    expect(
      screen.getByText(
        "A save is currently in progress. Please wait for it to finish before updating.",
      ),
    ).toBeVisible();
    expect(shellService).not.toHaveBeenCalledWith("updater.check", expect.anything());
  });

  it("shows the download without a percentage and an indeterminate bar when the size is unknown", async () => {
    const user = userEvent.setup();
    let finish: () => void = () => {};
    shellService.mockImplementation(async (op: string) => {
      if (op === "updater.check")
        return { version: "2.4.0", currentVersion: "2.3.1", notes: "", date: "" };
      if (op === "updater.download_and_install") return new Promise<void>((r) => (finish = r));
      return null;
    });
    render(<UpdatePopup />);
    await user.click(screen.getByRole("button", { name: "Update & Restart" }));
    expect(await screen.findByRole("status")).toHaveTextContent("Downloading update…");
    expect(screen.getByRole("progressbar")).not.toHaveAttribute("aria-valuenow");
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    act(() =>
      useAppUpdateStore.setState({
        status: { kind: "installing", version: "V2.4", downloadedBytes: 50, totalBytes: 200 },
      }),
    );
    expect(screen.getByRole("status")).toHaveTextContent("Downloading update… 25%");
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "25");
    await act(async () => finish());
  });
});

describe("update dialog", () => {
  it("checks on opening and closes on Escape only when not busy", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    useAppUpdateStore.setState({
      status: { kind: "installing", version: "V2.4", downloadedBytes: 0, totalBytes: null },
    });
    render(<UpdateDialog onClose={onClose} />);
    expect(useAppUpdateStore.getState().status.kind).toBe("installing");
    await user.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Check again" })).toBeNull();
    act(() => useAppUpdateStore.setState({ status: { kind: "upToDate" } }));
    expect(screen.getByText("Up to date")).toBeVisible();
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalled();
  });
});

describe("what's new banner", () => {
  it.each([
    ["the installed version", "2.4.0", true],
    ["a patch that did not apply", "2.4.1", false],
  ])("after a restart into %s", async (_name, pending, shown) => {
    usePendingUpdateConfirmationStore.setState({ pendingVersion: pending });
    render(<WhatsNewBanner />);
    if (shown) expect(await screen.findByText("Updated to V2.4")).toBeVisible();
    await eventually(() =>
      expect(usePendingUpdateConfirmationStore.getState().pendingVersion).toBeNull(),
    );
    if (!shown) expect(screen.queryByText(/Updated to/)).toBeNull();
  });
});
