// Files dragged onto the window from outside arrive as native events with their local
// paths (the web view's own drag events carry no paths). Positions are in page pixels.
// Dropped files are readable through `assetUrl` for the rest of the run.
//
//   "file-drop:enter" { paths: string[], position: {x, y} }  a drag of files came in
//   "file-drop:over"  { position: {x, y} }                   it moved over the window
//   "file-drop:leave" {}                                     it left without a drop
//   "file-drop:drop"  { paths: string[], position: {x, y} }  the files were dropped
import { listen } from "./bridge";

export const FILE_DROP_EVENTS = {
  enter: "file-drop:enter",
  over: "file-drop:over",
  leave: "file-drop:leave",
  drop: "file-drop:drop",
} as const;

export type DropPosition = { x: number; y: number };

export type FileDropEvent =
  | { type: "enter"; paths: string[]; position: DropPosition }
  | { type: "over"; position: DropPosition }
  | { type: "leave" }
  | { type: "drop"; paths: string[]; position: DropPosition };

/** Listens to all four drop events; the returned function stops listening at once. */
export function listenFileDrop(handler: (event: FileDropEvent) => void): () => void {
  const stops = (Object.keys(FILE_DROP_EVENTS) as (keyof typeof FILE_DROP_EVENTS)[]).map((type) =>
    listen<object>(FILE_DROP_EVENTS[type], (payload) =>
      handler({ ...payload, type } as FileDropEvent),
    ),
  );
  return () => stops.forEach((stop) => stop());
}
