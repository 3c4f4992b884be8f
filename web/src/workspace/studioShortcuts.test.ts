import { describe, expect, it, vi } from "vitest";
import { handleStudioKey, studioShortcuts, type ShortcutContext } from "./studioShortcuts";

const context = (patch: Partial<ShortcutContext> = {}): ShortcutContext => ({
  playing: false,
  mode: "full_match",
  pauseSessionStatus: "idle",
  activeToolId: null,
  selectedElementId: null,
  clipDrawingDirty: false,
  clipDrawingSaving: false,
  ...patch,
});

// The table's rows with spies in place of the player, so only the matching is tested.
const spyTable = () => studioShortcuts.map((s) => ({ ...s, run: vi.fn() }));

function press(
  code: string,
  c: ShortcutContext,
  init: KeyboardEventInit = {},
  target?: HTMLElement,
) {
  const table = spyTable();
  const event = new KeyboardEvent("keydown", { code, cancelable: true, ...init });
  if (target) Object.defineProperty(event, "target", { value: target });
  const handled = handleStudioKey(event, c, table);
  const ran = table.findIndex((s) => s.run.mock.calls.length > 0);
  return {
    handled,
    prevented: event.defaultPrevented,
    row: ran === -1 ? null : table[ran].codes[0],
  };
}

describe("studio shortcuts", () => {
  it.each([
    ["Space", context(), "Space", true],
    ["ArrowLeft", context(), "ArrowLeft", true],
    ["ArrowRight", context(), "ArrowRight", true],
    ["ArrowDown", context(), "ArrowDown", true],
    ["ArrowUp", context({ playing: true }), "ArrowUp", true],
    ["ArrowUp", context({ playing: false }), null, false],
    ["Enter", context({ pauseSessionStatus: "material" }), "Enter", true],
    ["Enter", context({ pauseSessionStatus: "temporary" }), "Enter", true],
    ["Enter", context({ pauseSessionStatus: "idle" }), null, false],
    ["Enter", context({ pauseSessionStatus: "saving" }), null, false],
    ["Enter", context({ mode: "clip_preview", pauseSessionStatus: "material" }), null, false],
    ["Enter", context({ mode: "clip_preview", clipDrawingDirty: true }), "Enter", true],
    [
      "Enter",
      context({ mode: "clip_preview", clipDrawingDirty: true, clipDrawingSaving: true }),
      null,
      false,
    ],
    ["Enter", context({ clipDrawingDirty: true }), null, false],
    ["Escape", context({ activeToolId: "arrow" }), "Escape", false],
    ["Escape", context(), null, false],
    ["Delete", context({ selectedElementId: "e1" }), "Delete", true],
    ["Backspace", context({ selectedElementId: "e1" }), "Delete", true],
    ["Backspace", context(), null, false],
    ["KeyA", context(), null, false],
  ])("%s in %o runs %s (default prevented: %s)", (code, c, row, prevented) => {
    const result = press(code, c);
    expect(result.row).toBe(row);
    expect(result.prevented).toBe(prevented);
  });

  it("leaves keys typed into fields and keys held with a modifier to the page", () => {
    const fields = [
      document.createElement("input"),
      document.createElement("textarea"),
      document.createElement("select"),
    ];
    const editable = document.createElement("div");
    editable.setAttribute("contenteditable", "true");
    for (const field of [...fields, editable]) {
      expect(press("Space", context(), {}, field)).toEqual({
        handled: false,
        prevented: false,
        row: null,
      });
    }
    for (const modifier of ["metaKey", "ctrlKey", "altKey"]) {
      expect(press("Space", context(), { [modifier]: true }).handled).toBe(false);
    }
    expect(press("Space", context({}), {}, document.createElement("button")).row).toBe("Space");
  });

  it("leaves every key to the page while a text field has the focus, wherever it is sent", () => {
    const cases: [string, HTMLElement, boolean][] = [
      ["text input", Object.assign(document.createElement("input"), { type: "text" }), false],
      ["text area", document.createElement("textarea"), false],
      ["range slider", Object.assign(document.createElement("input"), { type: "range" }), true],
      ["button", document.createElement("button"), true],
    ];
    for (const [name, focused, studioKeys] of cases) {
      document.body.append(focused);
      focused.focus();
      for (const code of ["Space", "Enter", "ArrowLeft", "Delete"]) {
        const c = context({ pauseSessionStatus: "material", selectedElementId: "e1" });
        expect(press(code, c, {}, document.body).handled, `${name} ${code}`).toBe(studioKeys);
      }
      focused.remove();
    }
  });
});
