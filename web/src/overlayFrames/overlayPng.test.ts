// @vitest-environment node
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { overlayFramePng, overlayFrameText, paintedBounds } from "./overlayPng";

// A clear RGBA picture with the given pixels set.
function picture(width: number, height: number, dots: [number, number, number[]][]) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (const [x, y, px] of dots) rgba.set(px, (y * width + x) * 4);
  return rgba;
}

// The chunks of a PNG, and its pixels unfiltered (the encoder writes filter 1 only).
function readPng(base64: string) {
  const bytes = Buffer.from(base64, "base64");
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks: { type: string; data: Buffer }[] = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({
      type: bytes.toString("latin1", at + 4, at + 8),
      data: bytes.subarray(at + 8, at + 8 + length),
    });
    at += 12 + length;
  }
  const ihdr = chunks.find((c) => c.type === "IHDR")!.data;
  const offs = chunks.find((c) => c.type === "oFFs")!.data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  const raw = inflateSync(
    Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)),
  );
  const rows = [];
  for (let y = 0; y < height; y++) {
    expect(raw[y * (width * 4 + 1)]).toBe(1);
    const row = [...raw.subarray(y * (width * 4 + 1) + 1, (y + 1) * (width * 4 + 1))];
    for (let k = 4; k < row.length; k++) row[k] = (row[k] + row[k - 4]) & 0xff;
    rows.push(row);
  }
  return {
    types: chunks.map((c) => c.type),
    width,
    height,
    depthAndColour: [ihdr[8], ihdr[9]],
    offset: [offs.readInt32BE(0), offs.readInt32BE(4), offs[8]],
    rows,
  };
}

describe("painted bounds", () => {
  it.each([
    { name: "nothing painted", dots: [], bounds: null },
    { name: "one pixel", dots: [[3, 2]], bounds: { x: 3, y: 2, width: 1, height: 1 } },
    {
      name: "the corners",
      dots: [
        [0, 0],
        [9, 5],
      ],
      bounds: { x: 0, y: 0, width: 10, height: 6 },
    },
    // Widest and lowest on rows that are neither the first nor the last painted.
    {
      name: "a diamond",
      dots: [
        [5, 1],
        [1, 3],
        [8, 3],
        [5, 4],
      ],
      bounds: { x: 1, y: 1, width: 8, height: 4 },
    },
  ] as { name: string; dots: [number, number][]; bounds: unknown }[])(
    "$name",
    ({ dots, bounds }) => {
      const rgba = picture(
        10,
        6,
        dots.map(([x, y]) => [x, y, [0, 0, 0, 1]]),
      );
      expect(paintedBounds(rgba, 10, 6)).toEqual(bounds);
    },
  );

  it("counts colour without alpha as paint", () => {
    expect(paintedBounds(picture(4, 4, [[2, 1, [255, 0, 0, 0]]]), 4, 4)).toEqual({
      x: 2,
      y: 1,
      width: 1,
      height: 1,
    });
  });
});

describe("overlay frame text", () => {
  it("keeps the painted area's exact pixels and where it lies", async () => {
    const red = [255, 0, 0, 255];
    const halfBlue = [0, 0, 255, 128];
    const frame = readPng(
      overlayFrameText(
        picture(40, 30, [
          [12, 7, red],
          [20, 9, halfBlue],
        ]),
        40,
        30,
      ),
    );
    expect(frame.types).toEqual(["IHDR", "oFFs", "IDAT", "IEND"]);
    expect(frame.depthAndColour).toEqual([8, 6]);
    expect([frame.width, frame.height]).toEqual([9, 3]);
    expect(frame.offset).toEqual([12, 7, 0]);
    const clear = [0, 0, 0, 0];
    expect(frame.rows[0].slice(0, 4)).toEqual(red);
    expect(frame.rows[2].slice(32, 36)).toEqual(halfBlue);
    expect(frame.rows[1]).toEqual(Array(9).fill(clear).flat());
  });

  it("sends a clear frame as a tiny clear picture at the corner", async () => {
    const frame = readPng(overlayFrameText(new Uint8ClampedArray(1920 * 1080 * 4), 1920, 1080));
    expect([frame.width, frame.height, ...frame.offset]).toEqual([2, 2, 0, 0, 0]);
    expect(frame.rows.flat().every((v) => v === 0)).toBe(true);
  });

  // The part of a frame the worker reads back (where the rings can paint) at its place.
  function part(
    rgba: Uint8ClampedArray,
    width: number,
    x: number,
    y: number,
    w: number,
    h: number,
  ) {
    const out = new Uint8ClampedArray(w * h * 4);
    for (let row = 0; row < h; row++) {
      out.set(
        rgba.subarray(((y + row) * width + x) * 4, ((y + row) * width + x + w) * 4),
        row * w * 4,
      );
    }
    return out;
  }

  it.each([
    {
      name: "paint inside the part",
      dots: [
        [14, 9],
        [22, 12],
      ],
      at: [10, 5, 20, 10],
    },
    {
      name: "paint on the part's edges",
      dots: [
        [10, 5],
        [29, 14],
      ],
      at: [10, 5, 20, 10],
    },
    {
      name: "a part at the frame's corner",
      dots: [
        [0, 0],
        [3, 2],
      ],
      at: [0, 0, 8, 8],
    },
    { name: "nothing painted", dots: [], at: [10, 5, 20, 10] },
  ])("a part of the frame gives the whole frame's PNG: $name", ({ dots, at }) => {
    const rgba = picture(
      40,
      30,
      dots.map(([x, y]) => [x, y, [200, 30, 10, 180]]),
    );
    const [x, y, w, h] = at;
    const whole = overlayFramePng(rgba, 40, 30);
    expect(overlayFramePng(part(rgba, 40, x, y, w, h), w, h, { x, y })).toEqual(whole);
  });

  it("writes a PNG the system's decoder reads with valid checksums", async () => {
    // zlib's inflate checks the stream's own checksum; each chunk's CRC is checked here.
    const bytes = Buffer.from(
      overlayFrameText(picture(5, 5, [[1, 1, [9, 9, 9, 9]]]), 5, 5),
      "base64",
    );
    const { crc32 } = await import("node:zlib");
    for (let at = 8; at < bytes.length;) {
      const length = bytes.readUInt32BE(at);
      expect(bytes.readUInt32BE(at + 8 + length)).toBe(
        crc32(bytes.subarray(at + 4, at + 8 + length)),
      );
      at += 12 + length;
    }
  });
});
