import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Combobox } from "./Combobox";
import { popoverPosition, tooltipPosition } from "./placement";
import { Popover } from "./Popover";
import { SelectDropdown } from "./SelectDropdown";
import { Tooltip } from "./Tooltip";

const box = (left: number, top: number, width: number, height: number) => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});
const win = box(0, 0, 1000, 800);

describe("Popover placement", () => {
  it.each([
    [
      "right-aligned below the anchor",
      box(700, 100, 100, 30),
      { width: 200, height: 100 },
      "right",
      { x: 600, y: 136 },
    ],
    [
      "centred below the anchor",
      box(400, 100, 100, 30),
      { width: 200, height: 100 },
      "center",
      { x: 350, y: 136 },
    ],
    [
      "above an anchor at the bottom",
      box(400, 760, 100, 30),
      { width: 200, height: 100 },
      "right",
      { x: 300, y: 654 },
    ],
    [
      "wider than the window: pinned to the left limit",
      box(400, 100, 100, 30),
      { width: 1200, height: 100 },
      "right",
      { x: 12, y: 136 },
    ],
    [
      "kept inside the right limit",
      box(950, 100, 40, 30),
      { width: 200, height: 100 },
      "center",
      { x: 788, y: 136 },
    ],
    [
      "too tall either way: clamped to the top limit",
      box(400, 300, 100, 30),
      { width: 200, height: 900 },
      "right",
      { x: 300, y: 12 },
    ],
  ] as const)("%s", (_name, anchor, content, align, expected) => {
    expect(popoverPosition(anchor, content, win, align)).toEqual(expected);
  });

  it("uses the boundary element in place of the window", () => {
    expect(
      popoverPosition(
        box(100, 100, 50, 20),
        { width: 400, height: 50 },
        box(50, 0, 300, 800),
        "right",
      ),
    ).toEqual({ x: 62, y: 126 });
  });

  it("renders in a portal and is removed on closing", () => {
    function Host({ open }: { open: boolean }) {
      const anchor = useRef<HTMLButtonElement>(null);
      return (
        <div data-testid="host">
          <button ref={anchor}>anchor</button>
          <Popover anchorRef={anchor} open={open}>
            <span>content</span>
          </Popover>
        </div>
      );
    }
    const { rerender } = render(<Host open />);
    const content = screen.getByText("content");
    expect(screen.getByTestId("host")).not.toContainElement(content);
    expect(content.parentElement).toHaveClass("popover");
    rerender(<Host open={false} />);
    expect(screen.queryByText("content")).toBeNull();
  });
});

