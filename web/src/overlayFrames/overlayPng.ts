// One overlay frame as a small PNG: only the rectangle that holds paint is kept, and an
// oFFs chunk tells where it lies on the full frame (the native side puts it back there).
import { ZlibRuns } from "./zlibRuns";

// Most of an overlay is transparent, so this is a fraction of the full picture's work.

export type Bounds = { x: number; y: number; width: number; height: number };

/** The smallest rectangle that holds every pixel that is not fully clear; null when none. */
export function paintedBounds(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
): Bounds | null {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
  let top = -1;
  let bottom = -1;
  for (let y = 0; y < height && top < 0; y++) {
    for (let i = y * width, end = i + width; i < end; i++) {
      if (words[i] !== 0) {
        top = y;
        break;
      }
    }
  }
  if (top < 0) return null;
  for (let y = height - 1; y >= top && bottom < 0; y--) {
    for (let i = y * width, end = i + width; i < end; i++) {
      if (words[i] !== 0) {
        bottom = y;
        break;
      }
    }
  }
  let left = width;
  let right = -1;
  for (let y = top; y <= bottom; y++) {
    const row = y * width;
    for (let x = 0; x < left; x++) {
      if (words[row + x] !== 0) {
        left = x;
        break;
      }
    }
    for (let x = width - 1; x > right; x--) {
      if (words[row + x] !== 0) {
        right = x;
        break;
      }
    }
  }
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array, start: number, end: number): number {
  let c = 0xffffffff;
  for (let i = start; i < end; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out, 4, 8 + data.length));
  return out;
}

/**
 * The PNG (8-bit RGBA, not premultiplied) of `area` of a `width`-wide RGBA picture, with
 * its place on the frame in an oFFs chunk (the picture lies at `origin` on the frame).
 */
export function encodeOverlayPng(
  rgba: Uint8ClampedArray,
  width: number,
  area: Bounds,
  origin = { x: 0, y: 0 },
): Uint8Array {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length >>> 2);
  const stream = new ZlibRuns((area.width * 4 + 1) * area.height);
  for (let y = 0; y < area.height; y++) {
    // Filter type 1: each byte less the same byte of the pixel to its left, so flat
    // paint is as much a run of zeros as clear pixels are, taken a pixel at a time.
    stream.byte(1);
    let left = 0;
    for (let i = (area.y + y) * width + area.x, end = i + area.width; i < end; i++) {
      const pixel = words[i];
      if (pixel === left) {
        let same = 1;
        while (i + same < end && words[i + same] === left) same++;
        stream.zeros(4 * same);
        i += same - 1;
        continue;
      }
      // The words' bytes are in memory order on every platform the page runs on.
      stream.byte(((pixel & 0xff) - (left & 0xff)) & 0xff);
      stream.byte((((pixel >>> 8) & 0xff) - ((left >>> 8) & 0xff)) & 0xff);
      stream.byte((((pixel >>> 16) & 0xff) - ((left >>> 16) & 0xff)) & 0xff);
      stream.byte(((pixel >>> 24) - (left >>> 24)) & 0xff);
      left = pixel;
    }
  }
  const header = new Uint8Array(13);
  const h = new DataView(header.buffer);
  h.setUint32(0, area.width);
  h.setUint32(4, area.height);
  header.set([8, 6, 0, 0, 0], 8);
  const offset = new Uint8Array(9);
  const o = new DataView(offset.buffer);
  o.setInt32(0, origin.x + area.x);
  o.setInt32(4, origin.y + area.y);
  const parts = [
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("oFFs", offset),
    chunk("IDAT", stream.finish()),
    chunk("IEND", new Uint8Array(0)),
  ];
  const png = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    png.set(part, at);
    at += part.length;
  }
  return png;
}

/** Standard Base64 of the bytes. */
export function base64Of(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === "function") return native.call(bytes);
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

/**
 * A frame's PNG of its painted area (a 2 x 2 clear corner when none), from the picture of
 * the part of the frame at `origin` that holds all its paint (the whole frame by default).
 */
export function overlayFramePng(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  origin = { x: 0, y: 0 },
): Uint8Array {
  const area = paintedBounds(rgba, width, height);
  if (area) return encodeOverlayPng(rgba, width, area, origin);
  return encodeOverlayPng(rgba, width, {
    x: 0,
    y: 0,
    width: Math.min(2, width),
    height: Math.min(2, height),
  });
}

/** A frame's text: the Base64 of `overlayFramePng`. */
export function overlayFrameText(rgba: Uint8ClampedArray, width: number, height: number): string {
  return base64Of(overlayFramePng(rgba, width, height));
}
