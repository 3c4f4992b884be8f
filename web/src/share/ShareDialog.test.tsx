import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const runShareTask = vi.fn();
vi.mock("./runShareTask", () => ({ runShareTask: (...args: unknown[]) => runShareTask(...args) }));
vi.mock("../base/bridge", () => ({ invoke: vi.fn(async () => null), listen: () => () => {} }));

import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem, FolderRecord } from "../libraryData/libraryTypes";
import { useSecureShareInfoPopupStore } from "./secureShareInfoPopupStore";
import { SecureShareInfoPopup } from "./SecureShareInfoPopup";
import { ShareDialog, ShareDialogHost } from "./ShareDialog";
import { ShareProgressCard } from "./ShareProgressCard";
import { useShareDialogStore, useShareTaskStore, type ShareTask } from "./shareTaskStore";

const folder = (id: string, name: string, parentId: string | null = null): FolderRecord => ({
  id,
  name,
  parentId,
  createdAt: "",
  sortOrder: 0,
});
const clip = (id: string, locationId: string) =>
  ({
    id,
    name: id,
    locationType: "myFolder",
    locationId,
    athleteIds: [],
    filePath: `/${id}.mp4`,
  }) as unknown as ClipItem;

const task = (extra: Partial<ShareTask>): ShareTask => ({
  id: "op-1",
  title: "Pressing",
  mode: "link",
  folderIds: ["a"],
  summaryLabel: "1 folder and 2 videos",
  stage: "creating",
  uploaded: 0,
  total: 0,
  status: "working",
  backgrounded: true,
  startedAtMs: 0,
  ...extra,
});

beforeEach(() => {
  runShareTask.mockReset();
  useLibraryStore.setState({
    folders: [folder("a", "Pressing"), folder("b", "Build-up", "a"), folder("c", "Corners")],
    clips: [clip("1", "a"), clip("2", "b")],
  });
  useShareTaskStore.setState({ task: null });
  useSecureShareInfoPopupStore.setState({ dontShowAgain: false, visible: false });
});

describe("share dialog", () => {
  it("shares the preselected folder as a link under its name and closes", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(<ShareDialog preselectedFolderId="a" onClose={onClose} />);
    expect(screen.getByRole("checkbox", { name: "Pressing (2 Videos)" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    expect(screen.getByText("1 folder and 2 videos selected")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Secure Link Share" }));
    expect(runShareTask).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Pressing",
        folderIds: ["a"],
        mode: "link",
        backgrounded: true,
      }),
    );
    expect(onClose).toHaveBeenCalled();
    expect(useSecureShareInfoPopupStore.getState().visible).toBe(true);
  });

  it("keeps the task id for a retry of the same selection and makes a new one after a change", async () => {
    const user = userEvent.setup();
    useSecureShareInfoPopupStore.setState({ dontShowAgain: true });
    render(<ShareDialog onClose={() => {}} />);
    expect(screen.getByRole("button", { name: "Secure Link Share" })).toBeDisabled();
    await user.click(screen.getByRole("checkbox", { name: "Corners" }));
    await user.click(screen.getByRole("checkbox", { name: "Build-up (1 Video)" }));
    await user.click(screen.getByRole("button", { name: "Secure Link Share" }));
    const first = runShareTask.mock.calls[0][0];
    expect(first.title).toBe("Build-up, Corners");
    act(() =>
      useShareTaskStore.setState({
        task: task({ id: first.id, status: "failed", errorCode: "http_500" }),
      }),
    );
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Something went wrong creating this share. Please try again.http_500",
    );
    await user.click(screen.getByRole("button", { name: "Secure Link Share" }));
    expect(runShareTask.mock.calls[1][0].id).toBe(first.id);
    await user.click(screen.getByRole("checkbox", { name: "Corners" }));
    await user.click(screen.getByRole("button", { name: "Secure Link Share" }));
    expect(runShareTask.mock.calls[2][0].id).not.toBe(first.id);
    expect(useSecureShareInfoPopupStore.getState().visible).toBe(false);
  });

  it("asks for a sign-in inside the dialog when the session ran out", () => {
    useShareTaskStore.setState({ task: task({ status: "failed", signInRequired: true }) });
    render(<ShareDialog resumeTaskId="op-1" onClose={() => {}} />);
    expect(screen.getByRole("alert")).toHaveTextContent("Sign in to share your analysis.");
    expect(screen.getByRole("button", { name: "Try Again" })).toBeDisabled();
  });

  it("shows a ready task's link and dismisses the task", () => {
    useShareTaskStore.setState({
      task: task({
        status: "ready",
        result: {
          shareId: "s-1",
          mode: "link",
          link: "https://x/share/tk",
          expiresAt: null,
          alreadyCompleted: false,
          invitations: null,
        },
      }),
    });
    render(<ShareDialog resumeTaskId="op-1" onClose={() => {}} />);
    expect(screen.getByText("Share is ready")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Share link" })).toHaveValue("https://x/share/tk");
    expect(useShareTaskStore.getState().task).toBeNull();
  });

  it("shows the progress of a working task without a way to close", () => {
    useShareTaskStore.setState({ task: task({ stage: "uploading", uploaded: 1, total: 2 }) });
    render(<ShareDialog resumeTaskId="op-1" onClose={() => {}} />);
    expect(screen.getByText("Uploading clip 1 of 2...")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });
});

describe("link share note", () => {
  it("goes away once the link is ready and stays away after Done", async () => {
    const user = userEvent.setup();
    render(
      <>
        <ShareDialogHost />
        <SecureShareInfoPopup />
        <ShareProgressCard />
      </>,
    );
    act(() => useShareDialogStore.getState().open({ preselectedFolderId: "a" }));
    runShareTask.mockImplementation(({ id }: { id: string }) =>
      useShareTaskStore.setState({ task: task({ id }) }),
    );
    await user.click(screen.getByRole("button", { name: "Secure Link Share" }));
    expect(
      screen.getByRole("dialog", { name: "Your Secure Link is being prepared" }),
    ).toBeVisible();

    const { id } = runShareTask.mock.calls[0][0] as { id: string };
    act(() =>
      useShareTaskStore.getState().completeTask(id, {
        shareId: "s1",
        mode: "link",
        link: "https://share.test/s1",
        expiresAt: null,
        alreadyCompleted: false,
        invitations: null,
      }),
    );
    expect(await screen.findByRole("button", { name: "Done" })).toBeVisible();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useSecureShareInfoPopupStore.getState().visible).toBe(false);
  });
});
