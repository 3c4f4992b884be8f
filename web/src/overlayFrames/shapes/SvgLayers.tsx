import type { CSSProperties, ReactNode } from "react";
import type {
  EllipseShape,
  Layer,
  LinearGradient,
  Paint,
  PathShape,
  RadialGradient,
  StripePattern,
} from "./displayList";
import "./shapeAnimations.css";

function gradientDef(g: LinearGradient) {
  return (
    <linearGradient
      key={g.id}
      id={g.id}
      gradientUnits="userSpaceOnUse"
      x1={g.x1}
      y1={g.y1}
      x2={g.x2}
      y2={g.y2}
    >
      {g.stops.map((stop, i) => (
        <stop key={i} offset={stop.offset} stopColor={stop.color} stopOpacity={stop.opacity ?? 1} />
      ))}
    </linearGradient>
  );
}

function radialDef(g: RadialGradient) {
  return (
    <radialGradient key={g.id} id={g.id} gradientUnits="userSpaceOnUse" cx={g.cx} cy={g.cy} r={g.r}>
      {g.stops.map((stop, i) => (
        <stop key={i} offset={stop.offset} stopColor={stop.color} stopOpacity={stop.opacity ?? 1} />
      ))}
    </radialGradient>
  );
}

function stripeDef(p: StripePattern) {
  return (
    <pattern
      key={p.id}
      id={p.id}
      width={p.tileSize}
      height={p.tileSize}
      patternUnits="userSpaceOnUse"
      patternTransform={`rotate(${p.angleDeg})`}
    >
      <linearGradient id={`${p.id}-tile`} x1="0" y1="0" x2="1" y2="0">
        <stop offset="0" stopColor="#3a3a40" />
        <stop offset="0.45" stopColor="#0a0a0c" />
        <stop offset="1" stopColor="#000000" />
      </linearGradient>
      <rect width={p.stripeWidth} height={p.tileSize} fill={`url(#${p.id}-tile)`} />
    </pattern>
  );
}

function clipShape(shape: EllipseShape | PathShape) {
  return shape.type === "ellipse" ? (
    <ellipse cx={shape.cx} cy={shape.cy} rx={shape.rx} ry={shape.ry} />
  ) : (
    <path d={shape.d} transform={shape.matrix && `matrix(${shape.matrix.join(" ")})`} />
  );
}

const paintRef = (paint: Paint | undefined) =>
  paint === undefined ? "none" : typeof paint === "string" ? paint : `url(#${paint.id})`;

function defsOf(layers: Layer[]): ReactNode[] {
  const defs = new Map<string, ReactNode>();
  for (const layer of layers) {
    for (const paint of [layer.fill, layer.stroke]) {
      if (!paint || typeof paint === "string" || defs.has(paint.id)) continue;
      defs.set(
        paint.id,
        paint.kind === "linear"
          ? gradientDef(paint)
          : paint.kind === "radial"
            ? radialDef(paint)
            : stripeDef(paint),
      );
    }
  }
  return [...defs.values()];
}

// WebKit ignores CSS filter functions on elements inside an SVG, so blurs and shadows are
// SVG filters. The spreads match the canvas painter's: a blur or a shadow of b has a
// standard deviation of b.
function filterDef(layer: Layer, id: string): ReactNode {
  if (!layer.blur && !layer.shadow) return null;
  const s = layer.shadow;
  return (
    <filter
      key={id}
      id={id}
      filterUnits="userSpaceOnUse"
      x="-50%"
      y="-50%"
      width="200%"
      height="200%"
      colorInterpolationFilters="sRGB"
    >
      {layer.blur ? (
        <feGaussianBlur stdDeviation={layer.blur} />
      ) : (
        s && <feDropShadow dx={s.dx} dy={s.dy} stdDeviation={s.blur} floodColor={s.color} />
      )}
    </filter>
  );
}

