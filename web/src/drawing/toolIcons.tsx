// The small drawings that stand for the shape tools, in a 24 x 24 box.
import { Crosshair, Mic, MousePointer2, Spline, Type, User } from "lucide-react";
import type { ReactNode } from "react";
import type { ToolId } from "../session/drawingModel";

const box = (children: ReactNode) => (
  <svg
    width={20}
    height={20}
    viewBox="0 0 24 24"
    fill="none"
    stroke="currentColor"
    strokeWidth={1.8}
    strokeLinecap="round"
  >
    {children}
  </svg>
);

export function ToolIcon({ id }: { id: ToolId }) {
  switch (id) {
    case "select":
      return <MousePointer2 size={20} />;
    case "athlete":
      return <User size={20} />;
    case "custom-space":
      return <Spline size={20} />;
    case "text":
    case "text-plain":
      return <Type size={20} />;
    case "microphone":
      return <Mic size={20} />;
    case "tracking":
      return <Crosshair size={20} />;
    case "line":
      return box(<path d="M5 19 19 5" />);
    case "tactical-arrow-3d":
      return box(
        <>
          <path d="M4 17 15 8" strokeWidth={3.2} opacity={0.35} transform="translate(0.6 1.4)" />
          <path d="M4 17 15 8" strokeWidth={3} />
          <path d="m13 5 6 1-1 6z" fill="currentColor" />
        </>,
      );
    case "dashed-arrow":
      return box(
        <>
          <path d="M4 18l2-1.6M8.5 14.4l2-1.6M13 10.8l2-1.6" strokeWidth={3} />
          <path d="m15 5 5 1-1.5 5z" fill="currentColor" />
        </>,
      );
    case "ring-double":
    case "ring-segmented":
      return box(
        <>
          <ellipse cx={12} cy={15} rx={9} ry={4} opacity={0.25} fill="currentColor" stroke="none" />
          <ellipse cx={12} cy={13} rx={9} ry={4} />
          <ellipse cx={12} cy={13} rx={5} ry={2} />
        </>,
      );
    case "spotlight":
      return box(
        <>
          <path d="M7 16 5 4h14l-2 12" opacity={0.4} />
          <ellipse cx={12} cy={17} rx={6} ry={2.6} />
          <ellipse cx={12} cy={17} rx={3} ry={1.2} />
        </>,
      );
    case "ellipse-space":
      return box(
        <>
          <ellipse cx={12} cy={13} rx={9} ry={4.5} />
          <path d="M8 13h8" strokeWidth={2.4} />
        </>,
      );
    case "target-space":
      return box(
        <>
          <path d="M7 7h10l3 11H4z" />
          {[
            [7, 7],
            [17, 7],
            [20, 18],
            [4, 18],
          ].map(([x, y]) => (
            <circle key={`${x}-${y}`} cx={x} cy={y} r={1.4} fill="currentColor" stroke="none" />
          ))}
        </>,
      );
    case "text-background":
      return box(
        <>
          <rect x={3} y={5} width={18} height={14} rx={3} />
          <path d="M8 9h8M12 9v7" />
        </>,
      );
    case "text-3d":
      return box(
        <>
          <path d="M9 7h8M13 7v10" opacity={0.35} transform="skewX(-8) translate(2 1)" />
          <path d="M7 6h8M11 6v11" />
        </>,
      );
  }
}
