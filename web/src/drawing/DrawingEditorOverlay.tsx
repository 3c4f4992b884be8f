import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { useDictionary } from "../i18n";
import { AthletePickerPopover } from "../library/athletes/AthletePickerPopover";
import { useLibraryStore } from "../libraryData/libraryStore";
import { useFullScreenStore, useVideoDisplayStore } from "../player/stageStores";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { drawingPalette } from "../overlayFrames/colors";
import {
  type DrawingElement,
  type Point,
  ringRadii,
  TEXT_MAX_LENGTH,
} from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { screenMarkerAthlete } from "../overlayFrames/markerAthletes";
import { useEscapeLayer } from "../ui/escapeLayers";
import { type MarkerPart, type Size, type TextEdit } from "./editorChart";
import {
  closesCustomSpace,
  drawingToolOf,
  type Handle,
  HIGHLIGHT_MS,
  markerUnitRadius,
  PAUSE_POINT_TOLERANCE_SEC,
  textCorners,
} from "./editorGestures";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { elementLayers } from "../overlayFrames/shapes/elementLayers";
import { pathFrom } from "../overlayFrames/shapes/displayList";
import {
  athleteCardBox,
  athleteMarkerRadii,
  athleteNameLabel,
} from "../overlayFrames/shapes/athleteMarker";
import { SvgLayers } from "../overlayFrames/shapes/SvgLayers";
import { useEditorChart } from "./useEditorChart";
import styles from "./DrawingEditorOverlay.module.css";

const newId = () => crypto.randomUUID();

function useLayerSize(ref: React.RefObject<HTMLDivElement | null>): Size {
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const display = useVideoDisplayStore.getState();
    display.setContainerElement(el);
    const report = (width: number, height: number) => {
      setSize({ width, height });
      if (width > 0 && height > 0 && !useFullScreenStore.getState().isFullScreen) {
        useVideoDisplayStore.getState().setDisplaySize(width, height);
      }
    };
    report(el.clientWidth, el.clientHeight);
    if (typeof ResizeObserver === "undefined") return () => display.setContainerElement(null);
    const observer = new ResizeObserver(([entry]) =>
      report(entry.contentRect.width, entry.contentRect.height),
    );
    observer.observe(el);
    return () => {
      observer.disconnect();
      useVideoDisplayStore.getState().setContainerElement(null);
    };
  }, [ref]);
  return size;
}

/** Where the overlay draws: the pause point, or on a saved clip the paused frame. */
function usePausePoint(): number | null {
  const mode = useVideoSessionStore((s) => s.video.mode);
  const clipPoint = useClipDrawingEditStore((s) => s.drawingPointSec);
  const sessionPoint = usePauseSessionStore((s) => s.session.pausePointSec);
  return mode === "clip_preview" ? clipPoint : sessionPoint;
}

function useUpkeep() {
  const mode = useVideoSessionStore((s) => s.video.mode);
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const status = useVideoSessionStore((s) => s.video.status);
  const time = useVideoSessionStore((s) => s.video.currentTimeSec);
  const sessionStatus = usePauseSessionStore((s) => s.session.status);
  const clips = useLibraryStore((s) => s.clips);

  useEffect(() => {
    if (mode === "full_match" && sessionStatus === "idle") useDrawingStore.getState().clearAll();
  }, [mode, sessionStatus]);
  useEffect(() => {
    if (
      mode === "clip_preview" &&
      status === "playing" &&
      useClipDrawingEditStore.getState().dirty
    ) {
      useDrawingStore.getState().clearAll();
      useClipDrawingEditStore.getState().discardUnsaved();
    }
  }, [mode, status]);
  useEffect(() => {
    if (sourcePath) useDrawingStore.getState().clearForNewSource(sourcePath);
  }, [sourcePath]);
  useEffect(() => {
    if (mode !== "clip_preview" || status !== "paused") return;
    const clip = clips.find((c) => c.filePath === sourcePath);
    if (clip) useClipDrawingEditStore.getState().setDrawingPoint(clip.id, time);
  }, [mode, status, time, sourcePath, clips]);
}

