// Everything that Escape closes (a dialog, a menu, a list, a text being typed, full screen)
// is a layer on one stack, in the order the layers opened. Escape goes to the topmost layer
// alone, so a dialog over another, or over a text being typed, never closes what lies under it.
import { useEffect, useRef } from "react";

/** What a layer does on Escape; the event is there for a layer that suppresses its default. */
export type EscapeHandler = (event: KeyboardEvent) => void;

const layers: Array<{ onEscape: EscapeHandler }> = [];

// Caught on the way down, before any field, dialog or shortcut sees the key.
function onKeyDown(event: KeyboardEvent) {
  if (event.key !== "Escape" || event.isComposing) return;
  const top = layers[layers.length - 1];
  if (!top) return;
  event.stopImmediatePropagation();
  top.onEscape(event);
}

/** Puts a layer on top of the stack; the returned function takes it off again. */
export function openEscapeLayer(onEscape: EscapeHandler): () => void {
  const layer = { onEscape };
  if (layers.length === 0) window.addEventListener("keydown", onKeyDown, true);
  layers.push(layer);
  return () => {
    const index = layers.indexOf(layer);
    if (index < 0) return;
    layers.splice(index, 1);
    if (layers.length === 0) window.removeEventListener("keydown", onKeyDown, true);
  };
}

/**
 * Keeps a layer on the stack while `open`. A layer that opens again goes on top; a new
 * handler on a later render keeps the layer where it is.
 */
export function useEscapeLayer(open: boolean, onEscape: EscapeHandler): void {
  const latest = useRef(onEscape);
  useEffect(() => {
    latest.current = onEscape;
  });
  useEffect(() => {
    if (!open) return;
    return openEscapeLayer((event) => latest.current(event));
  }, [open]);
}
