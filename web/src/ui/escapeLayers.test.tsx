import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";
import { SelectDropdown } from "./SelectDropdown";
import { Combobox } from "./Combobox";

/** A dialog that opens another over itself, as the dashboard opens a viewer's activity. */
function StackedDialogs({
  topBusy = false,
  inner,
}: {
  topBusy?: boolean;
  inner?: "select" | "combo";
}) {
  const [bottom, setBottom] = useState(true);
  const [top, setTop] = useState(false);
  const [sport, setSport] = useState("football");
  const [club, setClub] = useState("");
  return (
    <>
      {bottom && (
        <Modal title="Team Dashboard" closeLabel="Close" onClose={() => setBottom(false)}>
          <button type="button" onClick={() => setTop(true)}>
            Open viewer
          </button>
        </Modal>
      )}
      {top && (
        <Modal title="Viewer" onClose={() => setTop(false)} closeOnEscape={!topBusy}>
          {inner === "select" && (
            <SelectDropdown
              value={sport}
              onChange={setSport}
              options={["football", "rugby"]}
              optionLabel={(s) => s}
              ariaLabel="Sport"
            />
          )}
          {inner === "combo" && (
            <Combobox
              value={club}
              onChange={setClub}
              options={[{ label: "Ajax" }, { label: "Benfica" }]}
              ariaLabel="Club"
            />
          )}
        </Modal>
      )}
    </>
  );
}

const openDialogs = () =>
  ["Team Dashboard", "Viewer"].filter((name) => screen.queryByRole("dialog", { name }) !== null);

afterEach(() => vi.restoreAllMocks());

describe("Escape and the open layers", () => {
  it("closes only the topmost of two dialogs, then the one under it", async () => {
    const user = userEvent.setup();
    render(<StackedDialogs />);
    await user.click(screen.getByRole("button", { name: "Open viewer" }));
    expect(openDialogs()).toEqual(["Team Dashboard", "Viewer"]);
    await user.keyboard("{Escape}");
    expect(openDialogs()).toEqual(["Team Dashboard"]);
    await user.keyboard("{Escape}");
    expect(openDialogs()).toEqual([]);
  });

  it("names each open dialog by its own title", async () => {
    const user = userEvent.setup();
    render(<StackedDialogs />);
    await user.click(screen.getByRole("button", { name: "Open viewer" }));
    const ids = screen.getAllByRole("dialog").map((d) => d.getAttribute("aria-labelledby"));
    expect(new Set(ids).size).toBe(2);
    expect(screen.getByRole("dialog", { name: "Viewer" })).toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Team Dashboard" })).toBeInTheDocument();
  });

  it("stops at a busy dialog on top: neither it nor the one under it closes", async () => {
    const user = userEvent.setup();
    render(<StackedDialogs topBusy />);
    await user.click(screen.getByRole("button", { name: "Open viewer" }));
    await user.keyboard("{Escape}");
    expect(openDialogs()).toEqual(["Team Dashboard", "Viewer"]);
  });

  it.each([
    ["an open list of choices", "select", () => screen.getByRole("button", { name: "Sport" })],
    ["a list of suggestions", "combo", () => screen.getByRole("combobox", { name: "Club" })],
  ] as const)("closes %s in a dialog before the dialog", async (_, inner, opener) => {
    const user = userEvent.setup();
    render(<StackedDialogs inner={inner} />);
    await user.click(screen.getByRole("button", { name: "Open viewer" }));
    await user.click(opener());
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(openDialogs()).toEqual(["Team Dashboard", "Viewer"]);
    await user.keyboard("{Escape}");
    expect(openDialogs()).toEqual(["Team Dashboard"]);
  });

  it("reaches the page's own keys once every layer has closed", async () => {
    const user = userEvent.setup();
    const pageKey = vi.fn();
    window.addEventListener("keydown", pageKey);
    try {
      render(<StackedDialogs />);
      await user.click(screen.getByRole("button", { name: "Open viewer" }));
      await user.keyboard("{Escape}{Escape}");
      expect(pageKey).not.toHaveBeenCalled();
      await user.keyboard("{Escape}");
      expect(pageKey).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("keydown", pageKey);
    }
  });
});
