import { useEffect, useRef, type RefObject } from "react";
import { useEscapeLayer } from "../../ui/escapeLayers";

/**
 * Closes a floating element on a press outside the given elements, on Escape and, when
 * asked, on a scroll anywhere outside them.
 */
export function useDismiss(
  open: boolean,
  inside: Array<RefObject<HTMLElement | null>>,
  onClose: () => void,
  { scroll = false, escape = true }: { scroll?: boolean; escape?: boolean } = {},
): void {
  const latest = useRef({ inside, onClose });
  latest.current = { inside, onClose };
  useEscapeLayer(open && escape, () => latest.current.onClose());
  useEffect(() => {
    if (!open) return;
    const isInside = (target: EventTarget | null) =>
      target instanceof Node &&
      latest.current.inside.some((ref) => ref.current?.contains(target) ?? false);
    const onPointerDown = (event: PointerEvent) => {
      if (!isInside(event.target)) latest.current.onClose();
    };
    const onScroll = (event: Event) => {
      if (!isInside(event.target)) latest.current.onClose();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    if (scroll) document.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [open, scroll]);
}