function handlesOf(
  el: DrawingElement,
  size: Size,
): { at: Point; handle: Handle; cursor: string }[] {
  switch (el.kind) {
    case "line":
      return [
        { at: el.start, handle: { kind: "resize-line-start" }, cursor: "crosshair" },
        { at: el.end, handle: { kind: "resize-line-end" }, cursor: "crosshair" },
      ];
    case "straight-arrow":
    case "tactical-arrow-3d":
    case "dashed-arrow":
      return [
        { at: el.start, handle: { kind: "resize-arrow-start" }, cursor: "crosshair" },
        { at: el.end, handle: { kind: "resize-arrow-end" }, cursor: "crosshair" },
        { at: el.control, handle: { kind: "resize-arrow-control" }, cursor: "grab" },
      ];
    case "target-space":
      return el.corners.map((at, index) => ({
        at,
        handle: { kind: "resize-target-corner", index },
        cursor: index % 2 === 0 ? "nwse-resize" : "nesw-resize",
      }));
    case "custom-space":
      return el.points.map((at, index) => ({
        at,
        handle: { kind: "resize-custom-space-vertex", index },
        cursor: "move",
      }));
    case "ellipse-space":
      return [
        {
          at: { x: el.center.x + el.radiusX, y: el.center.y },
          handle: { kind: "resize-ellipse-space-width" },
          cursor: "ew-resize",
        },
        {
          at: { x: el.center.x, y: el.center.y + el.radiusY },
          handle: { kind: "resize-ellipse-space-height" },
          cursor: "ns-resize",
        },
      ];
    case "ellipse":
    case "spotlight":
    case "athlete":
      return [
        {
          at: { x: el.center.x + markerUnitRadius(el) * el.scale, y: el.center.y },
          handle: { kind: "resize-marker-scale" },
          cursor: "nwse-resize",
        },
      ];
    case "text": {
      const corners = el.freeTransform && el.corners ? el.corners : textCorners(el, size);
      return corners.map((at, index) => ({
        at,
        handle: el.freeTransform
          ? { kind: "resize-text-corner", index }
          : { kind: "resize-text-scale" },
        cursor: "nwse-resize",
      }));
    }
  }
}

function HitTarget({
  el,
  size,
  onDown,
}: {
  el: DrawingElement;
  size: Size;
  onDown: (part?: MarkerPart) => (e: ReactPointerEvent) => void;
}) {
  const px = (p: Point) => ({ x: p.x * size.width, y: p.y * size.height });
  const common = { className: styles.hit, onPointerDown: onDown(), "data-hit": el.id };
  switch (el.kind) {
    case "line":
    case "straight-arrow":
    case "tactical-arrow-3d":
    case "dashed-arrow": {
      const a = px(el.start);
      const b = px(el.end);
      return (
        <line
          {...common}
          x1={a.x}
          y1={a.y}
          x2={b.x}
          y2={b.y}
          stroke="transparent"
          strokeWidth={22}
          strokeLinecap="round"
        />
      );
    }
    case "target-space":
      return <path {...common} d={pathFrom(el.corners.map(px))} fill="transparent" />;
    case "custom-space":
      return <path {...common} d={pathFrom(el.points.map(px))} fill="transparent" />;
    case "text":
      return (
        <path
          {...common}
          d={pathFrom(
            (el.freeTransform && el.corners ? el.corners : textCorners(el, size)).map(px),
          )}
          fill="transparent"
        />
      );
    case "ellipse-space":
      return (
        <ellipse
          {...common}
          cx={el.center.x * size.width}
          cy={el.center.y * size.height}
          rx={el.radiusX * size.width}
          ry={el.radiusY * size.height}
          fill="transparent"
        />
      );
    case "athlete":
      return <MarkerHitTargets el={el} size={size} onDown={onDown} />;
    default: {
      const { radiusX, radiusY } = ringRadii(el.scale);
      return (
        <ellipse
          {...common}
          cx={el.center.x * size.width}
          cy={el.center.y * size.height}
          rx={radiusX * size.width}
          ry={radiusY * size.height}
          fill="transparent"
        />
      );
    }
  }
}