describe("Tooltip", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["centred under the anchor", box(400, 100, 100, 30), { x: 410, y: 138 }],
    ["8 px inside the right edge", box(960, 100, 40, 30), { x: 912, y: 138 }],
    ["above an anchor at the bottom", box(400, 770, 100, 30), { x: 410, y: 738 }],
  ])("placement: %s", (_name, anchor, expected) => {
    expect(
      tooltipPosition(anchor, { width: 80, height: 24 }, { width: 1000, height: 800 }),
    ).toEqual(expected);
  });

  it("shows after 400 ms of hover and labels its element", () => {
    render(
      <Tooltip label="Undo">
        <button>u</button>
      </Tooltip>,
    );
    const button = screen.getByRole("button", { name: "Undo" });
    fireEvent.mouseEnter(button.parentElement!);
    act(() => vi.advanceTimersByTime(399));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip")).toHaveTextContent("Undo");
    fireEvent.mouseLeave(button.parentElement!);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("shows nothing when the pointer leaves within 400 ms, and keeps an existing label", () => {
    render(
      <Tooltip label="Undo">
        <button aria-label="Undo last step">u</button>
      </Tooltip>,
    );
    const wrapper = screen.getByRole("button", { name: "Undo last step" }).parentElement!;
    fireEvent.mouseEnter(wrapper);
    act(() => vi.advanceTimersByTime(300));
    fireEvent.mouseLeave(wrapper);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

function ComboHost({
  count,
  onSelect,
}: {
  count: number;
  onSelect?: (o: { label: string }) => void;
}) {
  const [value, setValue] = useState("");
  const options = Array.from({ length: count }, (_, i) => ({ label: `Player ${i + 1}` }));
  return (
    <>
      <Combobox
        value={value}
        onChange={setValue}
        options={options}
        onSelect={onSelect}
        ariaLabel="Name"
      />
      <button>outside</button>
    </>
  );
}

describe("Combobox", () => {
  it("lists at most 8 suggestions and wraps the highlight", async () => {
    const user = userEvent.setup();
    render(<ComboHost count={20} />);
    const input = screen.getByRole("combobox");
    await user.click(input);
    expect(screen.getAllByRole("option")).toHaveLength(8);
    await user.keyboard("{ArrowUp}");
    expect(screen.getAllByRole("option")[7]).toHaveAttribute("aria-selected", "true");
    await user.keyboard("{ArrowDown}");
    expect(screen.getAllByRole("option")[0]).toHaveAttribute("aria-selected", "true");
    await user.keyboard("{ArrowUp}");
    expect(screen.getAllByRole("option")[7]).toHaveAttribute("aria-selected", "true");
  });

  it("filters case-insensitively and chooses with Enter", async () => {
    const user = userEvent.setup();
    const onSelect = vi.fn();
    render(<ComboHost count={20} onSelect={onSelect} />);
    const input = screen.getByRole("combobox");
    await user.type(input, " player 1");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Player 1",
      ...Array.from({ length: 7 }, (_, i) => `Player ${i + 10}`),
    ]);
    await user.keyboard("{Enter}");
    expect(onSelect).not.toHaveBeenCalled();
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    expect(onSelect).toHaveBeenCalledWith({ label: "Player 10" });
    expect(input).toHaveValue("Player 10");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("closes on Escape and on a press outside; a click on an option keeps the focus", async () => {
    const user = userEvent.setup();
    render(<ComboHost count={3} />);
    const input = screen.getByRole("combobox");
    await user.click(input);
    await user.keyboard("{Escape}");
    expect(input).toHaveAttribute("aria-expanded", "false");
    await user.type(input, "p");
    await user.click(screen.getByText("Player 2"));
    expect(input).toHaveValue("Player 2");
    expect(input).toHaveFocus();
    await user.type(input, "x");
    await user.clear(input);
    expect(input).toHaveAttribute("aria-expanded", "true");
    await user.click(screen.getByText("outside"));
    expect(input).toHaveAttribute("aria-expanded", "false");
  });
});

const sports = ["football", "basketball", "handball"];

function SelectHost({ initial, onDialogEscape }: { initial: string; onDialogEscape: () => void }) {
  const [value, setValue] = useState(initial);
  return (
    <div
      onKeyDown={(event) => {
        if (event.key === "Escape") onDialogEscape();
      }}
    >
      <SelectDropdown
        value={value}
        onChange={setValue}
        options={sports}
        optionLabel={(s) => s.toUpperCase()}
        ariaLabel="Sport"
      />
      <output>{value}</output>
    </div>
  );
}

describe("SelectDropdown", () => {
  it("opens on a value outside the options with the first highlighted", async () => {
    const user = userEvent.setup();
    render(<SelectHost initial="rugby" onDialogEscape={() => {}} />);
    const trigger = screen.getByRole("button", { name: "Sport" });
    await user.click(trigger);
    expect(trigger).toHaveAttribute("aria-activedescendant", "sport-option-0");
    expect(screen.getAllByRole("option").map((o) => o.id)).toEqual([
      "sport-option-0",
      "sport-option-1",
      "sport-option-2",
    ]);
  });

  it("moves with the arrow keys, wrapping, and chooses with Enter", async () => {
    const user = userEvent.setup();
    render(<SelectHost initial="handball" onDialogEscape={() => {}} />);
    const trigger = screen.getByRole("button", { name: "Sport" });
    trigger.focus();
    await user.keyboard("{ArrowDown}");
    expect(trigger).toHaveAttribute("aria-activedescendant", "sport-option-2");
    await user.keyboard("{ArrowDown}");
    expect(trigger).toHaveAttribute("aria-activedescendant", "sport-option-0");
    await user.keyboard("{ArrowUp}{End}");
    expect(trigger).toHaveAttribute("aria-activedescendant", "sport-option-2");
    await user.keyboard("{Home}{ArrowDown}{Enter}");
    expect(screen.getByRole("status")).toHaveTextContent("basketball");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("marks the current value and closes on Escape without the dialog seeing it", async () => {
    const user = userEvent.setup();
    const onDialogEscape = vi.fn();
    render(<SelectHost initial="football" onDialogEscape={onDialogEscape} />);
    const trigger = screen.getByRole("button", { name: "Sport" });
    await user.click(trigger);
    expect(screen.getByRole("option", { name: "FOOTBALL" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onDialogEscape).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(onDialogEscape).toHaveBeenCalledTimes(1);
  });

  it("closes on a press outside and chooses by click", async () => {
    const user = userEvent.setup();
    render(<SelectHost initial="football" onDialogEscape={() => {}} />);
    const trigger = screen.getByRole("button", { name: "Sport" });
    await user.click(trigger);
    await user.click(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.click(trigger);
    await user.click(screen.getByRole("option", { name: "HANDBALL" }));
    expect(screen.getByRole("status")).toHaveTextContent("handball");
  });
});
