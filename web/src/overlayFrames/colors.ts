// The colour arithmetic every drawn shape and the tracked-player rings take their colours
// from. Colours are "#rrggbb".

export type Hsl = [hue: number, saturation: number, lightness: number];

export const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

function channels(color: string): [number, number, number] {
  const value = parseInt(color.slice(1, 7), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

export function hexToHsl(color: string): Hsl {
  const [r, g, b] = channels(color).map((c) => c / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const delta = max - min;
  const s = l > 0.5 ? delta / (2 - max - min) : delta / (max + min);
  let h: number;
  if (max === r) h = (g - b) / delta + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / delta + 2;
  else h = (r - g) / delta + 4;
  return [h * 60, s, l];
}

export function hslToHex(h: number, s: number, l: number): string {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] =
    h < 60
      ? [c, x, 0]
      : h < 120
        ? [x, c, 0]
        : h < 180
          ? [0, c, x]
          : h < 240
            ? [0, x, c]
            : h < 300
              ? [x, 0, c]
              : [c, 0, x];
  const hex = (v: number) =>
    Math.round((v + m) * 255)
      .toString(16)
      .padStart(2, "0");
  return `#${hex(r)}${hex(g)}${hex(b)}`;
}

export function isNearWhite(color: string): boolean {
  const [, s, l] = hexToHsl(color);
  return l >= 0.85 && s <= 0.15;
}

export function colorTones(color: string) {
  const [h, s, l] = hexToHsl(color);
  return {
    lighter: hslToHex(h, clamp01(s * 0.92), clamp01(l + (1 - l) * 0.4)),
    standard: color,
    deeper: hslToHex(h, clamp01(s * 1.05), clamp01(l * 0.66)),
  };
}

export type ColorScheme = {
  base: string;
  highlight: string;
  shadow: string;
  depthFace: string;
  glow: string;
};

export function colorScheme(color: string): ColorScheme {
  const [h, s, l] = hexToHsl(color);
  return {
    base: color,
    highlight: hslToHex(h, clamp01(s * 0.85), clamp01(l + (1 - l) * 0.55)),
    shadow: hslToHex(h, clamp01(s * 1.05), clamp01(l * 0.55)),
    depthFace: hslToHex(h, clamp01(s * 1.1), clamp01(Math.max(0.08, l * 0.32))),
    glow: color,
  };
}

export function relativeLuminance(color: string): number {
  const [r, g, b] = channels(color).map((c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export const contrastTextColor = (color: string) =>
  relativeLuminance(color) > 0.5 ? "#1b1d22" : "#f5f6f8";

export const isVeryDark = (color: string) => relativeLuminance(color) < 0.08;

export function rgbaString(color: string, alpha: number): string {
  const [r, g, b] = channels(color);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export const drawingPalette = [
  { id: "white", label: "White", key: "white", base: "#ffffff" },
  { id: "dark", label: "Dark", key: "dark", base: "#1c1c1e" },
  { id: "red", label: "Red", key: "red", base: "#ff3b30" },
  { id: "orange", label: "Orange", key: "orange", base: "#ff9500" },
  { id: "amber", label: "Amber", key: "amber", base: "#ffb340" },
  { id: "yellow", label: "Yellow", key: "yellow", base: "#ffd60a" },
  { id: "lime", label: "Lime", key: "lime", base: "#a3e635" },
  { id: "green", label: "Green", key: "green", base: "#34c759" },
  { id: "cyan", label: "Cyan", key: "cyan", base: "#32d6d6" },
  { id: "light-blue", label: "Light Blue", key: "lightBlue", base: "#5ac8fa" },
  { id: "quorvane-blue", label: "Quorvane Blue", key: "quorvaneBlue", base: "#1a76ff" },
  { id: "deep-blue", label: "Deep Blue", key: "deepBlue", base: "#1e3a8a" },
  { id: "purple", label: "Purple", key: "purple", base: "#bf5af2" },
  { id: "magenta", label: "Magenta", key: "magenta", base: "#e91e8c" },
  { id: "pink", label: "Pink", key: "pink", base: "#ff6b9d" },
] as const;

export type PaletteColor = (typeof drawingPalette)[number];

/** The palette with each label in the current language (English where none is given). */
export function localizedPalette(names: Partial<Record<PaletteColor["key"], string>>) {
  return drawingPalette.map((color) => ({ ...color, label: names[color.key] ?? color.label }));
}