export function DrawingEditorOverlay() {
  const t = useDictionary();
  const ref = useRef<HTMLDivElement>(null);
  const size = useLayerSize(ref);
  useUpkeep();

  const elements = useDrawingStore((s) => s.elements);
  const toolId = useDrawingStore((s) => s.activeToolId);
  const athleteToolId = useDrawingStore((s) => s.selectedAthleteToolId);
  const selectedId = useDrawingStore((s) => s.selectedElementId);
  const status = useVideoSessionStore((s) => s.video.status);
  const time = useVideoSessionStore((s) => s.video.currentTimeSec);
  const resyncInFlight = useVideoSessionStore((s) => s.resyncInFlight);
  const saving = useClipDrawingEditStore((s) => s.saving);
  const isFullScreen = useFullScreenStore((s) => s.isFullScreen);
  const hiddenIds = useFullScreenStore((s) => s.preFullscreenElementIds);
  const displayWidth = useVideoDisplayStore((s) => s.displayWidth);
  const pausePoint = usePausePoint();
  const tool = drawingToolOf(toolId, athleteToolId);

  const [chart, dispatch] = useEditorChart(() => {
    const drawing = useDrawingStore.getState();
    return {
      tool,
      size,
      saving,
      colors: {
        color: drawing.activeColor,
        dual: drawing.activeColorMode === "dual",
        secondaryColor: drawing.activeSecondaryColor,
      },
      textDefault: t.draw.textDefaultContent,
      elements: drawing.elements,
    };
  });
  const { gesture, customSketch, highlightId, textEdit, reticle, cardColorFor, athletePicker } =
    chart;
  const closeAthletePicker = useCallback(
    () => dispatch({ type: "close-athlete-picker" }),
    [dispatch],
  );
  const shownDuringResync = useRef<DrawingElement[]>(elements);

  const measured = size.width > 0 && size.height > 0;
  const active =
    status === "paused" &&
    pausePoint !== null &&
    Math.abs(time - pausePoint) < PAUSE_POINT_TOLERANCE_SEC &&
    measured;

  useEffect(() => {
    if (!active) dispatch({ type: "interrupt" });
  }, [active, dispatch]);
  useEffect(() => dispatch({ type: "tool-changed" }), [toolId, dispatch]);
  useEffect(() => {
    if (selectedId === null) dispatch({ type: "selection-cleared" });
  }, [selectedId, dispatch]);
  useEffect(() => {
    if (!highlightId) return;
    const timer = setTimeout(
      () => dispatch({ type: "highlight-expired", id: highlightId }),
      HIGHLIGHT_MS,
    );
    return () => clearTimeout(timer);
  }, [highlightId, elements, dispatch]);
  if (!resyncInFlight) shownDuringResync.current = elements;

  if (!active) return <div ref={ref} className={styles.layer} style={{ pointerEvents: "none" }} />;

  const activeColor = useDrawingStore.getState().activeColor;
  const scale = isFullScreen && displayWidth ? size.width / displayWidth : 1;
  const pointOf = (e: { clientX: number; clientY: number }): Point => {
    const box = ref.current?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return { x: 0, y: 0 };
    return { x: (e.clientX - box.left) / box.width, y: (e.clientY - box.top) / box.height };
  };
  const capturing = (e: ReactPointerEvent) => () => ref.current?.setPointerCapture?.(e.pointerId);
  const client = (e: ReactPointerEvent) => ({ x: e.clientX, y: e.clientY });

  // The frame's presses keep the focus where it is (see the layer's mouse-down), so a
  // press beside a text box reaches the chart, which ends its edit.
  const onFramePress = (e: ReactPointerEvent) =>
    dispatch({ type: "press-frame", at: pointOf(e), newId: newId() }, capturing(e));
  const onElementPress = (element: DrawingElement, part?: MarkerPart) => (e: ReactPointerEvent) => {
    e.stopPropagation();
    dispatch(
      { type: "press-element", element, part, at: pointOf(e), client: client(e) },
      capturing(e),
    );
  };
  const onHandlePress = (element: DrawingElement, handle: Handle) => (e: ReactPointerEvent) => {
    e.stopPropagation();
    dispatch({ type: "press-handle", element, handle }, capturing(e));
  };
  const onUp = (type: "release" | "cancel") => (e: ReactPointerEvent) =>
    dispatch({ type, client: client(e), clicks: e.detail });

  const shown = (resyncInFlight ? shownDuringResync.current : elements).filter(
    (el) => !(isFullScreen && hiddenIds?.has(el.id)) && el.id !== textEdit?.id,
  );
  const highlighted = shown.find((el) => el.id === highlightId) ?? null;
  const sketchLayers =
    gesture?.kind === "create"
      ? elementLayers(gesture.sketch, size.width, size.height, {
          kind: "screen",
          scale,
          highlighted: false,
        })
      : [];
  const px = (p: Point) => ({ x: p.x * size.width, y: p.y * size.height });

  return (
    <div
      ref={ref}
      className={styles.layer}
      onPointerMove={(e) => dispatch({ type: "move", at: pointOf(e) })}
      onPointerUp={onUp("release")}
      onPointerCancel={onUp("cancel")}
      onPointerLeave={() => dispatch({ type: "leave" })}
      // The press that makes a text box would otherwise move the focus on to the page,
      // taking it from the box at once: its typing would go to the player's keys.
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
      }}
    >
      <svg className={`${styles.svg} ${tool ? styles.drawing : ""}`} data-testid="drawing-layer">
        <rect width="100%" height="100%" fill="transparent" onPointerDown={onFramePress} />
        {shown.map((el) => (
          <SvgLayers
            key={el.id}
            id={el.id}
            layers={elementLayers(
              el,
              size.width,
              size.height,
              { kind: "screen", scale, highlighted: el.id === highlightId },
              screenMarkerAthlete,
              gesture?.kind === "move" && gesture.before.id === el.id,
            )}
          />
        ))}
        <SvgLayers id="sketch" layers={sketchLayers} />
        {customSketch && (
          <g pointerEvents="none">
            <path
              d={pathFrom(
                [
                  ...customSketch.points,
                  ...(customSketch.pointer &&
                  !closesCustomSpace(customSketch.points, customSketch.pointer, size)
                    ? [customSketch.pointer]
                    : []),
                ].map(px),
                false,
              )}
              fill="none"
              stroke={activeColor}
              strokeWidth={1.5}
              strokeDasharray="4 4"
              opacity={0.85}
            />
            {customSketch.points.map((p, i) => (
              <circle key={i} cx={px(p).x} cy={px(p).y} r={4} fill={activeColor} />
            ))}
            {(() => {
              const closing =
                customSketch.pointer &&
                closesCustomSpace(customSketch.points, customSketch.pointer, size);
              const first = px(customSketch.points[0]);
              return (
                <circle
                  cx={first.x}
                  cy={first.y}
                  r={closing ? 10 : 7}
                  fill="none"
                  stroke={closing ? "var(--color-accent)" : activeColor}
                  strokeWidth={closing ? 2.5 : 1.5}
                  opacity={closing ? 1 : 0.7}
                />
              );
            })()}
          </g>
        )}
        {!tool &&
          shown.map((el) => (
            <HitTarget
              key={el.id}
              el={el}
              size={size}
              onDown={(part) => onElementPress(el, part)}
            />
          ))}
        {highlighted &&
          !textEdit &&
          handlesOf(highlighted, size).map(({ at, handle, cursor }, i) => (
            <circle
              key={i}
              className={styles.handle}
              cx={px(at).x}
              cy={px(at).y}
              r={6}
              style={{ cursor }}
              onPointerDown={onHandlePress(highlighted, handle)}
            />
          ))}
        {highlighted?.kind === "text" && !textEdit && (
          <TextButtons
            text={highlighted}
            size={size}
            onFreeTransform={() => dispatch({ type: "toggle-free-transform", id: highlighted.id })}
            onBold={() => dispatch({ type: "toggle-bold", text: highlighted })}
            onColor={() => dispatch({ type: "toggle-card-colors", id: highlighted.id })}
          />
        )}
        {reticle && tool && !textEdit && (
          <g className={styles.reticle} transform={`translate(${px(reticle).x} ${px(reticle).y})`}>
            <circle
              className={styles.reticleRing}
              r={13}
              fill="none"
              stroke="#ffffff"
              strokeWidth={1}
            />
            {[0, 90, 180, 270].map((angle) => (
              <line
                key={angle}
                x1={4}
                x2={11}
                stroke="#ffffff"
                strokeWidth={0.75}
                opacity={0.85}
                transform={`rotate(${angle})`}
              />
            ))}
            <circle r={1.4} fill="#ffffff" />
          </g>
        )}
      </svg>
      {highlighted?.kind === "text" && cardColorFor === highlighted.id && !textEdit && (
        <CardColorPopover
          text={highlighted}
          size={size}
          onChoose={(color) => dispatch({ type: "choose-card-color", text: highlighted, color })}
        />
      )}
      <AthletePickerPopover
        anchorRect={athletePicker?.anchor}
        open={athletePicker !== null}
        ariaLabel={t.athlete.changeAthleteAria}
        onSelect={(athleteId) => dispatch({ type: "choose-athlete", athleteId })}
        onClose={closeAthletePicker}
      />
      {textEdit && (
        <TextEditBox
          key={textEdit.id}
          edit={textEdit}
          at={px(textEdit.at)}
          placeholder={t.draw.textPlaceholder}
          onChange={(content) => dispatch({ type: "type", content })}
          onKey={(key) => dispatch({ type: "key", key })}
          onBlur={() => dispatch({ type: "blur" })}
        />
      )}
    </div>
  );
}

