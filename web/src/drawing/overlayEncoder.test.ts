import { describe, expect, it } from "vitest";
import { base64Body, OverlayFrameSink } from "./overlayEncoder";

// A canvas whose PNG the test sets before each frame (this environment has no workers, so
// the page's own encoder is used).
function fakeCanvas() {
  let png = "";
  const canvas = { toDataURL: () => `data:image/png;base64,${png}` };
  return { canvas: canvas as unknown as HTMLCanvasElement, paint: (p: string) => (png = p) };
}

describe("overlay frame sink", () => {
  it("sends a still stretch once and every change again, in order", async () => {
    const { canvas, paint } = fakeCanvas();
    const sink = new OverlayFrameSink();
    for (const frame of ["A", "A", "A", "B", "B", "A"]) {
      paint(frame);
      await sink.add(canvas);
    }
    expect(await sink.finish()).toEqual(["A", "", "", "B", "", "A"]);
    sink.close();
  });

  it("compares a frame with the last picture sent, across frames known to repeat", async () => {
    const { canvas, paint } = fakeCanvas();
    const sink = new OverlayFrameSink();
    for (const frame of ["A", null, "A", "B", null, null, "A", "A"]) {
      if (frame === null) sink.repeat();
      else {
        paint(frame);
        await sink.add(canvas);
      }
    }
    expect(await sink.finish()).toEqual(["A", "", "", "B", "", "", "A", ""]);
    sink.close();
  });

  it("keeps the Base64 body of a data URL", () => {
    expect(base64Body("data:image/png;base64,iVBOR")).toBe("iVBOR");
    expect(base64Body("garbage")).toBe("");
  });
});
