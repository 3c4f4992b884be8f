import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, test, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn().mockResolvedValue(undefined),
  shellService: vi.fn().mockResolvedValue(null),
  listen: vi.fn(() => () => {}),
}));

import { Modal } from "../ui/Modal";
import { DrawingEditorOverlay } from "./DrawingEditorOverlay";
import { useDrawingStore } from "../session/drawingStore";
import { measureElementsAs, pauseOnPausePoint } from "./drawableStage";

measureElementsAs(960, 540);

beforeEach(() => {
  pauseOnPausePoint();
  useDrawingStore.setState({ activeToolId: "text-plain", elements: [] });
});

/** The editor with, when asked, a dialog that opened while a text was being typed. */
const Stage = ({ dialog, onClose = () => {} }: { dialog: boolean; onClose?: () => void }) => (
  <>
    <DrawingEditorOverlay />
    {dialog && (
      <Modal title="Update available" onClose={onClose}>
        <p>A new version is ready.</p>
      </Modal>
    )}
  </>
);

const textField = () => screen.queryByPlaceholderText("Type text…");
const texts = () =>
  useDrawingStore.getState().elements.flatMap((el) => (el.kind === "text" ? [el.content] : []));

test("Escape discards a typed text; a dialog opened over it closes first and the text stays", async () => {
  const user = userEvent.setup();
  const { rerender } = render(<Stage dialog={false} />);
  const frame = screen.getByTestId("drawing-layer").querySelector("rect")!;
  fireEvent.pointerDown(frame, { clientX: 300, clientY: 200, button: 0 });
  expect(textField()).toHaveValue("Text here");
  await user.keyboard("Corner");
  expect(textField()).toHaveValue("Corner");

  const closeDialog = vi.fn();
  rerender(<Stage dialog onClose={closeDialog} />);
  await user.keyboard("{Escape}");
  expect(closeDialog).toHaveBeenCalledTimes(1);
  expect(textField()).toHaveValue("Corner");

  rerender(<Stage dialog={false} />);
  await user.keyboard("{Escape}");
  expect(textField()).toBeNull();
  expect(texts()).toEqual(["Text here"]);
});
