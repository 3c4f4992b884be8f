import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";

const invoke = vi.fn(async () => null);
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...(args as [])) }));

import { reportStoredStateFailure, useStoredStateNoticeStore } from "../base/storedState";
import { StoredStateNotices } from "./StoredStateNotices";
import { useViewRestartStore } from "./viewRestart";

describe("stored state notices", () => {
  it("tells once per file, in plain words, and logs each failure", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const user = userEvent.setup();
    render(<StoredStateNotices />);
    act(() => {
      reportStoredStateFailure(
        "athletes",
        "Could not read athlete data: trailing characters at line 2 column 1",
      );
      reportStoredStateFailure(
        "athletes",
        "Could not read athlete data: trailing characters at line 2 column 1",
      );
      reportStoredStateFailure("profile", "Could not read profile data: Permission denied");
    });
    const alerts = screen.getAllByRole("alert").map((a) => a.textContent);
    expect(alerts).toEqual([
      "Your saved athletes could not be read. The file is kept aside, not deleted, and the studio starts with no athletes.Dismiss",
      "Your saved profile could not be opened (Could not read profile data: Permission denied). Changes to it are not saved in this session.Dismiss",
    ]);
    expect(invoke).toHaveBeenCalledTimes(3);
    await user.click(screen.getAllByRole("button", { name: "Dismiss" })[0]);
    expect(useStoredStateNoticeStore.getState().notices.map((n) => n.name)).toEqual(["profile"]);
  });

  it("logs the view's restart once, however often the notice is mounted again", () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    invoke.mockClear();
    useViewRestartStore.setState({ shown: true });
    for (let i = 0; i < 2; i++) render(<StoredStateNotices />).unmount();
    render(<StoredStateNotices />);
    expect(document.querySelectorAll('[data-notice="view-restarted"]')).toHaveLength(1);
    const logged = JSON.stringify(invoke.mock.calls);
    expect(logged.split("[viewRestart]").length - 1).toBe(1);
  });
});
