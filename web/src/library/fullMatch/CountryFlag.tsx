import type { ReactNode } from "react";
import styles from "./FullMatchBrowser.module.css";

const band = (y: number, height: number, fill: string) => (
  <rect x={0} y={y} width={24} height={height} fill={fill} />
);
const column = (x: number, width: number, fill: string) => (
  <rect x={x} y={0} width={width} height={16} fill={fill} />
);

const drawings: Record<string, ReactNode> = {
  ar: (
    <>
      {band(0, 16, "#75AADB")}
      {band(5.33, 5.33, "#fff")}
    </>
  ),
  br: (
    <>
      {band(0, 16, "#009739")}
      <polygon points="12,2 22,8 12,14 2,8" fill="#FEDD00" />
      <circle cx={12} cy={8} r={3.1} fill="#012169" />
    </>
  ),
  hr: (
    <>
      {band(0, 5.33, "#FF0000")}
      {band(5.33, 5.34, "#fff")}
      {band(10.67, 5.33, "#171796")}
    </>
  ),
  gb: (
    <>
      {band(0, 16, "#fff")}
      {band(6.5, 3, "#CE1124")}
      <rect x={10.5} y={0} width={3} height={16} fill="#CE1124" />
    </>
  ),
  fr: (
    <>
      {column(0, 8, "#0055A4")}
      {column(8, 8, "#fff")}
      {column(16, 8, "#EF4135")}
    </>
  ),
  de: (
    <>
      {band(0, 5.33, "#000")}
      {band(5.33, 5.34, "#DD0000")}
      {band(10.67, 5.33, "#FFCE00")}
    </>
  ),
  it: (
    <>
      {column(0, 8, "#009246")}
      {column(8, 8, "#fff")}
      {column(16, 8, "#CE2B37")}
    </>
  ),
  pt: (
    <>
      {column(0, 9.6, "#046A38")}
      {column(9.6, 14.4, "#DA291C")}
    </>
  ),
  es: (
    <>
      {band(0, 4, "#AA151B")}
      {band(4, 8, "#F1BF00")}
      {band(12, 4, "#AA151B")}
    </>
  ),
  us: (
    <>
      {band(0, 16, "#B22234")}
      {[1.23, 3.69, 6.15, 8.62, 11.08, 13.54].map((y) => (
        <rect key={y} x={0} y={y} width={24} height={1.23} fill="#fff" />
      ))}
      <rect x={0} y={0} width={10} height={8.6} fill="#3C3B6E" />
    </>
  ),
};

/** A country's flag in a round frame; the 24 × 16 drawing fills the square, sides cropped. */
export function CountryFlag({ countryId, size = 22 }: { countryId: string; size?: number }) {
  return (
    <span className={styles.round} style={{ width: size, height: size }} aria-hidden>
      <svg viewBox="0 0 24 16" width={size} height={size} preserveAspectRatio="xMidYMid slice">
        {drawings[countryId]}
      </svg>
    </span>
  );
}
