import type { ToolId } from "../session/drawingModel";

type LabelKey =
  | "toolSelect"
  | "toolLine"
  | "toolDoubleRing"
  | "toolSpotlight"
  | "toolAthlete"
  | "tool3DArrow"
  | "toolDashedArrow"
  | "toolEllipseSpace"
  | "toolTargetSpace"
  | "toolCustomSpace"
  | "toolText"
  | "toolMicrophone"
  | "toolTracking"
  | "toolPlainText"
  | "toolTextOnBackground"
  | "tool3DText";

/** The tools of the toolbar and the full-screen dock, in order. */
export const drawingTools: { id: ToolId; labelKey: LabelKey }[] = [
  { id: "select", labelKey: "toolSelect" },
  { id: "line", labelKey: "toolLine" },
  { id: "ring-double", labelKey: "toolDoubleRing" },
  { id: "spotlight", labelKey: "toolSpotlight" },
  { id: "athlete", labelKey: "toolAthlete" },
  { id: "tactical-arrow-3d", labelKey: "tool3DArrow" },
  { id: "dashed-arrow", labelKey: "toolDashedArrow" },
  { id: "ellipse-space", labelKey: "toolEllipseSpace" },
  { id: "target-space", labelKey: "toolTargetSpace" },
  { id: "custom-space", labelKey: "toolCustomSpace" },
  { id: "text", labelKey: "toolText" },
  { id: "microphone", labelKey: "toolMicrophone" },
  { id: "tracking", labelKey: "toolTracking" },
];

export const textStyleTools: { id: ToolId; labelKey: LabelKey }[] = [
  { id: "text-plain", labelKey: "toolPlainText" },
  { id: "text-background", labelKey: "toolTextOnBackground" },
  { id: "text-3d", labelKey: "tool3DText" },
];