function layerStyle(layer: Layer): CSSProperties {
  const style: CSSProperties & Record<string, string | number> = {};
  const a = layer.animation;
  if (a) {
    const iterations = a.iterations === 1 ? "1" : "infinite";
    style.animation = `${a.name} ${a.durationSec}s ${a.timing} ${a.delaySec}s ${iterations}${a.reverse ? " reverse" : ""}${a.fill ? " both" : ""}`;
    if (a.origin) {
      style.transformBox = "view-box";
      style.transformOrigin = `${a.origin[0]}px ${a.origin[1]}px`;
    }
    Object.assign(style, a.vars ?? {});
  }
  return style;
}

function LayerElement({
  layer,
  clipId,
  filterId,
}: {
  layer: Layer;
  clipId: string;
  filterId: string;
}) {
  const common = {
    filter: layer.blur || layer.shadow ? `url(#${filterId})` : undefined,
    fill: paintRef(layer.fill),
    stroke: paintRef(layer.stroke),
    strokeWidth: layer.strokeWidth,
    strokeLinecap: layer.cap,
    strokeLinejoin: layer.join,
    strokeDasharray: layer.dash?.join(" "),
    strokeDashoffset: layer.dashOffset,
    opacity: layer.opacity,
    style: "matrix" in layer.shape && layer.shape.matrix ? undefined : layerStyle(layer),
  };
  const shape = layer.shape;
  let node: ReactNode;
  if (shape.type === "ellipse") {
    node = <ellipse cx={shape.cx} cy={shape.cy} rx={shape.rx} ry={shape.ry} {...common} />;
  } else if (shape.type === "path") {
    node = (
      <path
        d={shape.d}
        transform={shape.matrix && `matrix(${shape.matrix.join(" ")})`}
        {...common}
      />
    );
  } else if (shape.type === "image") {
    node =
      typeof shape.source === "string" ? (
        <image
          href={shape.source}
          x={shape.x}
          y={shape.y}
          width={shape.width}
          height={shape.height}
          preserveAspectRatio="xMidYMid slice"
          transform={shape.matrix && `matrix(${shape.matrix.join(" ")})`}
          opacity={layer.opacity}
          filter={common.filter}
          style={common.style}
        />
      ) : null;
  } else {
    node = (
      <text
        transform={`matrix(${shape.matrix.join(" ")})`}
        textAnchor="middle"
        dominantBaseline="central"
        fontFamily="sans-serif"
        fontSize={shape.fontSize}
        fontWeight={shape.weight ?? (shape.bold ? 700 : 400)}
        letterSpacing={shape.letterSpacing}
        {...common}
      >
        {shape.content}
      </text>
    );
  }
  // A CSS animation's transform replaces an element's own transform attribute, so a shape
  // placed by a matrix is animated through a group around it.
  if (layer.animation && "matrix" in shape && shape.matrix) {
    node = <g style={layerStyle(layer)}>{node}</g>;
  }
  if (layer.clip) node = <g clipPath={`url(#${clipId})`}>{node}</g>;
  return layer.translate ? (
    <g transform={`translate(${layer.translate.join(" ")})`}>{node}</g>
  ) : (
    node
  );
}

/** One element's layers as SVG, bottom to top, with the gradients they use. */
export function SvgLayers({ layers, id }: { layers: Layer[]; id: string }) {
  if (layers.length === 0) return null;
  const clipPrefix = `clip-${id}`;
  return (
    <g>
      <defs>
        {defsOf(layers)}
        {layers.map(
          (layer, i) =>
            layer.clip && (
              <clipPath key={i} id={`${clipPrefix}-${i}`}>
                {clipShape(layer.clip)}
              </clipPath>
            ),
        )}
        {layers.map((layer, i) => filterDef(layer, `filter-${id}-${i}`))}
      </defs>
      {layers.map((layer, i) => (
        <LayerElement
          key={i}
          layer={layer}
          clipId={`${clipPrefix}-${i}`}
          filterId={`filter-${id}-${i}`}
        />
      ))}
    </g>
  );
}
