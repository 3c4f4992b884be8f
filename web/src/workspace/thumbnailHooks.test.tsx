import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() =>
  vi.fn(async (..._args: unknown[]): Promise<unknown> => new Promise(() => {})),
);
vi.mock("../base/bridge", () => ({ invoke, shellService: vi.fn(), listen: () => () => {} }));

import { useThumbnailStrip } from "./thumbnailHooks";

type Window = { start: number | null; end: number | null; focus: number | null };
const strip = (initial: Window) =>
  renderHook(({ start, end, focus }: Window) => useThumbnailStrip("/v.mp4", start, end, focus), {
    initialProps: initial,
  });
const starts = () =>
  invoke.mock.calls.filter(([name]) => name === "start_local_thumbnail_generation");

beforeEach(() => {
  vi.useFakeTimers();
  invoke.mockClear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("filmstrip requests", () => {
  it("asks for a pause's first window at once, nearest the pause first", () => {
    strip({ start: 10, end: 100, focus: 55 });
    act(() => vi.advanceTimersByTime(0));
    expect(starts()).toEqual([
      [
        "start_local_thumbnail_generation",
        { source: "/v.mp4", windowStartSec: 10, windowEndSec: 100, focusSec: 55 },
      ],
    ]);
  });

  it("waits for a panned window to stay put, and a moved focus asks for nothing", () => {
    const view = strip({ start: 10, end: 100, focus: 55 });
    act(() => vi.advanceTimersByTime(0));
    view.rerender({ start: 20, end: 110, focus: 55 });
    view.rerender({ start: 40, end: 130, focus: 55 });
    act(() => vi.advanceTimersByTime(249));
    expect(starts()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(starts()).toHaveLength(2);
    expect(starts()[1][1]).toMatchObject({ windowStartSec: 40, windowEndSec: 130 });
    view.rerender({ start: 40, end: 130, focus: 60 });
    act(() => vi.advanceTimersByTime(1000));
    expect(starts()).toHaveLength(2);
  });

  it("asks at once again for the first window after the strip went away", () => {
    const view = strip({ start: 10, end: 100, focus: 55 });
    act(() => vi.advanceTimersByTime(0));
    view.rerender({ start: null, end: null, focus: null });
    view.rerender({ start: 200, end: 290, focus: 245 });
    act(() => vi.advanceTimersByTime(0));
    expect(starts()).toHaveLength(2);
    expect(starts()[1][1]).toMatchObject({ windowStartSec: 200, focusSec: 245 });
  });
});