/** The box a text is typed in: it has the focus, its text selected, from the press that made it. */
function TextEditBox({
  edit,
  at,
  placeholder,
  onChange,
  onKey,
  onBlur,
}: {
  edit: TextEdit;
  at: Point;
  placeholder: string;
  onChange: (content: string) => void;
  onKey: (key: string) => void;
  onBlur: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  // The text being typed is a layer of its own: Escape discards it, unless a dialog opened over it.
  useEscapeLayer(true, () => onKey("Escape"));
  return (
    <input
      ref={ref}
      className={styles.textInput}
      style={{
        left: at.x,
        top: at.y,
        fontSize: edit.fontSize,
        fontWeight: edit.bold ? 700 : 400,
      }}
      value={edit.content}
      maxLength={TEXT_MAX_LENGTH}
      placeholder={placeholder}
      onChange={(e) => onChange(e.currentTarget.value)}
      onKeyDown={(e) => {
        e.stopPropagation();
        onKey(e.key);
      }}
      onBlur={onBlur}
    />
  );
}

const MARKER_HIT_MARGIN_PX = 8;

/** A marker is grabbed by its ring or by its card; the card is laid out with a number. */
function MarkerHitTargets({
  el,
  size,
  onDown,
}: {
  el: Extract<DrawingElement, { kind: "athlete" }>;
  size: Size;
  onDown: (part: MarkerPart) => (e: ReactPointerEvent) => void;
}) {
  const { rx, ry } = athleteMarkerRadii(el.scale);
  const athlete = screenMarkerAthlete(el.athleteId);
  const name = athlete ? athleteNameLabel(athlete.firstName, athlete.lastName) : "";
  const card = athleteCardBox(el, name, true, size.width, size.height);
  const m = MARKER_HIT_MARGIN_PX;
  return (
    <>
      <ellipse
        className={styles.hit}
        data-hit={el.id}
        data-hit-part="ellipse"
        onPointerDown={onDown("ellipse")}
        cx={el.center.x * size.width}
        cy={el.center.y * size.height}
        rx={rx * size.width + m}
        ry={ry * size.height + m}
        fill="transparent"
      />
      <rect
        className={styles.hit}
        data-hit={el.id}
        data-hit-part="card"
        onPointerDown={onDown("card")}
        x={card.left - m}
        y={card.top - m}
        width={card.panel.width + 2 * m}
        height={card.panel.height + 2 * m}
        rx={card.panel.radius}
        fill="transparent"
      />
    </>
  );
}

type TextElement = Extract<DrawingElement, { kind: "text" }>;

/** Above a highlighted text, 16 px over its higher top corner: the buttons in a row. */
function textButtonRow(text: TextElement, size: Size) {
  const corners = (text.freeTransform && text.corners ? text.corners : textCorners(text, size)).map(
    (p) => ({
      x: p.x * size.width,
      y: p.y * size.height,
    }),
  );
  const count = text.style === "background" ? 3 : 2;
  const cx = (corners[0].x + corners[1].x) / 2;
  const y = Math.min(corners[0].y, corners[1].y) - 16;
  return Array.from({ length: count }, (_, i) => ({ x: cx + (i - (count - 1) / 2) * 24, y }));
}

function TextButtons({
  text,
  size,
  onFreeTransform,
  onBold,
  onColor,
}: {
  text: TextElement;
  size: Size;
  onFreeTransform: () => void;
  onBold: () => void;
  onColor: () => void;
}) {
  const [free, bold, color] = textButtonRow(text, size);
  const press = (action: () => void) => (e: ReactPointerEvent) => {
    e.stopPropagation();
    action();
  };
  const accent = "var(--color-accent)";
  return (
    <g>
      <g onPointerDown={press(onFreeTransform)} style={{ cursor: "pointer" }}>
        <circle
          cx={free.x}
          cy={free.y}
          r={9}
          fill={text.freeTransform ? accent : "var(--color-bg)"}
          stroke={accent}
          strokeWidth={1.5}
        />
        <rect
          x={free.x - 4}
          y={free.y - 4}
          width={8}
          height={8}
          fill="none"
          stroke="#ffffff"
          strokeWidth={1}
        />
        {[
          [-4, -4],
          [4, -4],
          [4, 4],
          [-4, 4],
        ].map(([dx, dy]) => (
          <circle key={`${dx}${dy}`} cx={free.x + dx} cy={free.y + dy} r={1.2} fill="#ffffff" />
        ))}
      </g>
      <g onPointerDown={press(onBold)} style={{ cursor: "pointer" }}>
        <circle
          cx={bold.x}
          cy={bold.y}
          r={9}
          fill={text.bold ? accent : "var(--color-bg)"}
          stroke={accent}
          strokeWidth={1.5}
        />
        <text
          x={bold.x}
          y={bold.y}
          textAnchor="middle"
          dominantBaseline="central"
          fontSize={11}
          fontWeight={700}
          fill="#ffffff"
        >
          B
        </text>
      </g>
      {color && (
        <g onPointerDown={press(onColor)} style={{ cursor: "pointer" }}>
          <circle
            cx={color.x}
            cy={color.y}
            r={9}
            fill="var(--color-bg)"
            stroke={accent}
            strokeWidth={1.5}
          />
          <circle cx={color.x} cy={color.y} r={5} fill={text.color || "#0a0a0a"} />
        </g>
      )}
    </g>
  );
}

function CardColorPopover({
  text,
  size,
  onChoose,
}: {
  text: TextElement;
  size: Size;
  onChoose: (color: string) => void;
}) {
  const row = textButtonRow(text, size);
  const anchor = row[2] ?? row[0];
  return (
    <div
      className={styles.cardColors}
      style={{ left: anchor.x - 73, top: anchor.y + 22 }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      {drawingPalette.map((c) => (
        <button
          key={c.id}
          type="button"
          aria-label={c.label}
          className={c.base === text.color ? styles.cardColorSelected : styles.cardColor}
          style={{ background: c.base }}
          onClick={() => onChoose(c.base)}
        />
      ))}
    </div>
  );
}
