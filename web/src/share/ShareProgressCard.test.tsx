import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const runShareTask = vi.fn();
vi.mock("./runShareTask", () => ({ runShareTask: (...args: unknown[]) => runShareTask(...args) }));

import { ShareProgressCard } from "./ShareProgressCard";
import { useShareDialogStore, useShareTaskStore, type ShareTask } from "./shareTaskStore";

const task: ShareTask = {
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
};

beforeEach(() => {
  runShareTask.mockReset();
  useShareDialogStore.setState({ request: null, requestId: 0 });
  useShareTaskStore.setState({ task });
});

describe("share progress card", () => {
  it("shows the progress of a backgrounded task only", () => {
    const { rerender } = render(<ShareProgressCard />);
    expect(screen.getByRole("status")).toHaveTextContent("Preparing Secure Link");
    act(() =>
      useShareTaskStore
        .getState()
        .updateProgress("op-1", { stage: "uploading", uploaded: 1, total: 2 }),
    );
    expect(screen.getByRole("status")).toHaveTextContent("Preparing Secure Link 1/2");
    act(() => useShareTaskStore.setState({ task: { ...task, backgrounded: false } }));
    rerender(<ShareProgressCard />);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("retries a failed task under its id and dismisses it", async () => {
    const user = userEvent.setup();
    useShareTaskStore.setState({
      task: { ...task, status: "failed", errorCode: "http_500", signInRequired: false },
    });
    render(<ShareProgressCard />);
    expect(screen.getByRole("alert")).toHaveTextContent("Secure Share failed");
    await user.click(screen.getByRole("button", { name: "Try Again" }));
    expect(runShareTask).toHaveBeenCalledWith({
      id: "op-1",
      title: "Pressing",
      folderIds: ["a"],
      mode: "link",
      recipients: undefined,
      backgrounded: true,
    });
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(useShareTaskStore.getState().task).toBeNull();
  });

  it("sends a task that needs a sign-in to the dialog", async () => {
    const user = userEvent.setup();
    useShareTaskStore.setState({ task: { ...task, status: "failed", signInRequired: true } });
    render(<ShareProgressCard />);
    expect(screen.getByRole("alert")).toHaveTextContent("Sign-in needed to finish sharing");
    await user.click(screen.getByRole("button", { name: "Try Again" }));
    expect(useShareDialogStore.getState()).toMatchObject({
      request: { resumeTaskId: "op-1" },
      requestId: 1,
    });
    expect(runShareTask).not.toHaveBeenCalled();
  });

  it("opens the dialog once when the task is ready", () => {
    render(<ShareProgressCard />);
    const result = {
      shareId: "s",
      mode: "link",
      link: null,
      expiresAt: null,
      alreadyCompleted: false,
      invitations: null,
    } as const;
    act(() => useShareTaskStore.getState().completeTask("op-1", result));
    expect(screen.queryByRole("status")).toBeNull();
    expect(useShareDialogStore.getState()).toMatchObject({
      request: { resumeTaskId: "op-1" },
      requestId: 1,
    });
  });
});
