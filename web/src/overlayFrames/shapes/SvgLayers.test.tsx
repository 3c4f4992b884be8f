import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Layer } from "./displayList";
import { SvgLayers } from "./SvgLayers";

const draw = (layers: Layer[]) =>
  render(
    <svg>
      <SvgLayers id="e1" layers={layers} />
    </svg>,
  ).container;

const ellipse = { type: "ellipse" as const, cx: 10, cy: 10, rx: 5, ry: 3 };

describe("layers as SVG", () => {
  it.each([
    ["a blur", { blur: 4 }, "feGaussianBlur", { stdDeviation: "4" }],
    [
      "a shadow",
      { shadow: { dx: 0, dy: 2, blur: 3, color: "rgba(0,0,0,0.35)" } },
      "feDropShadow",
      { dx: "0", dy: "2", stdDeviation: "3", "flood-color": "rgba(0,0,0,0.35)" },
    ],
  ])("draws %s through an SVG filter, not a CSS one", (_, look, primitive, attributes) => {
    const svg = draw([{ shape: ellipse, fill: "#ffffff", ...look }]);
    const shape = svg.querySelector("ellipse")!;
    expect(shape.style.filter).toBe("");
    const id = /^url\(#(.+)\)$/.exec(shape.getAttribute("filter") ?? "")?.[1];
    const effect = svg.querySelector(`filter[id="${id}"] ${primitive}`);
    expect(effect).not.toBeNull();
    for (const [name, value] of Object.entries(attributes))
      expect(effect!.getAttribute(name)).toBe(value);
  });

  it("leaves plain layers unfiltered", () => {
    const svg = draw([{ shape: ellipse, fill: "#ffffff" }]);
    expect(svg.querySelector("ellipse")!.hasAttribute("filter")).toBe(false);
    expect(svg.querySelector("filter")).toBeNull();
  });

  it("animates a text through a group, so its own transform keeps placing it", () => {
    const svg = draw([
      {
        shape: {
          type: "text",
          content: "A. LIMA",
          fontSize: 12,
          bold: true,
          letterSpacing: 0,
          matrix: [1, 0, 0, 1, 200, 80],
        },
        fill: "#ffffff",
        animation: {
          name: "quorvane-athlete-panel-enter",
          durationSec: 1.78,
          delaySec: 0.22,
          timing: "linear",
          iterations: 1,
          origin: [200, 90],
        },
      },
    ]);
    const text = svg.querySelector("text")!;
    expect(text.getAttribute("transform")).toBe("matrix(1 0 0 1 200 80)");
    expect(text.style.animation).toBe("");
    expect((text.parentElement as unknown as SVGGElement).style.animation).toContain(
      "quorvane-athlete-panel-enter",
    );
  });
});
