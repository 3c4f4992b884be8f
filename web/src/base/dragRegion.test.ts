import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDragRegions } from "./dragRegion";

describe("drag regions", () => {
  let post: ReturnType<typeof vi.fn>;
  let stop: () => void;
  let bar: HTMLElement;
  let button: HTMLElement;

  beforeEach(() => {
    post = vi.fn(async () => '{"ok":true,"value":null}');
    window.webkit = { messageHandlers: { quorvaneShell: { postMessage: post } } };
    document.body.innerHTML = `<header data-drag-region><button>Menu</button></header>`;
    bar = document.querySelector("header")!;
    button = document.querySelector("button")!;
    stop = installDragRegions(document);
  });
  afterEach(() => stop());

  const fire = (target: Element, type: string, init: MouseEventInit & { detail?: number }) =>
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, ...init }));
  const ops = () =>
    post.mock.calls.map((call) => (JSON.parse(call[0] as string) as { op: string }).op);

  it("starts dragging on a press directly on the marked element only", () => {
    fire(button, "mousedown", { detail: 1 });
    fire(bar, "mousedown", { detail: 1, button: 2 });
    expect(ops()).toEqual([]);
    fire(bar, "mousedown", { detail: 1 });
    expect(ops()).toEqual(["window.start_dragging"]);
  });

  it("toggles maximise on a double click without movement", () => {
    const at = { screenX: 10, screenY: 20 };
    fire(bar, "mousedown", { detail: 2, ...at });
    fire(bar, "mouseup", { detail: 2, ...at });
    expect(ops()).toEqual(["window.toggle_maximize"]);

    post.mockClear();
    fire(bar, "mousedown", { detail: 2, ...at });
    fire(bar, "mousemove", { screenX: 14, screenY: 20 });
    fire(bar, "mouseup", { detail: 2, screenX: 10, screenY: 20 });
    fire(button, "mousedown", { detail: 2, ...at });
    fire(button, "mouseup", { detail: 2, ...at });
    expect(ops()).toEqual([]);
  });
});
